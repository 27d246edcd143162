/*
 * Tests the code rules with fake stores: one that refuses a set number of tries, one that always
 * fails, and each case of an alias holder.
 */
#include "service/store/code_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "service/store/short_code.h"

namespace lumerin {
namespace {

// A store in which the first `collisions` codes tried are taken.
struct CrowdedStore {
  int collisions = 0;
  std::vector<std::size_t> triedLengths;

  // Each try records the code's length. Try n succeeds once n exceeds `collisions`, so with 3
  // collisions tries 1 to 3 are taken and try 4 is stored.
  TryCode Try() {
    return [this](const std::string& code) -> StatusOr<bool> {
      triedLengths.push_back(code.size());
      return static_cast<int>(triedLengths.size()) > collisions;
    };
  }
};

// The lengths of the codes tried for one URL, in order: four draws at each
// length from 5 on, giving up after 16.
TEST(CodeRules, DrawsFourCodesPerLengthThenLengthensAndGivesUpAfterSixteen) {
  const struct {
    int collisions;
    std::vector<std::size_t> tried;
    std::size_t storedLength;  // 0: nothing stored
  } cases[] = {
      {0, {5}, 5},
      {3, {5, 5, 5, 5}, 5},
      {4, {5, 5, 5, 5, 6}, 6},
      {7, {5, 5, 5, 5, 6, 6, 6, 6}, 6},
      {8, {5, 5, 5, 5, 6, 6, 6, 6, 7}, 7},
      {15, {5, 5, 5, 5, 6, 6, 6, 6, 7, 7, 7, 7, 8, 8, 8, 8}, 8},
      {16, {5, 5, 5, 5, 6, 6, 6, 6, 7, 7, 7, 7, 8, 8, 8, 8}, 0},
      {1000, {5, 5, 5, 5, 6, 6, 6, 6, 7, 7, 7, 7, 8, 8, 8, 8}, 0},
  };
  // One real generator serves every case. Only the codes' lengths and form are checked, never
  // their characters.
  CodeGenerator codes;
  for (const auto& c : cases) {
    SCOPED_TRACE("collisions: " + std::to_string(c.collisions));
    CrowdedStore store{c.collisions, {}};
    const StatusOr<std::optional<std::string>> code = DrawCode(codes, store.Try());
    ASSERT_TRUE(code.ok()) << code.status().message();
    EXPECT_EQ(store.triedLengths, c.tried);
    if (c.storedLength == 0) {
      // 16 and 1000 collisions both stop after the 16 tries, with no code.
      EXPECT_FALSE(code->has_value());
    } else {
      ASSERT_TRUE(code->has_value());
      EXPECT_EQ((*code)->size(), c.storedLength);
      EXPECT_TRUE(IsWellFormedCode(**code)) << **code;
    }
    // A backend drawing in rounds gets the same lengths round by round.
    for (std::size_t draw = 0; draw < c.tried.size(); ++draw) {
      // DrawnCodeLength must agree, draw by draw, with the lengths that DrawCode tried.
      EXPECT_EQ(DrawnCodeLength(static_cast<int>(draw)), c.tried[draw]) << "draw " << draw;
    }
  }
  EXPECT_EQ(DrawnCodeLength(16), std::nullopt);
}

TEST(CodeRules, AStoreFailureEndsTheDrawsWithItsReason) {
  CodeGenerator codes;
  int tries = 0;
  const StatusOr<std::optional<std::string>> code =
      DrawCode(codes, [&tries](const std::string&) -> StatusOr<bool> {
        ++tries;
        return Status::Error("disk full");
      });
  ASSERT_FALSE(code.ok());
  EXPECT_EQ(code.status().message(), "disk full");
  // A store failure ends DrawCode at once, without retrying.
  EXPECT_EQ(tries, 1);
}

TEST(CodeRules, AnAliasIsStoredWhenFreeKeptForItsUrlAndRefusedForAnother) {
  const struct {
    std::optional<std::string> holder;
    std::optional<CreateOutcome> answer;  // nullopt: free, to be stored
  } cases[] = {
      {std::nullopt, std::nullopt},
      {"http://txt1?A", CreateOutcome::kStored},
      {"http://txt1?B", CreateOutcome::kAliasTaken},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.holder.value_or("(free)"));
    const std::optional<CreateResult> answer = AliasAnswer("http://txt1?A", "my_alias", c.holder);
    ASSERT_EQ(answer.has_value(), c.answer.has_value());
    if (!answer.has_value()) continue;
    EXPECT_EQ(answer->outcome, *c.answer);
    // Only kStored carries the alias back; kAliasTaken carries an empty code.
    EXPECT_EQ(answer->code, *c.answer == CreateOutcome::kStored ? "my_alias" : "");
  }
}

}  // namespace
}  // namespace lumerin
