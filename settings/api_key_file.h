// A shortener's credential kept in a file of its own (the setting
// api-key-file), so the settings file itself may stay readable by others.
#ifndef LUMERIN_SETTINGS_API_KEY_FILE_H_
#define LUMERIN_SETTINGS_API_KEY_FILE_H_

#include <cstddef>
#include <string>

#include "base/status.h"

namespace lumerin {

// The longest key file read; a longer one is refused.
inline constexpr std::size_t kMaxApiKeyFileBytes = 4096;

// The key in the file at `path`: its first line, without the line's end
// ("\n" or "\r\n"). The file must be a regular file owned by the effective
// user that nobody else may read or write (mode 0600 or stricter), at most
// kMaxApiKeyFileBytes, and its first line must not be empty. Every failure
// names the setting and the file and says what to do, and never holds any of
// the file's content.
//   key file "/home/ann/.shlink-key" holding "d41d8cd9\n" -> "d41d8cd9"
[[nodiscard]] StatusOr<std::string> ReadApiKeyFile(const std::string& path);

}  // namespace lumerin

#endif  // LUMERIN_SETTINGS_API_KEY_FILE_H_
