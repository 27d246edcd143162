// Runs the built lumerin-cli as a child process with its own HOME and XDG
// folders, to see which service its settings choose and that a bad setting
// stops it before anything is sent.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "codec/strong/strong_open.h"
#include "linkstore/contract_link_service.h"
#include "testsupport/files/temporary_directory.h"
#include "testsupport/http/scripted_server.h"
#include "testsupport/linkd/linkd_fixture.h"
#include "testsupport/process/child_process.h"
#include "testsupport/process/run_child_process.h"
#include "testsupport/tls/private_ca.h"

namespace lumerin {
namespace {

using testsupport::ChildResult;
using testsupport::Reply;
using testsupport::ScriptedServer;

// True when part occurs anywhere in text. The tests use it to find an origin or a phrase in
// standard error without pinning down the whole message.
bool Contains(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

// A port on 127.0.0.1 that was free a moment ago.
int FreeLoopbackPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  int port = 0;
  // With sin_port left at zero, bind lets the kernel choose an unused port, and getsockname reads
  // it back into address. If either call fails, the function returns 0.
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
    port = ntohs(address.sin_port);
  }
  // Closing releases the port so the caller can start a server on it. Nothing holds it in between.
  close(fd);
  return port;
}

// Waits (10 s at most) until something accepts connections on `port`.
bool AcceptsConnections(int port) {
  // 100 attempts, 100 ms apart, give the 10 s bound. Each attempt opens and closes its own socket.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    if (connected) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

// Where a service value is given.
struct ServiceSources {
  // Appended as --service after the command's operands.
  std::optional<std::string> option{};
  // Becomes LUMERIN_SERVICE. When absent, the variable is still set, but to the empty string.
  std::optional<std::string> variable{};
  // Written to config/lumerin/lumerin.conf in the temporary directory, which XDG_CONFIG_HOME
  // names.
  std::optional<std::string> userFile{};  // the file's whole text
  // Written to site/lumerin/lumerin.conf, under the folder XDG_CONFIG_DIRS names.
  std::optional<std::string> siteFile{};
};

// A user with a home, config folders and a runtime folder of their own.
class CliSettings : public testing::Test {
 protected:
  // These paths match the XDG folders Run sets, so they are where the program finds the user's and
  // the site's lumerin.conf.
  std::string UserFile() const { return directory_.File("config/lumerin/lumerin.conf"); }
  std::string SiteFile() const { return directory_.File("site/lumerin/lumerin.conf"); }

  // Creates any missing parent folders and replaces earlier content. Binary mode puts the text's
  // line endings into the file unchanged.
  static void Write(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  }

  // Runs `command` (shorten or restore and its operands) with the sources
  // of `sources` and nothing else: no LUMERIN_SERVICE unless given.
  ChildResult Run(std::vector<std::string> command, const ServiceSources& sources,
                  std::string_view input = "hello") {
    // Both config folders are removed first. This way each run sees only the files its own sources
    // name, and none left by an earlier case of the same test.
    std::filesystem::remove_all(directory_.File("config"));
    std::filesystem::remove_all(directory_.File("site"));
    if (sources.userFile) Write(UserFile(), *sources.userFile);
    if (sources.siteFile) Write(SiteFile(), *sources.siteFile);
    // The option follows the operands, as in "restore Ab3dE --service x".
    if (sources.option) {
      command.push_back("--service");
      command.push_back(*sources.option);
    }
    // Every run passes the key k, so these tests never depend on how the program asks for a key.
    command.insert(command.end(), {"--key", "k"});
    std::filesystem::create_directories(directory_.File("runtime"));
    // The runtime folder exists with owner-only permissions before each run. The first test checks
    // that it is still empty afterwards.
    std::filesystem::permissions(directory_.File("runtime"), std::filesystem::perms::owner_all);
    // LUMERIN_SERVICE is always present, empty unless sources.variable gives it. HOME and the XDG
    // folders all point into the temporary directory. PATH names no real folder, so nothing can be
    // found by PATH lookup.
    const std::vector<std::string> environment = {
        "LUMERIN_SERVICE=" + sources.variable.value_or(""),
        "HOME=" + directory_.File("home"),
        "XDG_CONFIG_HOME=" + directory_.File("config"),
        "XDG_CONFIG_DIRS=" + directory_.File("site"),
        "XDG_RUNTIME_DIR=" + directory_.File("runtime"),
        "XDG_DATA_HOME=" + directory_.File("data"),
        "PATH=/nonexistent",
    };
    // input reaches the child's standard input; it is "hello" unless the caller gives another.
    return testsupport::RunChildProcess(LUMERIN_CLI_PATH, command, input, environment);
  }

  // Each test gets its own directory, and every path above is built from it.
  testsupport::TemporaryDirectory directory_;
};

TEST_F(CliSettings, ABadServiceValueIsRefusedWithItsOriginBeforeAnythingIsSent) {
  // Answers 500 to anything, so a request that slipped through could never pass as a success. The
  // count checked at the end must stay 0.
  ScriptedServer server(
      [](const testsupport::ReceivedRequest&) { return Reply::Answer(500, "{}"); });
  const std::string address = server.Address();
  struct Case {
    const char* name;
    ServiceSources sources;
    const char* origin;  // what the message names
  };
  const Case cases[] = {
      {"unknown scheme", {.option = "ftp://" + address}, "--service"},
      {"port out of range", {.option = "127.0.0.1:99999"}, "--service"},
      {"port zero", {.variable = "http://127.0.0.1:0"}, "LUMERIN_SERVICE"},
      {"a path", {.variable = "http://" + address + "/create.php"}, "LUMERIN_SERVICE"},
      {"a query", {.option = "http://" + address + "/?x=1"}, "--service"},
      {"user information", {.option = "http://ann@" + address}, "--service"},
      {"blanks inside", {.option = "http://127.0.0.1: 7312"}, "--service"},
      {"garbage", {.userFile = "service = %%%\n"}, "lumerin.conf:1"},
      {"bad value in the site's file",
       {.siteFile = "# shared\nservice = gopher://x\n"},
       "lumerin.conf:2"},
      {"a line that is no setting",
       {.userFile = "service = http://" + address + "\njust words\n"},
       "lumerin.conf:2"},
      {"a bad parallel beside a good service",
       {.userFile = "service = http://" + address + "\nparallel = 99\n"},
       "lumerin.conf:2"},
      {"a bad timeout beside a good service",
       {.userFile = "service = http://" + address + "\ntimeout = 0\n"},
       "lumerin.conf:2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case runs twice, once shortening the default input and once restoring the code Ab3dE.
    // Exit status 2 and empty output are expected for both commands.
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"shorten"}, std::vector<std::string>{"restore", "Ab3dE"}}) {
      const ChildResult result = Run(command, c.sources);
      EXPECT_EQ(result.exitStatus, 2) << result.errors;
      EXPECT_TRUE(result.output.empty()) << result.output;
      EXPECT_TRUE(Contains(result.errors, c.origin)) << result.errors;
    }
  }
  // Counted over all 24 runs, 12 cases times two commands.
  EXPECT_EQ(server.AcceptedConnections(), 0);
  EXPECT_TRUE(std::filesystem::is_empty(directory_.File("runtime")))
      << "no per-user service is started either";
}

