#include "codec/strong/base64url.h"

#include <gtest/gtest.h>

#include <string>

namespace lumerin::strong {
namespace {

ByteArray Bytes(std::string_view text) { return ByteArray(text.begin(), text.end()); }

TEST(Base64Url, PublishedVectorsBothWays) {
  // RFC 4648's examples, without their padding; the last two use the
  // characters in which base64url differs from base64 ("+/" there).
  const struct {
    ByteArray bytes;
    std::string text;
  } cases[] = {
      {Bytes(""), ""},
      {Bytes("f"), "Zg"},
      {Bytes("fo"), "Zm8"},
      {Bytes("foo"), "Zm9v"},
      {Bytes("foob"), "Zm9vYg"},
      {Bytes("fooba"), "Zm9vYmE"},
      {Bytes("foobar"), "Zm9vYmFy"},
      {ByteArray{0xFB, 0xFF}, "-_8"},
      {ByteArray{0xFF, 0xEF, 0xBE}, "_---"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Base64UrlEncode(c.bytes), c.text);
    EXPECT_EQ(Base64UrlDecode(c.text), c.bytes);
  }
}

TEST(Base64Url, EveryByteValueAtEveryOffsetRoundTrips) {
  for (std::size_t length = 0; length < 260; ++length) {
    ByteArray bytes(length);
    for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + length);
    const std::string text = Base64UrlEncode(bytes);
    EXPECT_EQ(text.size(), (length * 4 + 2) / 3);
    EXPECT_EQ(Base64UrlDecode(text), bytes) << length;
  }
}

TEST(Base64Url, RefusesEveryFormButTheExactOne) {
  const char* const refused[] = {
      "Zg==",      // padding
      "Zm9=",      // padding
      "Z",         // 4k + 1 characters
      "Zm9vY",     // 4k + 1 characters
      "Zh",        // low bits of the last character set
      "Zm9",       // ...
      "Zm+v",      // base64's "+"
      "Zm/v",      // base64's "/"
      "Zm9v Yg",   // a blank
      "Zm9v\nYg",  // a line break
      "Zm9v\xC4\xE3",
  };
  for (const char* text : refused) {
    EXPECT_FALSE(Base64UrlDecode(text).has_value()) << text;
  }
  EXPECT_TRUE(Base64UrlDecode("Zm8").has_value());
}

}  // namespace
}  // namespace lumerin::strong
