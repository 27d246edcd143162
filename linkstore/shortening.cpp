/*
 * Turns a text into a single stored code. With the strong format it hands the text to
 * ShortenStrong. Otherwise it seals the text and refuses it past the size limit. A short sealed
 * text becomes one record behind kSinglePartMarker. A longer one is cut into kPartSize slices
 * stored through RunRequests; their codes are then joined with kCodeSeparator, sealed with the key
 * and stored as one index record, whose code is the result.
 */
#include "linkstore/shortening.h"

#include <string>
#include <utility>

#include "codec/seal.h"
#include "linkstore/contract_link_service.h"
#include "linkstore/parallel_requests.h"
#include "linkstore/record_format.h"
#include "linkstore/strong_transfer.h"
#include "linkstore/transfer_outcome.h"
#include "text/text_basic.h"
#include "text/text_convert.h"

namespace lumerin {

namespace {

// True when a sealed text of `sealedLength` characters is too long to store.
// The test runs in single precision on purpose: for whole lengths it refuses
// exactly 270000 and more.
bool ExceedsSizeLimit(int sealedLength) {
  const float fifth = static_cast<float>(sealedLength) / 200.0f;
  return fifth - kSizeLimit >= -kSizeLimitTolerance;
}

// Stores each of `longUrls` as it comes; the codes come back in the same order.
RunResult StoreAll(const LinkService& service, const std::vector<Text>& longUrls,
                   const TransferOptions& options, ProgressReport& progress) {
  return RunRequests(static_cast<int>(longUrls.size()), options, progress,
                     [&](int index, const RequestControl& control) {
                       return service.Store(longUrls[static_cast<std::size_t>(index)], control);
                     });
}

TransferOutcome StoreSinglePart(const LinkService& service, std::string_view text,
                                std::string_view key, const TransferOptions& options,
                                ProgressReport& progress) {
  // An empty key becomes kDefaultKey for this record, and the text is sealed again here with that
  // key; ShortenText measured it sealed with `key` itself.
  const std::string_view partKey = key.empty() ? kDefaultKey : key;
  progress.SetTotal(1);
  RunResult run = StoreAll(service, {ConcatText({kSinglePartMarker, SealText(text, partKey)})},
                           options, progress);
  if (run.failedIndex != -1) return OutcomeOfFailure(Text(kFailureResult), run.failure);
  return MakeOutcome(std::move(run.values.front()));
}

// The part records of `sealed`: kPartSize-character slices from its start,
// the last one holding the 1 to kPartSize characters left.
std::vector<Text> PartRecords(std::string_view sealed) {
  const int sealedLength = TextLength(sealed);
  // A trace, supposing kPartSize were 100 (TextMid counts from 1). Length 230 gives 2 whole slices
  // and a remainder of 30: records of 100, 100 and 30 characters. Length 200 gives remainder 0, so
  // leadingSlices is 1: two records of 100, with no empty third.
  const int wholeSlices = ToInteger(static_cast<double>(sealedLength) / kPartSize);
  const int remainder = sealedLength - wholeSlices * kPartSize;
  const int leadingSlices = remainder != 0 ? wholeSlices : wholeSlices - 1;
  std::vector<Text> records;
  for (int slice = 0; slice <= leadingSlices; ++slice) {
    const int start = 1 + slice * kPartSize;
    const int length = slice < leadingSlices ? kPartSize : sealedLength - start + 1;
    records.push_back(ConcatText({kSinglePartMarker, TextMid(sealed, start, length)}));
  }
  return records;
}

TransferOutcome StoreMultiPart(const LinkService& service, std::string_view sealed,
                               std::string_view key, const TransferOptions& options,
                               ProgressReport& progress) {
  const std::vector<Text> parts = PartRecords(sealed);
  // One step more than the parts, for the index record stored after them.
  progress.SetTotal(static_cast<int>(parts.size()) + 1);
  const RunResult run = StoreAll(service, parts, options, progress);
  // An index over a missing part could never be restored whole.
  if (run.failedIndex != -1) {
    TransferOutcome outcome = OutcomeOfFailure(Text(kFailureResult), run.failure);
    // A plain service error while storing a part becomes kPartNotStored; an untrusted service and
    // every other failure keep their own kind.
    if (outcome.failure == TransferFailure::kServiceError && !outcome.notTrusted) {
      outcome.failure = TransferFailure::kPartNotStored;
    }
    return outcome;
  }

  Text codeList;
  for (const Text& code : run.values) {
    if (!codeList.empty()) codeList += kCodeSeparator;
    codeList += code;
  }
  const Text sealedList = SealText(codeList, key);
  // The index must fit in one record itself. A sealed code list of kPartSize or more characters is
  // refused before the index is sent, and the parts already stored are not removed here.
  if (TextLength(sealedList) >= kPartSize) {
    return MakeOutcome(Text(kFailureResult), TransferFailure::kCodeListTooLong);
  }
  // A stop that comes between the parts and the index ends the transfer as cancelled, with no
  // index stored.
  if (options.stop.stop_requested()) {
    return MakeOutcome(Text(kFailureResult), TransferFailure::kCancelled);
  }
  // A failed index record gives the empty text, not "0".
  RunResult index = StoreAll(service, {ConcatText({kIndexMarker, sealedList})}, options, progress);
  if (index.failedIndex != -1) return OutcomeOfFailure(Text(), index.failure);
  return MakeOutcome(std::move(index.values.front()));
}

}  // namespace

TransferOutcome ShortenText(const LinkService& service, std::string_view text, std::string_view key,
                            const TransferOptions& options) {
  // The strong format takes its own path; the size test and the slicing below apply to the other
  // format only.
  if (options.seal == SealFormat::kStrong) return ShortenStrong(service, text, key, options);
  const Text sealed = SealText(text, key);
  const int sealedLength = TextLength(sealed);
  if (ExceedsSizeLimit(sealedLength)) {
    // The detail is the text's length less kMaxTextBytes, written as a decimal number.
    return MakeOutcome(Text(kFailureResult), TransferFailure::kTooLong,
                       std::to_string(TextLength(text) - kMaxTextBytes));
  }
  // Progress is made only after the size test, so a refused text reports no progress at all.
  ProgressReport progress(options.onProgress);
  // Under kPartSize the text goes whole into one record; a sealed length of exactly kPartSize or
  // more is sliced.
  if (sealedLength < kPartSize) return StoreSinglePart(service, text, key, options, progress);
  return StoreMultiPart(service, sealed, key, options, progress);
}

TransferOutcome ShortenText(const ServiceAddress& service, std::string_view text,
                            std::string_view key, const TransferOptions& options) {
  return ShortenText(ContractLinkService(service), text, key, options);
}

Text ShortenText(const LinkService& service, std::string_view text, std::string_view key) {
  TransferOptions options;
  // The forms without options store one record at a time and keep only the outcome's text, which
  // is kFailureResult or empty when the transfer failed.
  options.parallelism = 1;
  return ShortenText(service, text, key, options).text;
}

Text ShortenText(const ServiceAddress& service, std::string_view text, std::string_view key) {
  return ShortenText(ContractLinkService(service), text, key);
}

}  // namespace lumerin