TEST_F(CliSettings, TheOptionWinsOverTheVariableOverTheUsersFileOverTheSitesFile) {
  testsupport::LinkdFixture linkd;
  ASSERT_TRUE(linkd.Start()) << linkd.ServiceLog();
  const std::string live = "http://" + linkd.host();
  const std::string dead = "127.0.0.1:" + std::to_string(testsupport::ClosedLoopbackPort());
  struct Case {
    const char* name;
    ServiceSources sources;
  };
  // In each case the live service sits in the source that should win, and dead sits in every
  // source that should lose to it. A round trip that returns this case's text therefore shows the
  // winner was used.
  const Case cases[] = {
      {"option",
       {.option = live,
        .variable = dead,
        .userFile = "service = " + dead + "\n",
        .siteFile = "service = " + dead + "\n"}},
      {"variable",
       {.variable = linkd.host(),
        .userFile = "service = " + dead + "\n",
        .siteFile = "service = " + dead + "\n"}},
      {"user's file", {.userFile = "service = " + live + "\n", .siteFile = "service = " + dead}},
      {"site's file", {.userFile = "# nothing chosen here\n", .siteFile = "service=" + live}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case shortens its own text, so the restored text can only come from this case's record.
    const ChildResult shortened = Run({"shorten"}, c.sources, "from the " + std::string(c.name));
    ASSERT_EQ(shortened.exitStatus, 0) << shortened.errors;
    // The code is the first line of standard output.
    const std::string code = shortened.output.substr(0, shortened.output.find('\n'));
    const ChildResult restored = Run({"restore", code}, c.sources);
    EXPECT_EQ(restored.exitStatus, 0) << restored.errors;
    EXPECT_EQ(restored.output, "from the " + std::string(c.name));
  }

  // The dead service, when it is the one chosen, is the one tried.
  const ChildResult refused = Run({"shorten"}, {.option = dead, .variable = linkd.host()});
  EXPECT_EQ(refused.exitStatus, 3) << refused.errors;
  EXPECT_TRUE(Contains(refused.errors, dead)) << refused.errors;
}

// The seal setting chooses the format of a shortening, from the site's file,
// the user's or --seal, the option first; compatible when none says.
TEST_F(CliSettings, TheSealSettingChoosesTheFormatAndTheOptionWinsOverIt) {
  testsupport::LinkdFixture linkd;
  ASSERT_TRUE(linkd.Start()) << linkd.ServiceLog();
  // Talks to the same service directly, to read back the stored record and check its format
  // without the program.
  const ContractLinkService service(ServiceAddress{linkd.host()});
  struct Case {
    const char* name;
    std::vector<std::string> command;
    ServiceSources sources;
    bool strong;
  };
  const Case cases[] = {
      {"nothing said", {"shorten"}, {}, false},
      {"site's file", {"shorten"}, {.siteFile = "seal = strong\n"}, true},
      {"user's file over site's",
       {"shorten"},
       {.userFile = "seal = compatible\n", .siteFile = "seal = strong\n"},
       false},
      {"option over file",
       {"shorten", "--seal", "strong"},
       {.userFile = "seal = compatible\n"},
       true},
      {"option compatible",
       {"shorten", "--seal=compatible"},
       {.userFile = "seal = strong\n"},
       false},
  };
  // Each case is taken by value because the loop sets its variable. The const array stays as
  // written.
  for (Case c : cases) {
    SCOPED_TRACE(c.name);
    // The service always comes from the variable here, so only the seal setting differs between
    // cases.
    c.sources.variable = linkd.host();
    const ChildResult shortened = Run(c.command, c.sources, c.name);
    ASSERT_EQ(shortened.exitStatus, 0) << shortened.errors;
    const std::string code = shortened.output.substr(0, shortened.output.find('\n'));
    // Look fetches the stored record for the code. IsStrongRecord then tells which format it has,
    // which must match the case's strong.
    const LinkAnswer record = service.Look(code, RequestControl{});
    ASSERT_TRUE(record.value.ok()) << record.value.status().message();
    EXPECT_EQ(IsStrongRecord(*record.value), c.strong) << *record.value;
    // Restoring needs no setting: the record names its format.
    const ChildResult restored = Run({"restore", code}, {.variable = linkd.host()});
    EXPECT_EQ(restored.exitStatus, 0) << restored.errors;
    EXPECT_EQ(restored.output, c.name);
  }
}

// With no --timeout option, timeout = 1 in the user file must end a request to a server that never
// replies. timedOut must be false, so the program stopped by itself, and it reports exit status 3
// and "timed out".
TEST_F(CliSettings, TheFilesTimeoutBoundsACommandWhenNoOptionGivesOne) {
  ScriptedServer silent([](const testsupport::ReceivedRequest&) { return Reply::Silence(); });
  const ChildResult result =
      Run({"shorten"}, {.userFile = "service = " + silent.Address() + "\ntimeout = 1\n"});
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitStatus, 3) << result.errors;
  EXPECT_TRUE(Contains(result.errors, "timed out")) << result.errors;
}

