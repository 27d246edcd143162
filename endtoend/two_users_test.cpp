// Two people, one shared link service: Ann shortens with lumerin-cli under her
// own settings, Ben restores under his, or with no settings at all. The real
// lumerin-linkd serves HTTPS on loopback with a certificate of a private
// authority made for the test; every user has a home of their own.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "testsupport/files/temporary_directory.h"
#include "testsupport/http/scripted_server.h"
#include "testsupport/linkd/linkd_fixture.h"
#include "testsupport/process/run_child_process.h"
#include "testsupport/shared_service/shared_service.h"

namespace lumerin {
namespace {

using testsupport::ChildResult;
using testsupport::RunChildProcess;
using testsupport::SharedHttpsService;
using testsupport::UserHome;

constexpr const char* kSystemTrustStore = "/etc/ssl/certs/ca-certificates.crt";

bool Contains(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

// The longest text there is, in lines that differ: 134,999 bytes as the
// CLI stores it, which writes every line break as CR LF (so one byte fewer a
// line as typed).
std::string LongestText() {
  std::string text;
  std::size_t stored = 0;
  for (int line = 0; stored < 134999; ++line) {
    const std::string next =
        "line " + std::to_string(line) + " of the minutes: room 3, then the lab at 14:30\n";
    for (const char c : next) {
      if (stored == 134999) break;
      if (c == '\n' && stored + 2 > 134999) break;
      text += c;
      stored += c == '\n' ? 2 : 1;
    }
  }
  return text;
}

class TwoUsers : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(service_.ok()) << service_.error();
    std::ofstream(keyFile_) << "the key we agreed on\n";
    chmod(keyFile_.c_str(), 0600);
  }

  // lumerin-cli `arguments` as `user`, the agreed key read from the user's
  // copy of it, with LUMERIN_SERVICE set to `serviceVariable` when it is not
  // empty.
  ChildResult Cli(const UserHome& user, const std::vector<std::string>& arguments,
                  std::string_view input = "", const std::string& serviceVariable = "") const {
    std::vector<std::string> command = user.Command(LUMERIN_CLI_PATH);
    const std::string program = command.front();
    command.erase(command.begin());
    command.insert(command.end(), arguments.begin(), arguments.end());
    command.insert(command.end(), {"--key-file", user.Keep(keyFile_, "agreed.key")});
    return RunChildProcess(program, command, input, user.Environment(serviceVariable),
                           std::chrono::seconds(120));
  }

  // The same as `user` with the private authority in the system's trust
  // store, as a site that installed its authority for every program has it:
  // in a mount namespace of its own the store is a copy with the authority
  // added. nullopt when this system cannot make such a namespace.
  std::optional<ChildResult> CliTrustingTheAuthority(const UserHome& user,
                                                     std::vector<std::string> arguments) const {
    const std::string store = directory_.File("ca-certificates.crt");
    {
      std::ofstream out(store, std::ios::binary);
      out << std::ifstream(kSystemTrustStore, std::ios::binary).rdbuf() << "\n"
          << std::ifstream(service_.caFile(), std::ios::binary).rdbuf();
    }
    const std::vector<std::string> probe = {
        "--user", "--map-root-user", "--mount", "--", "/bin/sh", "-c", "mount --bind \"$0\" \"$1\"",
        store,    kSystemTrustStore};
    if (RunChildProcess("/usr/bin/unshare", probe, "").exitStatus != 0) return std::nullopt;
    std::vector<std::string> wrapped = {"--user",
                                        "--map-root-user",
                                        "--mount",
                                        "--",
                                        "/bin/sh",
                                        "-c",
                                        "mount --bind \"$0\" \"$1\" && shift && exec \"$@\"",
                                        store,
                                        kSystemTrustStore,
                                        LUMERIN_CLI_PATH};
    wrapped.insert(wrapped.end(), arguments.begin(), arguments.end());
    wrapped.insert(wrapped.end(), {"--key-file", keyFile_});
    return RunChildProcess("/usr/bin/unshare", wrapped, "", user.Environment(),
                           std::chrono::seconds(120));
  }

  struct Shortened {
    std::string link;
    std::string code;
  };

  // Ann, whose settings name the shared service and its authority, shortens
  // texts_ with --link; their links and codes, or fewer when one failed
  // (the failure is recorded).
  std::vector<Shortened> AnnShortensBoth() const {
    ann_.WriteSettings("# Ann's settings: the team's link service\nservice = " + service_.Url() +
                       "\nca-file = " + service_.caFile() + "\n");
    std::vector<Shortened> shortened;
    for (const std::string& text : texts_) {
      const ChildResult result = Cli(ann_, {"shorten", "--link"}, text);
      if (result.exitStatus != 0 || !result.output.starts_with(service_.Url() + "/")) {
        ADD_FAILURE() << "Ann could not shorten: " << result.errors << result.output;
        break;
      }
      const std::string link = result.output.substr(0, result.output.find('\n'));
      const std::string code = link.substr(link.rfind('/') + 1);
      // A code Ben could be told over the phone.
      EXPECT_TRUE(std::regex_match(code, std::regex("[2-9a-hjkmnp-z]{5}"))) << code;
      shortened.push_back({link, code});
    }
    EXPECT_EQ(service_.linkd().StoredRecordCount(), 151 + 1) << "150 parts and an index, and one";
    return shortened;
  }

