// The embedded default service: when the user names no link service, the
// window and lumerin-cli make sure a per-user lumerin-linkd answers at the
// default address, starting one when none does, and leave it running for the
// next program. Its database, log and pid file live in the user's data
// directory (base/data_directory.h); `lumerin-linkd --stop-local` ends it.
//
// Two programs starting at the same moment both start a service; one of them
// binds the address, the other exits at once, and both programs then find the
// winner answering. So the outcome is always exactly one service.
#ifndef LUMERIN_LOCALSERVICE_LOCAL_SERVICE_H_
#define LUMERIN_LOCALSERVICE_LOCAL_SERVICE_H_

#include <chrono>
#include <string>
#include <string_view>

#include "base/status.h"

namespace lumerin {

// Where the service is looked for and how a missing one is started.
struct LocalServiceSetup {
  std::string host;           // "ADDR:PORT" with a numeric address
  std::string dataDirectory;  // created when missing
  std::string ownDirectory;   // the calling program's directory, searched first
  std::string searchPath;     // then these directories (PATH's form, ":"-separated)
  std::chrono::milliseconds startTimeout{10000};  // for a started service to answer
};

// The lumerin-linkd to start: `ownDirectory` + "/lumerin-linkd" when it is
// an executable file, else the first executable "lumerin-linkd" in the
// directories of `searchPath` (empty entries are skipped: a program never
// runs what happens to lie in the current directory). Empty when none is
// found.
//   FindServiceProgram("/usr/bin", "/usr/local/bin:/usr/bin") == "/usr/bin/lumerin-linkd"
[[nodiscard]] std::string FindServiceProgram(std::string_view ownDirectory,
                                             std::string_view searchPath);

// Succeeds when a service answers at `setup.host`, starting one there first
// when none does and waiting up to `setup.startTimeout` for it (or for the
// winner of a race) to answer. The failure message says what to do: which
// program was missing, or which log to read.
[[nodiscard]] Status EnsureLocalService(const LocalServiceSetup& setup);

// For the programs' main: nothing to do when LUMERIN_SERVICE names a service
// (it is used as it stands); else EnsureLocalService at the default address
// (LUMERIN_DEFAULT_SERVICE or 127.0.0.1:7312) with the user's data
// directory, the directory of the running executable and PATH.
[[nodiscard]] Status EnsureDefaultServiceFromEnvironment();

}  // namespace lumerin

#endif  // LUMERIN_LOCALSERVICE_LOCAL_SERVICE_H_
