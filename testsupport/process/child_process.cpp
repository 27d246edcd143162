/*
 * Starts child processes that are armed to die with the forking thread. StartChild execs a program
 * with redirected streams, and ForkChild runs a function in a copy. WaitForChild polls with
 * WNOHANG until a deadline, and KillChild sends SIGKILL and reaps. StartChild builds every
 * argument and environment array before forking, so the child makes only async-signal-safe calls.
 */
#include "testsupport/process/child_process.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace lumerin::testsupport {
namespace {

using Clock = std::chrono::steady_clock;

// The pointers point into `strings`, which must outlive the result and stay unchanged; StartChild
// passes copies it keeps alive.
std::vector<char*> NullTerminated(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// In a child just forked by `parent`: dies with the thread that forked it,
// and at once when that thread is already gone. Async-signal-safe.
void DieWithParent(pid_t parent) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  // PR_SET_PDEATHSIG does not fire for a parent that died before prctl ran; comparing getppid
  // covers that case.
  if (getppid() != parent) _exit(127);
}

}  // namespace

pid_t StartChild(const std::vector<std::string>& argv, const ChildStreams& streams,
                 const std::optional<std::vector<std::string>>& environment) {
  if (argv.empty()) return -1;
  // Everything the child needs is made before the fork: between fork and exec
  // only async-signal-safe calls are allowed.
  std::vector<std::string> arguments = argv;
  std::vector<char*> argumentPointers = NullTerminated(arguments);
  std::vector<std::string> variables = environment.value_or(std::vector<std::string>());
  std::vector<char*> variablePointers = NullTerminated(variables);
  // nullopt passes the caller's environ, while an empty vector passes just a null pointer, an
  // empty environment.
  char* const* envp = environment ? variablePointers.data() : environ;

  const pid_t parent = getpid();
  const pid_t child = fork();
  // The parent returns here with the child's pid, as does a failed fork with -1.
  if (child != 0) return child;
  DieWithParent(parent);
  signal(SIGPIPE, SIG_DFL);
  if (streams.input >= 0) dup2(streams.input, STDIN_FILENO);
  if (streams.output >= 0) dup2(streams.output, STDOUT_FILENO);
  if (streams.errors >= 0) dup2(streams.errors, STDERR_FILENO);
  // Closes every descriptor from 3 upward, including the pipe ends just copied onto 0, 1 and 2.
  syscall(SYS_close_range, 3U, ~0U, 0U);
  // execve does not search PATH, so argv[0] must be a path; if it fails the child exits 127.
  execve(argumentPointers[0], argumentPointers.data(), envp);
  _exit(127);
}

pid_t ForkChild(const std::function<void()>& body) {
  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child != 0) return child;
  DieWithParent(parent);
  body();
  // _exit skips the atexit handlers and stdio buffers that the copy inherited.
  _exit(0);
}

std::optional<int> WaitForChild(pid_t child, std::chrono::milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child) return status;
    // A child that is not ours (ECHILD) gives nullopt, while EINTR only retries.
    if (done < 0 && errno != EINTR) return std::nullopt;
    if (Clock::now() >= deadline) return std::nullopt;
    // The 2 ms step lets the wait overrun the deadline by about that much.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

void KillChild(pid_t child) {
  kill(child, SIGKILL);
  int status = 0;
  // Retrying on EINTR ensures the child is reaped and leaves no zombie.
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace lumerin::testsupport
