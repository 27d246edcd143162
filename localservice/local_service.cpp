#include "localservice/local_service.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <thread>
#include <vector>

#include "base/data_directory.h"
#include "base/default_service.h"
#include "base/run_directory.h"
#include "localservice/detached_process.h"
#include "localservice/health_probe.h"

namespace lumerin {
namespace {

using std::chrono::milliseconds;

constexpr std::string_view kProgramName = "lumerin-linkd";
// A service that runs answers its health check within microseconds; these
// only bound the wait for one that is stuck.
constexpr milliseconds kProbeTimeout(1000);
constexpr milliseconds kPollInterval(20);

bool IsExecutableFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

bool ProcessExists(pid_t pid) { return kill(pid, 0) == 0 || errno == EPERM; }

}  // namespace

std::string FindServiceProgram(std::string_view ownDirectory, std::string_view searchPath) {
  std::vector<std::string_view> directories;
  if (!ownDirectory.empty()) directories.push_back(ownDirectory);
  while (!searchPath.empty()) {
    const std::size_t colon = searchPath.find(':');
    const std::string_view entry = searchPath.substr(0, colon);
    if (!entry.empty() && entry.front() == '/') directories.push_back(entry);
    searchPath = colon == std::string_view::npos ? "" : searchPath.substr(colon + 1);
  }
  for (const std::string_view directory : directories) {
    std::string candidate(directory);
    candidate += '/';
    candidate += kProgramName;
    if (IsExecutableFile(candidate)) return candidate;
  }
  return "";
}

Status EnsureLocalService(const LocalServiceSetup& setup) {
  const StatusOr<NumericAddress> address = ParseNumericAddress(setup.host);
  if (!address.ok()) return address.status();
  if (ServiceAnswers(*address, kProbeTimeout)) return Status();

  const std::string program = FindServiceProgram(setup.ownDirectory, setup.searchPath);
  if (program.empty()) {
    return Status::Error("no link service answers at " + setup.host +
                         " and lumerin-linkd was found neither beside this program nor on PATH");
  }
  if (Status made = MakeDirectories(setup.dataDirectory); !made.ok()) return made;
  const std::string logPath = setup.dataDirectory + "/" + kServiceLogFileName;
  const StatusOr<pid_t> started = StartDetached(
      {program, "--listen", setup.host, "--db", setup.dataDirectory + "/" + kDatabaseFileName,
       "--pid-file", setup.dataDirectory + "/" + kServicePidFileName},
      logPath);
  if (!started.ok()) return started.status();

  const auto deadline = std::chrono::steady_clock::now() + setup.startTimeout;
  while (std::chrono::steady_clock::now() < deadline) {
    // Checked before the probe: a service that exited because another one
    // won the address leaves the winner to answer the probe that follows.
    const bool exited = !ProcessExists(*started);
    if (ServiceAnswers(*address, kProbeTimeout)) return Status();
    if (exited) {
      return Status::Error("lumerin-linkd stopped right after its start at " + setup.host +
                           "; its log is " + logPath);
    }
    std::this_thread::sleep_for(kPollInterval);
  }
  return Status::Error("lumerin-linkd was started but does not answer at " + setup.host +
                       "; its log is " + logPath);
}

Status EnsureDefaultServiceFromEnvironment() {
  const char* chosen = std::getenv(kServiceVariable);
  if (chosen != nullptr && *chosen != '\0') return Status();
  const char* moved = std::getenv(kDefaultServiceVariable);
  const StatusOr<std::string> data = UserDataDirectoryFromEnvironment();
  if (!data.ok()) return data.status();
  const char* path = std::getenv("PATH");
  return EnsureLocalService(LocalServiceSetup{
      .host = moved != nullptr && *moved != '\0' ? std::string(moved)
                                                 : std::string(kDefaultServiceHost),
      .dataDirectory = *data,
      .ownDirectory = RunDirectory(),
      .searchPath = path != nullptr ? path : "",
  });
}

}  // namespace lumerin
