/*
 * Tests the GB18030 and UTF-8 conversions and the validity check. It checks known byte forms,
 * round trips of every character, how each kind of ill-formed input is replaced, and whether
 * IsValidGb18030 agrees with the system's iconv. That agreement is tested on every one-, two- and
 * four-byte input and on random bytes. SystemConverter is the reference: what it converts without
 * error is what IsValidGb18030 must accept.
 */
#include "text/ansi_conversion.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>

namespace lumerin {
namespace {

const std::string kReplacementGb = "\x84\x31\xA4\x37";
const std::string kReplacementUtf8 = "\xEF\xBF\xBD";

// The UTF-8 form of the scalar value `code`.
std::string Utf8Of(char32_t code) {
  // Uses the standard bit layout, with no surrogate check. For U+20AC: 0x20AC >> 12 = 2 gives E2,
  // (0x20AC >> 6) & 0x3F = 0x02 gives 82, and 0x20AC & 0x3F = 0x2C gives AC.
  std::string out;
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
  return out;
}

TEST(Gb18030FromUtf8, KeepsCodePage936FormsAndRoundTrips) {
  // 文本长度： then an emoji (U+1F600) and the euro sign.
  const std::string utf8 =
      "\xE6\x96\x87\xE6\x9C\xAC\xE9\x95\xBF\xE5\xBA\xA6\xEF\xBC\x9A"
      "\xF0\x9F\x98\x80\xE2\x82\xAC";
  // The same text in GB18030: two-byte forms for the Chinese characters and the colon, a four-byte
  // form for the emoji, and A2 E3 for the euro sign.
  const std::string gb =
      "\xCE\xC4\xB1\xBE\xB3\xA4\xB6\xC8\xA3\xBA"
      "\x94\x39\xFC\x36\xA2\xE3";
  EXPECT_EQ(Gb18030FromUtf8(utf8), gb);
  EXPECT_EQ(Utf8FromGb18030(gb), utf8);
  EXPECT_TRUE(IsValidGb18030(gb));
  EXPECT_EQ(Gb18030FromUtf8("plain ASCII\r\n"), "plain ASCII\r\n");
  EXPECT_EQ(Gb18030FromUtf8(""), "");
  EXPECT_EQ(Utf8FromGb18030(""), "");
}

// Every character outside the private use area of the first plane; a few
// private-use code points lost their byte forms when GB18030 reassigned them.
TEST(Gb18030FromUtf8, EveryStandardCharacterRoundTrips) {
  std::string all;
  // Starts at 1 because Gb18030FromUtf8 removes the zero byte of U+0000, which would break the
  // round trip.
  for (char32_t code = 1; code <= 0x10FFFF; ++code) {
    if (code >= 0xD800 && code <= 0xF8FF) continue;  // Surrogates and private use.
    all += Utf8Of(code);
  }
  const Text gb = Gb18030FromUtf8(all);
  EXPECT_TRUE(IsValidGb18030(gb));
  const bool same = Utf8FromGb18030(gb) == all;  // Kept out of the message: 4 MB.
  EXPECT_TRUE(same);
}

TEST(Utf8FromGb18030, EveryTwoByteCharacterRoundTripsByteExactly) {
  int valid = 0;
  // Walks every lead byte 81-FE with every second byte 40-FE except 7F; only pairs the checker
  // accepts are converted.
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int second = 0x40; second <= 0xFE; ++second) {
      if (second == 0x7F) continue;
      const std::string gb = {static_cast<char>(lead), static_cast<char>(second)};
      if (!IsValidGb18030(gb)) continue;
      ++valid;
      // Byte-exact: converting back must give the same two bytes, not another form of the same
      // character.
      EXPECT_EQ(Gb18030FromUtf8(Utf8FromGb18030(gb)), gb) << lead << ' ' << second;
    }
  }
  // Code page 936 alone defines over 21,000 two-byte characters.
  EXPECT_GT(valid, 21000);
}