  // The longest text there is, and a short one.
  const std::vector<std::string> texts_ = {
      LongestText(), "明天 9:30 在三号会议室见 🙂, bring the keys\n"};
  testsupport::TemporaryDirectory directory_{"lumerin-two-users"};
  const std::string keyFile_ = directory_.File("agreed.key");
  SharedHttpsService service_;
  UserHome ann_{"ann"};
  UserHome ben_{"ben"};
  UserHome nobody_{"nobody"};
};

TEST_F(TwoUsers, WhatAnnShortensBenRestoresWithHisOwnSettings) {
  const std::vector<Shortened> shortened = AnnShortensBoth();
  ASSERT_EQ(shortened.size(), texts_.size());
  // Run as root, the test makes Ben a real second system user, who can read
  // nothing of Ann's and nothing of the test's but what is in his home.
  if (geteuid() == 0) {
    ASSERT_TRUE(ben_.BelongTo("nobody"));
  }

  // Ben's settings name the service under its other name; a service that
  // does not answer stands in for a colleague's own when a link brings its
  // service along.
  const std::string deadService =
      "https://127.0.0.1:" + std::to_string(testsupport::ClosedLoopbackPort());
  const std::string caFile = "ca-file = " + ben_.Keep(service_.caFile(), "team-ca.pem") + "\n";
  struct Way {
    const char* name;
    std::string settings;
    std::string serviceVariable;
    bool byLink;
  };
  const Way ways[] = {
      {"bare code, Ben's settings name the service",
       "# Ben's own\nservice = " + service_.LocalhostUrl() + "\n" + caFile + "parallel = 3\n", "",
       false},
      {"bare code, LUMERIN_SERVICE names it and Ben's settings give the authority", caFile,
       service_.Url(), false},
      {"link, Ben's settings name another service", "service = " + deadService + "\n" + caFile, "",
       true},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    ben_.WriteSettings(way.settings);
    for (std::size_t i = 0; i < shortened.size(); ++i) {
      const std::string& operand = way.byLink ? shortened[i].link : shortened[i].code;
      const ChildResult restored = Cli(ben_, {"restore", operand}, "", way.serviceVariable);
      EXPECT_EQ(restored.exitStatus, 0) << restored.errors;
      EXPECT_TRUE(restored.output == texts_[i]) << restored.output.size() << " bytes";
    }
  }
  EXPECT_EQ(service_.linkd().StoredRecordCount(), 151 + 1) << "restoring stores nothing";
}

// With no settings at all the link alone names the service, and its
// authority must be one the system trusts. While it is not, nothing is
// restored and the reason says so (never a retry in plain HTTP); once the
// system trusts it, the link restores byte for byte.
TEST_F(TwoUsers, ALinkRestoresWithNoSettingsOnceTheSystemTrustsTheAuthority) {
  const std::vector<Shortened> shortened = AnnShortensBoth();
  ASSERT_EQ(shortened.size(), texts_.size());
  for (const Shortened& one : shortened) {
    const ChildResult untrusted = Cli(nobody_, {"restore", one.link});
    EXPECT_EQ(untrusted.exitStatus, 1) << untrusted.errors;
    EXPECT_TRUE(untrusted.output.empty());
    EXPECT_TRUE(Contains(untrusted.errors, "the service's certificate is not trusted: "))
        << untrusted.errors;
  }
  ASSERT_FALSE(std::filesystem::exists(nobody_.SettingsFile()));
  for (std::size_t i = 0; i < shortened.size(); ++i) {
    const std::optional<ChildResult> trusted =
        CliTrustingTheAuthority(nobody_, {"restore", shortened[i].link});
    if (!trusted.has_value()) {
      GTEST_SKIP() << "no mount namespace here to give the system's trust store the authority";
    }
    EXPECT_EQ(trusted->exitStatus, 0) << trusted->errors;
    EXPECT_TRUE(trusted->output == texts_[i]) << trusted->output.size() << " bytes";
  }
}

// A service named https:// that speaks plain HTTP is never spoken to in the
// clear: the create is not sent, so nothing is stored.
TEST_F(TwoUsers, APlainServiceNamedHttpsStoresNothing) {
  testsupport::LinkdFixture plain;
  ASSERT_TRUE(plain.Start()) << plain.ServiceLog();
  ann_.WriteSettings("service = https://" + plain.host() + "\nca-file = " + service_.caFile() +
                     "\n");
  const ChildResult result = Cli(ann_, {"shorten"}, "meet at noon");
  EXPECT_NE(result.exitStatus, 0);
  EXPECT_TRUE(result.output.empty()) << result.output;
  EXPECT_TRUE(Contains(result.errors, "does the service speak https?")) << result.errors;
  EXPECT_EQ(plain.StoredRecordCount(), 0);
}

}  // namespace
}  // namespace lumerin
