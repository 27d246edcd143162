// Shortening and restoring in the strong record format: round trips through
// the real service in both formats, and a wrong key or any damage to what a
// service keeps giving its reason and never a text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "codec/strong/record_framing.h"
#include "codec/strong/strong_open.h"
#include "codec/strong/strong_record_format.h"
#include "linkstore/contract_link_service.h"
#include "linkstore/record_format.h"
#include "linkstore/transfer.h"
#include "testsupport/linkd/linkd_fixture.h"
#include "testsupport/linkstore/in_memory_link_service.h"
#include "testsupport/linkstore/sample_text.h"

namespace lumerin {
namespace {

using testsupport::InMemoryLinkService;
using testsupport::LinkdFixture;
using testsupport::MemoryRequest;
using testsupport::SampleText;

constexpr char kKey[] = "correct horse battery staple";

// Lowered where a test is about the records, not about the cost of a guess;
// the round trips through the real service keep the default.
constexpr std::uint32_t kFewIterations = 1000;

TransferOptions Options(SealFormat seal, int parallelism,
                        std::uint32_t iterations = strong::kDefaultIterations) {
  TransferOptions options;
  options.seal = seal;
  options.parallelism = parallelism;
  options.strongIterations = iterations;
  return options;
}

// The records a text of `bytes` bytes takes in `seal`'s format: one, or its
// parts and an index.
int RecordsFor(SealFormat seal, int bytes) {
  if (seal == SealFormat::kCompatible) {
    return bytes < kPartSize / 2 ? 1 : (2 * bytes + kPartSize - 1) / kPartSize + 1;
  }
  if (bytes <= static_cast<int>(strong::kMaxWholeTextBytes)) return 1;
  const int sealedBytes = bytes + static_cast<int>(strong::kTagSize);
  const int slice = static_cast<int>(strong::kPartSliceBytes);
  return (sealedBytes + slice - 1) / slice + 1;
}

// Every (done, total) a transfer reported, from whichever thread.
class ProgressLog {
 public:
  std::function<void(int, int)> Callback() {
    return [this](int done, int total) {
      std::lock_guard<std::mutex> lock(mutex_);
      calls_.emplace_back(done, total);
    };
  }
  // The total of the last call, when done never fell and ended at it; else -1.
  [[nodiscard]] int FinalTotal() const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (calls_.empty() || calls_.back().first != calls_.back().second) return -1;
    for (std::size_t i = 1; i < calls_.size(); ++i) {
      if (calls_[i].first < calls_[i - 1].first) return -1;
    }
    return calls_.back().second;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<int, int>> calls_;
};

const char* FormatName(SealFormat seal) {
  return seal == SealFormat::kStrong ? "strong" : "compatible";
}

// Both formats through the real service, at the edges of their records'
// sizes and at their longest texts, sent one after another and six at a
// time: each code restores byte for byte, with the records each format
// writes, progress rising to their number, and a strong text's records
// opening only with its key.
TEST(StrongTransfer, RoundTripsThroughTheRealServiceInBothFormats) {
  LinkdFixture linkd;
  ASSERT_TRUE(linkd.Start()) << linkd.ServiceLog();
  const ContractLinkService service(ServiceAddress{linkd.host()});
  std::uint32_t seed = 100;
  std::set<Text> compatibleTexts;
  for (const SealFormat seal : {SealFormat::kCompatible, SealFormat::kStrong}) {
    const int longest =
        seal == SealFormat::kStrong ? static_cast<int>(strong::kMaxTextBytes) : kMaxTextBytes;
    for (const int bytes : {0, 1, 899, 1349, 1350, 60'000, longest}) {
      for (const int parallelism : {1, 6}) {
        SCOPED_TRACE(::testing::Message() << FormatName(seal) << ", " << bytes << " bytes, "
                                          << "parallelism " << parallelism);
        const Text text = SampleText(bytes, seed++);
        const std::int64_t before = linkd.StoredRecordCount();
        ProgressLog shortenProgress;
        TransferOptions options = Options(seal, parallelism);
        options.onProgress = shortenProgress.Callback();
        const TransferOutcome shortened = ShortenText(service, text, kKey, options);
        ASSERT_EQ(shortened.failure, TransferFailure::kNone) << DescribeTransferFailure(shortened);
        EXPECT_TRUE(shortened.linkKey.empty());
        // The service gives a long URL it holds its code again: the compatible
        // empty text, sealed the same each time, is stored once.
        const bool storedBefore =
            seal == SealFormat::kCompatible && !compatibleTexts.insert(text).second;
        EXPECT_EQ(linkd.StoredRecordCount() - before, storedBefore ? 0 : RecordsFor(seal, bytes));
        EXPECT_EQ(shortenProgress.FinalTotal(), RecordsFor(seal, bytes));

        ProgressLog restoreProgress;
        options.onProgress = restoreProgress.Callback();
        const TransferOutcome restored = RestoreText(service, shortened.text, kKey, options);
        ASSERT_EQ(restored.failure, TransferFailure::kNone) << DescribeTransferFailure(restored);
        EXPECT_EQ(restoreProgress.FinalTotal(), RecordsFor(seal, bytes));
        // The compatible format gives the empty text's code back as "0".
        const Text expected = seal == SealFormat::kCompatible && bytes == 0 ? Text("0") : text;
        EXPECT_TRUE(restored.text == expected) << restored.text.size() << " bytes restored";
      }
    }
  }
}

// One byte over each format's longest text is refused before any request,
// naming that format's limit.
TEST(StrongTransfer, RefusesATextOverTheFormatsLimitWithoutARequest) {
  struct Case {
    SealFormat seal;
    int longest;
  };
  for (const Case& limit : {Case{SealFormat::kCompatible, kMaxTextBytes},
                            Case{SealFormat::kStrong, static_cast<int>(strong::kMaxTextBytes)}}) {
    SCOPED_TRACE(FormatName(limit.seal));
    InMemoryLinkService service;
    const TransferOutcome outcome =
        ShortenText(service, SampleText(limit.longest + 1, 1), kKey, Options(limit.seal, 6));
    EXPECT_EQ(outcome.text, "0");
    EXPECT_EQ(outcome.failure, TransferFailure::kTooLong);
    EXPECT_EQ(DescribeTransferFailure(outcome), "the text is 1 byte too long (at most " +
                                                    std::to_string(limit.longest) +
                                                    " bytes can be shortened)");
    EXPECT_TRUE(service.StoredLongUrls().empty());
  }
}

// The longest strong text fills 150 parts, whose code list fits one index
// record for codes of up to 7 characters; codes of 8 characters leave room
// for 142 parts, and a text that needs one more is refused once its parts
// are stored, with no index record.
TEST(StrongTransfer, TheLongestTextDependsOnTheServicesCodeLength) {
  struct Case {
    int codeLength;
    int bytes;
    TransferFailure failure;
  };
  const int slice = static_cast<int>(strong::kPartSliceBytes);
  const int tag = static_cast<int>(strong::kTagSize);
  const Case cases[] = {
      {5, static_cast<int>(strong::kMaxTextBytes), TransferFailure::kNone},
      {7, static_cast<int>(strong::kMaxTextBytes), TransferFailure::kNone},
      {8, 142 * slice - tag, TransferFailure::kNone},
      {8, 142 * slice - tag + 1, TransferFailure::kCodeListTooLong},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.codeLength << "-character codes, " << c.bytes);
    InMemoryLinkService service(c.codeLength);
    const Text text = SampleText(c.bytes, 15);
    const TransferOptions options = Options(SealFormat::kStrong, 6, kFewIterations);
    const TransferOutcome outcome = ShortenText(service, text, kKey, options);
    EXPECT_EQ(outcome.failure, c.failure) << DescribeTransferFailure(outcome);
    const std::vector<std::string> stored = service.StoredLongUrls();
    const bool indexStored = std::any_of(stored.begin(), stored.end(), [](const std::string& url) {
      return url.starts_with(strong::kIndexMarker);
    });
    EXPECT_EQ(indexStored, c.failure == TransferFailure::kNone);
    if (c.failure == TransferFailure::kNone) {
      EXPECT_TRUE(RestoreText(service, outcome.text, kKey, options).text == text);
    }
  }
}

// A strong text kept at an in-memory service whose records the cases alter.
// Stored one request after another, so its parts have the codes 00001 to
// 0000N in slice order and its index the next; a second text follows.
struct StoredStrongText {
  InMemoryLinkService service;
  Text text = SampleText(6'000, 7);  // five parts
  Text code;
  std::vector<std::string> records;  // by code order: parts, index, the other text's
  std::string otherPartCode;         // the second part of the other text

  StoredStrongText() {
    code = ShortenText(service, text, kKey, Options(SealFormat::kStrong, 1, kFewIterations)).text;
    const std::size_t ownRecords = service.StoredLongUrls().size();
    const Text other = ShortenText(service, SampleText(6'000, 8), kKey,
                                   Options(SealFormat::kStrong, 1, kFewIterations))
                           .text;
    records = service.StoredLongUrls();
    otherPartCode = CodeOf(ownRecords + 2);
    EXPECT_EQ(code, CodeOf(ownRecords));
    EXPECT_FALSE(other.empty());
  }

  // The code of the n-th record stored (1-based).
  static std::string CodeOf(std::size_t n) {
    std::string code = std::to_string(n);
    return std::string(5 - code.size(), '0') + code;
  }
  const std::string& RecordOf(const std::string& recordCode) const {
    return records.at(static_cast<std::size_t>(std::stoi(recordCode)) - 1);
  }
};

// `record` with one byte of its content inverted and its check made to match
// again: only the sealing's own authentication can tell.
std::string WithByteFlipped(const std::string& record, std::size_t byteIndex) {
  const std::string_view marker = std::string_view(record).substr(0, strong::kPartMarker.size());
  std::optional<ByteArray> bytes = strong::UnframeRecord(record, marker);
  EXPECT_TRUE(bytes.has_value());
  if (!bytes) return record;
  (*bytes)[byteIndex] ^= 0xFF;
  return strong::FrameRecord(marker, *bytes);
}

// A wrong key, and every way a service may alter, lose, repeat, reorder or
// mix up what it keeps: each is told apart and no byte of a text comes out,
// whether the parts are looked up one at a time or side by side.
TEST(StrongTransfer, AWrongKeyAndEveryDamageGiveTheirReasonAndNeverAText) {
  struct Case {
    const char* name;
    // Alters `stored` before the restoring; may be empty.
    std::function<void(StoredStrongText& stored)> alter;
    std::string key;
    TransferFailure failure;
    std::string detailHas;
  };
  const auto put = [](StoredStrongText& stored, const std::string& code, std::string record) {
    stored.service.Put(code, std::move(record));
  };
  const std::vector<Case> cases = {
      {"WrongKey", nullptr, "correct horse battery stapler", TransferFailure::kWrongKey, ""},
      {"EmptyKey", nullptr, "", TransferFailure::kWrongKey, ""},
      {"ByteFlippedInAPart",
       [&](StoredStrongText& s) { put(s, "00002", WithByteFlipped(s.RecordOf("00002"), 100)); },
       kKey, TransferFailure::kDamagedRecord, "damaged"},
      {"CharacterChangedInAPart",
       [&](StoredStrongText& s) {
         std::string record = s.RecordOf("00003");
         record[40] = record[40] == 'A' ? 'B' : 'A';
         put(s, "00003", record);
       },
       kKey, TransferFailure::kDamagedRecord, "part 3"},
      {"PartSwappedWithAnotherTextsPart",
       [&](StoredStrongText& s) { put(s, "00002", s.RecordOf(s.otherPartCode)); }, kKey,
       TransferFailure::kDamagedRecord, "damaged"},
      {"PartRepeated", [&](StoredStrongText& s) { put(s, "00003", s.RecordOf("00002")); }, kKey,
       TransferFailure::kDamagedRecord, "damaged"},
      {"PartsExchanged",
       [&](StoredStrongText& s) {
         put(s, "00001", s.RecordOf("00004"));
         put(s, "00004", s.RecordOf("00001"));
       },
       kKey, TransferFailure::kDamagedRecord, "damaged"},
      {"LastPartCut",
       [&](StoredStrongText& s) {
         const std::string& last = s.RecordOf("00005");
         put(s, "00005", last.substr(0, last.size() - 8));
       },
       kKey, TransferFailure::kDamagedRecord, "part 5"},
      {"PartMissing", [](StoredStrongText& s) { s.service.Erase("00004"); }, kKey,
       TransferFailure::kDamagedRecord, "part 4 of 5 is missing"},
      {"PartOverlong",
       [&](StoredStrongText& s) {
         put(s, "00002", std::string(strong::kPartMarker) + std::string(5000, 'A'));
       },
       kKey, TransferFailure::kDamagedRecord, "part 2 of 5 is too long"},
      {"CompatibleRecordInPlaceOfAPart",
       [&](StoredStrongText& s) { put(s, "00002", std::string(kSinglePartMarker) + "616263"); },
       kKey, TransferFailure::kDamagedRecord, "part 2"},
      {"IndexTruncated",
       [&](StoredStrongText& s) {
         const std::string& index = s.RecordOf(s.code);
         put(s, s.code, index.substr(0, index.size() / 2));
       },
       kKey, TransferFailure::kDamagedRecord, "damaged"},
      // Its check forged to match: the list's tag fails as under another key.
      {"IndexByteFlipped",
       [&](StoredStrongText& s) { put(s, s.code, WithByteFlipped(s.RecordOf(s.code), 50)); }, kKey,
       TransferFailure::kWrongKey, ""},
  };
  for (const int parallelism : {1, 6}) {
    for (const Case& test : cases) {
      SCOPED_TRACE(::testing::Message() << test.name << ", parallelism " << parallelism);
      StoredStrongText stored;
      if (test.alter) test.alter(stored);
      const TransferOutcome outcome = RestoreText(stored.service, stored.code, test.key,
                                                  Options(SealFormat::kStrong, parallelism));
      EXPECT_EQ(outcome.failure, test.failure) << DescribeTransferFailure(outcome);
      EXPECT_EQ(outcome.text, "0");
      EXPECT_FALSE(outcome.notValidText);
      EXPECT_NE(DescribeTransferFailure(outcome).find(test.detailHas), std::string::npos)
          << DescribeTransferFailure(outcome);
    }
  }
}

// The reasons in words, as the CLI shows them.
TEST(StrongTransfer, DescribesAWrongKeyAndADamagedRecord) {
  StoredStrongText stored;
  EXPECT_EQ(DescribeTransferFailure(RestoreText(stored.service, stored.code, "not it",
                                                Options(SealFormat::kStrong, 6))),
            "wrong key");
  EXPECT_EQ(TransferStatus(
                RestoreText(stored.service, stored.code, "not it", Options(SealFormat::kStrong, 6)))
                .code(),
            StatusCode::kPermissionDenied);
  // The code of one part holds no text of its own.
  const TransferOutcome part =
      RestoreText(stored.service, "00001", kKey, Options(SealFormat::kStrong, 6));
  EXPECT_EQ(part.failure, TransferFailure::kDamagedRecord);
  EXPECT_EQ(part.text, "0");
  EXPECT_NE(part.detail.find("one part of a longer text"), std::string::npos) << part.detail;
}

// Two shortenings of one text with one key share no stored record: fresh
// salt and nonces each time, so nothing tells that the texts are the same.
TEST(StrongTransfer, TwoShorteningsOfOneTextStoreDifferentRecords) {
  for (const int bytes : {20, 6'000}) {
    SCOPED_TRACE(bytes);
    InMemoryLinkService service;
    const Text text = SampleText(bytes, 9);
    const TransferOptions options = Options(SealFormat::kStrong, 6, kFewIterations);
    const TransferOutcome first = ShortenText(service, text, kKey, options);
    const std::size_t firstRecords = service.StoredLongUrls().size();
    const TransferOutcome second = ShortenText(service, text, kKey, options);
    ASSERT_EQ(first.failure, TransferFailure::kNone);
    ASSERT_EQ(second.failure, TransferFailure::kNone);
    const std::vector<std::string> stored = service.StoredLongUrls();
    ASSERT_EQ(stored.size(), 2 * firstRecords);
    const std::set<std::string> distinct(stored.begin(), stored.end());
    EXPECT_EQ(distinct.size(), stored.size());
    EXPECT_EQ(RestoreText(service, first.text, kKey, options).text, text);
    EXPECT_EQ(RestoreText(service, second.text, kKey, options).text, text);
  }
}

// Without a key the text gets a fresh random key of its own, handed back
// and nowhere stored: only it opens the text, and no two texts share one.
// A random key is not stretched, whatever iterations the options ask for.
TEST(StrongTransfer, AKeylessShorteningSealsWithARandomKeyGivenBack) {
  InMemoryLinkService service;
  const Text text = SampleText(3'000, 11);
  const TransferOptions options = Options(SealFormat::kStrong, 6, kFewIterations);
  const TransferOutcome first = ShortenText(service, text, "", options);
  const TransferOutcome second = ShortenText(service, text, "", options);
  ASSERT_EQ(first.failure, TransferFailure::kNone);
  ASSERT_EQ(first.linkKey.size(), strong::kRandomKeyChars);
  EXPECT_NE(first.linkKey, second.linkKey);
  for (const std::string& record : service.StoredLongUrls()) {
    EXPECT_EQ(record.find(first.linkKey), std::string::npos);
    const std::string_view marker =
        record.starts_with(strong::kIndexMarker) ? strong::kIndexMarker : strong::kPartMarker;
    const std::optional<ByteArray> bytes = strong::UnframeRecord(record, marker);
    ASSERT_TRUE(bytes.has_value()) << record;
    if (bytes->front() != strong::kPartType) {
      EXPECT_EQ(strong::HeaderIterations(*bytes), strong::kRandomKeyIterations);
    }
  }
  EXPECT_EQ(RestoreText(service, first.text, first.linkKey, options).text, text);
  EXPECT_EQ(RestoreText(service, first.text, "", options).failure, TransferFailure::kWrongKey);
  EXPECT_EQ(RestoreText(service, first.text, second.linkKey, options).failure,
            TransferFailure::kWrongKey);
}

// A strong shortening fails as a compatible one does: a part the service
// refuses, a stop, the index record refused. No index over a missing part
// is ever stored.
TEST(StrongTransfer, AFailedOrStoppedShorteningStoresNoIndex) {
  const auto isIndex = [](const std::string& url) { return url.starts_with(strong::kIndexMarker); };
  for (const int parallelism : {1, 6}) {
    SCOPED_TRACE(parallelism);
    {
      InMemoryLinkService service;
      service.SetFault([](const MemoryRequest& request) -> std::optional<LinkAnswer> {
        if (request.store && request.number == 30) return testsupport::RefusedAnswer();
        return std::nullopt;
      });
      const TransferOutcome outcome =
          ShortenText(service, SampleText(100'000, 12), kKey,
                      Options(SealFormat::kStrong, parallelism, kFewIterations));
      EXPECT_EQ(outcome.text, "0");
      EXPECT_EQ(outcome.failure, TransferFailure::kPartNotStored);
      const std::vector<std::string> stored = service.StoredLongUrls();
      EXPECT_LE(stored.size(), static_cast<std::size_t>(30 + parallelism - 1));
      EXPECT_TRUE(std::none_of(stored.begin(), stored.end(), isIndex));
    }
    {
      InMemoryLinkService service;
      std::stop_source stop;
      TransferOptions options = Options(SealFormat::kStrong, parallelism, kFewIterations);
      options.stop = stop.get_token();
      options.onProgress = [&stop](int done, int) {
        if (done == 10) stop.request_stop();
      };
      const TransferOutcome outcome = ShortenText(service, SampleText(100'000, 13), kKey, options);
      EXPECT_EQ(outcome.failure, TransferFailure::kCancelled);
      const std::vector<std::string> stored = service.StoredLongUrls();
      EXPECT_LE(stored.size(), static_cast<std::size_t>(10 + parallelism));
      EXPECT_TRUE(std::none_of(stored.begin(), stored.end(), isIndex));
    }
    {
      InMemoryLinkService service;
      service.SetFault([&](const MemoryRequest& request) -> std::optional<LinkAnswer> {
        if (request.store && isIndex(request.argument)) return testsupport::RefusedAnswer();
        return std::nullopt;
      });
      const TransferOutcome outcome =
          ShortenText(service, SampleText(3'000, 14), kKey,
                      Options(SealFormat::kStrong, parallelism, kFewIterations));
      EXPECT_EQ(outcome.text, "");
      EXPECT_EQ(outcome.failure, TransferFailure::kServiceError);
    }
  }
}

// A stop requested before the shortening or the restoring starts sends
// nothing more and gives no text, though the derivation would succeed.
TEST(StrongTransfer, AStopBeforehandSendsNothingAndGivesNoText) {
  StoredStrongText stored;
  const std::size_t storedBefore = stored.service.StoredLongUrls().size();
  std::stop_source stop;
  stop.request_stop();
  TransferOptions options = Options(SealFormat::kStrong, 6, kFewIterations);
  options.stop = stop.get_token();
  EXPECT_EQ(ShortenText(stored.service, "short", kKey, options).failure,
            TransferFailure::kCancelled);
  EXPECT_EQ(stored.service.StoredLongUrls().size(), storedBefore);
  const TransferOutcome restored = RestoreText(stored.service, stored.code, kKey, options);
  EXPECT_EQ(restored.failure, TransferFailure::kCancelled);
  EXPECT_EQ(restored.text, "0");
}

// The real service's log of requests holds neither the key nor any of the
// text, neither a typed key nor a random one.
TEST(StrongTransfer, TheServicesLogHoldsNeitherKeyNorText) {
  LinkdFixture linkd;
  ASSERT_TRUE(linkd.Start()) << linkd.ServiceLog();
  const ContractLinkService service(ServiceAddress{linkd.host()});
  const Text text = "Meet me at the old mill at midnight. " + std::string(3'000, 'x');
  const TransferOptions options = Options(SealFormat::kStrong, 6, kFewIterations);
  const TransferOutcome typed = ShortenText(service, text, kKey, options);
  const TransferOutcome keyless = ShortenText(service, text, "", options);
  ASSERT_EQ(typed.failure, TransferFailure::kNone);
  ASSERT_EQ(keyless.failure, TransferFailure::kNone);
  EXPECT_EQ(RestoreText(service, typed.text, kKey, options).text, text);
  EXPECT_EQ(RestoreText(service, keyless.text, keyless.linkKey, options).text, text);
  EXPECT_GT(linkd.RequestCount(), 0);  // waits until the log has every request
  const std::string log = linkd.ServiceLog();
  for (const std::string& secret : {std::string(kKey), keyless.linkKey, std::string("old mill")}) {
    EXPECT_EQ(log.find(secret), std::string::npos) << secret;
  }
}

}  // namespace
}  // namespace lumerin
