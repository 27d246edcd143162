// Copying links out of and into a SQLite file (link_transfer.h).
//
// The export reads the links in the order they were stored (a URL's first
// code has the lowest id of its codes). The import writes through a
// read-write connection of its own, creating the file and its schema when
// missing; a link copied into a file that holds a code for its URL already
// becomes a further code of the URL (the first code is the lowest id). Stop
// a service writing the file before importing into it.
#ifndef LUMERIN_SERVICE_STORE_SQLITE_SQLITE_LINK_TRANSFER_H_
#define LUMERIN_SERVICE_STORE_SQLITE_SQLITE_LINK_TRANSFER_H_

#include <memory>
#include <string>

#include "service/store/link_transfer.h"

namespace lumerin {

// Reads the links of the SQLite database at `path`, which must exist. On
// failure says why, naming `path`.
[[nodiscard]] StatusOr<std::unique_ptr<LinkExport>> OpenSqliteLinkExport(const std::string& path);

// Writes links into the SQLite database at `path`, created when missing. On
// failure says why, naming `path`.
[[nodiscard]] StatusOr<std::unique_ptr<LinkImport>> OpenSqliteLinkImport(const std::string& path);

}  // namespace lumerin

#endif  // LUMERIN_SERVICE_STORE_SQLITE_SQLITE_LINK_TRANSFER_H_
