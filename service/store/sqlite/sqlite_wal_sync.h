// The write-ahead log of a SQLite database, made durable on demand.
//
// The log is synced through a descriptor of its own, so that one thread can
// sync while the connection that writes the log goes on committing: one
// fdatasync then makes every commit written before it durable, however many
// there were, and the writer never waits for the disk.
#ifndef LUMERIN_SERVICE_STORE_SQLITE_SQLITE_WAL_SYNC_H_
#define LUMERIN_SERVICE_STORE_SQLITE_SQLITE_WAL_SYNC_H_

#include <memory>
#include <string>

#include "base/status.h"

namespace lumerin {

class LogSync {
 public:
  // Opens the log at `path`, which must exist, and makes its entry in its
  // folder durable (the log may have just been created).
  [[nodiscard]] static Status Open(const std::string& path, std::unique_ptr<LogSync>* sync);

  // Syncs `fd`, an open descriptor the LogSync owns from now on; for a log
  // opened elsewhere.
  [[nodiscard]] static std::unique_ptr<LogSync> Adopt(int fd, std::string path);

  // A log that is never on disk (an in-memory database): Sync() does nothing.
  [[nodiscard]] static std::unique_ptr<LogSync> None();

  LogSync(const LogSync&) = delete;
  LogSync& operator=(const LogSync&) = delete;
  ~LogSync();

  // Makes everything written to the log so far durable, through whichever
  // descriptor it was written. Thread-safe.
  [[nodiscard]] Status Sync() const;

 private:
  LogSync(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}

  const int fd_;  // -1: nothing to sync
  const std::string path_;
};

}  // namespace lumerin

#endif  // LUMERIN_SERVICE_STORE_SQLITE_SQLITE_WAL_SYNC_H_
