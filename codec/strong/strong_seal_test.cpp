/*
 * Tests sealing by round trips through an in-memory link store and OpenStrong. They pin one record
 * for fixed values, check record counts, fullness and URL-safe characters at sizes around every
 * limit, confirm salts and nonces are fresh, and check the inputs and code lists that are refused.
 * The last tests cover random keys, opening with no fetcher, and marker recognition.
 */
#include "codec/strong/strong_seal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "codec/strong/base64url.h"
#include "codec/strong/strong_open.h"
#include "codec/strong/strong_record_format.h"
#include "codec/strong/strong_test_service.h"

namespace lumerin::strong {
namespace {

// Few iterations keep the tests quick; the format is the same at any count.
constexpr std::uint32_t kTestIterations = 1000;
// The key holds bytes above 0x7F, so the round trips show key bytes are used as given, not as
// ASCII.
constexpr std::string_view kKey = "\xC3\xDC\xD4\xBF key";

// Only the iteration count is lowered; salt and nonces stay random.
StrongSealOptions Quick() {
  StrongSealOptions options;
  options.iterations = kTestIterations;
  return options;
}

// A text of `size` bytes, none of them zero, double-byte characters among them.
Text SampleText(std::size_t size) {
  Text text(size, 'a');
  // Each byte is 1 + (i * 131 + 7) % 255, so it lies in 1 to 255 and never trips the zero-byte
  // check: i = 0 gives 8, i = 1 gives 139.
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>(1 + (i * 131 + 7) % 255);
  return text;
}

// True when `record` is `marker` and then nothing but base64url characters.
bool IsUrlSafe(const std::string& record, std::string_view marker) {
  // Anything but A-Z, a-z, 0-9, "-" and "_" after the marker fails, so a passing record needs no
  // URL escaping.
  return record.starts_with(marker) &&
         std::all_of(record.begin() + static_cast<std::ptrdiff_t>(marker.size()), record.end(),
                     [](char c) {
                       return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
                     });
}

// With iterations, salt and nonce all fixed, nothing random remains and the record is fully
// determined; "abc" fits one whole-text record.
TEST(SealStrong, KnownRecordForFixedValues) {
  // Type 01, iterations 000003E8, salt 00..0F, nonce 64..6F, then the GCM
  // ciphertext and tag of "abc" and the check; the scripts in interop/ derive
  // the same record independently at test time.
  StrongSealOptions options;
  options.iterations = 1000;
  options.salt = ByteArray{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  options.nonce = ByteArray{100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111};
  StatusOr<StrongSealedText> sealed = SealStrong("abc", "k", options);
  ASSERT_TRUE(sealed.ok());
  ASSERT_EQ(sealed->records().size(), 1u);
  EXPECT_EQ(
      sealed->records()[0],
      "http://txs1?AQAAA-gAAQIDBAUGBwgJCgsMDQ4PZGVmZ2hpamtsbW5v9t4fVHA_6a6iyAOfEol0PGkzfRQF32hJ"
      "bQ5O");
}

TEST(SealStrong, RoundTripsAtEverySizeThatMatters) {
  const struct {
    std::size_t size;
    std::size_t records;  // part records, or 1 whole-text record
    bool index;
    // A record is full at 1812 characters: the 12-character marker and 1800 base64url characters.
    bool lastFull;  // the last record has 1812 characters
  } cases[] = {
      {0, 1, false, false},
      {1, 1, false, false},
      {899, 1, false, false},
      {kMaxWholeTextBytes, 1, false, true},         // 1293: the longest whole-text record
      {kMaxWholeTextBytes + 1, 1, true, false},     // one part and an index
      {kPartSliceBytes - kTagSize, 1, true, true},  // 1325: one full part
      {kPartSliceBytes - kTagSize + 1, 2, true, false},
      {1349, 2, true, false},
      {1350, 2, true, false},
      {60000, 45, true, false},
      {kMaxTextBytes, kMaxParts, true, true},  // 201134: the longest text
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    const Text text = SampleText(c.size);
    StatusOr<StrongSealedText> sealed = SealStrong(text, kKey, Quick());
    ASSERT_TRUE(sealed.ok()) << sealed.status().message();
    EXPECT_EQ(sealed->records().size(), c.records);
    EXPECT_EQ(sealed->NeedsIndex(), c.index);
    for (const std::string& record : sealed->records()) {
      EXPECT_TRUE(IsUrlSafe(record, kPartMarker));
      // Every record but the last is full; the last when its text fills it.
      const bool full = &record != &sealed->records().back() || c.lastFull;
      EXPECT_EQ(record.size() == 1812u, full);
      EXPECT_LE(record.size(), 1812u);
    }
    MemoryLinks links;
    // StoreText stores the parts and then any index; the code it returns is the one a reader
    // starts from.
    const std::string code = links.StoreText(*sealed);
    EXPECT_TRUE(IsUrlSafe(links.at(code), c.index ? kIndexMarker : kPartMarker));
    EXPECT_LE(links.at(code).size(), 1812u);
    EXPECT_EQ(Outcome(links.Restore(code, kKey)), "text:" + text);
  }
}

// The same 150 parts are stored twice, once under 7-character codes and once under 8, against one
// index limit.
TEST(SealStrong, LongestTextFitsWithSevenCharacterCodesNotEight) {
  StatusOr<StrongSealedText> sealed = SealStrong(SampleText(kMaxTextBytes), kKey, Quick());
  ASSERT_TRUE(sealed.ok());
  ASSERT_EQ(sealed->records().size(), kMaxParts);
  MemoryLinks links;
  StatusOr<std::string> index = sealed->MakeIndexRecord(links.StoreAll(sealed->records(), 7));
  ASSERT_TRUE(index.ok()) << index.status().message();
  EXPECT_LE(index->size(), 1812u);

  const StatusOr<std::string> tooLong =
      sealed->MakeIndexRecord(links.StoreAll(sealed->records(), 8));
  ASSERT_FALSE(tooLong.ok());
  EXPECT_NE(tooLong.status().message().find("too long for one index record"), std::string::npos);

  // One byte past kMaxTextBytes is refused at sealing, before any parts exist.
  EXPECT_FALSE(SealStrong(SampleText(kMaxTextBytes + 1), kKey, Quick()).ok());
}

TEST(SealStrong, DefaultIterationsAreStatedAndReadBack) {
  // No options here, so the default 600000 iterations are both used and written.
  StatusOr<StrongSealedText> sealed = SealStrong("a short text", "key");
  ASSERT_TRUE(sealed.ok());
  const std::optional<ByteArray> bytes =
      Base64UrlDecode(std::string_view(sealed->records()[0]).substr(kPartMarker.size()));
  ASSERT_TRUE(bytes);
  const ByteArray expected = {0x00, 0x09, 0x27, 0xC0};  // 600000, big-endian
  // The iteration field starts right after the one type byte.
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), bytes->begin() + kIterationsOffset));
  MemoryLinks links;
  EXPECT_EQ(Outcome(links.Restore(links.StoreText(*sealed), "key")), "text:a short text");
}

