#include "service/store/link_migration.h"

#include <utility>

#include "service/store/long_url.h"
#include "service/store/short_code.h"

namespace lumerin {
namespace {

// Codes named in the counts; the rest are only counted.
constexpr std::size_t kNamedCodes = 20;

void Name(const std::string& code, std::vector<std::string>* codes) {
  if (codes->size() < kNamedCodes) codes->push_back(code);
}

// Splits `links` into those the service would store, kept in order, and
// the others, counted in `counts`.
std::vector<StoredLink> Acceptable(std::vector<StoredLink> links, MigrationCounts* counts) {
  std::vector<StoredLink> kept;
  kept.reserve(links.size());
  for (StoredLink& link : links) {
    if (Status status = CheckCopiedLink(link); !status.ok()) {
      ++counts->skipped;
      ++counts->skipReasons[status.message()];
      if (IsWellFormedCode(link.code)) Name(link.code, &counts->skippedCodes);
      continue;
    }
    kept.push_back(std::move(link));
  }
  return kept;
}

}  // namespace

Status CheckCopiedLink(const StoredLink& link) {
  if (!IsWellFormedCode(link.code)) {
    return Status::Error("code is not 5 to 32 characters of 0-9A-Za-z_");
  }
  return CheckLongUrl(link.url);
}

StatusOr<MigrationCounts> CopyLinks(LinkExport& from, LinkImport& to, int batch,
                                    const MigrationProgress& progress) {
  MigrationCounts counts;
  while (true) {
    StatusOr<std::vector<StoredLink>> links = from.Next(batch);
    if (!links.ok()) return links.status();
    if (links->empty()) return counts;
    counts.read += static_cast<std::int64_t>(links->size());
    const std::vector<StoredLink> kept = Acceptable(std::move(links).value(), &counts);
    if (!kept.empty()) {
      StatusOr<std::vector<ImportOutcome>> outcomes = to.Import(kept);
      if (!outcomes.ok()) return outcomes.status();
      for (std::size_t i = 0; i < kept.size(); ++i) {
        switch ((*outcomes)[i]) {
          case ImportOutcome::kCopied:
            ++counts.copied;
            break;
          case ImportOutcome::kPresent:
            ++counts.present;
            break;
          case ImportOutcome::kConflict:
            ++counts.conflicts;
            Name(kept[i].code, &counts.conflictingCodes);
            break;
        }
      }
    }
    if (progress) progress(counts);
  }
}

StatusOr<VerifyCounts> VerifyLinks(LinkExport& from, LinkImport& to, int batch) {
  VerifyCounts counts;
  while (true) {
    StatusOr<std::vector<StoredLink>> links = from.Next(batch);
    if (!links.ok()) return links.status();
    if (links->empty()) break;
    MigrationCounts skipped;
    const std::vector<StoredLink> kept = Acceptable(std::move(links).value(), &skipped);
    counts.skipped += skipped.skipped;
    std::vector<std::string> codes;
    codes.reserve(kept.size());
    for (const StoredLink& link : kept) codes.push_back(link.code);
    StatusOr<std::vector<std::optional<std::string>>> urls = to.FindUrls(codes);
    if (!urls.ok()) return urls.status();
    for (std::size_t i = 0; i < kept.size(); ++i) {
      const std::optional<std::string>& url = (*urls)[i];
      if (!url.has_value()) {
        ++counts.missing;
      } else if (*url != kept[i].url) {
        ++counts.different;
      }
    }
    counts.checked += static_cast<std::int64_t>(kept.size());
  }
  StatusOr<std::int64_t> total = to.CountLinks();
  if (!total.ok()) return total.status();
  counts.targetTotal = *total;
  return counts;
}

}  // namespace lumerin
