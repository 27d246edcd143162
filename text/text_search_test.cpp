/*
 * Checks FindText, FindTextReverse and ReplaceText, first against tables of hand-picked rows and
 * then against ScanModel on random texts. Every table test runs all its rows and tags a failure
 * with the row's name. The searches take 1-based starts and report 1-based positions. Bytes from
 * 0x80 up open two-byte characters, so a match that would begin on a second byte must not be
 * reported. The random test compares both finding and replacing, with and without case folding.
 */
#include "text/text_search.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstddef>
#include <random>
#include <string>
#include <string_view>

namespace lumerin {
namespace {

// One row of a find table; start and expected are 1-based, and an expected -1 means not found.
struct FindCase {
  const char* name;
  std::string text;
  std::string search;
  int start;
  bool ignoreCase;
  int expected;
};

TEST(FindText, FindsFirstOccurrenceFromStart) {
  // In "\xB0AA" the first 'A' is the second byte of a character, so the first match is at 3; a
  // start of 2 is still taken as a character start and finds 2. Folding reaches second bytes, as
  // "\xB0a" against "\xB0A" shows, but only changes ASCII letters, so \xC0 and \xE0 never match.
  const FindCase cases[] = {
      {"first", "abcb", "b", 0, false, 2},
      {"from3", "abcb", "b", 3, false, 4},
      {"pastEnd", "abcb", "b", 5, false, -1},
      {"startZero", "abcb", "b", 0, false, 2},
      {"startNegative", "abcb", "b", -7, false, 2},
      {"startIntMin", "abcb", "b", INT_MIN, false, 2},
      {"startIntMax", "abcb", "b", INT_MAX, false, -1},
      {"emptySearch", "abc", "", 0, false, 1},
      {"emptySearchFrom3", "abc", "", 3, false, 1},
      {"emptySearchFrom4", "abc", "", 4, false, -1},
      {"emptySearchEmptyText", "", "", 0, false, -1},
      {"emptyText", "", "a", 0, false, -1},
      {"longerThanText", "ab", "abc", 0, false, -1},
      {"atEnd", "abc", "bc", 0, false, 2},
      {"secondByteNotMatched",
       "\xB0"
       "AA",
       "A", 0, false, 3},
      {"startOnSecondByte",
       "\xB0"
       "AA",
       "A", 2, false, 2},
      {"loneLeadEndsScan", "a\xB0", "\xB0", 0, false, 2},
      {"foldedHeader", "Accept: x\r\nUSER-AGENT: y", "User-Agent:", 0, true, 12},
      {"exactHeader", "Accept: x\r\nUSER-AGENT: y", "User-Agent:", 0, false, -1},
      {"foldSecondBytes",
       "\xB0"
       "a",
       "\xB0"
       "A",
       0, true, 1},
      {"noFoldBeyondAscii", "\xC0", "\xE0", 0, true, -1},
  };
  for (const FindCase& c : cases) {
    EXPECT_EQ(FindText(c.text, c.search, c.start, c.ignoreCase), c.expected) << c.name;
  }
}

TEST(FindTextReverse, FindsLastOccurrenceEndingBeforeStart) {
  // A match must end before the byte at start: in "a.bc" with start 4 the region is "a.b", which
  // is too short to hold "bc", so the result is -1. Starts past the end, as 6 or 100, cover the
  // whole text.
  const FindCase cases[] = {
      {"whole", "a.b.c", ".", kWholeText, false, 4},
      {"before4", "a.b.c", ".", 4, false, 2},
      {"before2", "a.b.c", ".", 2, false, -1},
      {"before1", "a.b.c", ".", 1, false, -1},
      {"startIntMin", "a.b.c", ".", INT_MIN, false, -1},
      {"start6", "a.b.c", ".", 6, false, 4},
      {"start100", "a.b.c", ".", 100, false, 4},
      {"mustEndBeforeStart", "a.bc", "bc", 4, false, -1},
      {"emptySearch", "abc", "", kWholeText, false, 1},
      {"emptySearchEmptyText", "", "", kWholeText, false, -1},
      {"secondByteNotMatched",
       "A\xB0"
       "A",
       "A", kWholeText, false, 1},
      {"folded", "x:Ab:aB", "ab", kWholeText, true, 6},
  };
  for (const FindCase& c : cases) {
    EXPECT_EQ(FindTextReverse(c.text, c.search, c.start, c.ignoreCase), c.expected) << c.name;
  }
}

struct ReplaceCase {
  const char* name;
  std::string text;
  std::string search;
  std::string replacement;
  int start;
  int count;
  bool caseSensitive;
  std::string expected;
};

TEST(ReplaceText, ReplacesLeftToRightWithoutOverlap) {
  // Scanning resumes after each replaced match, so "aaa" holds one "aa", and inserted text is
  // never searched again. A trailing lone lead byte is dropped only when a one-byte search scans
  // up to it ("ab\xB0" gives "ac"). The two-byte search "--" stops short of it, so "a-\xB0" stays
  // whole. Any negative count means no limit.
  const ReplaceCase cases[] = {
      {"noOverlap", "aaa", "aa", "", 1, kNoLimit, true, "a"},
      {"countOne", "a-b-c", "-", "+", 1, 1, true, "a+b-c"},
      {"fromStart3", "a-b-c", "-", "", 3, kNoLimit, true, "a-bc"},
      {"startBeyond", "a-b-c", "-", "", 6, kNoLimit, true, "a-b-c"},
      {"startIntMax", "a-b-c", "-", "", INT_MAX, kNoLimit, true, "a-b-c"},
      {"startIntMin", "a-b-c", "-", "+", INT_MIN, kNoLimit, true, "a+b+c"},
      {"emptySearch", "abc", "", "x", 1, kNoLimit, true, "abc"},
      {"emptyText", "", "a", "x", 1, kNoLimit, true, ""},
      {"countZero", "a-b", "-", "+", 1, 0, true, "a-b"},
      {"negativeCount", "a-b-c", "-", "+", 1, -5, true, "a+b+c"},
      {"countIntMax", "a-b-c", "-", "+", 1, INT_MAX, true, "a+b+c"},
      {"replacementNotRescanned", "ab", "a", "aa", 1, kNoLimit, true, "aab"},
      {"foldedByDefaultFlag", "aXbxc", "x", "-", 1, kNoLimit, false, "a-b-c"},
      {"caseSensitive", "aXbxc", "x", "-", 1, kNoLimit, true, "aXb-c"},
      {"secondByteSkipped",
       "\xB0"
       "A-A",
       "A", "z", 1, kNoLimit, true,
       "\xB0"
       "A-z"},
      {"loneLeadDropped", "ab\xB0", "b", "c", 1, kNoLimit, true, "ac"},
      {"shortTailKept", "a-\xB0", "--", "+", 1, kNoLimit, true, "a-\xB0"},
  };
  for (const ReplaceCase& c : cases) {
    EXPECT_EQ(ReplaceText(c.text, c.search, c.replacement, c.start, c.count, c.caseSensitive),
              c.expected)
        << c.name;
  }
}

// The scans as the header defines them, one character start at a time, with
// nothing to make them fast: the model the searches are held to.
struct ScanModel {
  // In the model any byte from 0x80 up opens a two-byte character.
  static bool Lead(char c) { return static_cast<unsigned char>(c) >= 0x80; }
  static char Fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
  static bool MatchesAt(std::string_view text, std::size_t pos, std::string_view search,
                        bool fold) {
    for (std::size_t i = 0; i < search.size(); ++i) {
      if (fold ? Fold(text[pos + i]) != Fold(search[i]) : text[pos + i] != search[i]) return false;
    }
    return true;
  }
  // The width of the character at `pos`; 0 for a lone lead byte.
  static std::size_t Width(std::string_view text, std::size_t pos) {
    if (!Lead(text[pos])) return 1;
    return pos + 1 < text.size() ? 2 : 0;
  }

