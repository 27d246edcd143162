// The accesslog room: what the service writes about its requests and for
// its operator. AccessLog (this file) formats the lines; LogWriter
// (log_writer.h) writes request lines from a thread of its own. This "log"
// is always the access log; SQLite's write-ahead log is the WAL and lives
// in store/sqlite/.
//
// The access log: one line per request, handed to a LogWriter (log_writer.h)
// so that no request waits for the output; and operator notes, rare and
// written at once on a file descriptor (stderr).
//
// A request's line is "access METHOD PATH STATUS DURATIONms", e.g.
// "access POST /create.php 200 0.412ms"; status 0 means the request ended
// without an answer (the client left, or its body was cut off). It never holds a request body, a
// query string or a long URL; bytes of the path that are not printable ASCII
// are written as "?", and long paths are cut. Lines are whole in the output:
// lines from concurrent threads never interleave.
//
// Every line starts with what its reader needs and nothing more: under
// systemd, when stderr is the journal, a priority prefix such as "<6>" (the
// journal stamps the time itself); anywhere else an RFC 3339 UTC time such as
// "2026-12-12T16:51:59.123Z " so a log file says when things happened. A
// request's time is taken when it is logged, not when its line is written.
#ifndef LUMERIN_SERVICE_ACCESSLOG_ACCESS_LOG_H_
#define LUMERIN_SERVICE_ACCESSLOG_ACCESS_LOG_H_

#include <chrono>
#include <string>
#include <string_view>

#include "service/accesslog/log_writer.h"

namespace lumerin {

enum class LogStyle {
  kJournal,      // "<6>access ...": syslog priority prefix, no time
  kTimestamped,  // "2026-12-12T16:51:59.123Z access ...": RFC 3339, UTC
};

// kJournal when `journalStream` (the value of JOURNAL_STREAM, "DEVICE:INODE",
// which systemd sets for a service whose stderr it connects to the journal)
// names the file `fd` refers to; kTimestamped otherwise, also when it is null,
// malformed or names another file (stderr was redirected by a child's parent).
[[nodiscard]] LogStyle LogStyleFor(int fd, const char* journalStream);

// The log line for one request, ending in "\n".
[[nodiscard]] std::string AccessLogLine(std::string_view method, std::string_view path,
                                        int httpStatus, std::chrono::nanoseconds duration);

// Writes notes to `fd`, which the caller keeps open, in `style`, and request
// lines to `requests`, which must outlive the log, in `requestStyle`;
// without a writer (nullptr) requests are not logged.
class AccessLog {
 public:
  AccessLog(int fd, LogStyle style, LogWriter* requests, LogStyle requestStyle)
      : fd_(fd), style_(style), requests_(requests), requestStyle_(requestStyle) {}

  void Record(std::string_view method, std::string_view path, int httpStatus,
              std::chrono::nanoseconds duration) const;

  // Writes a free-form operator message line ("linkd: MESSAGE"), at notice
  // priority.
  void Note(std::string_view message) const;

  // Writes a failure that stops the service ("lumerin-linkd: MESSAGE"), at
  // error priority.
  void Error(std::string_view message) const;

 private:
  // Writes `line` (ending in "\n") behind the style's prefix; `priority` is
  // a syslog level, 3 (error) to 6 (info).
  void WriteLine(int priority, std::string_view line) const;

  int fd_;
  LogStyle style_;
  LogWriter* requests_;
  LogStyle requestStyle_;
};

}  // namespace lumerin

#endif  // LUMERIN_SERVICE_ACCESSLOG_ACCESS_LOG_H_
