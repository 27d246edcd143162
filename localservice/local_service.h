// The embedded default service: when the user names no link service, the
// window and lumerin-cli make sure a per-user lumerin-linkd answers on the
// user's own Unix socket (base/runtime_directory.h), starting one when none
// does, and leave it running for the next program. Its database, log and pid
// file live in the user's data directory (base/data_directory.h);
// `lumerin-linkd --stop-local` ends it.
//
// The socket's folder is checked to be the user's alone before anything
// connects to it, so no other user can stand in for the service; the
// service is started with a clean environment, so no secret of the program
// that starts it (a key in LUMERIN_KEY, say) lives on in it.
//
// Two programs starting at the same moment both start a service; one of them
// claims the socket, the other exits at once, and both programs then find the
// winner answering. So the outcome is always exactly one service.
#ifndef LUMERIN_LOCALSERVICE_LOCAL_SERVICE_H_
#define LUMERIN_LOCALSERVICE_LOCAL_SERVICE_H_

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"

namespace lumerin {

// The fixed words of EnsureLocalService's failures, around the socket's and
// the log's paths; programs that speak another language recognise the
// failures by them:
//   kNoAnswerWords SOCKET kNoProgramWords
//   kStoppedWords SOCKET kLogWords LOG
//   kSilentWords SOCKET kLogWords LOG
//   kUnusableWords REASON
inline constexpr std::string_view kNoAnswerWords = "no link service answers at ";
inline constexpr std::string_view kNoProgramWords =
    " and lumerin-linkd was found neither beside this program, nor in its build tree, nor on PATH";
inline constexpr std::string_view kStoppedWords = "lumerin-linkd stopped right after its start at ";
inline constexpr std::string_view kSilentWords =
    "lumerin-linkd was started but does not answer at ";
inline constexpr std::string_view kLogWords = "; its log is ";
inline constexpr std::string_view kUnusableWords = "the per-user link service cannot be used: ";

// Where the service is looked for and how a missing one is started.
struct LocalServiceSetup {
  std::string socketPath;     // its folder is made private when missing
  std::string dataDirectory;  // created when missing
  std::string ownDirectory;   // the calling program's directory, searched first
  std::string searchPath;     // then these directories (PATH's form, ":"-separated)
  // The started service's whole environment ("NAME=VALUE" entries).
  std::vector<std::string> environment;
  std::chrono::milliseconds startTimeout{10000};  // for a started service to answer
};

// The lumerin-linkd to start: `ownDirectory` + "/lumerin-linkd" when it is
// an executable file; else, when `ownDirectory` lies in a CMake build tree
// (its parent holds CMakeCache.txt, as build/cli/ and build/app/ do), that
// tree's service/lumerin-linkd; else the first executable "lumerin-linkd" in
// the directories of `searchPath` (empty and relative entries are skipped: a
// program never runs what happens to lie in the current directory). Empty
// when none is found.
//   FindServiceProgram("/usr/bin", "/usr/local/bin:/usr/bin") == "/usr/bin/lumerin-linkd"
//   FindServiceProgram("/src/build/cli", "") == "/src/build/service/lumerin-linkd"
[[nodiscard]] std::string FindServiceProgram(std::string_view ownDirectory,
                                             std::string_view searchPath);

// The variables of `environment` a started service keeps: HOME, PATH, TZ,
// TMPDIR, LANG, the LC_* and the XDG_* ones. Everything else (keys, passwords,
// tokens, whatever a caller holds) is left out.
[[nodiscard]] std::vector<std::string> ServiceEnvironment(
    const std::vector<std::string>& environment);

// Succeeds when a service answers at `setup.socketPath`, starting one there
// first when none does and waiting up to `setup.startTimeout` for it (or for
// the winner of a race) to answer. Fails, connecting to nothing, when the
// socket's folder cannot be made private (MakePrivateDirectory). The failure
// message says what to do: which folder is wrong, which program was missing,
// or which log to read.
[[nodiscard]] Status EnsureLocalService(const LocalServiceSetup& setup);

// For the programs: nothing to do when LUMERIN_SERVICE names a service (it
// is used as it stands); else EnsureLocalService on the user's socket
// (LocalServiceSocketFromEnvironment) with the user's data directory, the
// directory of the running executable, PATH and ServiceEnvironment of the
// process's environment. Safe to call again whenever a job is about to
// start: a service that answers costs one short exchange on the socket.
[[nodiscard]] Status EnsureDefaultServiceFromEnvironment();

// EnsureLocalService as EnsureDefaultServiceFromEnvironment sets it up, even
// when LUMERIN_SERVICE is set: for a program whose settings already chose the
// per-user service (LUMERIN_SERVICE=local, say).
[[nodiscard]] Status EnsurePerUserServiceFromEnvironment();

}  // namespace lumerin

#endif  // LUMERIN_LOCALSERVICE_LOCAL_SERVICE_H_
