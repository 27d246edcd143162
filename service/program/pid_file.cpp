/*
 * Uses an fcntl write lock over the whole pid file as the sign that a service runs. Claim takes
 * the lock without waiting and writes its pid, and the lock lasts while the PidFile keeps its
 * descriptor open. PidFileHolder asks the kernel which process holds that lock, so a pid left in a
 * file by a dead process is never reported. StopPidFileHolder sends that process SIGTERM and polls
 * until it no longer holds the lock or the timeout passes.
 */
#include "service/program/pid_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <thread>

namespace lumerin {
namespace {

constexpr std::chrono::milliseconds kStopPollInterval(20);

// An l_len of 0 from offset 0 covers the whole file, however long it grows.
flock WholeFileWriteLock() {
  flock lock{};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
  return lock;
}

Status FileError(const char* action, const std::string& path) {
  return Status::Error(std::string("cannot ") + action + " " + path + ": " + std::strerror(errno));
}

}  // namespace

PidFile::~PidFile() { close(fd_); }

StatusOr<std::unique_ptr<PidFile>> PidFile::Claim(const std::string& path) {
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return FileError("open", path);
  // Owned before locking, so every early return closes the descriptor.
  std::unique_ptr<PidFile> file(new PidFile(fd));
  flock lock = WholeFileWriteLock();
  if (fcntl(fd, F_SETLK, &lock) != 0) {
    if (errno != EAGAIN && errno != EACCES) return FileError("lock", path);
    flock holder = WholeFileWriteLock();
    // The holder may let go between the two calls; the message then shows pid 0.
    const pid_t other = fcntl(fd, F_GETLK, &holder) == 0 ? holder.l_pid : 0;
    return Status::Error("another lumerin-linkd (pid " + std::to_string(other) + ") holds " + path);
  }
  const std::string text = std::to_string(getpid()) + "\n";
  // Truncating first matters when an older, longer pid is there: writing "987\n" over "12345\n"
  // would leave "987\n5\n". This runs only after the lock is taken, so a start that loses the lock
  // never erases the running service's pid.
  if (ftruncate(fd, 0) != 0 ||
      pwrite(fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) {
    return FileError("write", path);
  }
  return file;
}

StatusOr<pid_t> PidFileHolder(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return pid_t{0};
    return FileError("open", path);
  }
  flock holder = WholeFileWriteLock();
  const int result = fcntl(fd, F_GETLK, &holder);
  const int error = errno;
  close(fd);
  if (result != 0) {
    errno = error;
    return FileError("query the lock of", path);
  }
  // Locks held by the calling process do not conflict with its own query, so a service asking
  // about its own file gets 0.
  return holder.l_type == F_UNLCK ? pid_t{0} : holder.l_pid;
}

StatusOr<pid_t> StopPidFileHolder(const std::string& path, std::chrono::milliseconds timeout) {
  const StatusOr<pid_t> holder = PidFileHolder(path);
  if (!holder.ok() || *holder == 0) return holder;
  // ESRCH means the process is already gone; the loop then finds the lock free and reports that
  // pid as stopped.
  if (kill(*holder, SIGTERM) != 0 && errno != ESRCH) {
    return Status::Error("cannot stop pid " + std::to_string(*holder) + ": " +
                         std::strerror(errno));
  }
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    const StatusOr<pid_t> still = PidFileHolder(path);
    if (!still.ok()) return still.status();
    // The process counts as stopped once the lock is free or held by some other process.
    if (*still != *holder) return holder;
    std::this_thread::sleep_for(kStopPollInterval);
  }
  return Status::Error("pid " + std::to_string(*holder) + " did not stop within " +
                       std::to_string(timeout.count()) + " ms");
}

}  // namespace lumerin
