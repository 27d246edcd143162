// Rotation by size of a log file that the process writes through
// descriptors it was handed (stderr, stdout), such as the per-user
// service's log: nothing outside the process rotates it, so it rotates
// itself and one earlier file is kept beside it.
#ifndef LUMERIN_SERVICE_ACCESSLOG_LOG_ROTATION_H_
#define LUMERIN_SERVICE_ACCESSLOG_LOG_ROTATION_H_

#include <cstdint>
#include <string>
#include <vector>

#include "base/status.h"

namespace lumerin {

class SizeRotation {
 public:
  // The log at `path`, written through `fds` (the first is the one whose
  // file is measured), rotated once it holds `maxBytes` or more.
  SizeRotation(std::string path, std::uint64_t maxBytes, std::vector<int> fds)
      : path_(std::move(path)), maxBytes_(maxBytes), fds_(std::move(fds)) {}

  // When the file has reached the limit: renames it to PATH.1 (replacing the
  // one before), opens a new file at `path` (mode 0600) and points every
  // descriptor at it, each with one dup2, so a line is written whole to the
  // one file or the other. When the file at `path` is no longer the one
  // written (deleted or moved away), a new one is opened there the same way
  // and nothing is renamed. Nothing to do: success. On failure the
  // descriptors stay as they were and the reason comes back.
  [[nodiscard]] Status RotateIfFull();

  [[nodiscard]] const std::string& path() const { return path_; }

 private:
  const std::string path_;
  const std::uint64_t maxBytes_;
  const std::vector<int> fds_;
};

}  // namespace lumerin

#endif  // LUMERIN_SERVICE_ACCESSLOG_LOG_ROTATION_H_
