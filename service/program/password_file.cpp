/*
 * Reads a password from a file that only its owner may access. The file is opened without blocking
 * and checked with fstat to be a regular file with no group or other permission bits. It is read
 * up to two bytes past the limit, stripped of one trailing line break, and then checked for
 * length, emptiness, embedded breaks and zero bytes.
 */
#include "service/program/password_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace lumerin {
namespace {

Status Refused(const std::string& path, const std::string& reason) {
  return Status::Error("--db-password-file " + path + ": " + reason);
}

}  // namespace

StatusOr<std::string> ReadPasswordFile(const std::string& path) {
  // O_NONBLOCK: a FIFO planted at the path must not hold the start.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return Refused(path, std::strerror(errno));
  struct stat info {};
  std::string content;
  Status status;
  if (fstat(fd, &info) != 0) {
    status = Refused(path, std::strerror(errno));
  } else if (!S_ISREG(info.st_mode)) {
    status = Refused(path, "not a regular file");
  } else if ((info.st_mode & 077) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    status = Refused(path, std::string("other users have access to it (mode ") + mode +
                               "); make it 0600 or 0400");
  } else {
    // Room for the longest password plus a CR LF pair: 4096 bytes and a newline read as 4097 and
    // pass once the break is removed, while 4097 bytes with no break stay 4097 and are refused;
    // the loop never reads more than 4098 bytes.
    char buffer[kMaxPasswordBytes + 2];
    ssize_t got = 0;
    while (content.size() < sizeof buffer &&
           (got = ::read(fd, buffer, sizeof buffer - content.size())) != 0) {
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) break;
      content.append(buffer, static_cast<std::size_t>(got));
    }
    if (got < 0) status = Refused(path, std::strerror(errno));
  }
  ::close(fd);
  if (!status.ok()) return status;
  if (content.ends_with("\n")) content.pop_back();
  if (content.ends_with("\r")) content.pop_back();
  if (content.size() > kMaxPasswordBytes) {
    return Refused(path, "longer than " + std::to_string(kMaxPasswordBytes) + " bytes");
  }
  if (content.empty()) return Refused(path, "empty");
  // The three-byte constructor keeps the zero byte in the set; a plain literal would end at it.
  if (content.find_first_of(std::string("\n\r\0", 3)) != std::string::npos) {
    return Refused(path, "holds more than one line, or a zero byte");
  }
  return content;
}

}  // namespace lumerin
