/*
 * Exercises LoadSettings, WriteSetting and the XDG path helpers on real files in a temporary
 * folder. The fixture points the user and site files there, and each test writes them with chosen
 * modes. Results are checked through Settings fields, warning text, error fragments and file
 * modes.
 */
#include "settings/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "testsupport/files/temporary_directory.h"

namespace lumerin {
namespace {

using testsupport::FileBytes;
using testsupport::TemporaryDirectory;

void WriteFile(const std::string& path, const std::string& text, mode_t mode) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  // The temporary stream closes at the end of the statement, so chmod then sets the exact mode
  // regardless of umask.
  std::ofstream(path) << text;
  ASSERT_EQ(chmod(path.c_str(), mode), 0);
}

mode_t ModeOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  // Masks off the file-type bits so the result compares directly with 0600 or 0700.
  return info.st_mode & 0777;
}

class SettingsTest : public testing::Test {
 protected:
  SettingsTest() {
    // Neither file exists until a test writes it, so missing files are the starting case.
    sources_.userFile = directory_.File("user.conf");
    sources_.siteFile = directory_.File("site.conf");
  }

  TemporaryDirectory directory_{"lumerin-settings"};
  SettingsSources sources_;
};

TEST_F(SettingsTest, DefaultsWithoutAnySource) {
  StatusOr<LoadedSettings> loaded = LoadSettings(sources_);
  ASSERT_TRUE(loaded.ok()) << loaded.status().message();
  EXPECT_TRUE(loaded->settings.service.local);
  EXPECT_EQ(loaded->settings.kind, LinkServiceKind::kLumerin);
  EXPECT_EQ(loaded->settings.parallel, kDefaultParallelSetting);
  EXPECT_EQ(loaded->settings.timeoutSeconds, kDefaultTimeoutSeconds);
  EXPECT_EQ(loaded->settings.seal, SealFormat::kCompatible);
  EXPECT_TRUE(loaded->warnings.empty());
}

TEST_F(SettingsTest, OptionBeatsEnvironmentBeatsUserFileBeatsSiteFile) {
  WriteFile(sources_.siteFile, "service = https://site.example\nparallel = 3\ntimeout = 9\n", 0644);
  WriteFile(sources_.userFile, "service = https://user.example\nparallel = 2\n", 0644);
  const auto serviceNow = [&] {
    StatusOr<LoadedSettings> loaded = LoadSettings(sources_);
    EXPECT_TRUE(loaded.ok()) << loaded.status().message();
    // Only the site file sets timeout, so precedence must be decided per key, not per file.
    EXPECT_EQ(loaded->settings.timeoutSeconds, 9);  // only the site gives it
    return loaded->settings.service.ToString();
  };
  EXPECT_EQ(serviceNow(), "https://user.example:443");
  // An empty variable falls through to the user file rather than failing to parse.
  sources_.environment["LUMERIN_SERVICE"] = "";  // empty counts as unset
  EXPECT_EQ(serviceNow(), "https://user.example:443");
  sources_.environment["LUMERIN_SERVICE"] = "env.example:80";
  EXPECT_EQ(serviceNow(), "http://env.example:80");
  sources_.options["service"] = "local";
  EXPECT_EQ(serviceNow(), "local");
  // With the user file gone and options and environment cleared, only the site file remains.
  std::filesystem::remove(sources_.userFile);
  sources_.options.clear();
  sources_.environment.clear();
  EXPECT_EQ(serviceNow(), "https://site.example:443");
}

