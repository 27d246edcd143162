/*
 * Returns the path behind a descriptor, read from its /proc/self/fd link, only when it is a
 * regular file named kServiceLogFileName, and "" otherwise.
 */
#include "service/program/per_user_log.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string_view>

#include "base/data_directory.h"

namespace lumerin {

std::string PerUserLogPathOf(int fd) {
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return "";
  char buffer[PATH_MAX + 16];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t length = ::readlink(link.c_str(), buffer, sizeof buffer);
  // A link that fills the whole buffer may have been cut short, so it gives "".
  if (length <= 0 || static_cast<std::size_t>(length) == sizeof buffer) return "";
  const std::string path(buffer, static_cast<std::size_t>(length));
  const std::string name = std::string("/") + kServiceLogFileName;
  return path.ends_with(name) ? path : "";
}

}  // namespace lumerin
