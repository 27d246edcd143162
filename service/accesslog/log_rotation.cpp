/*
 * Rotates a log file by size when the process writes it through descriptors it holds. It measures
 * the file behind the first descriptor and checks whether that file is still the one at the path.
 * When full, it renames the file to PATH.1. It then opens a new file at the path and uses dup2 to
 * move each descriptor still on the old file onto it.
 */
#include "service/accesslog/log_rotation.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace lumerin {

Status SizeRotation::RotateIfFull() {
  struct stat written {};
  if (fds_.empty() || fstat(fds_.front(), &written) != 0) return Status();
  struct stat atPath {};
  const bool stillAtPath = ::stat(path_.c_str(), &atPath) == 0 && atPath.st_dev == written.st_dev &&
                           atPath.st_ino == written.st_ino;
  // With a limit of 1000, a 999-byte file is kept and a 1000-byte file is rotated.
  if (stillAtPath && static_cast<std::uint64_t>(written.st_size) < maxBytes_) return Status();
  const std::string older = path_ + ".1";
  if (stillAtPath && std::rename(path_.c_str(), older.c_str()) != 0) {
    return Status::Error("cannot rotate the log " + path_ + ": " + std::strerror(errno));
  }
  const int fd =
      ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    return Status::Error("cannot open a new log " + path_ + " (" + std::strerror(errno) +
                         "); lines go on to " +
                         (stillAtPath ? older : std::string("the old file")));
  }
  for (const int target : fds_) {
    struct stat info {};
    // Only descriptors still writing the old file follow it.
    if (fstat(target, &info) == 0 && info.st_dev == written.st_dev &&
        info.st_ino == written.st_ino) {
      (void)dup2(fd, target);
    }
  }
  ::close(fd);
  return Status();
}

}  // namespace lumerin
