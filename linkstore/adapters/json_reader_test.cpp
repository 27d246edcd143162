// The JSON reader takes exactly RFC 8259 texts, bounded, and gives their
// values; the shapes of the shorteners' answers read as expected.
#include "linkstore/adapters/json_reader.h"

#include <gtest/gtest.h>

#include <string>

namespace lumerin {
namespace {

// Escaped slashes decode to plain ones, numbers stay as their text, and missing members give null.
TEST(JsonReaderTest, ReadsAnswersOfTheShortenersApis) {
  const StatusOr<JsonValue> yourls =
      ReadJson(R"({"url":{"keyword":"ab3de","url":"http:\/\/txt1?0A"},"status":"success",)"
               R"("shorturl":"http:\/\/sho.rt\/ab3de","statusCode":200})");
  ASSERT_TRUE(yourls.ok()) << yourls.status().message();
  EXPECT_EQ(yourls->Member("url")->StringMember("keyword"), "ab3de");
  EXPECT_EQ(yourls->Member("url")->StringMember("url"), "http://txt1?0A");
  EXPECT_EQ(yourls->Member("statusCode")->text, "200");
  // A number member is not a string, so StringMember gives nullopt.
  EXPECT_EQ(yourls->StringMember("statusCode"), std::nullopt);  // a number, not a string

  // Blanks around the value and between tokens, including a newline, are accepted.
  const StatusOr<JsonValue> shlink = ReadJson(
      " {\"tags\": [], \"meta\": {\"maxVisits\": null}, \"crawlable\": false,\n"
      "  \"title\": \"caf\\u00e9 \\ud83d\\ude00\", \"n\": -1.5e+3 } ");
  ASSERT_TRUE(shlink.ok()) << shlink.status().message();
  EXPECT_EQ(shlink->Member("tags")->kind, JsonValue::Kind::kArray);
  EXPECT_EQ(shlink->Member("meta")->Member("maxVisits")->kind, JsonValue::Kind::kNull);
  EXPECT_EQ(shlink->Member("crawlable")->kind, JsonValue::Kind::kBool);
  EXPECT_FALSE(shlink->Member("crawlable")->boolean);
  EXPECT_EQ(shlink->StringMember("title"), "caf\xC3\xA9 \xF0\x9F\x98\x80");
  EXPECT_EQ(shlink->Member("n")->text, "-1.5e+3");
  EXPECT_EQ(shlink->Member("absent"), nullptr);
}

TEST(JsonReaderTest, RefusesWhatIsNotExactlyOneJsonText) {
  // With kMaxJsonDepth at 32, 33 nested arrays are refused while 32 are read.
  const std::string deep =
      std::string(kMaxJsonDepth + 1, '[') + std::string(kMaxJsonDepth + 1, ']');
  const std::string deepEnough = std::string(kMaxJsonDepth, '[') + std::string(kMaxJsonDepth, ']');
  EXPECT_TRUE(ReadJson(deepEnough).ok());
  // The two quotes make this 1048578 bytes, two over kMaxJsonBytes, so the length check refuses
  // it.
  const std::string tooLong = "\"" + std::string(kMaxJsonBytes, 'a') + "\"";
  for (const std::string& bad : {std::string(),
                                 std::string("{"),
                                 std::string(R"({"a":1} x)"),
                                 std::string(R"({'a':1})"),
                                 std::string(R"({"a":01})"),
                                 std::string(R"({"a":1,})"),
                                 std::string(R"([1,])"),
                                 std::string("\"a\x01\""),
                                 std::string(R"("\x")"),
                                 std::string(R"("\ud800")"),
                                 std::string(R"("\udc00")"),
                                 std::string(R"("\u12")"),
                                 std::string("tru"),
                                 std::string(R"({"a" 1})"),
                                 std::string("-"),
                                 std::string("1."),
                                 std::string("1e"),
                                 std::string(R"({"a":1}/*c*/)"),
                                 std::string("\"abc"),
                                 deep,
                                 tooLong}) {
    const StatusOr<JsonValue> value = ReadJson(bad);
    EXPECT_FALSE(value.ok()) << bad.substr(0, 40);
    if (!value.ok()) {
      // Every refusal must carry the kInvalidArgument code.
      EXPECT_TRUE(IsInvalidArgument(value.status()));
    }
  }
}

// Every cut of a valid answer short of its end is refused, never read past.
TEST(JsonReaderTest, EveryTruncatedAnswerIsRefused) {
  const std::string answer =
      R"({"a":[1,-2.5e3,true,false,null],"b":{"c":"d\u00e9\ud83d\ude00\n\/"},"e":""})";
  ASSERT_TRUE(ReadJson(answer).ok());
  // Lengths 0 through size-1 each drop at least the closing brace, so no prefix is a whole text
  // and each must fail.
  for (std::size_t length = 0; length < answer.size(); ++length) {
    const std::string cut = answer.substr(0, length);
    EXPECT_FALSE(ReadJson(cut).ok()) << cut;
  }
}

}  // namespace
}  // namespace lumerin
