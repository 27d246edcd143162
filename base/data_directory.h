// Where a user's Lumerin data lives: the per-user link service's database,
// log and pid file under ${XDG_DATA_HOME:-~/.local/share}/lumerin/. The
// client programs start the service there and lumerin-linkd keeps its
// database there when nothing else names one, so both use these names.
#ifndef LUMERIN_BASE_DATA_DIRECTORY_H_
#define LUMERIN_BASE_DATA_DIRECTORY_H_

#include <string>

#include "base/status.h"

namespace lumerin {

// The files of the per-user service inside the data directory.
inline constexpr const char* kDatabaseFileName = "lumerin-links.db";
inline constexpr const char* kServiceLogFileName = "lumerin-linkd.log";
inline constexpr const char* kServicePidFileName = "lumerin-linkd.pid";

// `xdgDataHome` + "/lumerin" when it is an absolute path, else `home` +
// "/.local/share/lumerin" when that is absolute, else the same under the
// home directory of the user's passwd entry. Relative values are ignored, as
// the XDG base directory rules ask. Either argument may be null. Fails only
// when no absolute home can be found.
//   UserDataDirectory("", "/home/ann").value() == "/home/ann/.local/share/lumerin"
[[nodiscard]] StatusOr<std::string> UserDataDirectory(const char* xdgDataHome, const char* home);

// UserDataDirectory from XDG_DATA_HOME and HOME; for the programs' main.
[[nodiscard]] StatusOr<std::string> UserDataDirectoryFromEnvironment();

// Creates `path` and any missing parent; directories it creates get mode
// 0700 (the data is the user's own). Success when `path` already is a
// directory.
[[nodiscard]] Status MakeDirectories(const std::string& path);

}  // namespace lumerin

#endif  // LUMERIN_BASE_DATA_DIRECTORY_H_