  // The match is tried before the width, so a one-byte search can still match a lone lead byte on
  // the last byte.
  static int Find(std::string_view text, std::string_view search, std::size_t begin, bool fold) {
    for (std::size_t pos = begin; text.size() - pos >= search.size();) {
      if (MatchesAt(text, pos, search, fold)) return static_cast<int>(pos) + 1;
      const std::size_t width = Width(text, pos);
      if (width == 0) break;
      pos += width;
    }
    return -1;
  }

  static std::string Replace(std::string_view text, std::string_view search,
                             std::string_view replacement, std::size_t begin, bool fold) {
    std::string result(text.substr(0, begin));
    std::size_t pos = begin;
    // The loop reaches the last byte only for a one-byte search, which is also the one case where
    // ReplaceText drops a lone lead byte.
    while (text.size() - pos >= search.size()) {
      if (MatchesAt(text, pos, search, fold)) {
        result.append(replacement);
        pos += search.size();
        continue;
      }
      const std::size_t width = Width(text, pos);
      if (width == 0) return result;  // The lone lead byte is dropped.
      result.append(text.substr(pos, width));
      pos += width;
    }
    // Bytes too few to hold the search are kept as they are.
    result.append(text.substr(pos));
    return result;
  }
};

// Texts of ASCII letters and separators, two-byte characters whose second
// byte may look like ASCII, and lone lead bytes at their ends, searched for
// pieces cut out of themselves (so often found inside a character) and for
// pieces with their case flipped.
TEST(TextSearch, AgreesWithTheCharacterByCharacterScanOnRandomTexts) {
  // The fixed seed makes a failing text appear again on every run.
  std::mt19937 random(20261213);
  // The last four bytes are lead bytes, and the one after any of them may be an ASCII letter or
  // separator.
  const std::string alphabet = "aAbB-x:\xB0\xA1\xFE\x80";
  std::uniform_int_distribution<std::size_t> letter(0, alphabet.size() - 1);
  std::uniform_int_distribution<std::size_t> length(0, 40);
  for (int round = 0; round < 4000; ++round) {
    std::string text;
    const std::size_t size = length(random);
    for (std::size_t i = 0; i < size; ++i) text += alphabet[letter(random)];
    // Long ASCII runs take the fast path eight bytes at a time.
    if (round % 4 == 0) text.insert(text.size() / 2, std::string(round % 29, 'b'));
    std::string search = text.substr(size / 3, 1 + round % 3);
    if (search.empty()) search.push_back('a');
    // Every fifth round sets the first byte to 'A' when folding leaves it unchanged, which covers
    // lower-case letters and non-letters. Otherwise it sets 'a'. This makes folded and exact
    // searches give different answers.
    if (round % 5 == 0) search[0] = ScanModel::Fold(search[0]) == search[0] ? 'A' : 'a';
    // Cycles the 0-based start through every offset of the text.
    const std::size_t begin = text.empty() ? 0 : static_cast<std::size_t>(round) % text.size();
    for (const bool fold : {false, true}) {
      const int start = static_cast<int>(begin) + 1;
      EXPECT_EQ(FindText(text, search, start, fold), ScanModel::Find(text, search, begin, fold))
          << '"' << text << "\" / \"" << search << '"';
      if (text.empty()) continue;
      // ReplaceText takes case sensitivity, so the model's fold is negated; kNoLimit lets every
      // match be replaced.
      EXPECT_EQ(ReplaceText(text, search, "<>", start, kNoLimit, !fold),
                ScanModel::Replace(text, search, "<>", begin, fold))
          << '"' << text << "\" / \"" << search << '"';
    }
  }
}

}  // namespace
}  // namespace lumerin
