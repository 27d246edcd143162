// Every way a stored text can be damaged, or opened with the wrong key, gives
// its reason and never a text.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "codec/strong/base64url.h"
#include "codec/strong/record_framing.h"
#include "codec/strong/strong_open.h"
#include "codec/strong/strong_record_format.h"
#include "codec/strong/strong_seal.h"
#include "codec/strong/strong_test_service.h"

namespace lumerin::strong {
namespace {

// The key every text is sealed under in SetUp; the tests vary it to prove a wrong key is told from
// damage.
constexpr std::string_view kKey = "right key";

// `record` after `marker` with `change` applied to its bytes and a fresh,
// matching check: damage made on purpose, which the check cannot catch.
std::string Forge(const std::string& record, std::string_view marker,
                  const std::function<void(ByteArray&)>& change) {
  // The record must be intact base64url after its marker, as every record here is; the decoded
  // bytes still end with the old check.
  ByteArray bytes = *Base64UrlDecode(std::string_view(record).substr(marker.size()));
  bytes.resize(bytes.size() - kCheckSize);
  // The change sees the record's bytes with the type byte first and no check, as UnframeRecord
  // would return them.
  change(bytes);
  return FrameRecord(marker, bytes);
}

// `record` with the base64url character at `at` replaced by another one.
std::string Flip(std::string record, std::size_t at) {
  // 'A' becomes 'B' and any other character becomes 'A', so the character always changes and stays
  // within the base64url alphabet.
  record[at] = record[at] == 'A' ? 'B' : 'A';
  return record;
}

// Two texts of three part records each and a short one, stored together.
class StrongDamageTest : public testing::Test {
 protected:
  // Called again by the parts test before each case, so each case starts from freshly sealed and
  // stored records.
  void SetUp() override {
    StrongSealOptions options;
    options.iterations = 1000;
    for (const auto& [code, text] :
         {std::pair{&long_, Text(3000, 'L')}, std::pair{&other_, Text(3000, 'O')},
          std::pair{&short_, Text("short text")}}) {
      // A 3000-character text is sealed into several part records plus an index (three, asserted
      // below), while the short text fits one whole-text record.
      StatusOr<StrongSealedText> sealed = SealStrong(text, kKey, options);
      ASSERT_TRUE(sealed.ok());
      // Records are stored in their order; when no index is needed the first code alone names the
      // text.
      const std::vector<std::string> parts = links_.StoreAll(sealed->records());
      *code = parts[0];
      // For a long text the part codes are kept for damaging, and the text's code becomes that of
      // the index record that lists them.
      if (sealed->NeedsIndex()) {
        (code == &long_ ? longParts_ : otherParts_) = parts;
        *code = links_.StoreAll({*sealed->MakeIndexRecord(parts)})[0];
      }
    }
    // The cases below index parts 0 to 2 of the long text and expect both texts to open intact
    // before any damage.
    ASSERT_EQ(longParts_.size(), 3u);
    ASSERT_EQ(Outcome(links_.Restore(long_, kKey)), "text:" + Text(3000, 'L'));
    ASSERT_EQ(Outcome(links_.Restore(short_, kKey)), "text:short text");
  }

  // A reference into the store, so assigning to it replaces the stored record under the same code.
  std::string& Part(int i) { return links_.at(longParts_[static_cast<std::size_t>(i)]); }

