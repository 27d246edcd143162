#include "service/program/program_removal.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace lumerin {

std::string RemovedProgramPath(std::string_view exeLink) {
  constexpr std::string_view kDeleted = " (deleted)";
  if (!exeLink.ends_with(kDeleted)) return "";
  const std::string path(exeLink.substr(0, exeLink.size() - kDeleted.size()));
  struct stat info {};
  // Only a path that is gone counts; an unreadable one might still be there.
  if (path.empty() || ::lstat(path.c_str(), &info) == 0 || errno != ENOENT) return "";
  return path;
}

std::string OwnProgramLink() {
  char buffer[PATH_MAX + 16];
  const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer);
  if (length <= 0 || static_cast<std::size_t>(length) == sizeof buffer) return "";
  return std::string(buffer, static_cast<std::size_t>(length));
}

}  // namespace lumerin
