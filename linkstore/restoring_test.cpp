#include "linkstore/restoring.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec/seal.h"
#include "linkstore/short_link_client.h"
#include "linkstore/shortening.h"
#include "linkstore/transfer.h"
#include "testsupport/http/scripted_server.h"
#include "testsupport/linkd/linkd_fixture.h"
#include "testsupport/linkstore/in_memory_link_service.h"
#include "testsupport/linkstore/sample_text.h"
#include "text/text_split.h"

namespace lumerin {
namespace {

using testsupport::InMemoryLinkService;
using testsupport::LinkdFixture;
using testsupport::SampleText;

// The long URL `service` keeps under `code`, or the empty text.
Text LookupOf(const LinkService& service, const std::string& code) {
  LinkAnswer answer = service.Look(code, RequestControl{});
  return answer.value.ok() ? *answer.value : Text();
}

// `text` with its character at `index` replaced by `c`.
Text WithCharacterAt(Text text, std::size_t index, char c) {
  text.at(index) = c;
  return text;
}

// Restoring against the real service.
class Restoring : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(linkd_.Start()) << linkd_.ServiceLog();
    service_ = ServiceAddress{linkd_.host()};
  }

  LinkdFixture linkd_;
  ServiceAddress service_;
};

TEST_F(Restoring, LooksUpOnlyCodesOfFiveBytesOrMore) {
  struct Case {
    const char* name;
    Text code;
    int requests;
  };
  const Case cases[] = {
      {"empty", "", 0},
      {"four letters", "Ab3d", 0},
      {"two GB18030 characters", "\xD6\xD0\xCE\xC4", 0},
      {"unknown code of five", "ZZZZZ", 1},
      {"spaces count", " Ab3 ", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int before = linkd_.RequestCount();
    EXPECT_EQ(RestoreText(service_, c.code, "k"), "0");
    EXPECT_EQ(linkd_.RequestCount() - before, c.requests);
  }
}

TEST_F(Restoring, GivesZeroForTheEmptyTextAndForTheTextZero) {
  for (const Text text : {"", "0"}) {
    SCOPED_TRACE(text);
    const Text code = ShortenText(service_, text, "k");
    ASSERT_EQ(code.size(), 5u);
    EXPECT_EQ(RestoreText(service_, code, "k"), "0");
  }
}

TEST_F(Restoring, CodeOfTheFirstPartGivesTheStartOfTheText) {
  const Text text = SampleText(1800, 11);
  const Text code = ShortenText(service_, text, "k");
  const Text index = LookupShortLink(service_, code);
  ASSERT_TRUE(index.starts_with("http://idx1?"));
  const TextArray parts = SplitText(UnsealText(index.substr(12), "k"), "-");
  ASSERT_EQ(ArrayCount(parts), 2);
  EXPECT_EQ(RestoreText(service_, parts[0], "k"), text.substr(0, 900));
  // Each part is sealed as a slice of the whole, so a later one alone is noise.
  EXPECT_NE(RestoreText(service_, parts[1], "k"), text.substr(900));
}

TEST(RestoreText, GivesZeroWhenTheServiceIsDown) {
  const ServiceAddress down{"127.0.0.1:" + std::to_string(testsupport::ClosedLoopbackPort())};
  EXPECT_EQ(RestoreText(down, "Ab3dE", "k"), "0");
}

TEST(RestoreText, GivesZeroForALongUrlWithoutAMarker) {
  InMemoryLinkService service;
  service.Put("plain", "http://example.com/page");
  service.Put("escap", "http:\\/\\/txt1?" + SealText("text", "k"));
  service.Put("upper", "HTTP://TXT1?" + SealText("text", "k"));
  for (const char* code : {"plain", "escap", "upper"}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(RestoreText(service, code, "k"), "0");
  }
}

// A record holding what no sealing writes (a character that is not a
// hexadecimal digit, or an odd number of digits) is damaged: "0" and that
// reason, never a changed text shown as if it were the one stored. Each
// damage is made in a record that restores whole before it.
TEST(RestoreText, GivesZeroAndSaysSoForADamagedRecord) {
  InMemoryLinkService service;
  const Text shortText = "a short text";
  const Text longText = SampleText(2700, 31);  // three parts
  const Text shortCode = ShortenText(service, shortText, "k");
  const Text longCode = ShortenText(service, longText, "k");
  ASSERT_EQ(RestoreText(service, shortCode, "k"), shortText);
  ASSERT_EQ(RestoreText(service, longCode, "k"), longText);
  const Text partRecord = LookupOf(service, shortCode);
  const Text indexRecord = LookupOf(service, longCode);
  const Text aPart = LookupOf(service, "00002");
  ASSERT_TRUE(aPart.starts_with("http://txt1?"));

  struct Case {
    const char* name;
    std::string code;
    std::string damaged;  // the record stored under code instead
  };
  const Case cases[] = {
      {"part record, a digit replaced by G", shortCode, WithCharacterAt(partRecord, 14, 'G')},
      {"part record, a blank inside", shortCode, WithCharacterAt(partRecord, 13, ' ')},
      {"part record, one digit too many", shortCode, partRecord + "7"},
      {"part record, one digit too few", shortCode, partRecord.substr(0, partRecord.size() - 1)},
      {"index record, a digit replaced by G", longCode, WithCharacterAt(indexRecord, 12, 'G')},
      {"index record, one digit too few", longCode, indexRecord.substr(0, indexRecord.size() - 1)},
      {"a part, a digit replaced by G", "00002", WithCharacterAt(aPart, 100, 'G')},
      {"a part, one digit too few", "00002", aPart.substr(0, aPart.size() - 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Text kept = LookupOf(service, c.code);
    service.Put(c.code, c.damaged);
    const std::string restoredCode = c.code == "00002" ? longCode : c.code;
    EXPECT_EQ(RestoreText(service, restoredCode, "k"), "0");
    const TransferOutcome outcome = RestoreText(service, restoredCode, "k", TransferOptions{});
    EXPECT_EQ(outcome.text, "0");
    EXPECT_EQ(outcome.failure, TransferFailure::kDamagedRecord);
    EXPECT_TRUE(
        DescribeTransferFailure(outcome).starts_with("the record under that code is damaged: "));
    service.Put(c.code, kept);
  }
}

// An index record over the parts of one text, stored at an in-memory service
// part by part, with the code list free to be altered.
class IndexRecord : public ::testing::Test {
 protected:
  static constexpr const char* kKey = "k";

  // Stores the parts of `text` as "P0001", "P0002", ... and gives their codes.
  std::vector<std::string> PutParts(const Text& text) {
    const Text sealed = SealText(text, kKey);
    std::vector<std::string> codes;
    for (std::size_t at = 0; at < sealed.size(); at += 1800) {
      std::string code = std::to_string(codes.size() + 1);
      code = "P" + std::string(4 - code.size(), '0') + code;
      service_.Put(code, "http://txt1?" + sealed.substr(at, 1800));
      codes.push_back(code);
    }
    return codes;
  }

  // Stores an index record over `codeList` and restores it.
  Text RestoreIndex(const std::string& codeList) {
    service_.Put("INDEX", "http://idx1?" + SealText(codeList, kKey));
    return RestoreText(service_, "INDEX", kKey);
  }

  static std::string Joined(const std::vector<std::string>& codes) {
    std::string list;
    for (const std::string& code : codes) list += (list.empty() ? "" : "-") + code;
    return list;
  }

  InMemoryLinkService service_;
};

TEST_F(IndexRecord, GivesZeroWhenAPartIsMissingOrNotAPartRecord) {
  const Text text = SampleText(2700, 21);  // three parts
  const std::vector<std::string> codes = PutParts(text);
  service_.Put("FOREI", "http://idx1?" + SealText("x", kKey));
  struct Case {
    const char* name;
    std::string codeList;
    Text restored;
  };
  const Case cases[] = {
      {"all parts", Joined(codes), text},
      {"a code nobody stored", codes[0] + "-NOSUCH-" + codes[2], "0"},
      {"an empty piece", codes[0] + "--" + codes[1] + "-" + codes[2], "0"},
      {"a piece that is not a part record", codes[0] + "-FOREI-" + codes[2], "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RestoreIndex(c.codeList), c.restored);
  }
}

// An empty code list names no part, so the text is the unsealing of
// nothing: the empty text, with no part looked up and no failure.
TEST_F(IndexRecord, AnEmptyCodeListGivesTheEmptyText) {
  EXPECT_EQ(RestoreIndex(""), "");
  const TransferOutcome outcome = RestoreText(service_, "INDEX", kKey, TransferOptions{});
  EXPECT_EQ(outcome.text, "");
  EXPECT_EQ(outcome.failure, TransferFailure::kNone);
  EXPECT_FALSE(outcome.notValidText);
  EXPECT_EQ(service_.LookedUpCodes(), (std::vector<std::string>{"INDEX", "INDEX"}));
}

TEST_F(IndexRecord, RefusesMoreThan150CodesWithoutLookingThemUp) {
  const Text text = SampleText(134999, 22);  // 150 parts
  std::vector<std::string> codes = PutParts(text);
  ASSERT_EQ(codes.size(), 150u);
  EXPECT_EQ(RestoreIndex(Joined(codes)), text);
  EXPECT_EQ(service_.LookedUpCodes().size(), 151u);

  codes.push_back(codes.back());
  EXPECT_EQ(RestoreIndex(Joined(codes)), "0");
  EXPECT_EQ(service_.LookedUpCodes().size(), 152u);  // the index record alone
}

}  // namespace
}  // namespace lumerin
