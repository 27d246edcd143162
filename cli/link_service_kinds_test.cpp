// Runs the built lumerin-cli against the YOURLS, Shlink and Kutt test servers
// with the kind and the credential coming from the settings or the
// environment, as a user sets them up.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "testsupport/files/temporary_directory.h"
#include "testsupport/linkd/linkd_fixture.h"
#include "testsupport/process/run_child_process.h"
#include "testsupport/shorteners/kutt_server.h"
#include "testsupport/shorteners/shlink_server.h"
#include "testsupport/shorteners/yourls_server.h"
#include "testsupport/tls/private_ca.h"

namespace lumerin {
namespace {

using testsupport::ChildResult;
using testsupport::KuttServer;
using testsupport::ShlinkServer;
using testsupport::ShortenerBehaviour;
using testsupport::ShortenerRecords;
using testsupport::YourlsServer;

// A default ShortenerBehaviour. Its apiKey, username and password serve as the credentials the
// test servers accept, and as secrets that must never appear on standard error.
const ShortenerBehaviour kAccepted;

bool Contains(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

// `size` bytes of printable ASCII that differ from place to place, so a part
// swapped or lost shows.
std::string TextOf(std::size_t size) {
  std::string text;
  text.reserve(size);
  // Every character is in '!'..'~'. Because 7 and 94 share no factor, each run of 94 characters
  // holds all 94 once, and k / 94 shifts each later run by one. For example, k = 0 gives '!', k =
  // 1 gives '(', and k = 94 gives (658 + 1) % 94 = 1, which is '"'.
  for (std::size_t k = 0; text.size() < size; ++k) {
    text += static_cast<char>('!' + (k * 7 + k / 94) % 94);
  }
  return text;
}

// One of the test shorteners, whichever kind.
class Shortener {
 public:
  // Any kind other than "yourls" or "shlink" starts a Kutt server. Each Shortener starts its own
  // server and keeps it alive for its own lifetime.
  Shortener(const std::string& kind, const ShortenerBehaviour& behaviour) {
    if (kind == "yourls") {
      auto server = std::make_shared<YourlsServer>(behaviour);
      baseUrl_ = server->BaseUrl();
      records_ = &server->records();
      server_ = server;
    } else if (kind == "shlink") {
      auto server = std::make_shared<ShlinkServer>(behaviour);
      baseUrl_ = server->BaseUrl();
      records_ = &server->records();
      server_ = server;
    } else {
      auto server = std::make_shared<KuttServer>(behaviour);
      baseUrl_ = server->BaseUrl();
      records_ = &server->records();
      server_ = server;
    }
  }
  [[nodiscard]] const std::string& BaseUrl() const { return baseUrl_; }
  // Points into the server held by server_, so the reference is valid only while this Shortener
  // lives.
  [[nodiscard]] ShortenerRecords& records() const { return *records_; }

 private:
  // Holds whichever server type was made. It was converted from a typed shared_ptr, so that type's
  // destructor still runs when this Shortener goes away.
  std::shared_ptr<void> server_;
  std::string baseUrl_;
  ShortenerRecords* records_ = nullptr;
};

// A user with a home, config folders and a runtime folder of their own, and
// none of the caller's Lumerin variables.
class CliKinds : public testing::Test {
 protected:
  // Lies under the XDG_CONFIG_HOME that Cli gives the child, so the child finds it as the user's
  // own settings file.
  std::string UserFile() const { return directory_.File("config/lumerin/lumerin.conf"); }

  // Writes the user's settings file with `mode`.
  void WriteSettings(const std::string& text, mode_t mode = 0600) const {
    WriteFile(UserFile(), text, mode);
  }

  static void WriteFile(const std::string& path, const std::string& text, mode_t mode) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // Truncates, so each call replaces the whole text of the file.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    // The mode is set after the write, so the file ends up with exactly `mode` whatever the umask
    // allowed at creation.
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
  }

  // Runs lumerin-cli with `arguments`, `input` and the extra `variables`.
  ChildResult Cli(const std::vector<std::string>& arguments, std::string_view input = "",
                  const std::vector<std::string>& variables = {}) const {
    // The runtime folder is put in place with owner-only permissions before every run, as XDG
    // runtime folders are expected to be.
    std::filesystem::create_directories(directory_.File("runtime"));
    std::filesystem::permissions(directory_.File("runtime"), std::filesystem::perms::owner_all);
    // The Lumerin variables are set empty so that no value from the caller's environment reaches
    // the child. PATH points nowhere, so the child can run no other program by name.
    std::vector<std::string> environment = {
        "LUMERIN_SERVICE=",
        "LUMERIN_SERVICE_KIND=",
        "LUMERIN_API_KEY=",
        "LUMERIN_KEY=the text key",
        "HOME=" + directory_.File("home"),
        "XDG_CONFIG_HOME=" + directory_.File("config"),
        "XDG_CONFIG_DIRS=" + directory_.File("site"),
        "XDG_RUNTIME_DIR=" + directory_.File("runtime"),
        "XDG_DATA_HOME=" + directory_.File("data"),
        "PATH=/nonexistent",
    };
    for (const std::string& variable : variables) {
      // The name keeps its '=', so "LUMERIN_API_KEY=k" removes the "LUMERIN_API_KEY=" default and
      // would leave alone any longer name that merely starts the same way.
      const std::string name = variable.substr(0, variable.find('=') + 1);
      std::erase_if(environment,
                    [&name](const std::string& entry) { return entry.starts_with(name); });
      environment.push_back(variable);
    }
    return testsupport::RunChildProcess(LUMERIN_CLI_PATH, arguments, input, environment);
  }

  // One temporary tree per test. It holds home, config, site, runtime, data and keys, so tests
  // share nothing.
  testsupport::TemporaryDirectory directory_{"lumerin-cli-kinds"};
};

// Each case starts a new server and writes fresh settings. It shortens with --link, checks the
// shape of the link, then restores twice, once from the bare code and once from the full link, and
// checks that no credential reached standard error.
TEST_F(CliKinds, EachKindShortensAndRestoresWithItsCredentialFromTheSettings) {
  const std::string keyFile = directory_.File("keys/shortener.key");
  ShortenerBehaviour rateLimited;
  // With a nonzero value the server refuses some requests as rate limited. The case still expects
  // success and, at the end, a refusal count above zero.
  rateLimited.rateLimitEvery = 3;
  struct Case {
    const char* name;
    std::string kind;
    ShortenerBehaviour behaviour;
    // The settings file's text after "service = URL\n"; its mode is 0600
    // when it holds a secret, else 0644.
    std::string settings;
    std::vector<std::string> options;    // beside --link
    std::vector<std::string> variables;  // "NAME=VALUE"
    std::size_t textBytes;
  };
  const std::string key = kAccepted.apiKey;
  // Between them, the cases take the kind from the settings, the environment or --kind, and the
  // credential from the file, a key file, the environment or a YOURLS login. Text sizes run from
  // 10 to 134'999 bytes, and some cases use --parallel 1.
  const Case cases[] = {
      {"yourls, token in the file, longest text",
       "yourls",
       {},
       "kind = yourls\napi-key = " + key,
       {},
       {},
       134'999},
      {"yourls, login in the file, --kind, one at a time",
       "yourls",
       {},
       "username = " + kAccepted.username + "\npassword = " + kAccepted.password,
       {"--kind", "yourls", "--parallel", "1"},
       {},
       900},
      {"shlink, kind and key in the environment",
       "shlink",
       {},
       "",
       {},
       {"LUMERIN_SERVICE_KIND=shlink", "LUMERIN_API_KEY=" + key},
       10},
      {"shlink, api-key-file",
       "shlink",
       {},
       "kind = shlink\napi-key-file = " + keyFile,
       {},
       {},
       134'999},
      {"shlink, rate limited",
       "shlink",
       rateLimited,
       "kind = shlink\napi-key = " + key,
       {},
       {},
       900},
      {"kutt, key in the file, --kind",
       "kutt",
       {},
       "api-key = " + key,
       {"--kind", "kutt"},
       {},
       900},
      {"kutt, key in the environment, one at a time",
       "kutt",
       {},
       "kind = kutt",
       {"--parallel", "1"},
       {"LUMERIN_API_KEY=" + key},
       134'999},
  };
  // Written once at 0600 with a trailing LF. Only the api-key-file case names it.
  WriteFile(keyFile, key + "\n", 0600);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Built inside the loop, so each case has its own server, destroyed at the end of its
    // iteration.
    const Shortener shortener(c.kind, c.behaviour);
    // "api-key =" with its space does not match "api-key-file =", so the key-file case writes its
    // settings at 0644. A token or password puts them at 0600.
    const bool secret = Contains(c.settings, "api-key =") || Contains(c.settings, "password");
    WriteSettings("service = " + shortener.BaseUrl() + "\n" + c.settings + "\n",
                  secret ? 0600 : 0644);
    const std::string text = TextOf(c.textBytes);
    std::vector<std::string> shorten = {"shorten", "--link"};
    shorten.insert(shorten.end(), c.options.begin(), c.options.end());
    const ChildResult shortened = Cli(shorten, text, c.variables);
    ASSERT_EQ(shortened.exitStatus, 0) << shortened.errors;
    // The link is the first line of standard output.
    const std::string link = shortened.output.substr(0, shortened.output.find('\n'));
    ASSERT_TRUE(link.starts_with(shortener.BaseUrl() + "/")) << link;
    // The code is what follows the base URL and its '/'. Every kind must give a 5-character code
    // with no '-'.
    const std::string code = link.substr(shortener.BaseUrl().size() + 1);
    EXPECT_EQ(code.size(), 5u) << code;
    EXPECT_EQ(code.find('-'), std::string::npos) << code;

    // The spaces and CR LF around the code must be tolerated. The case's options are repeated so
    // that restore uses the same kind and parallelism.
    std::vector<std::string> restore = {"restore", "  " + code + "\r\n"};
    restore.insert(restore.end(), c.options.begin(), c.options.end());
    const ChildResult restored = Cli(restore, "", c.variables);
    EXPECT_EQ(restored.exitStatus, 0) << restored.errors;
    // EXPECT_TRUE rather than EXPECT_EQ, so a failed comparison of up to 135 KB prints only a
    // size.
    EXPECT_TRUE(restored.output == text) << "restored " << restored.output.size() << " bytes";
    // The full link, wrapped in a tab and LF, is restored without the case's options.
    const ChildResult fromLink = Cli({"restore", "\t" + link + "\n"}, "", c.variables);
    EXPECT_EQ(fromLink.exitStatus, 0) << fromLink.errors;
    EXPECT_TRUE(fromLink.output == text) << "restored " << fromLink.output.size() << " bytes";
    // Standard error of all three runs must hold neither the accepted key nor the password.
    for (const ChildResult* run : {&shortened, &restored, &fromLink}) {
      EXPECT_FALSE(Contains(run->errors, key)) << run->errors;
      EXPECT_FALSE(Contains(run->errors, kAccepted.password)) << run->errors;
    }
    if (c.behaviour.rateLimitEvery != 0) {
      EXPECT_GT(shortener.records().RateLimitedCount(), 0);
    }
  }
}

TEST_F(CliKinds, ALinkOfAShortenerRestoresWithoutAnySettings) {
  const std::string key = kAccepted.apiKey;
  // Each name is copied into a std::string, which the Shortener constructor and the string
  // concatenation need.
  for (const std::string kind : {"yourls", "shlink", "kutt"}) {
    SCOPED_TRACE(kind);
    const Shortener shortener(kind, {});
    WriteSettings("service = " + shortener.BaseUrl() + "\nkind = " + kind + "\napi-key = " + key);
    const std::string text = TextOf(3000);
    const ChildResult shortened = Cli({"shorten", "--link"}, text);
    ASSERT_EQ(shortened.exitStatus, 0) << shortened.errors;
    const std::string link = shortened.output.substr(0, shortened.output.find('\n'));

    // With the settings file gone and no service variables set, restore has only the link to go
    // on.
    std::filesystem::remove(UserFile());
    const ChildResult restored = Cli({"restore", " " + link + "\r\n"});
    EXPECT_EQ(restored.exitStatus, 0) << restored.errors;
    EXPECT_TRUE(restored.output == text) << restored.output.size() << " bytes";

    const std::string missing = link.substr(0, link.rfind('/') + 1) + "Zz9Zz";
    const ChildResult unknown = Cli({"restore", missing});
    // An unknown code exits 1 with a message, not 0 with empty output.
    EXPECT_EQ(unknown.exitStatus, 1) << unknown.errors;
    EXPECT_TRUE(Contains(unknown.errors, "no record under that code")) << unknown.errors;
  }
}

// Each case must fail before anything is stored and must show no credential. By the cases, exit
// status 2 means the setup or the command line was refused, and 1 means the service refused.
TEST_F(CliKinds, RefusalsSayWhyWithoutShowingTheCredential) {
  const std::string keyFile = directory_.File("keys/shortener.key");
  const std::string good = kAccepted.apiKey;
  const std::string wrong = "wrong-key-5Qx";
  ShortenerBehaviour validating;
  validating.validateUrls = true;
  struct Case {
    const char* name;
    std::string kind;
    ShortenerBehaviour behaviour;
    std::string settings;  // after "service = URL\n"
    mode_t mode;
    std::string keyFileText;
    mode_t keyFileMode;
    std::vector<std::string> arguments;  // after "shorten"
    int exitStatus;
    // Every phrase listed must appear in standard error.
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {"a key in a file others may read",
       "shlink",
       {},
       "kind = shlink\napi-key = " + good,
       0644,
       "",
       0,
       {},
       2,
       {"lumerin.conf: holds a secret", "mode 0600"}},
      {"a key file others may read",
       "kutt",
       {},
       "kind = kutt\napi-key-file = " + keyFile,
       0644,
       good + "\n",
       0640,
       {},
       2,
       {"api-key-file " + keyFile + ": ", "mode 0600"}},
      {"a missing key file",
       "kutt",
       {},
       "kind = kutt\napi-key-file = " + keyFile + ".gone",
       0644,
       "",
       0,
       {},
       2,
       {"api-key-file " + keyFile + ".gone: cannot be read"}},
      {"no key at all",
       "shlink",
       {},
       "kind = shlink",
       0644,
       "",
       0,
       {},
       2,
       {"api-key: a shlink service needs an API key"}},
      {"a shortener named local",
       "shlink",
       {},
       "kind = shlink\napi-key = " + good,
       0600,
       "",
       0,
       {"--service", "local"},
       2,
       {"service: a shlink shortener is named by its address"}},
      {"an unknown kind",
       "shlink",
       {},
       "",
       0644,
       "",
       0,
       {"--kind", "bitly"},
       2,
       {"--kind: \"bitly\" is not one of lumerin, yourls, shlink, kutt"}},
      {"a key on the command line",
       "shlink",
       {},
       "kind = shlink",
       0644,
       "",
       0,
       {"--api-key=" + good},
       2,
       {"unknown option '--api-key'"}},
      {"a wrong Shlink key",
       "shlink",
       {},
       "kind = shlink\napi-key = " + wrong,
       0600,
       "",
       0,
       {},
       1,
       {"authentication refused: Shlink refused the API key", "api-key"}},
      {"a wrong Kutt key from the key file",
       "kutt",
       {},
       "kind = kutt\napi-key-file = " + keyFile,
       0644,
       wrong + "\n",
       0600,
       {},
       1,
       {"authentication refused: Kutt refused the API key"}},
      {"a wrong YOURLS password",
       "yourls",
       {},
       "kind = yourls\nusername = " + kAccepted.username + "\npassword = " + wrong,
       0600,
       "",
       0,
       {},
       1,
       {"authentication refused: YOURLS refused the authentication"}},
      {"Shlink validating URLs",
       "shlink",
       validating,
       "kind = shlink\napi-key = " + good,
       0600,
       "",
       0,
       {},
       1,
       {"long URL refused: Shlink refused the long URL", "VALIDATE_URLS"}},
      {"Kutt validating URLs",
       "kutt",
       validating,
       "kind = kutt\napi-key = " + good,
       0600,
       "",
       0,
       {},
       1,
       {"long URL refused: Kutt refused the long URL"}},
      {"YOURLS validating URLs",
       "yourls",
       validating,
       "kind = yourls\napi-key = " + good,
       0600,
       "",
       0,
       {},
       1,
       {"long URL refused: YOURLS refused the long URL"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Shortener shortener(c.kind, c.behaviour);
    WriteSettings("service = " + shortener.BaseUrl() + "\n" + c.settings + "\n", c.mode);
    // Removed before every case, so a key file written for one case cannot serve the next. An
    // empty keyFileText leaves it absent.
    std::filesystem::remove(keyFile);
    if (!c.keyFileText.empty()) WriteFile(keyFile, c.keyFileText, c.keyFileMode);
    std::vector<std::string> arguments = {"shorten"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const ChildResult refused = Cli(arguments, "some text");
    EXPECT_EQ(refused.exitStatus, c.exitStatus) << refused.errors;
    // Any refusal must leave standard output empty.
    EXPECT_TRUE(refused.output.empty()) << refused.output;
    for (const std::string& words : c.words) {
      EXPECT_TRUE(Contains(refused.errors, words)) << words << "\n" << refused.errors;
    }
    // The wrong key and the password appear in the settings of some cases, yet must never be
    // echoed back.
    for (const std::string& secret : {good, wrong, kAccepted.password}) {
      EXPECT_FALSE(Contains(refused.errors, secret)) << refused.errors;
    }
    // No case may reach the point of storing a link on the server.
    EXPECT_EQ(shortener.records().LinkCount(), 0);
  }
}

// No test shortener speaks TLS, so a TLS server of another kind (lumerin-linkd
// with a certificate of a private authority) stands in: what matters is
// whom the shortener's client trusts, not what the server answers after.
TEST_F(CliKinds, AShortenerOverHttpsTrustsTheCaFileAndNothingElse) {
  // Two authorities: ca issues the server's certificate, while stranger's certificate serves as a
  // ca-file that must not be enough.
  testsupport::PrivateCa ca(directory_.File("ca"));
  ASSERT_TRUE(ca.ok()) << ca.error();
  testsupport::PrivateCa stranger(directory_.File("stranger"));
  ASSERT_TRUE(stranger.ok()) << stranger.error();
  const testsupport::IssuedCertificate issued = ca.Issue("server", 0x3001);
  ASSERT_FALSE(issued.certificate.empty()) << ca.error();
  testsupport::LinkdFixture tls({"--tls-cert", issued.certificate, "--tls-key", issued.key});
  ASSERT_TRUE(tls.Start()) << tls.ServiceLog();
  const std::string service = "service = https://" + tls.host() + "\n";
  for (const std::string kind : {"yourls", "shlink", "kutt"}) {
    SCOPED_TRACE(kind);
    const std::string settings = service + "kind = " + kind + "\napi-key = " + kAccepted.apiKey;
    // With only the stranger's certificate trusted, each kind must stop with the certificate
    // message and exit 1.
    WriteSettings(settings + "\nca-file = " + stranger.certificate() + "\n");
    const ChildResult untrusted = Cli({"shorten"}, "text");
    EXPECT_EQ(untrusted.exitStatus, 1) << untrusted.errors;
    EXPECT_TRUE(Contains(untrusted.errors, "the service's certificate is not trusted"))
        << untrusted.errors;

    // With the issuing authority trusted the connection must get past TLS. The exchange still
    // fails, but standard error may then name neither a certificate nor a secure connection.
    WriteSettings(settings + "\nca-file = " + ca.certificate() + "\n");
    const ChildResult trusted = Cli({"shorten"}, "text");
    EXPECT_NE(trusted.exitStatus, 0) << "lumerin-linkd speaks no shortener's API";
    EXPECT_FALSE(Contains(trusted.errors, "certificate")) << trusted.errors;
    EXPECT_FALSE(Contains(trusted.errors, "secure connection")) << trusted.errors;
  }
  // None of the six attempts may store anything on lumerin-linkd.
  EXPECT_EQ(tls.StoredRecordCount(), 0);
}

}  // namespace
}  // namespace lumerin
