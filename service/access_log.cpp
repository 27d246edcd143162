/*
 * Builds and writes the service's log lines. AccessLogLine makes a request's "access ..." text,
 * and Prefixed puts a syslog priority or a UTC timestamp before it according to the LogStyle.
 * Record hands request lines to the LogWriter, while Note and Error write operator lines straight
 * to the descriptor through WriteLine. LogStyleFor picks the style by matching JOURNAL_STREAM's
 * device and inode with the descriptor's.
 */
#include "service/access_log.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <ctime>

namespace lumerin {
namespace {

// A field is cut to 200 bytes and "..." appended, so a 1000-byte path adds 203 bytes to the line.
constexpr std::size_t kMaxLoggedField = 200;

// Syslog priorities, as the journal reads them from a "<N>" prefix.
constexpr int kPriorityError = 3;
constexpr int kPriorityNotice = 5;
constexpr int kPriorityInfo = 6;

void AppendPrintable(std::string* out, std::string_view text) {
  const std::string_view shown = text.substr(0, kMaxLoggedField);
  for (const char c : shown) {
    const auto b = static_cast<unsigned char>(c);
    out->push_back(b > 0x20 && b < 0x7F ? c : '?');
  }
  if (text.size() > shown.size()) *out += "...";
}

// "2026-12-12T16:51:59.123Z ": now, in UTC, to the millisecond.
std::string TimestampPrefix() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm utc{};
  gmtime_r(&now.tv_sec, &utc);
  char text[96];  // room for any int the fields can hold
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03ldZ ", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                now.tv_nsec / 1000000);
  return text;
}

// `text` behind the prefix `style` gives a line of `priority`.
std::string Prefixed(LogStyle style, int priority, std::string_view text) {
  std::string line;
  if (style == LogStyle::kJournal) {
    line.push_back('<');
    line += std::to_string(priority);
    line.push_back('>');
  } else {
    line = TimestampPrefix();
  }
  line += text;
  return line;
}

}  // namespace

LogStyle LogStyleFor(int fd, const char* journalStream) {
  std::uintmax_t device = 0;
  std::uintmax_t inode = 0;
  char end = 0;
  struct stat info {};
  // sscanf returns 2 only when both numbers are read and nothing follows. A trailing character
  // fills `end` and makes the count 3, so "12:34x" is rejected.
  if (journalStream == nullptr ||
      std::sscanf(journalStream, "%" SCNuMAX ":%" SCNuMAX "%c", &device, &inode, &end) != 2 ||
      fstat(fd, &info) != 0) {
    return LogStyle::kTimestamped;
  }
  return info.st_dev == device && info.st_ino == inode ? LogStyle::kJournal
                                                       : LogStyle::kTimestamped;
}

std::string AccessLogLine(std::string_view method, std::string_view path, int httpStatus,
                          std::chrono::nanoseconds duration) {
  std::string line = "access ";
  AppendPrintable(&line, method);
  line.push_back(' ');
  AppendPrintable(&line, path);
  char tail[48];
  std::snprintf(tail, sizeof tail, " %d %.3fms\n", httpStatus,
                std::chrono::duration<double, std::milli>(duration).count());
  line += tail;
  return line;
}

void AccessLog::Record(std::string_view method, std::string_view path, int httpStatus,
                       std::chrono::nanoseconds duration) const {
  // Without a writer the request is dropped before any formatting.
  if (requests_ == nullptr) return;
  requests_->Write(
      Prefixed(requestStyle_, kPriorityInfo, AccessLogLine(method, path, httpStatus, duration)));
}

void AccessLog::Note(std::string_view message) const {
  std::string line = "linkd: ";
  line += message;
  line.push_back('\n');
  WriteLine(kPriorityNotice, line);
}

void AccessLog::Error(std::string_view message) const {
  std::string line = "lumerin-linkd: ";
  line += message;
  line.push_back('\n');
  WriteLine(kPriorityError, line);
}

void AccessLog::WriteLine(int priority, std::string_view text) const {
  const std::string line = Prefixed(style_, priority, text);
  std::size_t written = 0;
  while (written < line.size()) {
    const ssize_t n = ::write(fd_, line.data() + written, line.size() - written);
    // A write interrupted by a signal is retried, and a partial write continues where it stopped;
    // an error or a zero-byte write drops the rest.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a broken log must not stop the service
    written += static_cast<std::size_t>(n);
  }
}

}  // namespace lumerin
