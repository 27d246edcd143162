/*
 * Checks that parsing trims blanks and CRs, keeps '#' and '=' inside values, numbers lines from 1
 * and reports a bad line as "file:line: reason". Also checks that ReplaceSetting rewrites, appends
 * and merges a key's lines.
 */
#include "settings/settings_text.h"

#include <gtest/gtest.h>

namespace lumerin {
namespace {

TEST(ParseSettingsText, ReadsKeysValuesAndSkipsCommentsAndBlanks) {
  const std::string text =
      "# the team's service\n"
      "\n"
      "  service =  https://links.example  \r\n"
      "api-key=ab#cd = ef\n"
      "parallel = 2\n"
      "parallel = 4";
  StatusOr<SettingsText> parsed = ParseSettingsText(text, "f.conf");
  ASSERT_TRUE(parsed.ok()) << parsed.status().message();
  // Four records: the comment and blank line are skipped, and both "parallel" lines are kept.
  ASSERT_EQ(parsed->lines.size(), 4u);
  EXPECT_EQ(parsed->lines[0].key, "service");
  EXPECT_EQ(parsed->lines[0].value, "https://links.example");
  EXPECT_EQ(parsed->lines[0].line, 3);
  EXPECT_EQ(parsed->lines[1].value, "ab#cd = ef");
  EXPECT_EQ(parsed->lines[3].value, "4");
  EXPECT_EQ(parsed->lines[3].line, 6);
}

TEST(ParseSettingsText, RefusesMalformedLinesNamingFileAndLine) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"service https://x\n", "f.conf:1: expected \"key = value\""},
      {"# ok\n= value\n", "f.conf:2: a value without a key"},
      {"Service = local\n", "f.conf:1: \"Service\" is not a setting's name"},
      {"\n\nseal =   \n", "f.conf:3: \"seal\" has no value"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    StatusOr<SettingsText> parsed = ParseSettingsText(c.text, "f.conf");
    ASSERT_FALSE(parsed.ok());
    EXPECT_EQ(parsed.status().message(), c.message);
  }
  // The length 8 is given so the string holds the NUL and the bytes after it.
  EXPECT_FALSE(ParseSettingsText(std::string("a = b\0c\n", 8), "f").ok());
  // One byte over the limit fails even though every line would be a comment.
  EXPECT_FALSE(ParseSettingsText(std::string(kMaxSettingsFileBytes + 1, '#'), "f").ok());
}

TEST(ReplaceSetting, ReplacesTheKeysLineAndKeepsEverythingElse) {
  EXPECT_EQ(ReplaceSetting("# mine\nservice = local\nparallel = 2\n", "service", "https://a"),
            "# mine\nservice = https://a\nparallel = 2\n");
  EXPECT_EQ(ReplaceSetting("# mine\nparallel = 2", "service", "local"),
            "# mine\nparallel = 2\nservice = local\n");
  // The second "service" line, with a leading blank and no spaces around '=', is still found and
  // dropped.
  EXPECT_EQ(ReplaceSetting("service = a\nx = 1\n service=b\n", "service", "c"),
            "service = c\nx = 1\n");
  EXPECT_EQ(ReplaceSetting("", "service", "local"), "service = local\n");
}

}  // namespace
}  // namespace lumerin
