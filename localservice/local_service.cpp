/*
 * Finds or starts the per-user lumerin-linkd. EnsureLocalService checks the socket path, makes the
 * socket's folder private and probes it. Only when nothing answers does it look up the program
 * with FindServiceProgram and start it detached, with the environment that ServiceEnvironment
 * filtered. It then polls until the service answers, the started process exits, or startTimeout
 * passes. The two FromEnvironment functions build the setup from the running process: its data
 * directory, socket path, run directory, PATH and environ.
 */
#include "localservice/local_service.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <thread>

#include "base/data_directory.h"
#include "base/default_service.h"
#include "base/run_directory.h"
#include "base/runtime_directory.h"
#include "localservice/detached_process.h"
#include "localservice/health_probe.h"

// POSIX requires a program to declare environ itself; it is read to copy the whole environment
// before filtering.
extern char** environ;

namespace lumerin {
namespace {

using std::chrono::milliseconds;

constexpr std::string_view kProgramName = "lumerin-linkd";
// A service that runs answers its health check within microseconds; these
// only bound the wait for one that is stuck.
constexpr milliseconds kProbeTimeout(1000);
constexpr milliseconds kPollInterval(20);

// The variables a started service keeps, by name; those ending in "_" by
// prefix.
constexpr std::array<std::string_view, 7> kKeptVariables = {
    "HOME=", "PATH=", "TZ=", "TMPDIR=", "LANG=", "LC_", "XDG_"};

bool IsExecutableFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

bool IsRegularFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Signal 0 only checks the pid; EPERM means a process with that pid exists but may not be
// signalled by this one.
bool ProcessExists(pid_t pid) { return kill(pid, 0) == 0 || errno == EPERM; }

// `path` without its last "/" and what follows; "/" for a file in the root.
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  // "/a/b" gives "/a"; "/b" and "b" both give "/".
  return slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
}

}  // namespace

std::string FindServiceProgram(std::string_view ownDirectory, std::string_view searchPath) {
  std::vector<std::string> candidates;
  if (!ownDirectory.empty()) {
    const std::string own(ownDirectory);
    candidates.push_back(own + "/" + std::string(kProgramName));
    const std::string buildTree = FolderOf(own);
    // The parent directory counts as a build tree only when it holds CMakeCache.txt; without it,
    // no build-tree candidate is added.
    if (IsRegularFile(buildTree + "/CMakeCache.txt")) {
      candidates.push_back(buildTree + "/service/" + std::string(kProgramName));
    }
  }
  // Splits at each ':', so "a::/b" yields "a", "" and "/b"; only "/b" becomes a candidate.
  while (!searchPath.empty()) {
    const std::size_t colon = searchPath.find(':');
    const std::string_view entry = searchPath.substr(0, colon);
    if (!entry.empty() && entry.front() == '/') {
      candidates.push_back(std::string(entry) + "/" + std::string(kProgramName));
    }
    searchPath = colon == std::string_view::npos ? "" : searchPath.substr(colon + 1);
  }
  // Candidates are tried in the order they were added: own directory, build tree, then PATH
  // entries left to right. The first executable regular file wins.
  for (const std::string& candidate : candidates) {
    if (IsExecutableFile(candidate)) return candidate;
  }
  return "";
}

std::vector<std::string> ServiceEnvironment(const std::vector<std::string>& environment) {
  std::vector<std::string> kept;
  for (const std::string& variable : environment) {
    for (const std::string_view name : kKeptVariables) {
      // An entry without '=' is never kept; the break keeps an entry from being added twice if it
      // matched more than one name.
      if (variable.starts_with(name) && variable.find('=') != std::string::npos) {
        kept.push_back(variable);
        break;
      }
    }
  }
  return kept;
}

Status EnsureLocalService(const LocalServiceSetup& setup) {
  const StatusOr<SocketAddress> address = UnixSocketAddress(setup.socketPath);
  if (!address.ok()) return address.status();
  // Nothing connects into a folder another user could have put a socket in.
  if (Status folder = MakePrivateDirectory(FolderOf(setup.socketPath)); !folder.ok()) {
    return Status::Error(std::string(kUnusableWords) + folder.message());
  }
  // A service that already answers ends the call here; nothing is searched for or started.
  if (ServiceAnswers(*address, kProbeTimeout)) return Status();

  const std::string program = FindServiceProgram(setup.ownDirectory, setup.searchPath);
  if (program.empty()) {
    return Status::Error(std::string(kNoAnswerWords) + setup.socketPath +
                         std::string(kNoProgramWords));
  }
  if (Status made = MakeDirectories(setup.dataDirectory); !made.ok()) return made;
  const std::string logPath = setup.dataDirectory + "/" + kServiceLogFileName;
  const StatusOr<pid_t> started =
      StartDetached({program, "--listen", "unix:" + setup.socketPath, "--db",
                     setup.dataDirectory + "/" + kDatabaseFileName, "--pid-file",
                     setup.dataDirectory + "/" + kServicePidFileName},
                    setup.environment, logPath);
  if (!started.ok()) return started.status();

  const auto deadline = std::chrono::steady_clock::now() + setup.startTimeout;
  // Each probe may itself take up to kProbeTimeout, so with a stuck service the loop can end up to
  // about one second after the deadline.
  while (std::chrono::steady_clock::now() < deadline) {
    // Checked before the probe: a service that exited because another one
    // won the socket leaves the winner to answer the probe that follows.
    const bool exited = !ProcessExists(*started);
    if (ServiceAnswers(*address, kProbeTimeout)) return Status();
    // Reached only when the process had gone and no winner answered either; the log path lets the
    // user read why it stopped.
    if (exited) {
      return Status::Error(std::string(kStoppedWords) + setup.socketPath + std::string(kLogWords) +
                           logPath);
    }
    std::this_thread::sleep_for(kPollInterval);
  }
  return Status::Error(std::string(kSilentWords) + setup.socketPath + std::string(kLogWords) +
                       logPath);
}

Status EnsureDefaultServiceFromEnvironment() {
  const char* chosen = std::getenv(kServiceVariable);
  // An empty LUMERIN_SERVICE counts as unset, so "LUMERIN_SERVICE=" still leads to the per-user
  // service.
  if (chosen != nullptr && *chosen != '\0') return Status();
  return EnsurePerUserServiceFromEnvironment();
}

Status EnsurePerUserServiceFromEnvironment() {
  const StatusOr<std::string> data = UserDataDirectoryFromEnvironment();
  if (!data.ok()) return data.status();
  std::vector<std::string> environment;
  // The whole environment is copied; ServiceEnvironment below keeps only the allowed names.
  for (char** variable = environ; *variable != nullptr; ++variable) {
    environment.emplace_back(*variable);
  }
  // With PATH unset, the search path is empty, and only the program's own directory and its build
  // tree are tried.
  const char* path = std::getenv("PATH");
  return EnsureLocalService(LocalServiceSetup{
      .socketPath = LocalServiceSocketFromEnvironment(),
      .dataDirectory = *data,
      .ownDirectory = RunDirectory(),
      .searchPath = path != nullptr ? path : "",
      .environment = ServiceEnvironment(environment),
  });
}

}  // namespace lumerin
