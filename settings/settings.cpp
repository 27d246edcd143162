/*
 * Resolves the client settings from command-line options, a few environment variables and two
 * settings files, and writes single keys back to a file. One table, KnownSettings, drives this:
 * each row gives a key, its variable, whether it is secret, and a reader that validates text into
 * Settings. LoadFile turns a file into values tagged "path:line". LoadSettings then picks one
 * source per key and runs its reader, prefixing any failure with that origin.
 */
#include "settings/settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string_view>

#include "base/data_directory.h"
#include "settings/settings_text.h"

namespace lumerin {
namespace {

// Starts with a slash so it can be appended directly to a folder such as "/etc/xdg".
constexpr const char* kSettingsPathInFolder = "/lumerin/lumerin.conf";

// Parses one value into `settings`; the message says only why, the caller
// adds where.
using SettingReader = std::function<Status(const std::string& value, Settings& settings)>;

// Accepts only when from_chars consumes the whole text and the number lies in [low, high]. For
// example, "80a" stops at 'a' and is refused, an empty string parses nothing, and a value too
// large for int reports an error.
StatusOr<int> NumberIn(const std::string& value, int low, int high) {
  int number = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
  if (error != std::errc() || end != value.data() + value.size() || number < low || number > high) {
    return Status::Error("\"" + value + "\" is not a number from " + std::to_string(low) + " to " +
                         std::to_string(high));
  }
  return number;
}

// Compares `value` exactly, case included, with each choice's written name. With no match, the
// error lists every name in array order, joined by ", ".
template <typename Enum, size_t N>
StatusOr<Enum> OneOf(const std::string& value, const std::array<Enum, N>& choices,
                     const char* (*name)(Enum)) {
  std::string names;
  for (Enum choice : choices) {
    if (value == name(choice)) return choice;
    names += names.empty() ? "" : ", ";
    names += name(choice);
  }
  return Status::Error("\"" + value + "\" is not one of " + names);
}

// `secret` puts any file that sets the key under LoadFile's owner-and-mode check. A null
// environmentVariable means the key comes only from options or files.
struct KnownSetting {
  const char* key;
  const char* environmentVariable;  // or nullptr
  bool secret;
  SettingReader read;
};

const std::vector<KnownSetting>& KnownSettings() {
  // Built once on first use. Its row order is the order in which LoadSettings resolves keys, so
  // when several values are bad, the error reported is the one for the earliest row.
  static const std::vector<KnownSetting> known = {
      {"service", "LUMERIN_SERVICE", false,
       [](const std::string& value, Settings& settings) {
         StatusOr<ServiceLocation> location = ParseServiceLocation(value);
         if (!location.ok()) return location.status();
         settings.service = std::move(*location);
         return Status();
       }},
      {"kind", "LUMERIN_SERVICE_KIND", false,
       [](const std::string& value, Settings& settings) {
         constexpr std::array kinds = {LinkServiceKind::kLumerin, LinkServiceKind::kYourls,
                                       LinkServiceKind::kShlink, LinkServiceKind::kKutt};
         StatusOr<LinkServiceKind> kind = OneOf(value, kinds, KindName);
         if (!kind.ok()) return kind.status();
         settings.kind = *kind;
         return Status();
       }},
      {"ca-file", nullptr, false,
       [](const std::string& value, Settings& settings) {
         settings.caFile = value;
         return Status();
       }},
      {"parallel", nullptr, false,
       [](const std::string& value, Settings& settings) {
         StatusOr<int> parallel = NumberIn(value, 1, kMaxParallelSetting);
         if (!parallel.ok()) return parallel.status();
         settings.parallel = *parallel;
         return Status();
       }},
      {"timeout", nullptr, false,
       [](const std::string& value, Settings& settings) {
         StatusOr<int> seconds = NumberIn(value, 1, kMaxTimeoutSeconds);
         if (!seconds.ok()) return seconds.status();
         settings.timeoutSeconds = *seconds;
         return Status();
       }},
      {"seal", nullptr, false,
       [](const std::string& value, Settings& settings) {
         constexpr std::array seals = {SealFormat::kCompatible, SealFormat::kStrong};
         StatusOr<SealFormat> seal = OneOf(value, seals, SealName);
         if (!seal.ok()) return seal.status();
         settings.seal = *seal;
         return Status();
       }},
      {"api-key", "LUMERIN_API_KEY", true,
       [](const std::string& value, Settings& settings) {
         settings.apiKey = value;
         return Status();
       }},
      {"api-key-file", nullptr, false,
       [](const std::string& value, Settings& settings) {
         if (!value.starts_with('/')) {
           return Status::Error("\"" + value + "\" is not an absolute path");
         }
         settings.apiKeyFile = value;
         return Status();
       }},
      {"username", nullptr, false,
       [](const std::string& value, Settings& settings) {
         settings.username = value;
         return Status();
       }},
      {"password", nullptr, true,
       [](const std::string& value, Settings& settings) {
         settings.password = value;
         return Status();
       }},
  };
  return known;
}

// A linear search that returns nullptr for a key not in the table; LoadFile turns that into a
// warning.
const KnownSetting* FindSetting(std::string_view key) {
  for (const KnownSetting& setting : KnownSettings()) {
    if (key == setting.key) return &setting;
  }
  return nullptr;
}

// A value and where it came from, for messages.
struct SourcedValue {
  std::string value;
  std::string origin;
};

// What one settings file says, or nothing when there is no such file.
struct FileSettings {
  // Keyed by setting name, so when a file sets a key twice, the later line replaces the earlier
  // one.
  std::map<std::string, SourcedValue> values;
  // Set by any secret key in the file, even one whose value an option or variable later overrides.
  bool holdsSecret = false;
};

// Reads the regular file `path` whole, up to kMaxSettingsFileBytes. A missing
// file gives nullopt.
StatusOr<std::optional<std::string>> ReadSettingsFile(const std::string& path, bool* privateFile) {
  // O_NONBLOCK keeps open from waiting on a FIFO with no writer; fstat then rejects anything that
  // is not a regular file.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    // A missing file, or a path through a non-directory, means "no settings" rather than an error.
    if (errno == ENOENT || errno == ENOTDIR) return std::optional<std::string>();
    return Status::Error(path + ": cannot be read: " + std::strerror(errno));
  }
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return Status::Error(path + ": not a regular file");
  }
  *privateFile = info.st_uid == geteuid() && (info.st_mode & 077) == 0;
  std::string text;
  char buffer[4096];
  // An interrupted read is retried, and a zero return marks the end of the file.
  while (text.size() <= kMaxSettingsFileBytes) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const int error = errno;
      close(fd);
      return Status::Error(path + ": cannot be read: " + std::strerror(error));
    }
    if (got == 0) break;
    text.append(buffer, static_cast<size_t>(got));
  }
  close(fd);
  return std::optional<std::string>(std::move(text));
}

