/*
 * Reads a secret key from a file and takes its first line as the key. The file must be a regular
 * file owned by the effective user, with no group or other permission bits, and within a size cap.
 * Each refusal closes the descriptor and builds its message with KeyFileError from the path and a
 * fixed reason.
 */
#include "settings/api_key_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace lumerin {
namespace {

Status KeyFileError(const std::string& path, const std::string& reason) {
  return Status::Error("api-key-file " + path + ": " + reason);
}

}  // namespace

StatusOr<std::string> ReadApiKeyFile(const std::string& path) {
  // O_NONBLOCK keeps open() from waiting for a writer when the path is a FIFO, which the
  // regular-file check then refuses.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return KeyFileError(path, std::string("cannot be read: ") + std::strerror(errno));
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return KeyFileError(path, "not a regular file");
  }
  // Mask 077 covers every group and other bit: 0606 leaves 006 and is refused, while 0600 or 0400
  // leaves 0.
  if (info.st_uid != geteuid() || (info.st_mode & 077) != 0) {
    close(fd);
    return KeyFileError(
        path, "holds a secret, so it must be your own with mode 0600 (chmod 600 " + path + ")");
  }
  std::string content;
  char buffer[1024];
  // Reading stops once more than the limit is held, so at most the limit plus one buffer is kept;
  // EINTR retries the read.
  while (content.size() <= kMaxApiKeyFileBytes) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const int error = errno;
      close(fd);
      return KeyFileError(path, std::string("cannot be read: ") + std::strerror(error));
    }
    if (got == 0) break;
    content.append(buffer, static_cast<std::size_t>(got));
  }
  close(fd);
  if (content.size() > kMaxApiKeyFileBytes) {
    return KeyFileError(path, "is longer than " + std::to_string(kMaxApiKeyFileBytes) +
                                  " bytes; it should hold only the key");
  }
  std::string key = content.substr(0, content.find('\n'));
  if (!key.empty() && key.back() == '\r') key.pop_back();
  if (key.empty()) return KeyFileError(path, "holds no key on its first line");
  if (key.find('\0') != std::string::npos) return KeyFileError(path, "holds a NUL byte in its key");
  return key;
}

}  // namespace lumerin
