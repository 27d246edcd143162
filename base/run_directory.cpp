/*
 * Reads the executable's path from /proc/self/exe and cuts it at its last slash.
 */
#include "base/run_directory.h"

#include <unistd.h>

#include <cstddef>

namespace lumerin {

std::string RunDirectory() {
  std::string path(256, '\0');
  for (;;) {
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    if (length < 0) return std::string();
    // readlink truncates silently, so only a length below the buffer size is whole: a 300-byte
    // path returns 256, then 300 of 512.
    if (static_cast<std::size_t>(length) < path.size()) {
      path.resize(static_cast<std::size_t>(length));
      break;
    }
    path.resize(path.size() * 2);  // Possibly cut short: try a larger buffer.
  }
  const std::size_t lastSlash = path.rfind('/');
  if (lastSlash == std::string::npos) return std::string();
  path.resize(lastSlash);
  return path;
}

}  // namespace lumerin
