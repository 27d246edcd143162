/*
 * Finds the user's data directory by trying XDG_DATA_HOME, then HOME, then the passwd home, each
 * only when absolute. It also creates a directory path one component at a time.
 */
#include "base/data_directory.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace lumerin {
namespace {

// False for null, and for the empty string, whose first byte is the terminator.
bool IsAbsolute(const char* path) { return path != nullptr && path[0] == '/'; }

}  // namespace

StatusOr<std::string> UserDataDirectory(const char* xdgDataHome, const char* home) {
  if (IsAbsolute(xdgDataHome)) return std::string(xdgDataHome) + "/lumerin";
  if (IsAbsolute(home)) return std::string(home) + "/.local/share/lumerin";
  const passwd* entry = getpwuid(getuid());
  if (entry != nullptr && IsAbsolute(entry->pw_dir)) {
    return std::string(entry->pw_dir) + "/.local/share/lumerin";
  }
  return Status::Error("no home directory: set HOME or XDG_DATA_HOME to an absolute path");
}

StatusOr<std::string> UserDataDirectoryFromEnvironment() {
  return UserDataDirectory(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
}

Status MakeDirectories(const std::string& path) {
  // Starting the search at 1 skips the leading slash, so "/a/b" gives the prefixes "/a" and then,
  // at npos, "/a/b". EEXIST is tolerated, so existing parts pass.
  for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string prefix = path.substr(0, slash);
    if (!prefix.empty() && mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) {
      return Status::Error("cannot create " + prefix + ": " + std::strerror(errno));
    }
    if (slash == std::string::npos) break;
  }
  struct stat info {};
  // mkdir also reports EEXIST when a file stands there, so this stat makes sure the path is a
  // directory.
  if (stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    return Status::Error(path + " is not a directory");
  }
  return Status();
}

}  // namespace lumerin