struct InvalidCase {
  const char* name;
  std::string input;
  std::string expected;
};

TEST(Gb18030FromUtf8, ReplacesInvalidSequencesAndDropsNul) {
  const std::string r = kReplacementGb;
  // Each expected output follows from the measuring rule. For surrogate, ED allows a second byte
  // only up to 9F, so A0 ends the sequence after one byte and each of the three bytes becomes its
  // own replacement.
  const InvalidCase cases[] = {
      {"strayByte",
       "a\xFF"
       "b",
       "a" + r + "b"},
      {"loneContinuation", "\x80", r},
      {"truncatedAtEnd", "a\xE4\xB8", "a" + r},
      {"truncatedBeforeAscii",
       "\xE4\xB8"
       "A",
       r + "A"},
      {"overlong", "\xC0\x80", r + r},
      {"surrogate", "\xED\xA0\x80", r + r + r},
      {"beyondUnicode", "\xF4\x90\x80\x80", r + r + r + r},
      {"nulDropped", std::string("a\0b", 3), "ab"},
      {"onlyNul", std::string(1, '\0'), ""},
  };
  for (const InvalidCase& c : cases) EXPECT_EQ(Gb18030FromUtf8(c.input), c.expected) << c.name;
}

TEST(Utf8FromGb18030, ReplacesInvalidSequences) {
  const std::string r = kReplacementUtf8;
  // Each expected output follows from the measuring rule. For brokenFourByte, 81 30 followed by
  // 0x41 is no four-byte form, so only 81 is replaced and '0' and 'A' survive as ASCII.
  const InvalidCase cases[] = {
      {"byte80", "\x80", r},
      {"byteFF", "a\xFF", "a" + r},
      {"loneLeadAtEnd", "a\xB0", "a" + r},
      {"badSecondByteKept", "\xB0 x", r + " x"},
      {"cutFourByteAtEnd", "\x81\x30\x81", r},
      {"brokenFourByte",
       "\x81\x30"
       "A",
       r + "0A"},
      {"unassignedFourByte",
       "\x84\x31\xA5\x30"
       "a",
       r + "a"},
      {"beyondUnicode", "\xE3\x32\x9A\x36", r},
  };
  for (const InvalidCase& c : cases) {
    EXPECT_EQ(Utf8FromGb18030(c.input), c.expected) << c.name;
    EXPECT_FALSE(IsValidGb18030(c.input)) << c.name;
  }
}

TEST(IsValidGb18030, AcceptsWellFormedText) {
  EXPECT_TRUE(IsValidGb18030(""));
  EXPECT_TRUE(IsValidGb18030("abc\r\n"));
  EXPECT_TRUE(IsValidGb18030(kReplacementGb));
  // 81 30 81 30 is the first four-byte form (index 0), followed by the full-width space A1 A1.
  EXPECT_TRUE(IsValidGb18030("\x81\x30\x81\x30\xA1\xA1"));
}

// True when the system's converter takes all of `gb` to UTF-8 without an
// error: the judge IsValidGb18030 is held to.
class SystemConverter {
 public:
  SystemConverter() : descriptor_(iconv_open("UTF-8", "GB18030")) {}
  ~SystemConverter() { iconv_close(descriptor_); }
  SystemConverter(const SystemConverter&) = delete;
  SystemConverter& operator=(const SystemConverter&) = delete;

  bool Accepts(std::string gb) {
    // Resets the conversion state, so input from an earlier call cannot affect this one.
    iconv(descriptor_, nullptr, nullptr, nullptr, nullptr);
    char out[64];
    char* in = gb.data();
    std::size_t inLeft = gb.size();
    // Output goes to a 64-byte buffer that is reused; E2BIG only means it filled, so the loop goes
    // on, while any other error rejects the input.
    while (inLeft > 0) {
      char* outPtr = out;
      std::size_t outLeft = sizeof out;
      if (iconv(descriptor_, &in, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1) &&
          errno != E2BIG) {
        return false;
      }
    }
    return true;
  }