// The salt, the nonce and, for an index record, the list nonce of `record`.
std::vector<ByteArray> KeyMaterial(const std::string& record, std::string_view marker) {
  // The header offsets apply to whole-text and index records alike; part records carry no header,
  // so only a stored text's first record is read here.
  const ByteArray bytes = *Base64UrlDecode(std::string_view(record).substr(marker.size()));
  const auto at = [&](std::size_t offset, std::size_t size) {
    return ByteArray(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                     bytes.begin() + static_cast<std::ptrdiff_t>(offset + size));
  };
  std::vector<ByteArray> material = {at(kSaltOffset, kSaltSize), at(kNonceOffset, kNonceSize)};
  if (marker == kIndexMarker) material.push_back(at(kListNonceOffset, kNonceSize));
  return material;
}

TEST(SealStrong, NoTwoSealingsShareSaltOrNonces) {
  std::set<ByteArray> seen;
  std::size_t values = 0;
  // A 100-byte text gives a whole-text record and a 3000-byte text an index, so both headers and
  // the list nonce are covered.
  for (const std::size_t size : {100u, 3000u}) {
    for (int round = 0; round < 3; ++round) {
      StatusOr<StrongSealedText> sealed = SealStrong(SampleText(size), kKey, Quick());
      ASSERT_TRUE(sealed.ok());
      MemoryLinks links;
      const std::string code = links.StoreText(*sealed);
      for (const ByteArray& value :
           KeyMaterial(links.at(code), sealed->NeedsIndex() ? kIndexMarker : kPartMarker)) {
        seen.insert(value);
        ++values;
      }
    }
  }
  // Three whole-text records give 2 values each and three index records 3 each, 15 in all; the set
  // keeps 15 only when no two are equal.
  EXPECT_EQ(seen.size(), values);
  // And the records themselves differ for the same text and key.
  StatusOr<StrongSealedText> first = SealStrong(SampleText(3000), kKey, Quick());
  StatusOr<StrongSealedText> second = SealStrong(SampleText(3000), kKey, Quick());
  for (std::size_t i = 0; i < first->records().size(); ++i) {
    EXPECT_NE(first->records()[i], second->records()[i]);
  }
}

