// Copies the links of a SQLite store into a PostgreSQL store, and compares
// the two.
//
// The copy reads the SQLite file in the order links were stored, in
// batches, and writes each batch in one transaction. It is idempotent: a
// code already in PostgreSQL for the same URL is counted as present and
// left alone, so a second run copies nothing, and a run cut short can be
// started again. A URL's first code in SQLite becomes its first code in
// PostgreSQL unless PostgreSQL already has one for that URL (stored there
// by a running service), in which case the copied code is kept as a further
// code of the URL. A code that PostgreSQL holds for another URL is a
// conflict: it is counted and named, never overwritten.
//
// The service may keep running on PostgreSQL meanwhile; the SQLite file
// should no longer be written (stop the SQLite service first).
#ifndef LUMERIN_SERVICE_STORE_LINK_MIGRATION_H_
#define LUMERIN_SERVICE_STORE_LINK_MIGRATION_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/status.h"

namespace lumerin {

struct MigrationCounts {
  std::int64_t read = 0;                      // links in the SQLite file
  std::int64_t copied = 0;                    // now stored in PostgreSQL by this run
  std::int64_t present = 0;                   // already in PostgreSQL with the same URL
  std::int64_t conflicts = 0;                 // codes PostgreSQL holds for another URL
  std::vector<std::string> conflictingCodes;  // the first few of them
};

struct VerifyCounts {
  std::int64_t checked = 0;        // links of the SQLite file looked up
  std::int64_t missing = 0;        // not in PostgreSQL
  std::int64_t different = 0;      // in PostgreSQL for another URL
  std::int64_t postgresTotal = 0;  // links in PostgreSQL, also those stored there only
};

// Called after each batch with the counts so far.
using MigrationProgress = std::function<void(const MigrationCounts&)>;

inline constexpr int kDefaultMigrationBatch = 1000;

// Copies every link of the SQLite database at `sqlitePath` into the
// PostgreSQL database `postgresUri` (its schema created or migrated first),
// `batch` links per transaction. On failure says why; what was committed
// before stays, and a new run goes on from there.
[[nodiscard]] Status CopyLinks(const std::string& sqlitePath, const std::string& postgresUri,
                               int batch, const MigrationProgress& progress,
                               MigrationCounts* counts);

// Looks up every link of the SQLite file in PostgreSQL. Clean when
// `missing` and `different` are 0.
[[nodiscard]] Status VerifyLinks(const std::string& sqlitePath, const std::string& postgresUri,
                                 int batch, VerifyCounts* counts);

}  // namespace lumerin

#endif  // LUMERIN_SERVICE_STORE_LINK_MIGRATION_H_