  MemoryLinks links_;
  std::string long_, other_, short_;
  std::vector<std::string> longParts_, otherParts_;
};

TEST_F(StrongDamageTest, WrongKey) {
  // Near misses: one character short, one trailing blank, and empty. Each must fail as a wrong key
  // for both the index and the whole-text record.
  for (const std::string& key : {std::string("wrong key"), std::string("right ke"),
                                 std::string("right key "), std::string()}) {
    EXPECT_TRUE(Outcome(links_.Restore(long_, key)).starts_with("wrong key")) << key;
    EXPECT_TRUE(Outcome(links_.Restore(short_, key)).starts_with("wrong key")) << key;
  }
}

TEST_F(StrongDamageTest, DamageToThePartsIsDamagedRecord) {
  // Intact copies taken before any damage, so Repeated and Reordered can put an authentic part in
  // the wrong place.
  const std::string part2 = Part(1);
  const std::string part3 = Part(2);
  const struct {
    const char* name;
    std::function<void()> damage;
  } cases[] = {
      {"OneCharacterChanged", [&] { Part(1) = Flip(Part(1), 500); }},
      {"OneByteChangedWithItsCheck",
       [&] { Part(1) = Forge(Part(1), kPartMarker, [](ByteArray& b) { b[700] ^= 0x01; }); }},
      {"LastPartCut", [&] { Part(2).resize(Part(2).size() - 4); }},
      {"LastPartCutWithItsCheck",
       [&] { Part(2) = Forge(Part(2), kPartMarker, [](ByteArray& b) { b.pop_back(); }); }},
      {"SwappedWithAnotherTextsPart", [&] { Part(1) = links_.at(otherParts_[1]); }},
      {"Repeated", [&] { Part(2) = part2; }},
      {"Reordered",
       [&] {
         // Parts 2 and 3 trade places: each is intact, so only the final authentication over the
         // joined parts can notice.
         Part(2) = part2;
         Part(1) = part3;
       }},
      {"AllPartsOfAnotherText",
       [&] {
         for (int i = 0; i < 3; ++i) Part(i) = links_.at(otherParts_[static_cast<std::size_t>(i)]);
       }},
      {"ACompatibleRecordInstead", [&] { Part(0) = "http://txt1?616263"; }},
      {"NothingStored", [&] { Part(0).clear(); }},
      {"AWholeTextRecordInstead", [&] { Part(0) = links_.at(short_); }},
      {"Missing", [&] { links_.Forget(longParts_[1]); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Rebuilds the store, since the previous case left its damage in place.
    SetUp();
    c.damage();
    const std::string outcome = Outcome(links_.Restore(long_, kKey));
    // Once the index has opened, the key is known to be right, so every fault in the parts must
    // read as damage, never as a wrong key.
    EXPECT_TRUE(outcome.starts_with("damaged record")) << outcome;
  }
}

TEST_F(StrongDamageTest, DamageToTheIndexOrWholeRecordIsDamagedRecord) {
  // Intact copies, put back after each case so that cases do not pile up.
  const std::string index = links_.at(long_);
  const std::string whole = links_.at(short_);
  const struct {
    const char* name;
    std::string code;
    std::string record;
  } cases[] = {
      {"IndexCutByOne", long_, index.substr(0, index.size() - 1)},
      {"IndexCutByFour", long_, index.substr(0, index.size() - 4)},
      {"IndexCutToItsHeader", long_, index.substr(0, 12 + 60)},
      {"IndexCutToItsMarker", long_, index.substr(0, 12)},
      {"IndexOneCharacterChanged", long_, Flip(index, 100)},
      {"IndexUnderThePartMarker", long_, std::string(kPartMarker) + index.substr(12)},
      {"WholeUnderTheIndexMarker", short_, std::string(kIndexMarker) + whole.substr(12)},
      {"WholeOneCharacterChanged", short_, Flip(whole, 30)},
      {"WholeCut", short_, whole.substr(0, whole.size() - 3)},
      {"WholeWithAnEscapedCharacter", short_, whole.substr(0, 20) + "%41" + whole.substr(21)},
      {"IterationsBeyondTheLimit", short_,
       Forge(whole, kPartMarker, [](ByteArray& b) { b[1] = b[2] = b[3] = b[4] = 0xFF; })},
      {"NoIterations", short_,
       Forge(whole, kPartMarker, [](ByteArray& b) { b[1] = b[2] = b[3] = b[4] = 0; })},
      {"UnknownType", short_, Forge(whole, kPartMarker, [](ByteArray& b) { b[0] = 0x07; })},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case replaces only the record under its code; the other text stays stored and intact.
    links_.at(c.code) = c.record;
    const std::string outcome = Outcome(links_.Restore(c.code, kKey));
    EXPECT_TRUE(outcome.starts_with("damaged record")) << outcome;
    links_.at(long_) = index;
    links_.at(short_) = whole;
  }
}

// Damage made with the check recomputed cannot be told from a wrong key
// before the key has proved right; such a record is refused all the same.
TEST_F(StrongDamageTest, ForgedDamageToTheFirstRecordIsNeverAText) {
  const std::string index = links_.at(long_);
  const std::string whole = links_.at(short_);
  const struct {
    const char* name;
    std::string code;
    std::string record;
  } cases[] = {
      {"IndexSaltChanged", long_,
       Forge(index, kIndexMarker, [](ByteArray& b) { b[kSaltOffset] ^= 1; })},
      {"IndexNonceChanged", long_,
       Forge(index, kIndexMarker, [](ByteArray& b) { b[kNonceOffset] ^= 1; })},
      {"IndexCodeListChanged", long_,
       Forge(index, kIndexMarker, [](ByteArray& b) { b[kIndexPrefixSize] ^= 1; })},
      {"IndexTagCut", long_, Forge(index, kIndexMarker, [](ByteArray& b) { b.pop_back(); })},
      {"WholeTextChanged", short_,
       Forge(whole, kPartMarker, [](ByteArray& b) { b[kHeaderSize] ^= 1; })},
      {"WholeIterationsChanged", short_,
       Forge(whole, kPartMarker, [](ByteArray& b) { b[kIterationsOffset + 3] ^= 1; })},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    links_.at(c.code) = c.record;
    // These records keep a valid check and unframe, so only range checks or authentication refuse
    // them; either reason is accepted, but never a text.
    const StatusOr<Text> result = links_.Restore(c.code, kKey);
    ASSERT_FALSE(result.ok());
    EXPECT_TRUE(result.status().message().starts_with("wrong key") ||
                result.status().message().starts_with("damaged record"))
        << result.status().message();
    // Both records are restored so the next case damages an intact store.
    links_.at(long_) = index;
    links_.at(short_) = whole;
  }
}

TEST_F(StrongDamageTest, APartAloneIsNotAText) {
  // A part's own code is refused with "not a text" rather than opened as the text it belongs to.
  const std::string outcome = Outcome(links_.Restore(longParts_[0], kKey));
  EXPECT_TRUE(outcome.starts_with("not a text")) << outcome;
}

}  // namespace
}  // namespace lumerin::strong
