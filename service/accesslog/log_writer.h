// Lines written to a log by a thread of their own, so that the threads that
// produce them never wait for the disk, the journal or a slow pipe.
//
// Write() appends a line to a buffer in memory and returns; the writer
// thread lets lines gather for a few milliseconds, then takes the whole
// buffer at once and hands it to write(2), so under load many lines go out
// in one call and the writing threads seldom wake it. The buffer is bounded: while the log
// cannot keep up and the buffer is full, further lines are dropped and
// counted, and a line saying how many were lost follows once there is room.
// Stop() (and the destructor) writes everything buffered before it returns.
//
// A log opened on a path can be reopened (Reopen(), e.g. on SIGHUP), so that
// after a rotation tool has renamed the file, lines go to a new file at the
// path.
#ifndef LUMERIN_SERVICE_ACCESSLOG_LOG_WRITER_H_
#define LUMERIN_SERVICE_ACCESSLOG_LOG_WRITER_H_

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "base/status.h"
#include "service/threads/stoppable_threads.h"

namespace lumerin {

// Writes all of `text` to `fd`, through short writes and interruptions. On
// an error the rest is dropped without a word: a broken log must not stop
// the service.
void WriteAllOrDrop(int fd, std::string_view text);

class LogWriter {
 public:
  // The most bytes buffered before lines are dropped.
  static constexpr std::size_t kMaxBufferedBytes = 8 * 1024 * 1024;
  // How long lines gather before they are written, unless this many bytes
  // gather sooner. A line reaches the output within kGatherTime (plus the
  // time of the write before it); what a crash loses is at most that.
  static constexpr std::chrono::milliseconds kGatherTime{5};
  static constexpr std::size_t kGatherBytes = 64 * 1024;

  // Writes to `fd`, which the caller keeps open (stderr).
  explicit LogWriter(int fd);

  // A writer appending to the file at `path`, created (mode 0640) when
  // missing; or why it cannot be opened.
  [[nodiscard]] static StatusOr<std::unique_ptr<LogWriter>> OpenFile(const std::string& path);

  LogWriter(const LogWriter&) = delete;
  LogWriter& operator=(const LogWriter&) = delete;

  // Stop()s; closes the file it opened.
  ~LogWriter();

  // Queues `line` (ending in "\n"). Never waits for the output. Thread-safe.
  void Write(std::string_view line);

  // Opens the path again before the next write; does nothing for a log on
  // a descriptor. A path that cannot be opened keeps the old file.
  // Thread-safe.
  void Reopen();

  // Writes every queued line, then ends the thread; later lines are
  // dropped. Idempotent; thread-safe.
  void Stop();

 private:
  LogWriter(int fd, std::string path);

  void Run();
  // Replaces fd_ with a new descriptor for path_, if it can be opened.
  void OpenPathAgain();

  int fd_;                  // writer thread only, once started
  const std::string path_;  // empty: fd_ belongs to the caller

  std::mutex mutex_;
  std::condition_variable wake_;
  std::string buffered_;     // guarded by mutex_
  std::size_t dropped_ = 0;  // lines, guarded by mutex_
  bool reopen_ = false;      // guarded by mutex_
  bool stopping_ = false;    // guarded by mutex_

  StoppableThreads thread_;
};

}  // namespace lumerin

#endif  // LUMERIN_SERVICE_ACCESSLOG_LOG_WRITER_H_
