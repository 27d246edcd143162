// Lines written to a log by a thread of their own, so that the threads that
// produce them never wait for the disk, the journal or a slow pipe.
//
// Write() appends a line to a buffer in memory and returns; the writer
// thread lets lines gather for a few milliseconds, then takes the whole
// buffer at once and hands it to write(2), so under load many lines go out
// in one call and the writing threads seldom wake it. Stop() (and the
// destructor) writes everything buffered before it returns.
//
// No line is lost without a word. While the log cannot keep up and the
// buffer is full, further lines are dropped; while the output fails (a full
// disk, an I/O error), the lines of each failed write are lost. Both are
// counted, and once writing works again the log first gets one line saying
// how many were lost and why ("linkd: access log: 300 lines lost: No space
// left on device"); a line cut off by a failed write is ended there, so the
// next one starts on a line of its own. The notice callback is told when
// writing starts to fail and when it works again, one line each.
//
// A log opened on a path can be reopened (Reopen(), e.g. on SIGHUP), so that
// after a rotation tool has renamed the file, lines go to a new file at the
// path; when that fails, lines go on to the old file and the caller is
// told. A log on a descriptor can instead rotate itself by size
// (log_rotation.h).
#ifndef LUMERIN_SERVICE_ACCESSLOG_LOG_WRITER_H_
#define LUMERIN_SERVICE_ACCESSLOG_LOG_WRITER_H_

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/status.h"
#include "service/accesslog/log_rotation.h"
#include "service/threads/stoppable_threads.h"

namespace lumerin {

// Writes all of `text` to `fd`, through short writes and interruptions. On
// an error the rest is dropped without a word: for notes whose log has no
// other place to go.
void WriteAllOrDrop(int fd, std::string_view text);

// Told of the log's own trouble, for the operator (stderr, the journal).
// Called on the writer thread; must not write to the same LogWriter.
using LogNotice = std::function<void(const std::string&)>;

class LogWriter {
 public:
  // The most bytes buffered before lines are dropped.
  static constexpr std::size_t kMaxBufferedBytes = 8 * 1024 * 1024;
  // How long lines gather before they are written, unless this many bytes
  // gather sooner. A line reaches the output within kGatherTime (plus the
  // time of the write before it); what a crash loses is at most that.
  static constexpr std::chrono::milliseconds kGatherTime{5};
  static constexpr std::size_t kGatherBytes = 64 * 1024;

  // Writes to `fd`, which the caller keeps open (stderr), naming it `name`
  // in notices; rotates it by size when `rotation` is set, whose first
  // descriptor must be `fd`.
  explicit LogWriter(int fd, std::string name = "log", LogNotice notice = nullptr,
                     std::optional<SizeRotation> rotation = std::nullopt);

  // A writer appending to the file at `path`, created (mode 0600) when
  // missing, telling `notice` of lost lines; or why it cannot be opened.
  [[nodiscard]] static StatusOr<std::unique_ptr<LogWriter>> OpenFile(const std::string& path,
                                                                     LogNotice notice);

  LogWriter(const LogWriter&) = delete;
  LogWriter& operator=(const LogWriter&) = delete;

  // Stop()s; closes the file it opened.
  ~LogWriter();

  // Queues `line` (ending in "\n"). Never waits for the output. Thread-safe.
  void Write(std::string_view line);

  // Opens the path again, now, and writes to the new file from the next
  // write on; does nothing for a log on a descriptor. When the path cannot
  // be opened, lines go on to the old file and the reason comes back.
  // Thread-safe.
  [[nodiscard]] Status Reopen();

  // Writes every queued line, then ends the thread; later lines are
  // dropped. Idempotent; thread-safe.
  void Stop();

 private:
  LogWriter(int fd, std::string path, std::string name, LogNotice notice,
            std::optional<SizeRotation> rotation);

  void Run();
  // Writes `lines` (whole lines) after the count of lines lost before them;
  // counts them lost when the output fails.
  void Output(const std::string& lines);
  void Tell(const std::string& message) const;

  int fd_;                  // writer thread only, once started
  const std::string path_;  // empty: fd_ belongs to the caller
  const std::string name_;
  const LogNotice notice_;
  std::optional<SizeRotation> rotation_;  // writer thread only

  // Writer thread only: lines lost since the last successful write, why,
  // and whether a failed write left a line cut off in the output.
  std::size_t lost_ = 0;
  std::string lostReason_;
  bool failing_ = false;
  bool cutOff_ = false;
  bool rotationFailing_ = false;

  std::mutex mutex_;
  std::condition_variable wake_;
  std::string buffered_;     // guarded by mutex_
  std::size_t dropped_ = 0;  // lines, guarded by mutex_
  int reopened_ = -1;        // a new descriptor for path_, guarded by mutex_
  bool stopping_ = false;    // guarded by mutex_

  StoppableThreads thread_;
};

}  // namespace lumerin

#endif  // LUMERIN_SERVICE_ACCESSLOG_LOG_WRITER_H_