StatusOr<FileSettings> LoadFile(const std::string& path, std::vector<std::string>& warnings) {
  FileSettings file;
  if (path.empty()) return file;
  bool privateFile = false;
  StatusOr<std::optional<std::string>> text = ReadSettingsFile(path, &privateFile);
  if (!text.ok()) return text.status();
  if (!text->has_value()) return file;
  StatusOr<SettingsText> parsed = ParseSettingsText(**text, path);
  if (!parsed.ok()) return parsed.status();
  for (SettingLine& line : parsed->lines) {
    // For example "user.conf:2"; it becomes the prefix of any error LoadSettings reports for this
    // value.
    const std::string origin = path + ":" + std::to_string(line.line);
    const KnownSetting* setting = FindSetting(line.key);
    if (setting == nullptr) {
      warnings.push_back(origin + ": unknown setting \"" + line.key + "\" (ignored)");
      continue;
    }
    file.holdsSecret = file.holdsSecret || setting->secret;
    file.values[line.key] = {std::move(line.value), origin};
  }
  // Checked only after all lines are read, so a shared file without secret keys loads normally.
  // The message names the path, never the secret.
  if (file.holdsSecret && !privateFile) {
    return Status::Error(path +
                         ": holds a secret, so it must be your own with mode 0600 "
                         "(chmod 600 " +
                         path + ")");
  }
  return file;
}

}  // namespace

const char* KindName(LinkServiceKind kind) {
  switch (kind) {
    case LinkServiceKind::kLumerin:
      return "lumerin";
    case LinkServiceKind::kYourls:
      return "yourls";
    case LinkServiceKind::kShlink:
      return "shlink";
    case LinkServiceKind::kKutt:
      return "kutt";
  }
  return "lumerin";
}

const char* SealName(SealFormat seal) {
  return seal == SealFormat::kStrong ? "strong" : "compatible";
}

