#include "localservice/detached_process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace lumerin {
namespace {

// What the two forked processes report back through the pipe: the pid of the
// detached process, then, only if running the program failed, its errno.
struct Report {
  char kind;  // 'p': value is the pid; 'e': value is the errno of execve
  int value;
};

// Writes `report` for the parent and exits; the parent notices a lost report.
[[noreturn]] void ExitReporting(int reportFd, const Report& report, int status) {
  const ssize_t written = write(reportFd, &report, sizeof report);
  static_cast<void>(written);
  _exit(status);
}

// Between fork and exec only async-signal-safe calls are made: everything
// allocated is prepared before the fork.
[[noreturn]] void RunDetachedChild(char* const* argv, char* const* envp, int nullFd, int logFd,
                                   int reportFd) {
  if (setsid() < 0) _exit(127);
  const pid_t detached = fork();
  if (detached != 0) {
    ExitReporting(reportFd, Report{detached > 0 ? 'p' : 'e', detached > 0 ? detached : errno}, 0);
  }
  // The detached process: a clean slate, then the program.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (const int signal : {SIGHUP, SIGINT, SIGPIPE, SIGTERM, SIGQUIT, SIGCHLD}) {
    std::signal(signal, SIG_DFL);
  }
  if (dup2(nullFd, STDIN_FILENO) < 0 || dup2(logFd, STDOUT_FILENO) < 0 ||
      dup2(logFd, STDERR_FILENO) < 0 || chdir("/") != 0) {
    ExitReporting(reportFd, Report{'e', errno}, 127);
  }
  // The report pipe is close-on-exec; every other inherited descriptor goes.
  const auto keep = static_cast<unsigned>(reportFd);
  if (keep > 3) close_range(3, keep - 1, 0);
  close_range(keep + 1, ~0U, 0);
  execve(argv[0], argv, envp);
  ExitReporting(reportFd, Report{'e', errno}, 127);
}

}  // namespace

StatusOr<pid_t> StartDetached(const std::vector<std::string>& arguments,
                              const std::vector<std::string>& environment,
                              const std::string& logPath) {
  if (arguments.empty()) return Status::Error("no program to start");
  std::vector<std::string> copies = arguments;
  std::vector<char*> argv;
  for (std::string& argument : copies) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::vector<std::string> variables = environment;
  std::vector<char*> envp;
  for (std::string& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);

  const int logFd = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (logFd < 0) return Status::Error("cannot open " + logPath + ": " + std::strerror(errno));
  const int nullFd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  int reportPipe[2] = {-1, -1};
  if (nullFd < 0 || pipe2(reportPipe, O_CLOEXEC) != 0) {
    const int error = errno;
    close(logFd);
    if (nullFd >= 0) close(nullFd);
    return Status::Error(std::string("cannot prepare a process: ") + std::strerror(error));
  }

  const pid_t child = fork();
  if (child == 0) RunDetachedChild(argv.data(), envp.data(), nullFd, logFd, reportPipe[1]);
  const int forkError = errno;
  close(reportPipe[1]);
  close(nullFd);
  close(logFd);
  if (child < 0) {
    close(reportPipe[0]);
    return Status::Error(std::string("cannot start a process: ") + std::strerror(forkError));
  }
  // The first report is the detached pid; a second one, or none at all,
  // tells whether the program started. The pipe ends when the program runs
  // (close-on-exec) or its process has exited.
  Report reports[2] = {};
  std::size_t received = 0;
  while (received < sizeof reports) {
    const ssize_t n =
        read(reportPipe[0], reinterpret_cast<char*>(reports) + received, sizeof reports - received);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    received += static_cast<std::size_t>(n);
  }
  close(reportPipe[0]);
  while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }

  const std::size_t count = received / sizeof(Report);
  for (std::size_t i = 0; i < count; ++i) {
    if (reports[i].kind == 'e') {
      return Status::Error("cannot run " + arguments[0] + ": " + std::strerror(reports[i].value));
    }
  }
  if (count == 0 || reports[0].kind != 'p') {
    return Status::Error("cannot start " + arguments[0] + " in its own session");
  }
  return static_cast<pid_t>(reports[0].value);
}

}  // namespace lumerin
