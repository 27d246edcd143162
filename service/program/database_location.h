// Where lumerin-linkd keeps its database when --db names none: never the
// current directory, which is wherever the service happened to be started.
#ifndef LUMERIN_SERVICE_PROGRAM_DATABASE_LOCATION_H_
#define LUMERIN_SERVICE_PROGRAM_DATABASE_LOCATION_H_

#include <string>

#include "base/status.h"

namespace lumerin {

// Under systemd with StateDirectory= (`stateDirectory`, the value of
// STATE_DIRECTORY: absolute paths separated by ":"), the first of them +
// "/lumerin-links.db"; otherwise the user's data directory
// (base/data_directory.h) + "/lumerin-links.db". Creates the directory when
// it is missing. Null arguments count as unset.
//   DefaultDatabasePath("/var/lib/lumerin", nullptr, nullptr).value()
//       == "/var/lib/lumerin/lumerin-links.db"
[[nodiscard]] StatusOr<std::string> DefaultDatabasePath(const char* stateDirectory,
                                                        const char* xdgDataHome, const char* home);

}  // namespace lumerin

#endif  // LUMERIN_SERVICE_PROGRAM_DATABASE_LOCATION_H_
