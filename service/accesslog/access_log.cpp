/*
 * Builds the service's log lines in one string with hand-written number formatting. A prefix
 * chosen by LogStyle comes first: a "<N>" priority for the journal or a UTC timestamp. The
 * request's fields or an operator message follow. Record hands request lines to the LogWriter, and
 * Note and Error go through WriteLine to the descriptor at once. LogStyleFor picks the style by
 * matching JOURNAL_STREAM's device and inode with the descriptor's.
 */
#include "service/accesslog/access_log.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <ctime>

namespace lumerin {
namespace {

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

// Appends `value` as exactly `width` decimal digits, zero-padded; the
// fields of a time and a duration are formatted by hand, as a line is
// formatted on the worker thread that answered the request.
void AppendDigits(std::string* out, long value, int width) {
  char digits[20];
  // Digits are filled from the last position backwards, so 7 with width 3 gives "007". A value
  // with more digits than `width` keeps only its lowest ones, and `width` must fit the 20-byte
  // buffer.
  for (int i = width - 1; i >= 0; --i) {
    digits[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  out->append(digits, static_cast<std::size_t>(width));
}

void AppendNumber(std::string* out, long long value) {
  char digits[24];
  // Any long long takes at most 20 characters with its sign, so the 24-byte buffer always has
  // room.
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out->append(digits, end);
}

// Appends "2026-12-12T16:51:59.123Z ": now, in UTC, to the millisecond.
void AppendTimestamp(std::string* out) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm utc{};
  gmtime_r(&now.tv_sec, &utc);
  AppendDigits(out, utc.tm_year + 1900L, 4);
  out->push_back('-');
  AppendDigits(out, utc.tm_mon + 1, 2);
  out->push_back('-');
  AppendDigits(out, utc.tm_mday, 2);
  out->push_back('T');
  AppendDigits(out, utc.tm_hour, 2);
  out->push_back(':');
  AppendDigits(out, utc.tm_min, 2);
  out->push_back(':');
  AppendDigits(out, utc.tm_sec, 2);
  out->push_back('.');
  // tv_nsec is below one billion, so this is 0 to 999 and fits three digits.
  AppendDigits(out, now.tv_nsec / 1000000, 3);
  out->append("Z ");
}

// Appends the prefix `style` gives a line of `priority`.
void AppendPrefix(std::string* out, LogStyle style, int priority) {
  if (style == LogStyle::kJournal) {
    out->push_back('<');
    AppendNumber(out, priority);
    out->push_back('>');
  } else {
    AppendTimestamp(out);
  }
}

// Appends "access METHOD PATH STATUS DURATIONms\n".
void AppendAccessLine(std::string* out, std::string_view method, std::string_view path,
                      int httpStatus, std::chrono::nanoseconds duration) {
  out->append("access ");
  AppendPrintable(out, method);
  out->push_back(' ');
  AppendPrintable(out, path);
  out->push_back(' ');
  AppendNumber(out, httpStatus);
  out->push_back(' ');
  // Milliseconds to three decimals, rounded to the nearest microsecond.
  const long long micros = (duration.count() + 500) / 1000;
  AppendNumber(out, micros / 1000);
  out->push_back('.');
  // The remainder is padded to three digits, so 7 µs prints as 0.007ms rather than 0.7ms.
  AppendDigits(out, static_cast<long>(micros % 1000), 3);
  out->append("ms\n");
}

}  // namespace

LogStyle LogStyleFor(int fd, const char* journalStream) {
  std::uintmax_t device = 0;
  std::uintmax_t inode = 0;
  char end = 0;
  struct stat info {};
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
  std::string line;
  AppendAccessLine(&line, method, path, httpStatus, duration);
  return line;
}

void AccessLog::Record(std::string_view method, std::string_view path, int httpStatus,
                       std::chrono::nanoseconds duration) const {
  if (requests_ == nullptr) return;
  std::string line;
  // Room for prefix, fixed fields and path, with the path capped at the 200-byte cut, so the
  // appends seldom reallocate.
  line.reserve(64 + std::min(path.size(), kMaxLoggedField));
  AppendPrefix(&line, requestStyle_, kPriorityInfo);
  AppendAccessLine(&line, method, path, httpStatus, duration);
  requests_->Write(line);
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
  std::string line;
  AppendPrefix(&line, style_, priority);
  line += text;
  // The prefix is built at each call, so a note's timestamp is the moment it is written.
  WriteAllOrDrop(fd_, line);
}

}  // namespace lumerin