StatusOr<LoadedSettings> LoadSettings(const SettingsSources& sources) {
  LoadedSettings loaded;
  // Both files are loaded and checked before any key is resolved, so an unreadable or shared
  // secret file fails the load even when options give every value.
  StatusOr<FileSettings> user = LoadFile(sources.userFile, loaded.warnings);
  if (!user.ok()) return user.status();
  StatusOr<FileSettings> site = LoadFile(sources.siteFile, loaded.warnings);
  if (!site.ok()) return site.status();

  for (const KnownSetting& setting : KnownSettings()) {
    std::optional<SourcedValue> chosen;
    // For each key: an option, then a non-empty variable, then the user file, then the site file.
    // For example, with LUMERIN_SERVICE set to "" and the user file setting service, the variable
    // is skipped and the user file wins. A key with no source keeps its default from Settings.
    if (auto option = sources.options.find(setting.key); option != sources.options.end()) {
      chosen = SourcedValue{option->second, std::string("--") + setting.key};
    } else if (auto variable = setting.environmentVariable != nullptr
                                   ? sources.environment.find(setting.environmentVariable)
                                   : sources.environment.end();
               variable != sources.environment.end() && !variable->second.empty()) {
      chosen = SourcedValue{variable->second, setting.environmentVariable};
    } else if (auto fromUser = user->values.find(setting.key); fromUser != user->values.end()) {
      chosen = fromUser->second;
    } else if (auto fromSite = site->values.find(setting.key); fromSite != site->values.end()) {
      chosen = fromSite->second;
    }
    if (!chosen) continue;
    if (Status status = setting.read(chosen->value, loaded.settings); !status.ok()) {
      return Status::Error(chosen->origin + ": " + status.message());
    }
  }
  return loaded;
}

std::string UserSettingsFile(const char* xdgConfigHome, const char* home) {
  // Only absolute values count, so a relative XDG_CONFIG_HOME falls through to HOME.
  if (xdgConfigHome != nullptr && xdgConfigHome[0] == '/') {
    return std::string(xdgConfigHome) + kSettingsPathInFolder;
  }
  if (home != nullptr && home[0] == '/') {
    return std::string(home) + "/.config" + kSettingsPathInFolder;
  }
  return "";
}

std::string SiteSettingsFile(const char* xdgConfigDirs) {
  std::string_view folders =
      xdgConfigDirs != nullptr && xdgConfigDirs[0] != '\0' ? xdgConfigDirs : "/etc/xdg";
  while (!folders.empty()) {
    // For "/a::rel:/b", the loop checks "/a", skips the empty and relative entries, then checks
    // "/b". The last entry has no colon, so substr takes the rest. access tests only that the file
    // exists.
    const size_t colon = folders.find(':');
    const std::string_view folder = folders.substr(0, colon);
    if (!folder.empty() && folder.front() == '/') {
      const std::string path = std::string(folder) + kSettingsPathInFolder;
      if (access(path.c_str(), F_OK) == 0) return path;
    }
    if (colon == std::string_view::npos) break;
    folders.remove_prefix(colon + 1);
  }
  return "";
}

SettingsSources SettingsSourcesFromEnvironment(std::map<std::string, std::string> options) {
  SettingsSources sources;
  sources.options = std::move(options);
  for (const KnownSetting& setting : KnownSettings()) {
    // A variable that is set but empty is still copied; LoadSettings then treats it as unset.
    if (setting.environmentVariable == nullptr) continue;
    if (const char* value = std::getenv(setting.environmentVariable); value != nullptr) {
      sources.environment[setting.environmentVariable] = value;
    }
  }
  sources.userFile = UserSettingsFile(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
  sources.siteFile = SiteSettingsFile(std::getenv("XDG_CONFIG_DIRS"));
  return sources;
}

Status WriteSetting(const std::string& path, const std::string& key, const std::string& value) {
  const size_t slash = path.rfind('/');
  // Refuses a path with no folder part, including one directly under "/", whose folder would be
  // empty.
  if (slash == std::string::npos || slash == 0) return Status::Error(path + ": not a file path");
  const std::string folder = path.substr(0, slash);
  if (Status made = MakeDirectories(folder); !made.ok()) return made;

  bool privateFile = false;
  // Reuses the loading checks, so an existing non-regular file makes this fail and a missing file
  // counts as empty.
  StatusOr<std::optional<std::string>> existing = ReadSettingsFile(path, &privateFile);
  if (!existing.ok()) return existing.status();
  const std::string text = ReplaceSetting(existing->value_or(""), key, value);

  // The temporary file sits in the target's folder, so the rename stays on one file system and
  // readers see either the old file or the new one.
  std::string temporary = path + ".XXXXXX";
  const int fd = mkstemp(temporary.data());  // mode 0600
  if (fd < 0) return Status::Error(folder + ": cannot write: " + std::strerror(errno));
  size_t written = 0;
  while (written < text.size()) {
    const ssize_t put = write(fd, text.data() + written, text.size() - written);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) break;
    written += static_cast<size_t>(put);
  }
  // A short write, including a zero-byte one that ends the loop, leaves this false. fsync makes
  // the contents durable before the rename.
  const bool complete = written == text.size() && fsync(fd) == 0;
  // Saved so that a failed write or fsync is reported with its own cause rather than one set by
  // close.
  const int error = errno;
  if (close(fd) != 0 || !complete || rename(temporary.c_str(), path.c_str()) != 0) {
    // The temporary file is removed on any failure, and the target keeps its old contents.
    unlink(temporary.c_str());
    return Status::Error(path + ": cannot write: " + std::strerror(complete ? errno : error));
  }
  return Status();
}

}  // namespace lumerin
