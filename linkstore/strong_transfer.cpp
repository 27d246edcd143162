#include "linkstore/strong_transfer.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "codec/strong/strong_open.h"
#include "codec/strong/strong_record_format.h"
#include "codec/strong/strong_seal.h"
#include "linkstore/record_format.h"
#include "linkstore/transfer_outcome.h"

namespace lumerin {
namespace {

// The beginnings of OpenStrong's reasons (strong_open.h).
constexpr std::string_view kWrongKeyReason = "wrong key";
constexpr std::string_view kDamagedReason = "damaged record: ";

// No part record is longer: a longer answer is refused before it is kept,
// so a hostile service cannot make the parts cost memory without bound.
constexpr std::size_t kLongestRecord = strong::kPartMarker.size() + strong::kMaxRecordChars;

TransferOutcome Failed(TransferFailure failure, std::string detail = {}) {
  return MakeOutcome(Text(kFailureResult), failure, std::move(detail));
}

TransferOutcome Cancelled() { return Failed(TransferFailure::kCancelled); }

// The outcome of a sealing or opening that failed for a reason of its own
// (not a request's): the codec's words, with nothing of the key or text.
TransferOutcome CodecFailed(const Status& status) {
  const std::string& message = status.message();
  if (message.starts_with(kWrongKeyReason)) return Failed(TransferFailure::kWrongKey);
  if (message.starts_with(kDamagedReason)) {
    return Failed(TransferFailure::kDamagedRecord, message.substr(kDamagedReason.size()));
  }
  // "not a text": the code of one part, which holds no text of its own.
  return Failed(TransferFailure::kDamagedRecord, message);
}

// The outcome of a failed request: a part the service does not have is a
// damaged record, the rest as for any request.
TransferOutcome RequestFailed(const RunResult& run, std::size_t count) {
  if (IsNotFound(run.failure) || IsDataLoss(run.failure)) {
    const std::string part =
        "part " + std::to_string(run.failedIndex + 1) + " of " + std::to_string(count);
    return Failed(TransferFailure::kDamagedRecord, IsDataLoss(run.failure)
                                                       ? part + " is too long for a part record"
                                                       : part + " is missing at the service");
  }
  return OutcomeOfFailure(Text(kFailureResult), run.failure);
}

// The outcome of a failed store of the records; `parts` when they are the
// parts of a longer text, whose refusal is kPartNotStored as in the
// compatible format.
TransferOutcome StoreFailed(const RunResult& run, bool parts) {
  TransferOutcome outcome = OutcomeOfFailure(Text(kFailureResult), run.failure);
  if (parts && outcome.failure == TransferFailure::kServiceError && !outcome.notTrusted) {
    outcome.failure = TransferFailure::kPartNotStored;
  }
  return outcome;
}

// Stores each of `longUrls` as it comes; the codes come back in the same order.
RunResult StoreAll(const LinkService& service, const std::vector<std::string>& longUrls,
                   const TransferOptions& options, ProgressReport& progress) {
  return RunRequests(static_cast<int>(longUrls.size()), options, progress,
                     [&](int index, const RequestControl& control) {
                       return service.Store(longUrls[static_cast<std::size_t>(index)], control);
                     });
}

// The bytes of the code list `codes` make, separators included.
std::size_t CodeListBytes(const std::vector<std::string>& codes) {
  std::size_t bytes = codes.empty() ? 0 : codes.size() - 1;
  for (const std::string& code : codes) bytes += code.size();
  return bytes;
}

}  // namespace

TransferOutcome ShortenStrong(const LinkService& service, std::string_view text,
                              std::string_view key, const TransferOptions& options) {
  if (text.size() > strong::kMaxTextBytes) {
    TransferOutcome outcome =
        Failed(TransferFailure::kTooLong, std::to_string(text.size() - strong::kMaxTextBytes));
    outcome.maxTextBytes = static_cast<int>(strong::kMaxTextBytes);
    return outcome;
  }
  std::string randomKey;
  if (key.empty()) {
    StatusOr<std::string> made = MakeRandomStrongKey();
    if (!made.ok()) return Failed(TransferFailure::kServiceError, made.status().message());
    randomKey = std::move(made).value();
    key = randomKey;
  }
  if (options.stop.stop_requested()) return Cancelled();
  StrongSealOptions sealOptions;
  sealOptions.iterations =
      randomKey.empty() ? options.strongIterations : strong::kRandomKeyIterations;
  const StatusOr<StrongSealedText> sealed = SealStrong(text, key, sealOptions);
  if (!sealed.ok()) return Failed(TransferFailure::kServiceError, sealed.status().message());
  // The derivation took a while: a stop during it sends nothing.
  if (options.stop.stop_requested()) return Cancelled();

  ProgressReport progress(options.onProgress);
  const std::vector<std::string>& records = sealed->records();
  progress.SetTotal(static_cast<int>(records.size()) + (sealed->NeedsIndex() ? 1 : 0));
  RunResult run = StoreAll(service, records, options, progress);
  if (run.failedIndex != -1) return StoreFailed(run, sealed->NeedsIndex());

  TransferOutcome outcome;
  if (!sealed->NeedsIndex()) {
    outcome = MakeOutcome(std::move(run.values.front()));
  } else {
    // Only once every part has its code: an index over a missing part could
    // never be opened whole.
    if (CodeListBytes(run.values) > strong::kMaxCodeListBytes) {
      return Failed(TransferFailure::kCodeListTooLong);
    }
    // What else the index refuses is a code it cannot hold.
    const StatusOr<std::string> index = sealed->MakeIndexRecord(run.values);
    if (!index.ok()) return Failed(TransferFailure::kNotACode, index.status().message());
    if (options.stop.stop_requested()) return Cancelled();
    // A failed index record gives the empty text, not "0", as in the
    // compatible format.
    RunResult stored = StoreAll(service, {*index}, options, progress);
    if (stored.failedIndex != -1) return OutcomeOfFailure(Text(), stored.failure);
    outcome = MakeOutcome(std::move(stored.values.front()));
  }
  outcome.linkKey = std::move(randomKey);
  return outcome;
}

TransferOutcome RestoreStrong(const LinkService& service, std::string_view record,
                              std::string_view key, const TransferOptions& options,
                              ProgressReport& progress) {
  if (options.stop.stop_requested()) return Cancelled();
  // The look-up's failure, kept apart from the codec's own reasons, so that
  // nothing a service answers can pass for one of them.
  std::optional<TransferOutcome> lookUpFailure;
  const StrongPartFetcher fetchParts =
      [&](const std::vector<std::string>& codes) -> StatusOr<std::vector<std::string>> {
    progress.SetTotal(1 + static_cast<int>(codes.size()));
    RunResult run = RunRequests(static_cast<int>(codes.size()), options, progress,
                                [&](int index, const RequestControl& control) {
                                  LinkAnswer answer =
                                      service.Look(codes[static_cast<std::size_t>(index)], control);
                                  if (answer.value.ok() && answer.value->size() > kLongestRecord) {
                                    return LinkAnswer{DataLossError("a part is too long")};
                                  }
                                  return answer;
                                });
    if (run.failedIndex != -1) {
      lookUpFailure = RequestFailed(run, codes.size());
      return run.failure;
    }
    return std::move(run.values);
  };
  StatusOr<Text> text = OpenStrong(record, key, fetchParts);
  if (lookUpFailure) return std::move(*lookUpFailure);
  if (!text.ok()) return CodecFailed(text.status());
  // The derivation took a while: a stop during it gives no text.
  if (options.stop.stop_requested()) return Cancelled();
  return MakeOutcome(std::move(text).value());
}

}  // namespace lumerin
