// Child processes for tests: a program started with its standard streams
// redirected, or a function of the test run in a forked copy of it. Every
// child is told to die with the thread that started it (PR_SET_PDEATHSIG), so
// no child outlives a test program that crashes; start children from a thread
// that outlives them (the test's own thread does).
//
// Example:
//   const pid_t child = StartChild({"/bin/true"}, ChildStreams{});
//   const std::optional<int> status = WaitForChild(child, std::chrono::seconds(5));
#ifndef LUMERIN_TESTSUPPORT_PROCESS_CHILD_PROCESS_H_
#define LUMERIN_TESTSUPPORT_PROCESS_CHILD_PROCESS_H_

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace lumerin::testsupport {

// The descriptors a child gets as its standard input, output and error; -1
// leaves the caller's stream in place.
struct ChildStreams {
  int input = -1;
  int output = -1;
  int errors = -1;
};

// Starts the program at the path `argv[0]` with the arguments `argv` and the
// environment `environment` ("NAME=VALUE" entries; the caller's environment
// when nullopt). The child starts with the default SIGPIPE action and no
// descriptor open but its three standard streams. The child's pid, or -1 when
// no process could be made; a program that cannot be run exits with 127.
[[nodiscard]] pid_t StartChild(const std::vector<std::string>& argv, const ChildStreams& streams,
                               const std::optional<std::vector<std::string>>& environment = {});

// Forks a copy of the calling process that runs `body` and then exits with
// status 0. Only the calling thread exists in the copy: fork before starting
// threads whose state `body` needs. The child's pid, or -1.
[[nodiscard]] pid_t ForkChild(const std::function<void()>& body);

// Waits up to `timeout` for `child` to end; its wait status (see waitpid), or
// nullopt when it still runs at the deadline or is not a child of ours.
[[nodiscard]] std::optional<int> WaitForChild(pid_t child, std::chrono::milliseconds timeout);

// Sends SIGKILL to `child` and waits for it to end.
void KillChild(pid_t child);

}  // namespace lumerin::testsupport

#endif  // LUMERIN_TESTSUPPORT_PROCESS_CHILD_PROCESS_H_
