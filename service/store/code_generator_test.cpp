#include "service/store/code_generator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "service/store/short_code.h"

namespace lumerin {
namespace {

TEST(CodeGenerator, DrawsCodesOfTheAlphabetAtTheAskedLength) {
  CodeGenerator generator;
  std::set<std::string> codes;
  std::set<char> seen;
  for (int i = 0; i < 2000; ++i) {
    const StatusOr<std::string> drawn = generator.Draw(i % 2 == 0 ? 5 : 6);
    ASSERT_TRUE(drawn.ok());
    const std::string& code = *drawn;
    ASSERT_EQ(code.size(), i % 2 == 0 ? 5u : 6u);
    ASSERT_TRUE(IsWellFormedCode(code)) << code;
    ASSERT_EQ(code.find('_'), std::string::npos) << code;
    codes.insert(code);
    seen.insert(code.begin(), code.end());
  }
  // Even one collision among these draws has a chance below 1e-2; a stuck
  // or narrow generator repeats itself at once.
  EXPECT_GE(codes.size(), 1998u);
  EXPECT_EQ(seen.size(), kCodeAlphabet.size());
  // What a person reads out or copies by hand: no upper case, and none of
  // the characters that pass for one another.
  for (const char c : seen) {
    EXPECT_FALSE(std::isupper(static_cast<unsigned char>(c))) << c;
    EXPECT_EQ(std::string_view("0o1il").find(c), std::string_view::npos) << c;
  }
}

// A random source that hands out `bytes` in order, then fails.
RandomBytes Scripted(std::vector<std::uint8_t> bytes) {
  return [bytes = std::move(bytes), next = std::size_t{0}](std::span<std::uint8_t> out) mutable {
    if (next >= bytes.size()) return Status::Error("the scripted bytes ran out");
    for (std::uint8_t& byte : out) byte = next < bytes.size() ? bytes[next++] : 0xFF;
    return Status();
  };
}

// The bytes that draw `code`: each character's place in the alphabet.
std::vector<std::uint8_t> BytesOf(std::string_view code) {
  std::vector<std::uint8_t> bytes;
  for (const char c : code) bytes.push_back(static_cast<std::uint8_t>(kCodeAlphabet.find(c)));
  return bytes;
}

std::vector<std::uint8_t> Joined(std::initializer_list<std::vector<std::uint8_t>> parts) {
  std::vector<std::uint8_t> joined;
  for (const std::vector<std::uint8_t>& part : parts)
    joined.insert(joined.end(), part.begin(), part.end());
  return joined;
}

TEST(CodeGenerator, NeverHandsOutAReservedNameAndDropsBiasedBytes) {
  // The reserved names of six characters that the alphabet can spell.
  std::vector<std::uint8_t> reservedInARow;
  for (const std::string_view name : kReservedNames) {
    const bool spellable = std::all_of(name.begin(), name.end(), [](char c) {
      return kCodeAlphabet.find(c) != std::string_view::npos;
    });
    if (name.size() == 6 && spellable) reservedInARow = Joined({reservedInARow, BytesOf(name)});
  }
  ASSERT_GE(reservedInARow.size(), 12u);
  const std::vector<std::uint8_t> biased = {248, 249, 250, 251, 252, 253, 254, 255};
  const std::vector<std::uint8_t> wanted = BytesOf("k7mpx3");
  const struct {
    const char* name;
    std::vector<std::uint8_t> bytes;
  } cases[] = {
      {"plain", wanted},
      {"a reserved name is drawn again", Joined({BytesOf("assets"), wanted})},
      {"every spellable reserved name in a row", Joined({reservedInARow, wanted})},
      {"bytes past the last multiple of 31 are dropped", Joined({biased, wanted})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Past the script the source fails: a generator that read a byte too
    // many would fail or draw something else.
    CodeGenerator generator(Scripted(c.bytes));
    const StatusOr<std::string> drawn = generator.Draw(6);
    ASSERT_TRUE(drawn.ok()) << drawn.status().message();
    EXPECT_EQ(*drawn, "k7mpx3");
  }
}

TEST(CodeGenerator, AFailingSourceIsTheReason) {
  CodeGenerator generator(Scripted({}));
  const StatusOr<std::string> drawn = generator.Draw(5);
  ASSERT_FALSE(drawn.ok());
  EXPECT_EQ(drawn.status().message(), "the scripted bytes ran out");
}

}  // namespace
}  // namespace lumerin
