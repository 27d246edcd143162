// YOURLS, Shlink and Kutt as link services, against test servers that follow
// each API's public documentation: texts of every size go there and come back
// byte for byte, taken slugs are drawn again, each refusal is a reason in
// words, and no message ever carries the credential.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "linkstore/adapters/kutt_link_service.h"
#include "linkstore/adapters/link_service_factory.h"
#include "linkstore/adapters/redirect_link_service.h"
#include "linkstore/adapters/shlink_link_service.h"
#include "linkstore/adapters/slug_drawing.h"
#include "linkstore/adapters/yourls_link_service.h"
#include "linkstore/record_format.h"
#include "linkstore/transfer.h"
#include "testsupport/http/httplib_server.h"
#include "testsupport/linkstore/sample_text.h"
#include "testsupport/shorteners/kutt_server.h"
#include "testsupport/shorteners/shlink_server.h"
#include "testsupport/shorteners/yourls_server.h"

namespace lumerin {
namespace {

using testsupport::KuttServer;
using testsupport::SampleText;
using testsupport::ShlinkServer;
using testsupport::ShortenerBehaviour;
using testsupport::ShortenerRecords;
using testsupport::YourlsServer;

constexpr char kKey[] = "k3y-of-the-text";

// One of the test shorteners, running, and what a client needs to use it.
class RunningShortener {
 public:
  RunningShortener(const std::string& kind, const ShortenerBehaviour& behaviour) : kind_(kind) {
    if (kind == "yourls") {
      yourls_ = std::make_unique<YourlsServer>(behaviour);
      records_ = &yourls_->records();
      baseUrl_ = yourls_->BaseUrl();
    } else if (kind == "shlink") {
      shlink_ = std::make_unique<ShlinkServer>(behaviour);
      records_ = &shlink_->records();
      baseUrl_ = shlink_->BaseUrl();
    } else {
      kutt_ = std::make_unique<KuttServer>(behaviour);
      records_ = &kutt_->records();
      baseUrl_ = kutt_->BaseUrl();
    }
  }

  // The service of this kind, made by the factory with `apiKey` as the
  // credential (for YOURLS: the signature token).
  [[nodiscard]] std::unique_ptr<LinkService> Service(const std::string& apiKey) const {
    StatusOr<std::unique_ptr<LinkService>> service =
        MakeLinkService(kind_, baseUrl_, LinkServiceCredentials{apiKey, "", ""});
    EXPECT_TRUE(service.ok()) << service.status().message();
    return service.ok() ? std::move(service).value() : nullptr;
  }

  [[nodiscard]] ShortenerRecords& records() const { return *records_; }
  [[nodiscard]] const std::string& baseUrl() const { return baseUrl_; }

