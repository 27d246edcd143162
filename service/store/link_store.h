// What the service needs of a store of short links, whatever holds them.
//
// Two stores stand behind this interface: SQLite on one machine
// (sqlite/sqlite_link_store.h, the default) and PostgreSQL shared by many
// instances (postgres/postgres_link_store.h); open_link_store.h chooses one.
// This header includes neither. Both keep one contract:
//
//   - A create is answered only after the transaction holding it has
//     committed durably; an answer with a code means the link survives a
//     crash of the process, of the database and a loss of power.
//   - The same long URL gets its first code back; a free alias is stored for
//     the URL asked; an alias held by another URL is refused.
//   - A failure to store is kUnavailable and stores nothing the caller was
//     told of; the store carries on and serves again once the cause is gone.
#ifndef LUMERIN_SERVICE_STORE_LINK_STORE_H_
#define LUMERIN_SERVICE_STORE_LINK_STORE_H_

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/status.h"

namespace lumerin {

// What to store: a long URL already checked with CheckLongUrl, and the empty
// alias or a well-formed one (IsWellFormedAlias).
struct CreateRequest {
  std::string url;
  std::string alias;
};

enum class CreateOutcome {
  kStored,       // `code` now stands for the URL (new, or the URL's existing one)
  kAliasTaken,   // the alias stands for another URL; nothing stored
  kUnavailable,  // storing failed or the store has stopped; nothing stored
};

struct CreateResult {
  CreateOutcome outcome = CreateOutcome::kUnavailable;
  std::string code;  // set for kStored
};

// Called once per create with its result, on a thread of the store (or, after
// Stop(), on the thread calling Submit). Must not block for long: the next
// batch waits for it.
using CreateDone = std::function<void(CreateResult)>;

// Called with a description of a storage failure, for the operator's log.
// The description never holds a URL, a code or a password.
using FailureLog = std::function<void(const std::string&)>;

class LinkStore {
 public:
  virtual ~LinkStore() = default;

  // Queues `request`; `done` is called with its result once the batch
  // holding it has committed (or failed). Thread-safe.
  virtual void Submit(CreateRequest request, CreateDone done) = 0;

  // Sets `*url` to the long URL stored under `code`, or to nullopt when there
  // is none; fails when the store cannot be read. Thread-safe.
  [[nodiscard]] virtual Status FindUrl(std::string_view code, std::optional<std::string>* url) = 0;

  // False while creates cannot be stored (for SQLite: until a restart, once
  // the file has left its path; for PostgreSQL: until the database answers
  // again). Thread-safe.
  [[nodiscard]] virtual bool healthy() const = 0;

  // Commits and answers every create queued so far; later Submits are
  // answered kUnavailable at once. Lookups go on. Idempotent; thread-safe.
  virtual void Stop() = 0;

  // Stop()s, then closes every connection. Idempotent; thread-safe.
  virtual void Close() = 0;
};

}  // namespace lumerin

#endif  // LUMERIN_SERVICE_STORE_LINK_STORE_H_