TEST(SealStrong, RefusesWhatItCannotSealSoundly) {
  // Each case breaks one rule, and each must fail before sealing with a message starting "invalid
  // argument".
  StrongSealOptions shortSalt = Quick();
  shortSalt.salt = ByteArray(15);
  StrongSealOptions longNonce = Quick();
  longNonce.nonce = ByteArray(13);
  StrongSealOptions noIterations;
  noIterations.iterations = 0;
  StrongSealOptions tooMany;
  tooMany.iterations = kMaxIterations + 1;
  const struct {
    const char* name;
    std::string text;
    std::string key;
    StrongSealOptions options;
  } cases[] = {
      {"EmptyKey", "text", "", Quick()},
      {"ZeroByte", std::string("a\0b", 3), "k", Quick()},
      {"TooLong", SampleText(kMaxTextBytes + 1), "k", Quick()},
      {"ShortSalt", "text", "k", shortSalt},
      {"LongNonce", "text", "k", longNonce},
      {"NoIterations", "text", "k", noIterations},
      {"TooManyIterations", "text", "k", tooMany},
  };
  for (const auto& c : cases) {
    const StatusOr<StrongSealedText> sealed = SealStrong(c.text, c.key, c.options);
    ASSERT_FALSE(sealed.ok()) << c.name;
    EXPECT_TRUE(sealed.status().message().starts_with("invalid argument")) << c.name;
  }
}

TEST(MakeIndexRecord, RefusesCodesThatCannotBeListed) {
  // 3000 bytes give three parts, so each list below breaks exactly one rule.
  StatusOr<StrongSealedText> parts = SealStrong(SampleText(3000), kKey, Quick());
  ASSERT_TRUE(parts.ok());
  ASSERT_EQ(parts->records().size(), 3u);
  const std::vector<std::string> refused[] = {
      {"abcde", "fghij"},                // too few
      {"abcde", "fghij", "klmno", "x"},  // too many
      {"abcde", "", "klmno"},            // an empty code
      {"abcde", "fg-ij", "klmno"},       // the separator
      {"abcde", "fg ij", "klmno"},       // a blank
  };
  for (const auto& codes : refused) EXPECT_FALSE(parts->MakeIndexRecord(codes).ok());

  StatusOr<StrongSealedText> whole = SealStrong("short", kKey, Quick());
  ASSERT_TRUE(whole.ok());
  // A whole-text seal needs no index, so even a well-formed code list is refused.
  EXPECT_FALSE(whole->MakeIndexRecord({"abcde"}).ok());
}

TEST(MakeRandomStrongKey, SixteenFreshBytesInBase64Url) {
  std::set<std::string> keys;
  for (int i = 0; i < 20; ++i) {
    StatusOr<std::string> key = MakeRandomStrongKey();
    ASSERT_TRUE(key.ok());
    // 16 bytes take 22 base64url characters when no padding is written.
    EXPECT_EQ(key->size(), kRandomKeyChars);
    const std::optional<ByteArray> bytes = Base64UrlDecode(*key);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->size(), kRandomKeyBytes);
    keys.insert(*key);
  }
  // Twenty keys with no repeat show each call draws fresh bytes.
  EXPECT_EQ(keys.size(), 20u);
}

TEST(OpenStrong, AWholeTextNeedsNoFetcherAndAnIndexWithoutOneFails) {
  StatusOr<StrongSealedText> whole = SealStrong("short", kKey, Quick());
  ASSERT_TRUE(whole.ok());
  // A whole-text record carries everything, so a null fetcher is enough.
  EXPECT_EQ(Outcome(OpenStrong(whole->records()[0], kKey, nullptr)), "text:short");

  StatusOr<StrongSealedText> parts = SealStrong(SampleText(3000), kKey, Quick());
  ASSERT_TRUE(parts.ok());
  MemoryLinks links;
  const std::string code = links.StoreText(*parts);
  // The index record must fetch its parts, so without a fetcher it cannot open.
  EXPECT_FALSE(OpenStrong(links.at(code), kKey, nullptr).ok());
}

TEST(IsStrongRecord, OnlyTheStrongMarkersAtTheStart) {
  EXPECT_TRUE(IsStrongRecord("http://txs1?AQ"));
  EXPECT_TRUE(IsStrongRecord("http://ixs1?AQ"));
  // The compatible markers differ from the strong ones only in the host part and are not taken as
  // strong.
  EXPECT_FALSE(IsStrongRecord("http://txt1?616263"));
  EXPECT_FALSE(IsStrongRecord("http://idx1?616263"));
  // The marker must begin the record; one further in does not count.
  EXPECT_FALSE(IsStrongRecord("x http://txs1?AQ"));
  EXPECT_FALSE(IsStrongRecord(""));
}

}  // namespace
}  // namespace lumerin::strong
