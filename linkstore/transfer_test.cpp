// The options form of shortening and restoring: parts in parallel with what
// is stored unchanged, progress, stop, and the reason of every failure.
#include "linkstore/transfer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "codec/seal.h"
#include "linkstore/contract_link_service.h"
#include "linkstore/record_format.h"
#include "linkstore/restoring.h"
#include "linkstore/shortening.h"
#include "testsupport/http/scripted_server.h"
#include "testsupport/linkd/linkd_fixture.h"
#include "testsupport/linkstore/fake_link_service.h"
#include "testsupport/linkstore/in_memory_link_service.h"
#include "testsupport/linkstore/sample_text.h"
#include "text/text_basic.h"

namespace lumerin {
namespace {

using testsupport::FakeLinkBehaviour;
using testsupport::FakeLinkService;
using testsupport::InMemoryLinkService;
using testsupport::LinkdFixture;
using testsupport::MemoryRequest;
using testsupport::ReceivedRequest;
using testsupport::Reply;
using testsupport::SampleText;
using testsupport::ScriptedServer;

constexpr char kKey[] = "5EC12E7";

TransferOptions WithParallelism(int parallelism) {
  TransferOptions options;
  options.parallelism = parallelism;
  return options;
}

// Every (done, total) a transfer reported, in order; safe to fill from the
// transfer's threads.
class ProgressLog {
 public:
  std::function<void(int, int)> Callback() {
    return [this](int done, int total) {
      std::lock_guard<std::mutex> lock(mutex_);
      calls_.emplace_back(done, total);
    };
  }
  // True when done never fell and the last call reported done == total.
  [[nodiscard]] bool RoseToTheEnd() const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (calls_.empty() || calls_.back().first != calls_.back().second) return false;
    for (std::size_t i = 1; i < calls_.size(); ++i) {
      if (calls_[i].first < calls_[i - 1].first) return false;
    }
    return true;
  }
  [[nodiscard]] int LastTotal() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_.empty() ? 0 : calls_.back().second;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<int, int>> calls_;
};

// The number of requests a text of `bytes` bytes takes to shorten.
int RequestsFor(int bytes) {
  return bytes < kPartSize / 2 ? 1 : (2 * bytes + kPartSize - 1) / kPartSize + 1;
}

// Against the real service: parallel and sequential shortening store the
// same records (the service hands a known long URL its code again, so the
// second shortening adds nothing and gets the same code), and each code
// restores byte for byte either way, with progress rising to the end.
TEST(Transfer, ParallelAndSequentialStoreTheSameRecordsAndRestoreExactly) {
  LinkdFixture linkd;
  ASSERT_TRUE(linkd.Start()) << linkd.ServiceLog();
  const ServiceAddress service{linkd.host()};
  std::uint32_t seed = 10;
  for (const int bytes : {899, 900, 1801, 60'000, 134'999}) {
    SCOPED_TRACE(bytes);
    const Text text = SampleText(bytes, seed++);
    const std::int64_t before = linkd.StoredRecordCount();
    ProgressLog sequentialProgress;
    TransferOptions sequential = WithParallelism(1);
    sequential.onProgress = sequentialProgress.Callback();
    const TransferOutcome first = ShortenText(service, text, kKey, sequential);
    ASSERT_EQ(first.failure, TransferFailure::kNone) << DescribeTransferFailure(first);
    EXPECT_EQ(linkd.StoredRecordCount() - before, RequestsFor(bytes));
    EXPECT_TRUE(sequentialProgress.RoseToTheEnd());
    EXPECT_EQ(sequentialProgress.LastTotal(), RequestsFor(bytes));

    ProgressLog parallelProgress;
    TransferOptions parallel = WithParallelism(6);
    parallel.onProgress = parallelProgress.Callback();
    const TransferOutcome second = ShortenText(service, text, kKey, parallel);
    EXPECT_EQ(second.text, first.text);
    EXPECT_EQ(linkd.StoredRecordCount() - before, RequestsFor(bytes));
    EXPECT_TRUE(parallelProgress.RoseToTheEnd());

    for (const int parallelism : {1, 6}) {
      ProgressLog restoreProgress;
      TransferOptions options = WithParallelism(parallelism);
      options.onProgress = restoreProgress.Callback();
      const TransferOutcome restored = RestoreText(service, first.text, kKey, options);
      EXPECT_EQ(restored.failure, TransferFailure::kNone);
      EXPECT_TRUE(restored.text == text) << "parallelism " << parallelism;
      EXPECT_TRUE(restoreProgress.RoseToTheEnd());
      EXPECT_EQ(restoreProgress.LastTotal(), RequestsFor(bytes));
    }
  }
}

// The parts really travel side by side, each pool handle on its own
// kept-alive connection, and the code list keeps slice order.
TEST(Transfer, SendsPartsSideBySideOnKeptAliveConnectionsInSliceOrder) {
  FakeLinkBehaviour behaviour;
  behaviour.answerDelay = std::chrono::milliseconds(20);
  FakeLinkService service(behaviour);
  const Text text = SampleText(30 * 900, 3);
  const TransferOutcome outcome = ShortenText(service.Address(), text, kKey, WithParallelism(6));
  ASSERT_EQ(outcome.failure, TransferFailure::kNone);
  EXPECT_GE(service.ConnectionCount(), 2);
  EXPECT_LE(service.ConnectionCount(), 6);
  const std::vector<std::string> created = service.CreatedLongUrls();
  ASSERT_EQ(created.size(), 31u);
  EXPECT_TRUE(created.back().starts_with(kIndexMarker));
  EXPECT_EQ(RestoreText(service.Address(), outcome.text, kKey, WithParallelism(6)).text, text);
}

// A part the service refuses stops the shortening: "0", no index record, and
// no store started once the failure was known. The refusal comes at once
// and every success 20 ms later, so the N - 1 others in flight when the
// refused part was sent are still in flight when its refusal arrives.
TEST(Transfer, ARefusedPartStopsNewCreatesAndStoresNoIndex) {
  const Text text = SampleText(kMaxTextBytes, 4);
  const Text sealed = SealText(text, kKey);
  for (const int parallelism : {1, 6}) {
    for (const int refused : {1, 40, 150}) {
      SCOPED_TRACE(::testing::Message() << "parallelism " << parallelism << ", part " << refused);
      const Text refusedRecord = ConcatText(
          {kSinglePartMarker, TextMid(sealed, 1 + (refused - 1) * kPartSize, kPartSize)});
      InMemoryLinkService service;
      service.SetFault([&](const MemoryRequest& request) -> std::optional<LinkAnswer> {
        if (request.argument == refusedRecord) return testsupport::RefusedAnswer();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return std::nullopt;
      });
      const TransferOutcome outcome =
          ShortenText(service, text, kKey, WithParallelism(parallelism));
      EXPECT_EQ(outcome.text, "0");
      EXPECT_EQ(outcome.failure, TransferFailure::kPartNotStored);
      EXPECT_EQ(outcome.detail, "refused");
      const std::vector<std::string> created = service.StoredLongUrls();
      EXPECT_LE(created.size(), static_cast<std::size_t>(refused + parallelism - 1));
      EXPECT_TRUE(std::none_of(created.begin(), created.end(), [](const std::string& url) {
        return url.starts_with(kIndexMarker);
      }));
    }
  }
}

// A stop after 10 requests: at most 10 + N were sent, no index record.
TEST(Transfer, AStopEndsTheShorteningWithoutAnIndex) {
  for (const int parallelism : {1, 6}) {
    SCOPED_TRACE(parallelism);
    InMemoryLinkService service;
    std::stop_source stop;
    TransferOptions options = WithParallelism(parallelism);
    options.stop = stop.get_token();
    options.onProgress = [&stop](int done, int) {
      if (done == 10) stop.request_stop();
    };
    const TransferOutcome outcome =
        ShortenText(service, SampleText(kMaxTextBytes, 5), kKey, options);
    EXPECT_EQ(outcome.text, "0");
    EXPECT_EQ(outcome.failure, TransferFailure::kCancelled);
    const std::vector<std::string> created = service.StoredLongUrls();
    EXPECT_LE(created.size(), static_cast<std::size_t>(10 + parallelism));
    EXPECT_TRUE(std::none_of(created.begin(), created.end(),
                             [](const std::string& url) { return url.starts_with(kIndexMarker); }));
  }
}

// A service that says it is busy gets the part again after the pause it
// asks for; one that stays busy fails the text as busy, after the bound.
TEST(Transfer, RetriesBusyAnswersUpToABound) {
  const Text text = SampleText(3 * 900, 6);
  {
    FakeLinkBehaviour behaviour;
    behaviour.busyCreate = [](std::string_view, int createNumber) {
      return createNumber == 2 || createNumber == 3;
    };
    FakeLinkService service(behaviour);
    const TransferOutcome outcome = ShortenText(service.Address(), text, kKey, WithParallelism(6));
    EXPECT_EQ(outcome.failure, TransferFailure::kNone);
    EXPECT_EQ(RestoreText(service.Address(), outcome.text, kKey), text);
  }
  {
    FakeLinkBehaviour behaviour;
    behaviour.busyCreate = [](std::string_view, int) { return true; };
    FakeLinkService service(behaviour);
    const TransferOutcome outcome =
        ShortenText(service.Address(), "short", kKey, WithParallelism(1));
    EXPECT_EQ(outcome.text, "0");
    EXPECT_EQ(outcome.failure, TransferFailure::kServiceBusy);
    EXPECT_EQ(service.CreatedLongUrls().size(), 6u);  // the first try and five more
  }
}

// The service writes short links under another name than the client knows
// it by (here a public host name): the codes still come back bare and
// restore.
TEST(Transfer, ShortLinksUnderAnotherHostNameGiveBareCodes) {
  LinkdFixture linkd({"--public-host", "links.example:8080"});
  ASSERT_TRUE(linkd.Start()) << linkd.ServiceLog();
  const ServiceAddress service{linkd.host()};
  for (const int bytes : {100, 5000}) {
    const Text text = SampleText(bytes, 7);
    const TransferOutcome outcome = ShortenText(service, text, kKey, TransferOptions{});
    ASSERT_EQ(outcome.failure, TransferFailure::kNone) << DescribeTransferFailure(outcome);
    EXPECT_EQ(outcome.text.size(), 5u) << outcome.text;
    EXPECT_EQ(RestoreText(service, outcome.text, kKey), text);
  }
}

// Each failure of a shortening, with its result text and its reason.
TEST(Transfer, ShorteningSaysWhyItFailed) {
  const ServiceAddress down{"127.0.0.1:" + std::to_string(testsupport::ClosedLoopbackPort())};
  ScriptedServer notACode([](const ReceivedRequest&) {
    return Reply::Answer(200, "{\"tinyurl\":\"http:\\/\\/x\\/ab\\/cd\",\"status\":0}");
  });
  FakeLinkBehaviour refuseIndex;
  refuseIndex.refuseCreate = [](std::string_view longUrl, int) {
    return longUrl.starts_with(kIndexMarker);
  };
  FakeLinkService indexRefused(refuseIndex);
  FakeLinkBehaviour longCodes;
  longCodes.codeLength = 6;
  FakeLinkService sixCharacterCodes(longCodes);
  struct Case {
    const char* name;
    ServiceAddress service;
    int bytes;
    Text text;
    TransferFailure failure;
    std::string detail;
  };
  const Case cases[] = {
      {"too long", down, 135'002, "0", TransferFailure::kTooLong, "3"},
      {"service down, one part", down, 10, "0", TransferFailure::kServiceUnreachable, ""},
      {"service down, parts", down, 5000, "0", TransferFailure::kServiceUnreachable, ""},
      {"a link that is not a code", ServiceAddress{notACode.Address()}, 10, "0",
       TransferFailure::kNotACode, "http://x/ab/cd"},
      {"index record refused", indexRefused.Address(), 5000, "", TransferFailure::kServiceError,
       "refused"},
      {"code list too long", sixCharacterCodes.Address(), 129 * 900, "0",
       TransferFailure::kCodeListTooLong, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TransferOutcome outcome =
        ShortenText(c.service, SampleText(c.bytes, 8), kKey, TransferOptions{});
    EXPECT_EQ(outcome.text, c.text);
    EXPECT_EQ(outcome.failure, c.failure);
    EXPECT_EQ(outcome.detail, c.detail);
    EXPECT_FALSE(DescribeTransferFailure(outcome).empty());
  }
}

// Each failure of a restoring; a wrong key is a warning beside the text.
TEST(Transfer, RestoringSaysWhyItFailed) {
  InMemoryLinkService service;
  const Text longText = SampleText(5000, 9);
  const Text shortText = "a short text";
  const Text longCode = ShortenText(service, longText, kKey);
  const Text shortCode = ShortenText(service, shortText, kKey);
  service.Put("FOREIGN", "http://example.org/");
  service.Put("HOLED", "http://idx1?" + SealText("00001-NOSUCH-00003", kKey));
  struct Case {
    const char* name;
    Text code;
    Text key;
    TransferFailure failure;
    bool notValidText;
  };
  const Case cases[] = {
      {"unknown code", "NOSUCH", kKey, TransferFailure::kNoRecord, false},
      {"code of four bytes", "0000", kKey, TransferFailure::kNoRecord, false},
      {"neither marker", "FOREIGN", kKey, TransferFailure::kNotOurRecord, false},
      {"a part missing", "HOLED", kKey, TransferFailure::kPartMissing, false},
      {"index record, wrong key", longCode, "WRONG", TransferFailure::kPartMissing, true},
      {"part record, wrong key", shortCode, "WRONG", TransferFailure::kNone, true},
      {"part record, right key", shortCode, kKey, TransferFailure::kNone, false},
      {"damaged record", "DAMAGED", kKey, TransferFailure::kDamagedRecord, false},
  };
  service.Put("DAMAGED", "http://txt1?" + SealText(shortText, kKey) + "G");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TransferOutcome outcome = RestoreText(service, c.code, c.key, TransferOptions{});
    EXPECT_EQ(outcome.failure, c.failure);
    EXPECT_EQ(outcome.notValidText, c.notValidText);
    if (c.failure != TransferFailure::kNone) {
      EXPECT_EQ(outcome.text, "0");
    }
  }
  const ServiceAddress down{"127.0.0.1:" + std::to_string(testsupport::ClosedLoopbackPort())};
  EXPECT_EQ(RestoreText(down, "Ab3dE", kKey, TransferOptions{}).failure,
            TransferFailure::kServiceUnreachable);
}

// The deadline bounds the whole transfer, waits for a busy service included:
// a wait asked for that would end after it is not taken, and a request does
// not run past it whatever its own deadline. The time limit only catches a
// hang (five waits of 30 s, or a request of a minute).
TEST(Transfer, TheDeadlineBoundsTheWholeTransferWaitsIncluded) {
  ScriptedServer asksForHalfAMinute([](const ReceivedRequest&) {
    return Reply::Answer(429, "{\"status\":-1,\"err_msg\":\"slow down\"}", {"Retry-After: 30"});
  });
  ScriptedServer silent([](const ReceivedRequest&) { return Reply::Silence(); });
  InMemoryLinkService namesNoWait;
  namesNoWait.SetFault([](const MemoryRequest&) -> std::optional<LinkAnswer> {
    return testsupport::BusyAnswer(std::chrono::seconds(0));
  });
  const ContractLinkService busyService(ServiceAddress{asksForHalfAMinute.Address()});
  const ContractLinkService silentService(ServiceAddress{silent.Address()});
  struct Case {
    const char* name;
    const LinkService& service;
    TransferFailure failure;
  };
  const Case cases[] = {
      {"Retry-After longer than the time left", busyService, TransferFailure::kServiceBusy},
      {"growing pauses past the deadline", namesNoWait, TransferFailure::kServiceBusy},
      {"an answer that never comes", silentService, TransferFailure::kTimedOut},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool shorten : {true, false}) {
      TransferOptions options;
      options.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
      const auto start = std::chrono::steady_clock::now();
      const TransferOutcome outcome = shorten ? ShortenText(c.service, "a text", kKey, options)
                                              : RestoreText(c.service, "Ab3dE", kKey, options);
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
      EXPECT_EQ(outcome.text, "0");
      EXPECT_EQ(outcome.failure, c.failure);
    }
  }
  // A deadline already past sends nothing.
  InMemoryLinkService untouched;
  TransferOptions late;
  late.deadline = std::chrono::steady_clock::now();
  EXPECT_EQ(RestoreText(untouched, "Ab3dE", kKey, late).failure, TransferFailure::kTimedOut);
  EXPECT_TRUE(untouched.LookedUpCodes().empty());
}

TEST(DescribeTransferFailure, SaysEachFailureInWords) {
  struct Case {
    TransferFailure failure;
    std::string detail;
    bool notValidText;
    std::string words;
  };
  const Case cases[] = {
      {TransferFailure::kNone, "", false, ""},
      {TransferFailure::kNone, "", true,
       "the bytes are not valid text: wrong key or damaged record"},
      {TransferFailure::kTooLong, "1", false,
       "the text is 1 byte too long (at most 134999 bytes can be shortened)"},
      {TransferFailure::kTimedOut, "", false, "the service timed out"},
      {TransferFailure::kServiceBusy, "", false, "the service is busy; try again later"},
      {TransferFailure::kServiceError, "disk full", false,
       "the service answered an error: disk full"},
      {TransferFailure::kCancelled, "", false, "cancelled"},
      {TransferFailure::kDamagedRecord, "it holds an odd number of hexadecimal digits", false,
       "the record under that code is damaged: it holds an odd number of hexadecimal digits"},
      {TransferFailure::kAuthenticationRefused, "Shlink refused the API key", false,
       "authentication refused: Shlink refused the API key"},
      {TransferFailure::kLongUrlRefused, "switch off URL validation", false,
       "long URL refused: switch off URL validation"},
  };
  for (const Case& c : cases) {
    TransferOutcome outcome;
    outcome.failure = c.failure;
    outcome.detail = c.detail;
    outcome.notValidText = c.notValidText;
    EXPECT_EQ(DescribeTransferFailure(outcome), c.words);
  }
}

}  // namespace
}  // namespace lumerin