 private:
  iconv_t descriptor_;
};

TEST(IsValidGb18030, AgreesWithTheSystemConverterOnEveryOneAndTwoByteInput) {
  SystemConverter converter;
  // Covers all 256 single bytes and all 65,536 pairs, including every lone lead byte and every
  // cut-off four-byte start.
  for (int first = 0; first <= 0xFF; ++first) {
    const std::string single(1, static_cast<char>(first));
    ASSERT_EQ(IsValidGb18030(single), converter.Accepts(single)) << first;
    for (int second = 0; second <= 0xFF; ++second) {
      const std::string pair = single + static_cast<char>(second);
      ASSERT_EQ(IsValidGb18030(pair), converter.Accepts(pair)) << first << ' ' << second;
    }
  }
}

TEST(IsValidGb18030, AgreesWithTheSystemConverterOnEveryFourByteForm) {
  SystemConverter converter;
  std::string form =
      "a\x81\x30\x81\x30"
      "b";  // Between ASCII, as in a text.
  int unmapped = 0;
  // 126 × 10 × 126 × 10 = 1,587,600 combinations, the whole space that FourByteIndex numbers.
  for (int b0 = 0x81; b0 <= 0xFE; ++b0) {
    for (int b1 = 0x30; b1 <= 0x39; ++b1) {
      for (int b2 = 0x81; b2 <= 0xFE; ++b2) {
        for (int b3 = 0x30; b3 <= 0x39; ++b3) {
          form[1] = static_cast<char>(b0);
          form[2] = static_cast<char>(b1);
          form[3] = static_cast<char>(b2);
          form[4] = static_cast<char>(b3);
          const bool accepted = converter.Accepts(form);
          ASSERT_EQ(IsValidGb18030(form), accepted) << b0 << ' ' << b1 << ' ' << b2 << ' ' << b3;
          if (!accepted) ++unmapped;
        }
      }
    }
  }
  // Past U+10FFFF and between the planes, no form stands for a character.
  EXPECT_GT(unmapped, 400000);
}

TEST(IsValidGb18030, AgreesWithTheSystemConverterOnRandomBytes) {
  SystemConverter converter;
  std::mt19937 random(4318);
  // Bytes that open, continue or break the multi-byte forms.
  const std::string alphabet = "a0\x30\x39\x40\x7F\x80\x81\x84\x90\xA1\xE3\xFE\xFF";
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  for (int round = 0; round < 20000; ++round) {
    // Lengths cycle from 0 to 12, so empty input and forms cut off at the end are tried.
    std::string input(static_cast<std::size_t>(round % 13), ' ');
    for (char& c : input) c = alphabet[pick(random)];
    ASSERT_EQ(IsValidGb18030(input), converter.Accepts(input)) << round;
  }
}

TEST(AnsiConversion, ArbitraryBytesGiveWellFormedResults) {
  std::mt19937 random(12345);
  // Bytes start at 1: a zero byte would pass through Utf8FromGb18030 and then be dropped by
  // Gb18030FromUtf8, which would break the round trip below.
  std::uniform_int_distribution<int> byte(1, 255);
  for (int round = 0; round < 200; ++round) {
    std::string input(static_cast<std::size_t>(round * 7 % 97), '\0');
    for (char& c : input) c = static_cast<char>(byte(random));
    const Text gb = Gb18030FromUtf8(input);
    EXPECT_TRUE(IsValidGb18030(gb)) << round;
    EXPECT_EQ(std::ranges::count(gb, '\0'), 0) << round;
    // Well-formed UTF-8 comes back from a round trip unchanged.
    const std::string utf8 = Utf8FromGb18030(input);
    EXPECT_EQ(Utf8FromGb18030(Gb18030FromUtf8(utf8)), utf8) << round;
  }
}

}  // namespace
}  // namespace lumerin
