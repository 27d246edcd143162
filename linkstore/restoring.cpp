#include "linkstore/restoring.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "codec/seal.h"
#include "codec/strong/strong_open.h"
#include "linkstore/contract_link_service.h"
#include "linkstore/parallel_requests.h"
#include "linkstore/record_format.h"
#include "linkstore/strong_transfer.h"
#include "linkstore/transfer_outcome.h"
#include "text/ansi_conversion.h"
#include "text/text_basic.h"
#include "text/text_search.h"
#include "text/text_split.h"

namespace lumerin {

namespace {

// The longest records shortening writes: a marker and a whole slice, and a
// marker and a sealed code list, which is shorter than a slice. A longer long
// URL is not ours, and is refused before it costs any work.
constexpr int kLongestPartRecord = static_cast<int>(kSinglePartMarker.size()) + kPartSize;
constexpr int kLongestIndexRecord = static_cast<int>(kIndexMarker.size()) + kPartSize - 2;

bool Contains(std::string_view text, std::string_view marker) { return FindText(text, marker) > 0; }

// `text` with every exact occurrence of `marker` removed.
Text WithoutMarker(std::string_view text, std::string_view marker) {
  return ReplaceText(text, marker, {}, 1, kNoLimit, /*caseSensitive=*/true);
}

// What is wrong with `sealed` as the hexadecimal form every sealing writes: a
// character that is not a hexadecimal digit, or an odd number of them. The
// codec would read either as some bytes all the same (a stray character as
// a zero digit, an odd last digit dropped), which would show a changed text
// as if it were the one stored. nullopt when `sealed` could be a sealing.
std::optional<std::string> DamageIn(std::string_view sealed) {
  const bool allHex = std::all_of(sealed.begin(), sealed.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
  });
  if (!allHex) return "it holds a character that is not a hexadecimal digit";
  if (sealed.size() % 2 != 0) return "it holds an odd number of hexadecimal digits";
  return std::nullopt;
}

// The unsealing of `sealed` (which DamageIn accepts), with the warning that
// it is not the text that was sealed: unsealing stopped at a zero byte (no
// text holds one), or the bytes are not GB18030 text.
TransferOutcome Unsealed(std::string_view sealed, std::string_view key) {
  TransferOutcome outcome = MakeOutcome(UnsealText(sealed, key));
  outcome.notValidText =
      TextLength(outcome.text) * 2 != TextLength(sealed) || !IsValidGb18030(outcome.text);
  return outcome;
}

TransferOutcome Failed(const Status& status) {
  if (IsDataLoss(status)) {
    return MakeOutcome(Text(kFailureResult), TransferFailure::kDamagedRecord, status.message());
  }
  // A look-up refused as invalid found something that is not our record
  // (a shortener's redirect to another page, say).
  if (IsInvalidArgument(status)) {
    return MakeOutcome(Text(kFailureResult), TransferFailure::kNotOurRecord, status.message());
  }
  return OutcomeOfFailure(Text(kFailureResult), status);
}

TransferOutcome Failed(TransferFailure failure, std::string detail = {}) {
  return MakeOutcome(Text(kFailureResult), failure, std::move(detail));
}

LinkAnswer NotAPart() { return LinkAnswer{NotFoundError("a part is not a part record")}; }

// The sealed slices behind `codes`, in their order: each part record's text
// without its marker.
RunResult LookUpAll(const LinkService& service, const TextArray& codes,
                    const TransferOptions& options, ProgressReport& progress) {
  return RunRequests(ArrayCount(codes), options, progress,
                     [&](int index, const RequestControl& control) {
                       LinkAnswer answer = service.Look(ArrayElement(codes, index + 1), control);
                       if (!answer.value.ok()) return answer;
                       // A missing or foreign part would give a text garbled from there on;
                       // no stored slice is longer than kPartSize, and a longer one must not
                       // let a hostile service grow the joined text without bound.
                       if (!Contains(*answer.value, kSinglePartMarker)) return NotAPart();
                       Text slice = WithoutMarker(*answer.value, kSinglePartMarker);
                       if (TextLength(slice) > kPartSize) return NotAPart();
                       if (const std::optional<std::string> damage = DamageIn(slice)) {
                         return LinkAnswer{DataLossError("a part: " + *damage)};
                       }
                       return LinkAnswer{std::move(slice)};
                     });
}

TransferOutcome RestorePartRecord(std::string_view longUrl, std::string_view key) {
  const std::string_view partKey = key.empty() ? kDefaultKey : key;
  const Text sealed = WithoutMarker(longUrl, kSinglePartMarker);
  if (const std::optional<std::string> damage = DamageIn(sealed)) {
    return Failed(TransferFailure::kDamagedRecord, *damage);
  }
  TransferOutcome outcome = Unsealed(sealed, partKey);
  if (outcome.text.empty()) outcome.text = Text(kFailureResult);
  return outcome;
}

// True when every piece of `list` could be a code: what a wrong key makes of
// a code list holds bytes no service puts into a code.
bool HoldsOnlyCodes(const TextArray& codes) {
  for (int index = 1; index <= ArrayCount(codes); ++index) {
    const Text& code = ArrayElement(codes, index);
    const bool plausible =
        TextLength(code) >= kMinCodeLength && std::all_of(code.begin(), code.end(), [](char c) {
          return c > 0x20 && c < 0x7F && c != '/' && c != ':';
        });
    if (!plausible) return false;
  }
  return true;
}

TransferOutcome RestoreIndexRecord(const LinkService& service, std::string_view longUrl,
                                   std::string_view key, const TransferOptions& options,
                                   ProgressReport& progress) {
  const Text sealedList = WithoutMarker(longUrl, kIndexMarker);
  if (const std::optional<std::string> damage = DamageIn(sealedList)) {
    return Failed(TransferFailure::kDamagedRecord, *damage);
  }
  const Text list = UnsealText(sealedList, key);
  // An empty code list names no part: the text is the unsealing of nothing,
  // the empty text. A list that unsealed to nothing though it was not empty
  // was cut at a zero byte, most likely by a wrong key.
  if (list.empty()) {
    TransferOutcome outcome = MakeOutcome(Text());
    outcome.notValidText = !sealedList.empty();
    return outcome;
  }
  // No stored text has more parts; a longer list is damaged or read with the
  // wrong key, and must cost neither a request nor memory per piece, so the
  // pieces are counted before they are made.
  const auto separators = std::count(list.begin(), list.end(), kCodeSeparator.front());
  if (separators >= kMaxParts) return Failed(TransferFailure::kNotOurRecord, "too many parts");
  const TextArray codes = SplitText(list, kCodeSeparator);
  if (!HoldsOnlyCodes(codes)) {
    TransferOutcome outcome = Failed(TransferFailure::kPartMissing, "the code list is unreadable");
    outcome.notValidText = true;
    return outcome;
  }

  progress.SetTotal(1 + ArrayCount(codes));
  const RunResult run = LookUpAll(service, codes, options, progress);
  if (run.failedIndex != -1) {
    TransferOutcome outcome = Failed(run.failure);
    if (outcome.failure == TransferFailure::kNoRecord) {
      outcome.failure = TransferFailure::kPartMissing;
    }
    return outcome;
  }
  Text sealed;
  sealed.reserve(run.values.size() * kPartSize);
  for (const Text& slice : run.values) sealed += slice;
  return Unsealed(sealed, key);
}

}  // namespace

