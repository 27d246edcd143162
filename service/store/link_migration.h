// Copies the links of one store into another, whatever their backends, and
// compares the two.
//
// The copy reads the source (link_transfer.h) in batches and writes each
// batch into the target in one transaction. Only links the service itself
// would store are copied: a code of the form of short_code.h and a long URL
// that CheckLongUrl accepts. Every other row is skipped and counted by
// reason; a skipped row is named by its code only when the code is
// well-formed, and its URL is never repeated.
//
// The copy is idempotent: a code the target holds for the same URL already
// is counted as present and left alone, so a second run copies nothing, and
// a run cut short can be started again. A URL's first code in the source
// becomes its first code in the target unless the target has one for that
// URL already (stored there by a running service), in which case the
// copied code is kept as a further code of the URL. A code that the target
// holds for another URL is a conflict: it is counted and named, never
// overwritten.
#ifndef LUMERIN_SERVICE_STORE_LINK_MIGRATION_H_
#define LUMERIN_SERVICE_STORE_LINK_MIGRATION_H_

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/status.h"
#include "service/store/link_transfer.h"

namespace lumerin {

struct MigrationCounts {
  std::int64_t read = 0;                            // links read from the source
  std::int64_t copied = 0;                          // now stored in the target by this run
  std::int64_t present = 0;                         // already in the target with the same URL
  std::int64_t conflicts = 0;                       // codes the target holds for another URL
  std::vector<std::string> conflictingCodes;        // the first few of them
  std::int64_t skipped = 0;                         // rows the service would not store
  std::map<std::string, std::int64_t> skipReasons;  // why, and how often
  std::vector<std::string> skippedCodes;            // the first few well-formed codes among them
};

struct VerifyCounts {
  std::int64_t checked = 0;      // links of the source looked up
  std::int64_t missing = 0;      // not in the target
  std::int64_t different = 0;    // in the target for another URL
  std::int64_t skipped = 0;      // rows of the source the copy skips
  std::int64_t targetTotal = 0;  // links in the target, also those stored there only
};

// Called after each batch with the counts so far.
using MigrationProgress = std::function<void(const MigrationCounts&)>;

inline constexpr int kDefaultMigrationBatch = 1000;

// Why the service would not store `link`, or success. The reason never
// holds the link's URL.
[[nodiscard]] Status CheckCopiedLink(const StoredLink& link);

// Copies every acceptable link of `from` into `to`, `batch` links per
// transaction. On failure says why; what was committed before stays (the
// last progress call tells how much), and a new run goes on from there.
[[nodiscard]] StatusOr<MigrationCounts> CopyLinks(LinkExport& from, LinkImport& to, int batch,
                                                  const MigrationProgress& progress);

// Looks up every acceptable link of `from` in `to`. Clean when `missing`
// and `different` are 0.
[[nodiscard]] StatusOr<VerifyCounts> VerifyLinks(LinkExport& from, LinkImport& to, int batch);

}  // namespace lumerin

#endif  // LUMERIN_SERVICE_STORE_LINK_MIGRATION_H_