 private:
  std::string kind_;
  std::unique_ptr<YourlsServer> yourls_;
  std::unique_ptr<ShlinkServer> shlink_;
  std::unique_ptr<KuttServer> kutt_;
  ShortenerRecords* records_ = nullptr;
  std::string baseUrl_;
};

const std::string kGoodKey = ShortenerBehaviour{}.apiKey;

TransferOptions WithParallelism(int parallelism) {
  TransferOptions options;
  options.parallelism = parallelism;
  return options;
}

class ShortenerAdapterTest : public testing::TestWithParam<std::string> {};

INSTANTIATE_TEST_SUITE_P(Kinds, ShortenerAdapterTest, testing::Values("yourls", "shlink", "kutt"),
                         [](const testing::TestParamInfo<std::string>& kind) {
                           return kind.param;
                         });

TEST_P(ShortenerAdapterTest, TextsOfEverySizeComeBackByteForByte) {
  const RunningShortener shortener(GetParam(), {});
  const std::unique_ptr<LinkService> service = shortener.Service(kGoodKey);
  ASSERT_NE(service, nullptr);
  std::uint32_t seed = 1;
  int stored = 0;
  for (const int bytes : {10, 900, kMaxTextBytes}) {
    for (const int parallelism : {1, 6}) {
      SCOPED_TRACE(std::to_string(bytes) + " bytes, parallelism " + std::to_string(parallelism));
      const Text text = SampleText(bytes, seed++);
      const TransferOutcome shortened =
          ShortenText(*service, text, kKey, WithParallelism(parallelism));
      ASSERT_EQ(shortened.failure, TransferFailure::kNone) << DescribeTransferFailure(shortened);
      EXPECT_EQ(shortened.text.size(), static_cast<std::size_t>(kMinCodeLength));
      const TransferOutcome restored =
          RestoreText(*service, shortened.text, kKey, WithParallelism(parallelism));
      ASSERT_EQ(restored.failure, TransferFailure::kNone) << DescribeTransferFailure(restored);
      EXPECT_TRUE(restored.text == text);
      stored += bytes < kPartSize / 2 ? 1 : (2 * bytes + kPartSize - 1) / kPartSize + 1;
    }
  }
  // One short link a part, each under a slug of the adapter's drawing: never
  // one of the shortener's own short sequential keywords, and one a person
  // can read out.
  EXPECT_EQ(shortener.records().LinkCount(), stored);
  for (const std::string& slug : shortener.records().Slugs()) {
    EXPECT_EQ(slug.size(), static_cast<std::size_t>(kMinCodeLength)) << slug;
    EXPECT_EQ(slug.find_first_not_of(kReadableSlugAlphabet), std::string::npos) << slug;
  }
}

TEST_P(ShortenerAdapterTest, ATakenSlugIsDrawnAgain) {
  ShortenerBehaviour behaviour;
  behaviour.slugsTakenByOthers = 3;
  const RunningShortener shortener(GetParam(), behaviour);
  const std::unique_ptr<LinkService> service = shortener.Service(kGoodKey);
  const Text text = SampleText(10, 7);
  const TransferOutcome shortened = ShortenText(*service, text, kKey, WithParallelism(1));
  ASSERT_EQ(shortened.failure, TransferFailure::kNone) << DescribeTransferFailure(shortened);
  EXPECT_EQ(shortener.records().ClashCount(), 3);
  EXPECT_EQ(RestoreText(*service, shortened.text, kKey, WithParallelism(1)).text, text);
}

TEST_P(ShortenerAdapterTest, ABusyShortenerIsWaitedOut) {
  ShortenerBehaviour behaviour;
  behaviour.rateLimitEvery = 2;  // the index record's store is refused once
  const RunningShortener shortener(GetParam(), behaviour);
  const std::unique_ptr<LinkService> service = shortener.Service(kGoodKey);
  const Text text = SampleText(900, 8);
  const TransferOutcome shortened = ShortenText(*service, text, kKey, WithParallelism(1));
  ASSERT_EQ(shortened.failure, TransferFailure::kNone) << DescribeTransferFailure(shortened);
  const TransferOutcome restored = RestoreText(*service, shortened.text, kKey, WithParallelism(1));
  ASSERT_EQ(restored.failure, TransferFailure::kNone) << DescribeTransferFailure(restored);
  EXPECT_TRUE(restored.text == text);
  EXPECT_GE(shortener.records().RateLimitedCount(), 1);
}

TEST_P(ShortenerAdapterTest, APastedShortLinkRestoresThroughItsRedirect) {
  const RunningShortener shortener(GetParam(), {});
  const std::unique_ptr<LinkService> service = shortener.Service(kGoodKey);
  const Text text = SampleText(5000, 9);
  const TransferOutcome shortened = ShortenText(*service, text, kKey, WithParallelism(6));
  ASSERT_EQ(shortened.failure, TransferFailure::kNone) << DescribeTransferFailure(shortened);

  const StatusOr<PastedLink> pasted = ReadPastedLink(service->ShortLink(shortened.text));
  ASSERT_TRUE(pasted.ok()) << pasted.status().message();
  EXPECT_EQ(pasted->base, shortener.baseUrl());
  EXPECT_EQ(service->CodeOfLink(service->ShortLink(shortened.text)), shortened.text);
  const RedirectLinkService redirects(pasted->base);
  const TransferOutcome restored = RestoreText(redirects, pasted->code, kKey, WithParallelism(6));
  ASSERT_EQ(restored.failure, TransferFailure::kNone) << DescribeTransferFailure(restored);
  EXPECT_TRUE(restored.text == text);
}

// Every refusal, with the reason it must give; none may carry the credential,
// although the test servers echo what they were sent in their errors.
TEST_P(ShortenerAdapterTest, EachRefusalIsAReasonThatNeverCarriesTheCredential) {
  const std::string wrongKey = "wrong-secret-5d8e";
  struct Case {
    std::string name;
    ShortenerBehaviour behaviour;
    std::string credential;
    bool store;  // else a look-up of an unknown code
    StatusCode code;
    std::string words;
  };
  ShortenerBehaviour validating;
  validating.validateUrls = true;
  ShortenerBehaviour busy;
  busy.rateLimitEvery = 1;
  ShortenerBehaviour crowded;
  crowded.slugsTakenByOthers = 1000;
  const std::vector<Case> cases = {
      {"bad credential", {}, wrongKey, true, StatusCode::kUnauthenticated, "refused"},
      {"bad credential, look-up",
       {},
       wrongKey,
       false,
       GetParam() == "kutt" ? StatusCode::kNotFound : StatusCode::kUnauthenticated,
       ""},
      {"URL validation", validating, kGoodKey, true, StatusCode::kInvalidArgument,
       "refused the long URL"},
      {"rate limit", busy, kGoodKey, true, StatusCode::kResourceExhausted, "429"},
      {"every slug taken", crowded, kGoodKey, true, StatusCode::kAlreadyExists, "taken"},
      {"unknown code", {}, kGoodKey, false, StatusCode::kNotFound, ""},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const RunningShortener shortener(GetParam(), test.behaviour);
    const std::unique_ptr<LinkService> service = shortener.Service(test.credential);
    const LinkAnswer answer =
        test.store ? service->Store(std::string(kSinglePartMarker) + "0A1B", RequestControl{})
                   : service->Look("zzzzz", RequestControl{});
    ASSERT_FALSE(answer.value.ok());
    const Status status = answer.value.status();
    EXPECT_EQ(status.code(), test.code) << status.message();
    EXPECT_NE(status.message().find(test.words), std::string::npos) << status.message();
    EXPECT_EQ(status.message().find(test.credential), std::string::npos) << status.message();
    EXPECT_EQ(status.message().find(kGoodKey), std::string::npos) << status.message();
    if (test.code == StatusCode::kResourceExhausted) {
      EXPECT_EQ(answer.retryAfter, std::chrono::seconds(1));
    }
  }
}

TEST(YourlsAdapterTest, SignsInEveryWayTheApiAllows) {
  const YourlsServer yourls;
  const ShortenerBehaviour accepted;
  struct Case {
    std::string name;
    YourlsSettings settings;
  };
  const std::vector<Case> cases = {
      {"time-limited signature", {yourls.BaseUrl(), accepted.apiKey, false, "", "", false}},
      {"plain signature", {yourls.BaseUrl(), accepted.apiKey, true, "", "", false}},
      {"username and password",
       {yourls.BaseUrl(), "", false, accepted.username, accepted.password, false}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const YourlsLinkService service(test.settings);
    const Text text = SampleText(20, 11);
    const TransferOutcome shortened = ShortenText(service, text, kKey, WithParallelism(1));
    ASSERT_EQ(shortened.failure, TransferFailure::kNone) << DescribeTransferFailure(shortened);
    EXPECT_EQ(RestoreText(service, shortened.text, kKey, WithParallelism(1)).text, text);
  }
  YourlsSettings wrongPassword{yourls.BaseUrl(), "", false, accepted.username, "not-it-3k", false};
  const LinkAnswer refused =
      YourlsLinkService(wrongPassword).Store("http://txt1?00", RequestControl{});
  EXPECT_TRUE(IsUnauthenticated(refused.value.status()));
  EXPECT_EQ(refused.value.status().message().find("not-it-3k"), std::string::npos);
}

// YOURLS with its default character set folds keywords to lower case: an
// adapter drawing mixed-case keywords must notice the keyword it did not ask
// for instead of handing out a code that may not be what was stored.
TEST(YourlsAdapterTest, AKeywordChangedByTheShortenerIsNoticed) {
  YourlsServer yourls;
  YourlsSettings settings{yourls.BaseUrl(), ShortenerBehaviour{}.apiKey, false, "", "", true};
  const YourlsLinkService service(settings);
  int changed = 0;
  for (int i = 0; i < 20; ++i) {
    const LinkAnswer answer =
        service.Store(std::string(kSinglePartMarker) + std::to_string(i), RequestControl{});
    if (answer.value.ok()) {
      EXPECT_TRUE(yourls.records().Find(*answer.value).has_value());
    } else {
      ++changed;
      EXPECT_TRUE(IsFailedPrecondition(answer.value.status()));
      EXPECT_NE(answer.value.status().message().find("YOURLS_URL_CONVERT"), std::string::npos);
    }
  }
  EXPECT_GT(changed, 0);
}

// The same record stored twice: YOURLS keeps one keyword per long URL and
// answers error:url with it, which is the code.
TEST(YourlsAdapterTest, ARecordStoredAgainKeepsItsKeyword) {
  const YourlsServer yourls;
  const YourlsLinkService service(
      {yourls.BaseUrl(), ShortenerBehaviour{}.apiKey, false, "", "", false});
  const LinkAnswer first = service.Store("http://txt1?0A0B", RequestControl{});
  const LinkAnswer second = service.Store("http://txt1?0A0B", RequestControl{});
  ASSERT_TRUE(first.value.ok());
  ASSERT_TRUE(second.value.ok());
  EXPECT_EQ(*first.value, *second.value);
}

// Shlink in its loose mode folds slugs to lower case and matches any case:
// the code it hands back is kept, and restores.
TEST(ShlinkAdapterTest, LooseSlugsAreKeptAsHandedBack) {
  const ShlinkServer shlink({}, /*looseSlugs=*/true);
  const ShlinkLinkService service({shlink.BaseUrl(), ShortenerBehaviour{}.apiKey});
  const Text text = SampleText(4000, 12);
  const TransferOutcome shortened = ShortenText(service, text, kKey, WithParallelism(6));
  ASSERT_EQ(shortened.failure, TransferFailure::kNone) << DescribeTransferFailure(shortened);
  EXPECT_TRUE(RestoreText(service, shortened.text, kKey, WithParallelism(6)).text == text);
}

// A shortener that stores the link under another code than the one asked for
// (its own, or one Lumerin cannot keep) is caught: that code is not handed on.
TEST(ShortenerAdapterCodeTest, ACodeOtherThanTheOneAskedForIsRefused) {
  struct Case {
    std::string kind;
    std::string path;
    int status;
    std::string answer;
  };
  const std::vector<Case> cases = {
      {"shlink", "/rest/v3/short-urls", 200,
       R"({"shortCode":"other1","longUrl":"http://txt1?00"})"},
      {"shlink", "/rest/v3/short-urls", 200, R"({"shortCode":"1","longUrl":"http://txt1?00"})"},
      {"kutt", "/api/v2/links", 201, R"({"address":"ab-cd","target":"http://txt1?00"})"},
      {"kutt", "/api/v2/links", 201, R"({"address":"","target":"http://txt1?00"})"},
      {"yourls", "/yourls-api.php", 200,
       R"({"status":"success","url":{"keyword":"7"},"shorturl":"http:\/\/h\/7"})"},
      {"yourls", "/yourls-api.php", 200,
       R"({"status":"fail","code":"error:url","url":{"keyword":"7"},"message":"exists"})"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.kind + " " + test.answer);
    testsupport::HttplibServer shortener([&test](httplib::Server& routes) {
      routes.Post(test.path, [&test](const httplib::Request&, httplib::Response& answer) {
        answer.status = test.status;
        answer.set_content(test.answer, "application/json");
      });
    });
    StatusOr<std::unique_ptr<LinkService>> service =
        MakeLinkService(test.kind, shortener.BaseUrl(), LinkServiceCredentials{kGoodKey, "", ""});
    ASSERT_TRUE(service.ok());
    const LinkAnswer answer = (*service)->Store("http://txt1?00", RequestControl{});
    EXPECT_TRUE(IsFailedPrecondition(answer.value.status())) << answer.value.status().message();
  }
}

// Redrawing never stretches a store past its deadline: a shortener that is
// slow and has every slug taken is given up on when the deadline is used up,
// not after every draw has had a deadline of its own.
TEST(KuttAdapterTest, RedrawingKeepsToTheStoresDeadline) {
  std::atomic<int> attempts = 0;
  testsupport::HttplibServer slowAndFull([&attempts](httplib::Server& routes) {
    routes.Post("/api/v2/links", [&attempts](const httplib::Request&, httplib::Response& answer) {
      ++attempts;
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      answer.status = 400;
      answer.set_content(R"({"error":"Custom URL is already in use."})", "application/json");
    });
  });
  const KuttLinkService service({slowAndFull.BaseUrl(), kGoodKey});
  RequestControl control;
  control.deadline = std::chrono::milliseconds(1000);
  const LinkAnswer answer = service.Store("http://txt1?00", control);
  EXPECT_TRUE(IsDeadlineExceeded(answer.value.status())) << answer.value.status().message();
  EXPECT_LT(attempts.load(), kMaxSlugDraws);
}

}  // namespace
}  // namespace lumerin