TransferOutcome RestoreText(const LinkService& service, std::string_view code, std::string_view key,
                            const TransferOptions& options) {
  if (TextLength(code) < kMinCodeLength) return Failed(TransferFailure::kNoRecord);
  ProgressReport progress(options.onProgress);
  progress.SetTotal(1);
  const RunResult lookup =
      RunRequests(1, options, progress,
                  [&](int, const RequestControl& control) { return service.Look(code, control); });
  if (lookup.failedIndex != -1) return Failed(lookup.failure);
  const Text& longUrl = lookup.values.front();
  if (IsStrongRecord(longUrl)) return RestoreStrong(service, longUrl, key, options, progress);
  if (TextLength(longUrl) > kLongestPartRecord) return Failed(TransferFailure::kNotOurRecord);
  if (Contains(longUrl, kSinglePartMarker)) return RestorePartRecord(longUrl, key);
  if (Contains(longUrl, kIndexMarker)) {
    if (TextLength(longUrl) > kLongestIndexRecord) return Failed(TransferFailure::kNotOurRecord);
    return RestoreIndexRecord(service, longUrl, key, options, progress);
  }
  return Failed(TransferFailure::kNotOurRecord);
}

TransferOutcome RestoreText(const ServiceAddress& service, std::string_view code,
                            std::string_view key, const TransferOptions& options) {
  return RestoreText(ContractLinkService(service), code, key, options);
}

Text RestoreText(const LinkService& service, std::string_view code, std::string_view key) {
  TransferOptions options;
  options.parallelism = 1;
  return RestoreText(service, code, key, options).text;
}

Text RestoreText(const ServiceAddress& service, std::string_view code, std::string_view key) {
  return RestoreText(ContractLinkService(service), code, key);
}

}  // namespace lumerin