TEST_F(SettingsTest, BadValuesNameTheirOrigin) {
  const struct {
    const char* file;
    std::map<std::string, std::string> options;
    std::map<std::string, std::string> environment;
    // Matched as a substring, because the full message begins with the temporary folder's path.
    std::string message;  // after the temporary folder
  } cases[] = {
      {"parallel = 17\n", {}, {}, "user.conf:1: \"17\" is not a number from 1 to 16"},
      {"# x\nkind = bitly\n", {}, {}, "user.conf:2: \"bitly\" is not one of lumerin, yourls"},
      {"seal = aes\n", {}, {}, "user.conf:1: \"aes\" is not one of compatible, strong"},
      {"", {{"timeout", "0"}}, {}, "--timeout: \"0\" is not a number from 1 to 3600"},
      {"", {}, {{"LUMERIN_SERVICE", "ftp://x"}}, "LUMERIN_SERVICE: unknown scheme \"ftp\""},
      {"api-key-file = keys/shlink\n",
       {},
       {},
       "user.conf:1: \"keys/shlink\" is not an absolute path"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    // The user file is rewritten for every case; an empty text means the bad value comes from the
    // option or the variable instead.
    WriteFile(sources_.userFile, c.file, 0644);
    sources_.options = c.options;
    sources_.environment = c.environment;
    StatusOr<LoadedSettings> loaded = LoadSettings(sources_);
    ASSERT_FALSE(loaded.ok());
    EXPECT_NE(loaded.status().message().find(c.message), std::string::npos)
        << loaded.status().message();
  }
}

TEST_F(SettingsTest, UnknownKeysAreWarningsWithFileAndLine) {
  WriteFile(sources_.userFile, "service = local\ncolour = blue\n", 0644);
  StatusOr<LoadedSettings> loaded = LoadSettings(sources_);
  ASSERT_TRUE(loaded.ok()) << loaded.status().message();
  ASSERT_EQ(loaded->warnings.size(), 1u);
  EXPECT_EQ(loaded->warnings[0], sources_.userFile + ":2: unknown setting \"colour\" (ignored)");
}

TEST_F(SettingsTest, AFileWithASecretMustBePrivate) {
  WriteFile(sources_.userFile, "kind = shlink\napi-key = s3cret-value\n", 0644);
  StatusOr<LoadedSettings> loaded = LoadSettings(sources_);
  ASSERT_FALSE(loaded.ok());
  EXPECT_NE(loaded.status().message().find("mode 0600"), std::string::npos);
  // The refusal must not echo the secret value.
  EXPECT_EQ(loaded.status().message().find("s3cret"), std::string::npos);

  // Once the file is 0600 and owned by the test's user, the same text loads.
  ASSERT_EQ(chmod(sources_.userFile.c_str(), 0600), 0);
  loaded = LoadSettings(sources_);
  ASSERT_TRUE(loaded.ok()) << loaded.status().message();
  EXPECT_EQ(loaded->settings.apiKey, "s3cret-value");
}

TEST_F(SettingsTest, WriteSettingKeepsCommentsAndMakesThePrivateFile) {
  const std::string path = directory_.File("config/lumerin/lumerin.conf");
  ASSERT_TRUE(WriteSetting(path, "service", "https://a.example").ok());
  EXPECT_EQ(FileBytes(path), "service = https://a.example\n");
  EXPECT_EQ(ModeOf(path), 0600u);
  // WriteSetting created the missing folders, and the inner one is expected to be 0700.
  EXPECT_EQ(ModeOf(directory_.File("config/lumerin")), 0700u);

  // A hand-written 0644 file with a comment; the rewrite must keep the other lines and leave mode
  // 0600.
  WriteFile(path, "# chosen by hand\nparallel = 2\nservice = local\n", 0644);
  ASSERT_TRUE(WriteSetting(path, "service", "https://b.example").ok());
  EXPECT_EQ(FileBytes(path), "# chosen by hand\nparallel = 2\nservice = https://b.example\n");
  EXPECT_EQ(ModeOf(path), 0600u);
  // A single entry in the folder shows the temporary file was renamed into place, not left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory_.File("config/lumerin")),
                          std::filesystem::directory_iterator()),
            1);
}

TEST(SettingsFiles, FollowTheXdgBaseDirectoryRules) {
  EXPECT_EQ(UserSettingsFile("/x/cfg", "/home/ann"), "/x/cfg/lumerin/lumerin.conf");
  // A relative XDG_CONFIG_HOME is ignored in favour of HOME.
  EXPECT_EQ(UserSettingsFile("relative", "/home/ann"), "/home/ann/.config/lumerin/lumerin.conf");
  EXPECT_EQ(UserSettingsFile(nullptr, nullptr), "");

  TemporaryDirectory directory("lumerin-site");
  const std::string second = (directory.path() / "second").string();
  WriteFile(second + "/lumerin/lumerin.conf", "service = local\n", 0644);
  // "first" has no file and "relative" is skipped as not absolute, so the third entry is the one
  // found.
  const std::string dirs = (directory.path() / "first").string() + ":relative:" + second;
  EXPECT_EQ(SiteSettingsFile(dirs.c_str()), second + "/lumerin/lumerin.conf");
  EXPECT_EQ(SiteSettingsFile((directory.path() / "first").c_str()), "");
}

}  // namespace
}  // namespace lumerin
