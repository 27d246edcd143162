/*
 * Picks the per-user runtime folder and socket path. It makes or accepts that folder only when it
 * is private to the effective user.
 */
#include "base/runtime_directory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace lumerin {

std::string UserRuntimeDirectory(const char* xdgRuntimeDir, uid_t uid) {
  if (xdgRuntimeDir != nullptr && xdgRuntimeDir[0] == '/') {
    return std::string(xdgRuntimeDir) + "/lumerin";
  }
  return "/tmp/lumerin-" + std::to_string(uid);
}

std::string LocalServiceSocketFromEnvironment() {
  return UserRuntimeDirectory(std::getenv("XDG_RUNTIME_DIR"), geteuid()) + "/" +
         kServiceSocketFileName;
}

Status MakePrivateDirectory(const std::string& path) {
  // EEXIST is accepted so that an existing folder gets the checks below rather than an error.
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    return Status::Error("cannot create " + path + ": " + std::strerror(errno));
  }
  struct stat info {};
  // lstat, not stat, so a symbolic link is seen as itself and refused as not a directory.
  if (lstat(path.c_str(), &info) != 0) {
    return Status::Error("cannot examine " + path + ": " + std::strerror(errno));
  }
  if (!S_ISDIR(info.st_mode)) {
    return Status::Error(path + " is not a directory (a link or a file stands in its place)");
  }
  if (info.st_uid != geteuid()) {
    return Status::Error(path + " belongs to another user (uid " + std::to_string(info.st_uid) +
                         "); remove it or set XDG_RUNTIME_DIR");
  }
  if ((info.st_mode & 077) != 0) {
    char mode[8];
    // The mode is shown as four octal digits, such as "0755".
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    return Status::Error(path + " is open to other users (mode " + mode + "); it must be 0700");
  }
  return Status();
}

}  // namespace lumerin
