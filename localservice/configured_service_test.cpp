/*
 * Checks OpenConfiguredService from its settings. A table test pins the label, home page, link
 * base and preparation that each kind and URL yields. Live runs against a Lumerin daemon fixture
 * and fake YOURLS, Shlink and Kutt servers store one record and read it back. A fixture exercises
 * api-key-file, and a final table checks that unusable settings fail with messages that name the
 * setting.
 */
#include "localservice/configured_service.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <string>

#include "testsupport/files/temporary_directory.h"
#include "testsupport/linkd/linkd_fixture.h"
#include "testsupport/shorteners/kutt_server.h"
#include "testsupport/shorteners/shlink_server.h"
#include "testsupport/shorteners/yourls_server.h"

namespace lumerin {
namespace {

using testsupport::KuttServer;
using testsupport::LinkdFixture;
using testsupport::ShlinkServer;
using testsupport::ShortenerBehaviour;
using testsupport::TemporaryDirectory;
using testsupport::YourlsServer;

// The record that each round trip stores and expects back unchanged.
constexpr const char* kRecord = "http://txt1?0-0-c2VhbGVk";

Settings SettingsFor(LinkServiceKind kind, const std::string& url) {
  Settings settings;
  settings.kind = kind;
  // For "local" nothing is parsed and the default service is kept; the expectations below treat it
  // as the per-user service.
  if (url != "local") {
    StatusOr<ServiceLocation> location = ParseServiceLocation(url);
    // EXPECT rather than ASSERT, so the helper still returns settings; after a bad URL they keep
    // the default service.
    EXPECT_TRUE(location.ok()) << url;
    if (location.ok()) settings.service = *location;
  }
  return settings;
}

// Stores one record through `configured` and reads it back.
void ExpectStoresAndLooksUp(const ConfiguredService& configured) {
  const LinkAnswer stored = configured.service->Store(kRecord, RequestControl{});
  ASSERT_TRUE(stored.value.ok()) << stored.value.status().message();
  // Checks that every short link is linkBase followed by the code the service returned.
  EXPECT_EQ(configured.service->ShortLink(*stored.value), configured.linkBase + *stored.value);
  const LinkAnswer looked = configured.service->Look(*stored.value, RequestControl{});
  ASSERT_TRUE(looked.value.ok()) << looked.value.status().message();
  EXPECT_EQ(*looked.value, kRecord);
}

TEST(ConfiguredService, NamesTheServiceForPeopleAndBrowsers) {
  int prepared = 0;
  // The socket path is never contacted here; the preparation only counts its calls and reports
  // success.
  const PerUserService perUser{ServiceAddress{"localhost", "/run/user/1000/lumerin/sock"},
                               [&prepared] {
                                 ++prepared;
                                 return Status();
                               }};
  const struct {
    LinkServiceKind kind;
    std::string url;
    std::string label;
    std::string homePage;
    std::string linkBase;
  } cases[] = {
      {LinkServiceKind::kLumerin, "local", "", "", "http://localhost/"},
      {LinkServiceKind::kLumerin, "https://links.example", "links.example",
       "https://links.example/", "https://links.example/"},
      {LinkServiceKind::kLumerin, "https://links.example:8443/", "links.example:8443",
       "https://links.example:8443/", "https://links.example:8443/"},
      {LinkServiceKind::kLumerin, "10.0.0.5", "10.0.0.5:7312", "http://10.0.0.5:7312/",
       "http://10.0.0.5:7312/"},
      {LinkServiceKind::kLumerin, "http://[::1]:80", "[::1]", "http://[::1]/", "http://[::1]/"},
      {LinkServiceKind::kYourls, "https://sho.rt", "sho.rt", "https://sho.rt/", "https://sho.rt/"},
      {LinkServiceKind::kShlink, "http://s.example:8080", "s.example:8080",
       "http://s.example:8080/", "http://s.example:8080/"},
      {LinkServiceKind::kKutt, "https://kutt.example:443", "kutt.example", "https://kutt.example/",
       "https://kutt.example/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url + " " + KindName(c.kind));
    Settings settings = SettingsFor(c.kind, c.url);
    // The key lets the shortener kinds pass the credential check; the Lumerin paths never read it.
    settings.apiKey = "a-key";
    StatusOr<ConfiguredService> configured = OpenConfiguredService(settings, perUser);
    ASSERT_TRUE(configured.ok()) << configured.status().message();
    ASSERT_NE(configured->service, nullptr);
    EXPECT_EQ(configured->label, c.label);
    EXPECT_EQ(configured->homePage, c.homePage);
    EXPECT_EQ(configured->linkBase, c.linkBase);
    EXPECT_EQ(configured->service->ShortLink("ab3dE"), c.linkBase + "ab3dE");
    EXPECT_EQ(configured->service->CodeOfLink(c.linkBase + "ab3dE"), "ab3dE");
    // Only "local" has a preparation, and none is called in this loop, so the counter is still
    // zero afterwards.
    EXPECT_EQ(static_cast<bool>(configured->prepare), c.url == "local");
  }
  // Only the per-user service is prepared, by the preparation handed in.
  StatusOr<ConfiguredService> local =
      OpenConfiguredService(SettingsFor(LinkServiceKind::kLumerin, "local"), perUser);
  ASSERT_TRUE(local.ok());
  // One call through the stored preparation raises the counter to 1, which shows it is the
  // function handed in through perUser.
  EXPECT_TRUE(local->prepare().ok());
  EXPECT_EQ(prepared, 1);
}

TEST(ConfiguredService, ReachesEachKindWithItsCredential) {
  LinkdFixture linkd;
  ASSERT_TRUE(linkd.Start()) << linkd.ServiceLog();
  YourlsServer yourls;
  ShlinkServer shlink;
  KuttServer kutt;
  // The fake servers accept the key, username and password of a default ShortenerBehaviour, so the
  // cases take their credentials from it.
  const std::string key = ShortenerBehaviour{}.apiKey;
  const struct {
    LinkServiceKind kind;
    std::string url;
    std::string apiKey;
    std::string username;
    std::string password;
  } cases[] = {
      {LinkServiceKind::kLumerin, "http://" + linkd.host(), "", "", ""},
      {LinkServiceKind::kYourls, yourls.BaseUrl(), key, "", ""},
      {LinkServiceKind::kYourls, yourls.BaseUrl(), "", ShortenerBehaviour{}.username,
       ShortenerBehaviour{}.password},
      {LinkServiceKind::kShlink, shlink.BaseUrl(), key, "", ""},
      {LinkServiceKind::kKutt, kutt.BaseUrl(), key, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url + " " + KindName(c.kind));
    Settings settings = SettingsFor(c.kind, c.url);
    settings.apiKey = c.apiKey;
    settings.username = c.username;
    settings.password = c.password;
    // No case is local, so an empty PerUserService is enough.
    StatusOr<ConfiguredService> configured = OpenConfiguredService(settings, PerUserService{});
    ASSERT_TRUE(configured.ok()) << configured.status().message();
    ExpectStoresAndLooksUp(*configured);
  }
}

class ConfiguredKeyFileTest : public testing::Test {
 protected:
  void WriteKey(const std::string& content, mode_t mode) {
    // The temporary stream is flushed and closed at the end of this statement, before chmod sets
    // the mode.
    std::ofstream(keyFile_, std::ios::trunc) << content;
    ASSERT_EQ(chmod(keyFile_.c_str(), mode), 0);
  }

  // Gives only api-key-file, so CredentialsOf has to read the file.
  Settings ShlinkSettings() {
    Settings settings = SettingsFor(LinkServiceKind::kShlink, shlink_.BaseUrl());
    settings.apiKeyFile = keyFile_;
    return settings;
  }

  // directory_ is declared before keyFile_, so it already exists when keyFile_ is initialized from
  // it.
  TemporaryDirectory directory_{"lumerin-configured"};
  const std::string keyFile_ = directory_.File("shlink.key");
  ShlinkServer shlink_;
  const std::string key_ = ShortenerBehaviour{}.apiKey;
};

TEST_F(ConfiguredKeyFileTest, TheKeyFileGivesTheKey) {
  // The key is written with a trailing newline, and the round trip must still succeed.
  WriteKey(key_ + "\n", 0600);
  StatusOr<ConfiguredService> configured = OpenConfiguredService(ShlinkSettings(), {});
  ASSERT_TRUE(configured.ok()) << configured.status().message();
  ExpectStoresAndLooksUp(*configured);
}

TEST_F(ConfiguredKeyFileTest, ApiKeyWinsOverTheKeyFile) {
  // The file holds a stale key. Because api-key is set, the file is never read and the round trip
  // uses the right key.
  WriteKey("a-stale-key\n", 0600);
  Settings settings = ShlinkSettings();
  settings.apiKey = key_;
  StatusOr<ConfiguredService> configured = OpenConfiguredService(settings, {});
  ASSERT_TRUE(configured.ok()) << configured.status().message();
  ExpectStoresAndLooksUp(*configured);
}

TEST_F(ConfiguredKeyFileTest, AKeyFileOthersMayReadIsRefusedWithoutShowingIt) {
  WriteKey(key_ + "\n", 0644);
  StatusOr<ConfiguredService> configured = OpenConfiguredService(ShlinkSettings(), {});
  ASSERT_FALSE(configured.ok());
  const std::string message = configured.status().message();
  EXPECT_NE(message.find("api-key-file " + keyFile_), std::string::npos) << message;
  EXPECT_NE(message.find("mode 0600"), std::string::npos) << message;
  // The message names the file and the required mode but never the key itself.
  EXPECT_EQ(message.find(key_), std::string::npos) << message;
  // No link reached the server, because opening fails before any request is made.
  EXPECT_EQ(shlink_.records().LinkCount(), 0);
}

// Each case fails before any request: "local" with a shortener kind, a shortener without an
// api-key, and a YOURLS username without its password.
TEST(ConfiguredService, RefusesSettingsThatCannotWorkNamingTheSetting) {
  const struct {
    LinkServiceKind kind;
    std::string url;
    std::string apiKey;
    std::string username;
    std::string message;
  } cases[] = {
      {LinkServiceKind::kShlink, "local", "a-key", "", "service: a shlink shortener is named"},
      {LinkServiceKind::kYourls, "local", "", "", "service: a yourls shortener is named"},
      {LinkServiceKind::kShlink, "https://s.example", "", "", "api-key: a shlink service needs"},
      {LinkServiceKind::kKutt, "https://k.example", "", "", "api-key: a kutt service needs"},
      {LinkServiceKind::kYourls, "https://y.example", "", "ann",
       "password: a YOURLS username needs its password"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    Settings settings = SettingsFor(c.kind, c.url);
    settings.apiKey = c.apiKey;
    settings.username = c.username;
    StatusOr<ConfiguredService> configured = OpenConfiguredService(settings, PerUserService{});
    ASSERT_FALSE(configured.ok());
    // rfind at position 0 is a prefix test: the message must begin with the expected text, which
    // names the setting first.
    EXPECT_EQ(configured.status().message().rfind(c.message, 0), 0u)
        << configured.status().message();
  }
}

}  // namespace
}  // namespace lumerin
