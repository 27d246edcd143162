// The write-ahead log (WAL) of a SQLite database, made durable on demand.
//
// The WAL is synced through a descriptor of its own, so that one thread can
// sync while the connection that writes the WAL goes on committing: one
// fdatasync then makes every commit written before it durable, however many
// there were, and the writer never waits for the disk.
#ifndef LUMERIN_SERVICE_STORE_SQLITE_SQLITE_WAL_SYNC_H_
#define LUMERIN_SERVICE_STORE_SQLITE_SQLITE_WAL_SYNC_H_

#include <memory>
#include <string>

#include "base/status.h"

namespace lumerin {

class WalSync {
 public:
  // Opens the WAL at `path`, which must exist, and makes its entry in its
  // folder durable (the WAL may have just been created).
  [[nodiscard]] static StatusOr<std::unique_ptr<WalSync>> Open(const std::string& path);

  // Syncs `fd`, an open descriptor the WalSync owns from now on; for a WAL
  // opened elsewhere.
  [[nodiscard]] static std::unique_ptr<WalSync> Adopt(int fd, std::string path);

  // A WAL that is never on disk (an in-memory database): Sync() does nothing.
  [[nodiscard]] static std::unique_ptr<WalSync> None();

  WalSync(const WalSync&) = delete;
  WalSync& operator=(const WalSync&) = delete;
  ~WalSync();

  // Makes everything written to the WAL so far durable, through whichever
  // descriptor it was written. Thread-safe.
  [[nodiscard]] Status Sync() const;

 private:
  WalSync(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}

  const int fd_;  // -1: nothing to sync
  const std::string path_;
};

}  // namespace lumerin

#endif  // LUMERIN_SERVICE_STORE_SQLITE_SQLITE_WAL_SYNC_H_
