/*
 * Draws the progress line on standard error. Update rewrites it in place from any thread,
 * serialised by the mutex, and records that a line was drawn; the destructor erases it only if one
 * was.
 */
#include "cli/progress_line.h"

#include <cstdio>
#include <string>

#include "cli/standard_streams.h"

namespace lumerin {

ProgressLine::ProgressLine(bool enabled)
    : enabled_(enabled), start_(std::chrono::steady_clock::now()) {}

ProgressLine::~ProgressLine() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Carriage return, then erase to the end of the line.
  if (shown_) WriteStandardError("\r\x1b[K");
}

void ProgressLine::Update(int done, int total) {
  if (!enabled_ || total <= 1) return;
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  char line[96];
  // "\r" returns to the start of the line and "\x1b[K" erases what a longer earlier line left
  // behind.
  std::snprintf(line, sizeof line, "\rparts %d of %d, %.1f s\x1b[K", done, total, seconds);
  std::lock_guard<std::mutex> lock(mutex_);
  WriteStandardError(line);
  shown_ = true;
}

}  // namespace lumerin
