// The store room: what the service needs of a store of short links,
// whatever holds them, and what every backend shares.
//
// Two backends stand behind this interface, each in a folder of its own
// whose files say its name: SQLite on one machine (sqlite/, the default)
// and PostgreSQL shared by many instances (postgres/). Shared above them:
// the code-drawing and alias rules (code_rules.h), the forms of codes and
// long URLs (short_code.h, long_url.h), the queue of creates
// (create_queue.h), the pool of lookup connections (connection_pool.h), the
// code cache (link_cache.h), and migration between any two stores
// (link_transfer.h, link_migration.h). open_link_store.h is the one file
// that knows every backend; no other header here includes one. A new
// backend gets a folder beside sqlite/ and postgres/, implements LinkStore
// and both sides of link_transfer.h on the shared pieces, and one branch per
// function in open_link_store.cpp. Every backend keeps one contract:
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
// alias or one AliasRefusal() accepts.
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

  // The long URL stored under `code`, or nullopt when there is none; fails
  // when the store cannot be read. Thread-safe.
  [[nodiscard]] virtual StatusOr<std::optional<std::string>> FindUrl(std::string_view code) = 0;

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
