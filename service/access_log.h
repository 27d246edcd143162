// The access log: one line per request, handed to a LogWriter (log_writer.h)
// so that no request waits for the output; and operator notes, rare and
// written at once on a file descriptor (stderr).
//
// A line is "access METHOD PATH STATUS DURATIONms", e.g.
// "access POST /create.php 200 0.412ms"; status 0 means the request ended
// without an answer (the client left, or its body was cut off). It never holds a request body, a
// query string or a long URL; bytes of the path that are not printable ASCII
// are written as "?", and long paths are cut. Lines are whole in the output:
// lines from concurrent threads never interleave.
#ifndef LUMERIN_SERVICE_ACCESS_LOG_H_
#define LUMERIN_SERVICE_ACCESS_LOG_H_

#include <chrono>
#include <string>
#include <string_view>

#include "service/log_writer.h"

namespace lumerin {

// The log line for one request, ending in "\n".
[[nodiscard]] std::string AccessLogLine(std::string_view method, std::string_view path,
                                        int httpStatus, std::chrono::nanoseconds duration);

// Writes notes to `fd`, which the caller keeps open, and request lines to
// `requests`, which must outlive the log; without one (nullptr) requests are
// not logged.
class AccessLog {
 public:
  AccessLog(int fd, LogWriter* requests) : fd_(fd), requests_(requests) {}

  void Record(std::string_view method, std::string_view path, int httpStatus,
              std::chrono::nanoseconds duration) const;

  // Writes a free-form operator message line ("linkd: MESSAGE").
  void Note(std::string_view message) const;

 private:
  void WriteLine(const std::string& line) const;

  int fd_;
  LogWriter* requests_;
};

}  // namespace lumerin

#endif  // LUMERIN_SERVICE_ACCESS_LOG_H_
