// Links copied out of one store and into another, whatever the backends.
//
// Every backend implements both sides, and open_link_store.h opens them
// from a database name, so migration (link_migration.h) copies between any
// two stores without knowing which backends they are: SQLite to PostgreSQL
// to scale out, PostgreSQL to a SQLite file as a backup, or SQLite to
// SQLite. Neither side checks the links it carries; migration does.
#ifndef LUMERIN_SERVICE_STORE_LINK_TRANSFER_H_
#define LUMERIN_SERVICE_STORE_LINK_TRANSFER_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/status.h"

namespace lumerin {

// One stored link as it travels between stores.
struct StoredLink {
  std::string code;
  std::string url;
  std::int64_t createdAt = 0;  // seconds since the epoch
};

// Reads every link of a store once, in batches: each URL's first code (the
// one a create of the URL is answered with) before its other codes.
class LinkExport {
 public:
  virtual ~LinkExport() = default;

  // The next at most `limit` links; empty after the last.
  [[nodiscard]] virtual StatusOr<std::vector<StoredLink>> Next(int limit) = 0;
};

// What storing one copied link came to.
enum class ImportOutcome {
  kCopied,    // stored now
  kPresent,   // the store held the code for the same URL already; left alone
  kConflict,  // the store holds the code for another URL; left alone
};

// Writes copied links into a store, and looks them up again.
class LinkImport {
 public:
  virtual ~LinkImport() = default;

  // Stores `links` in one transaction, in order, and says what came of each
  // (in the same order). A link's code becomes its URL's first code unless
  // the store has one for the URL already; then it is a further code of the
  // URL. On failure nothing of `links` is stored.
  [[nodiscard]] virtual StatusOr<std::vector<ImportOutcome>> Import(
      const std::vector<StoredLink>& links) = 0;

  // The URL stored under each of `codes` (well-formed codes only), in the
  // same order; nullopt where there is none.
  [[nodiscard]] virtual StatusOr<std::vector<std::optional<std::string>>> FindUrls(
      const std::vector<std::string>& codes) = 0;

  // How many links the store holds.
  [[nodiscard]] virtual StatusOr<std::int64_t> CountLinks() = 0;
};

}  // namespace lumerin

#endif  // LUMERIN_SERVICE_STORE_LINK_TRANSFER_H_
