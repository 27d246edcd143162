// The text of a settings file: "key = value" lines.
//
//   # the shared service of our team
//   service = https://links.example
//   parallel = 4
//
// A line is blank, a comment (its first non-blank character is "#"), or a
// key, "=", and a value; blanks around key and value are ignored and the
// value is taken as the rest of the line (a "#" inside it is part of it, so a
// key or a password may hold one). Keys are lower-case letters, digits and
// "-". A key given twice takes its last value.
#ifndef LUMERIN_SETTINGS_SETTINGS_TEXT_H_
#define LUMERIN_SETTINGS_SETTINGS_TEXT_H_

#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"

namespace lumerin {

// The longest settings file read; a longer one is refused.
inline constexpr size_t kMaxSettingsFileBytes = 64 * 1024;

// One "key = value" line.
struct SettingLine {
  std::string key;
  std::string value;
  int line = 0;  // from 1
};

struct SettingsText {
  std::vector<SettingLine> lines;  // in file order
};

// Reads `text`, the content of the file `fileName` (only used in messages).
// A line that is not blank, a comment or "key = value" (no "=", an empty
// key, a key with other characters, an empty value, a NUL byte) fails with
// "FILE:LINE: " and the reason; so does a text over kMaxSettingsFileBytes.
// Whether a key is known is the reader's business (settings.h).
[[nodiscard]] StatusOr<SettingsText> ParseSettingsText(std::string_view text,
                                                       std::string_view fileName);

// `text` with the line of `key` replaced by "key = value", or with that line
// appended when there is none; every other line, comments included, is kept
// as it stands. Several lines of `key` become one, where the first was.
[[nodiscard]] std::string ReplaceSetting(std::string_view text, std::string_view key,
                                         std::string_view value);

}  // namespace lumerin

#endif  // LUMERIN_SETTINGS_SETTINGS_TEXT_H_
