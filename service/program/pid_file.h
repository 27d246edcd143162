// The pid file of a running lumerin-linkd: it names the process and is
// locked (an fcntl write lock) for as long as that process runs, so a file
// left behind by a crash is never taken for a live service and two services
// never claim one file. The lock, not the text, is the truth: the holder's
// pid is read from the lock itself.
#ifndef LUMERIN_SERVICE_PROGRAM_PID_FILE_H_
#define LUMERIN_SERVICE_PROGRAM_PID_FILE_H_

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>

#include "base/status.h"

namespace lumerin {

// Holds the lock of one pid file; releasing it (destruction or process exit)
// lets another process claim the file. The file itself is never removed:
// removing it could race with a new service taking it.
class PidFile {
 public:
  PidFile(const PidFile&) = delete;
  PidFile& operator=(const PidFile&) = delete;
  ~PidFile();

  // Creates or opens `path`, locks it and writes this process's pid into it;
  // the lock is held as long as the PidFile given back. Fails when another
  // process holds it (the message names that pid) or the file cannot be
  // written.
  [[nodiscard]] static StatusOr<std::unique_ptr<PidFile>> Claim(const std::string& path);

 private:
  explicit PidFile(int fd) : fd_(fd) {}

  int fd_;
};

// The pid of the process holding `path`'s lock; 0 when none holds it or the
// file does not exist.
[[nodiscard]] StatusOr<pid_t> PidFileHolder(const std::string& path);

// Sends SIGTERM to the holder of `path` and waits up to `timeout` for it to
// release the lock. Gives the pid that was stopped, 0 when none ran.
[[nodiscard]] StatusOr<pid_t> StopPidFileHolder(const std::string& path,
                                                std::chrono::milliseconds timeout);

}  // namespace lumerin

#endif  // LUMERIN_SERVICE_PROGRAM_PID_FILE_H_
