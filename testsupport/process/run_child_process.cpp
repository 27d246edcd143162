/*
 * Runs a program to its end, with three O_CLOEXEC pipes as its standard streams. One poll loop
 * feeds the input and collects output and errors until both read ends close or the time limit
 * passes. The child is then waited for with the remaining time and killed if still running.
 * Descriptor closes its end when destroyed, and Feed and Drain close theirs at end of stream or on
 * error, which is what ends the loop.
 */
#include "testsupport/process/run_child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "testsupport/process/child_process.h"

extern char** environ;

namespace lumerin::testsupport {
namespace {

using Clock = std::chrono::steady_clock;

// One end of a pipe; closes itself.
class Descriptor {
 public:
  Descriptor() = default;
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { Close(); }

  int get() const { return fd_; }
  bool open() const { return fd_ >= 0; }
  void Reset(int fd) {
    Close();
    fd_ = fd;
  }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

bool MakePipe(Descriptor& readEnd, Descriptor& writeEnd) {
  int fds[2];
  // O_CLOEXEC keeps the parent's ends out of the program; the child's copies made by dup2 onto 0
  // to 2 do not carry the flag.
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  readEnd.Reset(fds[0]);
  writeEnd.Reset(fds[1]);
  return true;
}

// The caller's environment with `extra` added, each entry of `extra` replacing
// a variable of the same name.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& extra) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view variable(*entry);
    // The name keeps its "=", so "PATH=/bin" gives "PATH=". An extra "PATH=/x" replaces it, while
    // "PATHX=1" does not. An entry without "=" gets an empty name, so any extra entry drops it.
    const std::string_view name = variable.substr(0, variable.find('=') + 1);
    bool replaced = false;
    for (const std::string& added : extra) replaced = replaced || added.starts_with(name);
    if (!replaced) environment.emplace_back(variable);
  }
  // Extras go after the kept variables in their given order, and duplicates within `extra` are all
  // kept.
  environment.insert(environment.end(), extra.begin(), extra.end());
  return environment;
}

// Reads what `from` has into `into`; closes it at its end or on an error.
void Drain(Descriptor& from, std::string& into) {
  char block[1 << 14];
  const ssize_t got = ::read(from.get(), block, sizeof block);
  if (got > 0) {
    into.append(block, static_cast<std::size_t>(got));
  } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
    from.Close();
  }
}

// Writes more of `input` from `written` on; closes `to` when all is written or
// the child no longer reads.
void Feed(Descriptor& to, std::string_view input, std::size_t& written) {
  // The end is nonblocking, so a full pipe returns at once and `written` carries a partial write
  // over to the next poll.
  const ssize_t put = ::write(to.get(), input.data() + written, input.size() - written);
  if (put > 0) {
    written += static_cast<std::size_t>(put);
  } else if (errno != EINTR && errno != EAGAIN) {
    to.Close();
  }
  // Closing after the last byte lets the child see end of input.
  if (written == input.size()) to.Close();
}

}  // namespace

ChildResult RunChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                            std::string_view input, const std::vector<std::string>& environment,
                            std::chrono::milliseconds timeLimit) {
  ::signal(SIGPIPE, SIG_IGN);
  ChildResult result;
  Descriptor inRead, inWrite, outRead, outWrite, errRead, errWrite;
  // Without pipes no child is started, and the result keeps exitStatus -1.
  if (!MakePipe(inRead, inWrite) || !MakePipe(outRead, outWrite) || !MakePipe(errRead, errWrite)) {
    return result;
  }

  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  const pid_t child = StartChild(argv, ChildStreams{inRead.get(), outWrite.get(), errWrite.get()},
                                 ChildEnvironment(environment));
  // The child's ends are closed here, otherwise outRead and errRead would never reach end of
  // stream while the parent still held the write ends.
  inRead.Close();
  outWrite.Close();
  errWrite.Close();
  if (child < 0) return result;

  const Clock::time_point deadline = Clock::now() + timeLimit;
  ::fcntl(inWrite.get(), F_SETFL, O_NONBLOCK);
  std::size_t written = 0;
  // Empty input closes standard input at once, so the child reads end of stream immediately.
  if (input.empty()) inWrite.Close();
  while (outRead.open() || errRead.open()) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // At the deadline the loop ends even with pipes open, and WaitForChild is then given zero
    // time.
    if (left.count() <= 0) break;
    pollfd polled[3];
    nfds_t count = 0;
    for (Descriptor* d : {&inWrite, &outRead, &errRead}) {
      const short events = d == &inWrite ? POLLOUT : POLLIN;
      // Closed descriptors drop out, so after input is done only the read ends are polled.
      if (d->open()) polled[count++] = {d->get(), events, 0};
    }
    // An interrupted poll recomputes the remaining time and polls again.
    if (::poll(polled, count, static_cast<int>(left.count())) < 0 && errno != EINTR) break;
    for (nfds_t k = 0; k < count; ++k) {
      // POLLHUP or POLLERR also shows up here, and the following read or write then sees the end
      // and closes it.
      if (polled[k].revents == 0) continue;
      if (polled[k].fd == inWrite.get()) {
        Feed(inWrite, input, written);
      } else if (polled[k].fd == outRead.get()) {
        Drain(outRead, result.output);
      } else {
        Drain(errRead, result.errors);
      }
    }
  }

  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  // A deadline already past is clamped to zero, which gives a single check.
  const std::optional<int> status = WaitForChild(child, std::max(left, left.zero()));
  if (!status) {
    result.timedOut = true;
    // A killed child keeps the output gathered so far, with timedOut true and exitStatus -1.
    KillChild(child);
    return result;
  }
  // A child ended by a signal leaves exitStatus at -1.
  if (WIFEXITED(*status)) result.exitStatus = WEXITSTATUS(*status);
  return result;
}

}  // namespace lumerin::testsupport