TEST_F(CliSettings, AnUnknownKeyIsAWarningNamingFileAndLine) {
  testsupport::LinkdFixture linkd;
  ASSERT_TRUE(linkd.Start()) << linkd.ServiceLog();
  const ChildResult result =
      Run({"shorten"}, {.userFile = "service = " + linkd.host() + "\n\ncolour = blue\n"});
  EXPECT_EQ(result.exitStatus, 0) << result.errors;
  EXPECT_TRUE(Contains(result.errors, UserFile() + ":3")) << result.errors;
  EXPECT_TRUE(Contains(result.errors, "colour")) << result.errors;
}

TEST_F(CliSettings, AnHttpsServiceIsReachedOnlyWithATrustedCertificate) {
  testsupport::PrivateCa ca(directory_.File("ca"));
  ASSERT_TRUE(ca.ok()) << ca.error();
  testsupport::PrivateCa stranger(directory_.File("stranger"));
  ASSERT_TRUE(stranger.ok()) << stranger.error();
  const testsupport::IssuedCertificate good = ca.Issue("good", 0x2001);
  ASSERT_FALSE(good.certificate.empty()) << ca.error();
  testsupport::LinkdFixture linkd({"--tls-cert", good.certificate, "--tls-key", good.key});
  ASSERT_TRUE(linkd.Start()) << linkd.ServiceLog();
  const std::string port = linkd.host().substr(linkd.host().rfind(':'));

  // The same certificate must be accepted whether the service is named by its numeric host or by
  // localhost.
  for (const std::string& service : {"https://" + linkd.host(), "https://localhost" + port}) {
    SCOPED_TRACE(service);
    // The ca-file line makes the private authority trusted for this run, beside the service in the
    // user file.
    const ServiceSources trusted{.userFile = "service = " + service +
                                             "\nca-file = " + ca.certificate() + "\n"};
    const ChildResult shortened = Run({"shorten"}, trusted, "over TLS");
    ASSERT_EQ(shortened.exitStatus, 0) << shortened.errors;
    const std::string code = shortened.output.substr(0, shortened.output.find('\n'));
    const ChildResult restored = Run({"restore", code}, trusted);
    EXPECT_EQ(restored.exitStatus, 0) << restored.errors;
    EXPECT_EQ(restored.output, "over TLS");

    // Its short link carries the scheme, and restores with no service set.
    const ChildResult linked = Run({"shorten", "--link"}, trusted, "over TLS");
    ASSERT_EQ(linked.exitStatus, 0) << linked.errors;
    // --link prints the service, "/", the code and LF.
    EXPECT_EQ(linked.output, service + "/" + code + "\n");
    const ChildResult fromLink =
        Run({"restore", linked.output}, {.userFile = "ca-file = " + ca.certificate()});
    EXPECT_EQ(fromLink.exitStatus, 0) << fromLink.errors;
    EXPECT_EQ(fromLink.output, "over TLS");
  }

  // The certificate comes from an authority the client does not trust.
  const std::int64_t stored = linkd.StoredRecordCount();
  const ChildResult unknown =
      Run({"shorten"}, {.userFile = "service = https://" + linkd.host() +
                                    "\nca-file = " + stranger.certificate() + "\n"});
  // Exit status 1 for an untrusted certificate, unlike 2 for a bad setting or 3 for a service that
  // cannot be reached.
  EXPECT_EQ(unknown.exitStatus, 1) << unknown.errors;
  EXPECT_TRUE(unknown.output.empty());
  EXPECT_TRUE(Contains(unknown.errors, "the service's certificate is not trusted: "))
      << unknown.errors;
  EXPECT_EQ(linkd.StoredRecordCount(), stored) << "nothing is stored through an untrusted one";

  // A certificate of the trusted authority, but for another host.
  const testsupport::IssuedCertificate elsewhere =
      ca.Issue("elsewhere", 0x2002, 2, "DNS:links.elsewhere.example");
  ASSERT_FALSE(elsewhere.certificate.empty()) << ca.error();
  testsupport::LinkdFixture other(
      {"--tls-cert", elsewhere.certificate, "--tls-key", elsewhere.key});
  ASSERT_TRUE(other.Start()) << other.ServiceLog();
  const ChildResult misnamed = Run({"shorten"}, {.option = "https://" + other.host(),
                                                 .userFile = "ca-file = " + ca.certificate()});
  EXPECT_EQ(misnamed.exitStatus, 1) << misnamed.errors;
  EXPECT_TRUE(Contains(misnamed.errors, "the service's certificate is not trusted: "))
      << misnamed.errors;
  // This service was started fresh, so any record would have come through the misnamed connection.
  EXPECT_EQ(other.StoredRecordCount(), 0);

  // An expired certificate of the trusted authority (lumerin-linkd refuses
  // to serve one, so openssl's own test server presents it).
  const testsupport::IssuedCertificate expired = ca.Issue("expired", 0x2003, 0);
  ASSERT_FALSE(expired.certificate.empty()) << ca.error();
  // Taken right after issuing, so the wait below ends at least 1.1 s after the certificate was
  // made.
  const auto issuedAt = std::chrono::system_clock::now();
  const int expiredPort = FreeLoopbackPort();
  // openssl s_server with -www answers HTTP requests over TLS on the chosen port. Its start is
  // confirmed by AcceptsConnections before the wait begins.
  const pid_t server =
      testsupport::StartChild({"/usr/bin/openssl", "s_server", "-quiet", "-www", "-accept",
                               "127.0.0.1:" + std::to_string(expiredPort), "-cert",
                               expired.certificate, "-key", expired.key},
                              testsupport::ChildStreams{});
  ASSERT_GT(server, 0);
  ASSERT_TRUE(AcceptsConnections(expiredPort));
  // It ends within the second it was made: wait until that second is over.
  while (std::chrono::system_clock::now() < issuedAt + std::chrono::milliseconds(1100)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  const ChildResult old =
      Run({"shorten"}, {.option = "https://127.0.0.1:" + std::to_string(expiredPort),
                        .userFile = "ca-file = " + ca.certificate()});
  // The server is stopped as soon as the run is over. The checks below use only old.
  testsupport::KillChild(server);
  EXPECT_EQ(old.exitStatus, 1) << old.errors;
  EXPECT_TRUE(Contains(old.errors, "the service's certificate is not trusted: ")) << old.errors;

  // A plain HTTP service named with https:// is never spoken to in the clear.
  testsupport::LinkdFixture plain;
  ASSERT_TRUE(plain.Start()) << plain.ServiceLog();
  // The plain service takes the connection but speaks no TLS. The run must fail with a hint that
  // https may be the wrong scheme.
  const ChildResult clear = Run({"shorten"}, {.option = "https://" + plain.host()});
  EXPECT_NE(clear.exitStatus, 0);
  EXPECT_TRUE(Contains(clear.errors, "does the service speak https?")) << clear.errors;
}

TEST_F(CliSettings, AShortLinkCarriesItsServiceWhateverIsConfigured) {
  testsupport::LinkdFixture linkd;
  ASSERT_TRUE(linkd.Start()) << linkd.ServiceLog();
  const std::string dead = "127.0.0.1:" + std::to_string(testsupport::ClosedLoopbackPort());
  const ChildResult shortened =
      Run({"shorten", "--link"}, {.option = "http://" + linkd.host()}, "shared");
  ASSERT_EQ(shortened.exitStatus, 0) << shortened.errors;
  const std::string prefix = "http://" + linkd.host() + "/";
  ASSERT_TRUE(shortened.output.starts_with(prefix)) << shortened.output;
  ASSERT_TRUE(shortened.output.ends_with("\n"));
  const std::string link = shortened.output.substr(0, shortened.output.size() - 1);
  const std::string code = link.substr(prefix.size());

  struct Case {
    const char* name;
    std::string operand;
    ServiceSources sources;
  };
  // A link restores from the service it names, even when a dead one is configured or nothing is. A
  // bare code uses the configured service, here the option. Leading blanks and a trailing CR LF
  // must be ignored.
  const Case cases[] = {
      {"link, another service configured", link, {.variable = dead}},
      {"link pasted with blanks", " \t" + link + "\r\n", {.userFile = "service = " + dead}},
      {"link, nothing configured", link, {}},
      {"bare code pasted with blanks", "  " + code + "\n", {.option = linkd.host()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ChildResult restored = Run({"restore", c.operand}, c.sources);
    EXPECT_EQ(restored.exitStatus, 0) << restored.errors;
    EXPECT_EQ(restored.output, "shared");
  }

  // No service is configured, so only the link's dead address can have been tried. It is reported
  // with exit status 3.
  const ChildResult unreachable = Run({"restore", "http://" + dead + "/" + code}, {});
  EXPECT_EQ(unreachable.exitStatus, 3) << unreachable.errors;
  EXPECT_TRUE(Contains(unreachable.errors, "could not be reached (" + dead + ")"))
      << unreachable.errors;

  const std::int64_t stored = linkd.StoredRecordCount();
  // A port out of range, an extra path segment and user information are each refused with exit
  // status 2, even with a good --service given. The unchanged stored count shows nothing was
  // written.
  for (const std::string& malformed :
       {"http://127.0.0.1:99999/" + code, "http://" + linkd.host() + "/x/" + code,
        "https://ann@" + linkd.host() + "/" + code}) {
    SCOPED_TRACE(malformed);
    const ChildResult refused = Run({"restore", malformed}, {.option = linkd.host()});
    EXPECT_EQ(refused.exitStatus, 2) << refused.errors;
    EXPECT_TRUE(Contains(refused.errors, "names no usable service")) << refused.errors;
  }
  EXPECT_EQ(linkd.StoredRecordCount(), stored);
}

}  // namespace
}  // namespace lumerin
