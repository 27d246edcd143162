// The settings every client program reads the same way.
//
// Each setting comes from the first of these that gives it: a command-line
// option, the environment, the user's file
// ($XDG_CONFIG_HOME/lumerin/lumerin.conf, by default
// ~/.config/lumerin/lumerin.conf), the site's file
// (lumerin/lumerin.conf in the first folder of $XDG_CONFIG_DIRS that has one,
// by default /etc/xdg), else its default. A bad value is refused with where
// it came from and why, before anything is sent; an unknown key in a file is
// a warning naming the file and line.
//
// clang-format off
//   key           environment           default     values
//   service       LUMERIN_SERVICE       local       local, http(s)://host[:port], host[:port]
//   kind          LUMERIN_SERVICE_KIND  lumerin     lumerin, yourls, shlink, kutt
//   ca-file                             (none)      a PEM file of trusted certificate authorities
//   parallel                            6           1 to 16
//   timeout                             60          seconds, 1 to 3600, for a whole command
//   seal                                compatible  compatible, strong
//   api-key       LUMERIN_API_KEY       (none)      a shortener's credential
//   api-key-file                        (none)      the absolute path of a file holding it
//   username, password                  (none)      a shortener's login (YOURLS)
// clang-format on
//
// A file that holds a secret (api-key, password) is read only when it is the
// user's own and nobody else may read it (mode 0600 or stricter); other files
// may be shared and readable by all. The file api-key-file names is read
// only when api-key gives no key (settings/api_key_file.h: the user's own,
// mode 0600).
#ifndef LUMERIN_SETTINGS_SETTINGS_H_
#define LUMERIN_SETTINGS_SETTINGS_H_

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/status.h"
#include "linkstore/seal_format.h"
#include "settings/service_location.h"

namespace lumerin {

enum class LinkServiceKind { kLumerin, kYourls, kShlink, kKutt };

inline constexpr int kDefaultParallelSetting = 6;
inline constexpr int kMaxParallelSetting = 16;
inline constexpr int kDefaultTimeoutSeconds = 60;
inline constexpr int kMaxTimeoutSeconds = 3600;

struct Settings {
  ServiceLocation service;
  LinkServiceKind kind = LinkServiceKind::kLumerin;
  std::string caFile;
  int parallel = kDefaultParallelSetting;
  int timeoutSeconds = kDefaultTimeoutSeconds;
  SealFormat seal = SealFormat::kCompatible;
  std::string apiKey;
  std::string apiKeyFile;
  std::string username;
  std::string password;
};

// Where the settings come from. Every member may be empty.
struct SettingsSources {
  // Values given on the command line, by key ("service", "parallel", ...).
  std::map<std::string, std::string> options;
  // The program's environment variables that matter (LUMERIN_SERVICE,
  // LUMERIN_SERVICE_KIND, LUMERIN_API_KEY); an empty variable counts as unset.
  std::map<std::string, std::string> environment;
  // The user's file, then the site's; a missing file is skipped.
  std::string userFile;
  std::string siteFile;
};

struct LoadedSettings {
  Settings settings;
  // "FILE:LINE: unknown setting "x"" for each unknown key, in order.
  std::vector<std::string> warnings;
};

// Resolves every setting from `sources`. Fails, naming where the value came
// from ("--service", "LUMERIN_SERVICE", "FILE:LINE") and why, on the first
// bad value, on a file that cannot be read or parsed, and on a file holding a
// secret that another user owns or may read.
[[nodiscard]] StatusOr<LoadedSettings> LoadSettings(const SettingsSources& sources);

// The name of a kind or format as written in a settings file.
[[nodiscard]] const char* KindName(LinkServiceKind kind);
[[nodiscard]] const char* SealName(SealFormat seal);

// The user's settings file from XDG_CONFIG_HOME (when absolute) or `home`;
// empty when neither gives an absolute path. Either argument may be null.
//   UserSettingsFile(nullptr, "/home/ann") == "/home/ann/.config/lumerin/lumerin.conf"
[[nodiscard]] std::string UserSettingsFile(const char* xdgConfigHome, const char* home);

// The site's settings file: lumerin/lumerin.conf in the first absolute folder
// of the ":"-separated `xdgConfigDirs` that holds one; "/etc/xdg" when the
// list is null or empty. Empty when no folder holds one.
[[nodiscard]] std::string SiteSettingsFile(const char* xdgConfigDirs);

// The sources of a program: both files and the variables named above, from
// this process's environment; `options` as given. For each program's main.
[[nodiscard]] SettingsSources SettingsSourcesFromEnvironment(
    std::map<std::string, std::string> options);

// Sets `key` to `value` in the settings file `path`, keeping its other lines
// and comments, creating the file and its folder when missing. The file is
// replaced whole (a new file renamed over it) and gets mode 0600; its folder,
// when made, 0700.
[[nodiscard]] Status WriteSetting(const std::string& path, const std::string& key,
                                  const std::string& value);

}  // namespace lumerin

#endif  // LUMERIN_SETTINGS_SETTINGS_H_
