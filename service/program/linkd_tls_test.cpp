// End-to-end tests of lumerin-linkd serving HTTPS itself (--tls-cert,
// --tls-key, SIGHUP reading them again) and of the scheme written into short
// links, also behind a proxy (X-Forwarded-Proto, --public-host as a URL).
// The real binary on a free loopback port; certificates from a private CA
// made at test time with openssl; libcurl as the client.
#include <curl/curl.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/files/temporary_directory.h"
#include "testsupport/linkd/linkd_fixture.h"
#include "testsupport/linkd/linkd_raw_client.h"
#include "testsupport/process/child_process.h"
#include "testsupport/process/run_child_process.h"
#include "testsupport/tls/private_ca.h"

namespace lumerin {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using testsupport::IssuedCertificate;
using testsupport::LinkdFixture;
using testsupport::PrivateCa;
using testsupport::TemporaryDirectory;

// The result of one HttpsClient::Fetch. status stays 0 when no HTTP reply was read, and serial
// stays empty when libcurl hands back no certificate chain.
struct HttpsAnswer {
  CURLcode result = CURLE_OK;
  long status = 0;
  std::string body;
  std::string serial;  // of the certificate the server presented, lowercase hex
  std::string error;   // libcurl's words for a failure
};

// A libcurl handle trusting only `caFile`; requests on one client reuse its
// connection.
class HttpsClient {
 public:
  // One easy handle is made per client and reused by every Fetch, so libcurl can keep the
  // connection open between requests. The SIGHUP test relies on this to hold one connection across
  // reloads.
  explicit HttpsClient(std::string caFile) : caFile_(std::move(caFile)), curl_(curl_easy_init()) {}
  // Copying is deleted because two copies would both pass the same handle to curl_easy_cleanup.
  HttpsClient(const HttpsClient&) = delete;
  HttpsClient& operator=(const HttpsClient&) = delete;
  ~HttpsClient() { curl_easy_cleanup(curl_); }

  // GET `url`, or POST `form` to it when not empty, with the extra request
  // header `header` when not empty.
  HttpsAnswer Fetch(const std::string& url, const std::string& form = "",
                    const std::string& header = "") {
    HttpsAnswer answer;
    // The header list is owned here, so curl_slist_free_all runs only after curl_easy_perform has
    // used it. With no header the option is set to null, which also clears a header left on this
    // reused handle by an earlier Fetch.
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(
        header.empty() ? nullptr : curl_slist_append(nullptr, header.c_str()),
        &curl_slist_free_all);
    curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, headers.get());
    // libcurl writes its failure text here during the transfer; it is copied into answer.error
    // right after curl_easy_perform.
    char error[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
    // Trust only the test CA: CAINFO names its file and a null CAPATH drops any directory of other
    // CAs, so a certificate from elsewhere fails verification.
    curl_easy_setopt(curl_, CURLOPT_CAINFO, caFile_.c_str());
    curl_easy_setopt(curl_, CURLOPT_CAPATH, nullptr);
    // CERTINFO makes libcurl keep the presented chain, which is read below for the serial.
    curl_easy_setopt(curl_, CURLOPT_CERTINFO, 1L);
    // A hung service makes the request fail after 10 s instead of blocking the test.
    curl_easy_setopt(curl_, CURLOPT_TIMEOUT, 10L);
    curl_easy_setopt(curl_, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, &HttpsClient::Collect);
    curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &answer.body);
    // The handle is reused, so a GET must be asked for explicitly; otherwise a Fetch after a POST
    // would POST again.
    if (form.empty()) {
      curl_easy_setopt(curl_, CURLOPT_HTTPGET, 1L);
    } else {
      curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, form.c_str());
    }
    answer.result = curl_easy_perform(curl_);
    answer.error = error;
    // This is read even when the transfer failed; status then stays 0.
    curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &answer.status);
    curl_certinfo* chain = nullptr;
    if (curl_easy_getinfo(curl_, CURLINFO_CERTINFO, &chain) == CURLE_OK && chain != nullptr &&
        chain->num_of_certs > 0) {
      // certinfo[0] is the certificate the server presented itself. Each field is one "Name:value"
      // text line.
      for (curl_slist* field = chain->certinfo[0]; field != nullptr; field = field->next) {
        const std::string_view text = field->data;
        if (!text.starts_with("Serial Number:")) continue;
        // substr(14) skips the 14 characters of "Serial Number:". Only hex digits are kept,
        // lowercased, so "10:01" and "1001" both give "1001".
        for (const char c : text.substr(14)) {
          if (std::isxdigit(static_cast<unsigned char>(c))) {
            answer.serial.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
          }
        }
      }
    }
    return answer;
  }

 private:
  // The write callback appends each chunk to the string passed as WRITEDATA. It returns the full
  // byte count, because a smaller count makes libcurl abort the transfer.
  static std::size_t Collect(char* data, std::size_t size, std::size_t count, void* body) {
    static_cast<std::string*>(body)->append(data, size * count);
    return size * count;
  }

  std::string caFile_;
  CURL* curl_;
};

// The code of a create answer's short link "https:\/\/HOST\/CODE".
std::string CodeOf(const std::string& body) {
  const std::size_t start = body.find(R"(\/)", body.find("tinyurl"));
  const std::size_t end = body.find('"', start);
  if (start == std::string::npos || end == std::string::npos) return "";
  const std::string link = body.substr(0, end);
  return link.substr(link.rfind(R"(\/)") + 2);
}

// Waits (10 s at most) until the service's log holds `text`.
bool WaitForLog(const LinkdFixture& linkd, const std::string& text) {
  // 400 rounds of 25 ms give the 10 s bound. The log is read again each round, and false means the
  // text never appeared.
  for (int i = 0; i < 400; ++i) {
    if (linkd.ServiceLog().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return false;
}

// Each test gets its own temporary directory and private CA, plus three certificates with serials
// 0x1001, 0x2002 and 0x3003. The files the service is pointed at start out as the first
// certificate and key.
class LinkdTlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every certificate comes from this CA, so nothing below can run without it.
    ASSERT_TRUE(ca_.ok()) << ca_.error();
    first_ = ca_.Issue("first", 0x1001);
    second_ = ca_.Issue("second", 0x2002);
    third_ = ca_.Issue("third", 0x3003);
    // An empty certificate path means issuing failed; the CA's error text explains why.
    ASSERT_FALSE(third_.certificate.empty()) << ca_.error();
    Install(first_.certificate, first_.key);
  }

  // Puts the certificate and key files the service is given in place.
  void Install(const std::string& certificate, const std::string& key) {
    // overwrite_existing replaces the contents at the same paths. A running service therefore gets
    // the new pair on SIGHUP without any change to its --tls-cert and --tls-key arguments.
    fs::copy_file(certificate, certificate_, fs::copy_options::overwrite_existing);
    fs::copy_file(key, key_, fs::copy_options::overwrite_existing);
    // The service refuses a key file that other users can read, as the mode 0644 case further down
    // shows.
    chmod(key_.c_str(), 0600);
  }

  std::vector<std::string> TlsArguments() const {
    return {"--tls-cert", certificate_, "--tls-key", key_};
  }

  std::string Url(const LinkdFixture& linkd, const std::string& path) const {
    return "https://" + linkd.host() + path;
  }

  // Declaration order matters: ca_ and both file paths are built from directory_.File, so
  // directory_ must be initialized first.
  TemporaryDirectory directory_{"lumerin-linkd-tls"};
  PrivateCa ca_{directory_.File("ca")};
  IssuedCertificate first_;
  IssuedCertificate second_;
  IssuedCertificate third_;
  const std::string certificate_ = directory_.File("served.pem");
  const std::string key_ = directory_.File("served.key");
};

TEST_F(LinkdTlsTest, ServesHttpsAndWritesHttpsShortLinks) {
  LinkdFixture linkd(TlsArguments());
  ASSERT_TRUE(linkd.Start()) << linkd.ServiceLog();
  HttpsClient client(ca_.certificate());

  const HttpsAnswer health = client.Fetch(Url(linkd, "/healthz"));
  ASSERT_EQ(health.result, CURLE_OK) << health.error;
  EXPECT_EQ(health.status, 200);
  EXPECT_EQ(health.body, "ok\n");
  // Serial "1001" shows the service presents the first certificate installed in SetUp.
  EXPECT_EQ(health.serial, "1001");

  const HttpsAnswer created =
      client.Fetch(Url(linkd, "/create.php"), "url=http://txt1?0A1B&alias=&access_type=web");
  ASSERT_EQ(created.status, 200) << created.body;
  const std::string code = CodeOf(created.body);
  // The link must carry https, because the service itself serves TLS, and it must name the
  // service's own port.
  EXPECT_THAT(created.body, HasSubstr(R"({"tinyurl":"https:\/\/127.0.0.1:)" +
                                      std::to_string(PortOf(linkd.host())) + R"(\/)" + code +
                                      R"(","status":0,)"));
  // A query takes the short link with either scheme, or the bare code.
  for (const std::string& link :
       {"https://" + linkd.host() + "/" + code, "http://" + linkd.host() + "/" + code, code}) {
    // Every form must find the same long URL.
    const HttpsAnswer found = client.Fetch(Url(linkd, "/query.php"), "tinyurl=" + link);
    EXPECT_EQ(found.status, 200) << link;
    EXPECT_THAT(found.body, HasSubstr(R"("longurl":"http://txt1?0A1B"})")) << link;
  }
  EXPECT_THAT(linkd.ServiceLog(), HasSubstr("serving HTTPS with TLS certificate"));
  // The log must never carry PEM private key text.
  EXPECT_THAT(linkd.ServiceLog(), Not(HasSubstr("PRIVATE KEY")));
}

TEST_F(LinkdTlsTest, SighupServesARenewedCertificateAndKeepsItOverABadOne) {
  LinkdFixture linkd(TlsArguments());
  ASSERT_TRUE(linkd.Start()) << linkd.ServiceLog();
  // This client connects before any reload. The create on it further down shows that an open
  // connection survives a certificate change.
  HttpsClient kept(ca_.certificate());  // a connection open across the reloads
  ASSERT_EQ(kept.Fetch(Url(linkd, "/healthz")).serial, "1001");

  Install(second_.certificate, second_.key);
  ASSERT_EQ(kill(linkd.pid(), SIGHUP), 0);
  // "serial 2002" in the log marks the reload as done. A check before it could still see 1001.
  ASSERT_TRUE(WaitForLog(linkd, "serial 2002")) << linkd.ServiceLog();
  {
    // A new client forces a new handshake, and a handshake is where the new certificate shows.
    // kept may still be on its old connection.
    HttpsClient fresh(ca_.certificate());
    const HttpsAnswer health = fresh.Fetch(Url(linkd, "/healthz"));
    EXPECT_EQ(health.status, 200) << health.error;
    EXPECT_EQ(health.serial, "2002");
  }
  const HttpsAnswer onKept =
      kept.Fetch(Url(linkd, "/create.php"), "url=http://txt1?BEEF&alias=&access_type=web");
  EXPECT_EQ(onKept.status, 200) << onKept.error << onKept.body;

  // A certificate with another certificate's key is refused; the renewed
  // one is served on.
  Install(third_.certificate, second_.key);
  ASSERT_EQ(kill(linkd.pid(), SIGHUP), 0);
  // The service logs that it kept the current certificate, and a fresh handshake below still sees
  // 2002, not 3003.
  ASSERT_TRUE(WaitForLog(linkd, "kept the TLS certificate served so far: the TLS key in"))
      << linkd.ServiceLog();
  {
    HttpsClient fresh(ca_.certificate());
    const HttpsAnswer health = fresh.Fetch(Url(linkd, "/healthz"));
    EXPECT_EQ(health.status, 200) << health.error;
    EXPECT_EQ(health.serial, "2002");
  }
  // After the reloads the service must still shut down cleanly.
  EXPECT_TRUE(linkd.Stop());
}

TEST_F(LinkdTlsTest, CreatesGoOnWhileTheCertificateIsReloaded) {
  LinkdFixture linkd(TlsArguments());
  ASSERT_TRUE(linkd.Start()) << linkd.ServiceLog();
  HttpsClient first(ca_.certificate());  // libcurl set up before the threads
  ASSERT_EQ(first.Fetch(Url(linkd, "/healthz")).status, 200);

  constexpr int kThreads = 4;
  constexpr int kCreatesEach = 25;
  // Each thread has its own vector, so no container is shared while threads run; they are read
  // only after join.
  std::vector<std::vector<long>> statuses(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kCreatesEach; ++i) {
        // A new connection for every create, so that handshakes meet the
        // reloads.
        HttpsClient client(ca_.certificate());
        statuses[t].push_back(
            client
                .Fetch(Url(linkd, "/create.php"),
                       "url=http://txt1?" + std::to_string(t) + "A" + std::to_string(i) + "&alias=")
                .status);
      }
    });
  }
  // Six reloads alternate second, first, second and so on, 50 ms apart, so they overlap the
  // creates that are running.
  for (int reload = 0; reload < 6; ++reload) {
    const IssuedCertificate& next = reload % 2 == 0 ? second_ : first_;
    Install(next.certificate, next.key);
    ASSERT_EQ(kill(linkd.pid(), SIGHUP), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) {
    // Every create on every thread must return 200; no reload may break a handshake or a request.
    EXPECT_EQ(statuses[t], std::vector<long>(kCreatesEach, 200)) << "thread " << t;
  }
  // 4 threads times 25 creates gives 100 records, so no create was lost or stored twice.
  EXPECT_EQ(linkd.StoredRecordCount(), kThreads * kCreatesEach);
  EXPECT_TRUE(linkd.Stop()) << linkd.ServiceLog();
}

TEST_F(LinkdTlsTest, PlainHttpToTheTlsPortFailsAndTheServiceStaysUp) {
  LinkdFixture linkd(TlsArguments());
  ASSERT_TRUE(linkd.Start()) << linkd.ServiceLog();
  for (int i = 0; i < 3; ++i) {
    RawConnection plain(linkd.host());
    ASSERT_TRUE(plain.Send("GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    // A status of 0 means no HTTP reply could be parsed. Three rounds show that repeated plaintext
    // connections do not bring the service down.
    EXPECT_EQ(plain.ReadReply().status, 0) << "no HTTP answer without TLS";
  }
  HttpsClient client(ca_.certificate());
  EXPECT_EQ(client.Fetch(Url(linkd, "/healthz")).status, 200);
  EXPECT_TRUE(linkd.running());
}

TEST_F(LinkdTlsTest, UnservableCertificateOrKeyStopsTheStartWithItsReason) {
  // foreignKey is the second certificate's key, so it does not match served.pem. openKey is a copy
  // of the first key that other users can read.
  const std::string foreignKey = directory_.File("foreign.key");
  fs::copy_file(second_.key, foreignKey);
  chmod(foreignKey.c_str(), 0600);
  const std::string openKey = directory_.File("open.key");
  fs::copy_file(first_.key, openKey);
  chmod(openKey.c_str(), 0644);
  struct Case {
    std::vector<std::string> arguments;
    int exitStatus;
    std::string reason;
  };
  // Exit status 2 is for a flag given without its partner; 1 is for files that cannot be served.
  // none.pem is never created, and passing key_ as the certificate gives a file with no
  // certificate in it.
  const std::vector<Case> cases = {
      {{"--tls-cert", certificate_}, 2, "--tls-cert and --tls-key go together"},
      {{"--tls-key", key_}, 2, "--tls-cert and --tls-key go together"},
      {{"--tls-cert", certificate_, "--tls-key", foreignKey},
       1,
       "does not belong to the certificate"},
      {{"--tls-cert", certificate_, "--tls-key", openKey}, 1, "is open to other users (mode 0644)"},
      {{"--tls-cert", directory_.File("none.pem"), "--tls-key", key_},
       1,
       "cannot read the TLS certificate file"},
      {{"--tls-cert", key_, "--tls-key", key_}, 1, "holds no PEM certificate"},
  };
  for (const Case& c : cases) {
    // Every run uses the same database path, which the last check expects never to exist.
    std::vector<std::string> arguments = {"--listen", "127.0.0.1:0", "--db",
                                          directory_.File("links.db")};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const testsupport::ChildResult result =
        testsupport::RunChildProcess(LUMERIN_LINKD_PATH, arguments, "");
    EXPECT_EQ(result.exitStatus, c.exitStatus) << c.reason << ": " << result.errors;
    EXPECT_THAT(result.errors, HasSubstr(c.reason));
    // Without "listening on", the service refused before it opened its port.
    EXPECT_THAT(result.output, Not(HasSubstr("listening on"))) << c.reason;
    EXPECT_THAT(result.errors, Not(HasSubstr("PRIVATE KEY"))) << c.reason;
  }
  // No database file after all six cases means every refusal came before the database was opened.
  EXPECT_FALSE(fs::exists(directory_.File("links.db"))) << "refused before the database";
}

// --- the scheme behind a proxy -------------------------------------------

// The short link of a create sent from `source` with `headers`.
std::string ShortLinkOf(const LinkdFixture& linkd, const char* source, const std::string& headers) {
  // The connection uses `source` as its client address, which is what the trusted-proxy check
  // looks at.
  RawConnection connection(linkd.host(), source);
  const std::string body = "url=http://txt1?AB12";
  if (!connection.Send(RawPostOf("/create.php", headers, body))) return "";
  const Reply reply = connection.ReadReply();
  const std::size_t start = reply.body.find(R"("tinyurl":")");
  if (start == std::string::npos) return "";
  const std::size_t end = reply.body.find(R"(\/)", start + 20);
  return reply.body.substr(start + 11, end - start - 11);
}

TEST(LinkdScheme, ForwardedProtoCountsOnlyFromATrustedProxy) {
  LinkdFixture linkd({"--trusted-proxy", "127.0.0.2"});
  ASSERT_TRUE(linkd.Start()) << linkd.ServiceLog();
  const std::string https = R"(https:\/\/127.0.0.1)";
  const std::string http = R"(http:\/\/127.0.0.1)";
  struct Case {
    const char* source;
    std::string headers;
    std::string written;
  };
  const std::vector<Case> cases = {
      {"127.0.0.2", "X-Forwarded-Proto: https\r\n", https},
      {"127.0.0.2", "x-forwarded-proto: HTTPS\r\n", https},
      {"127.0.0.2", "X-Forwarded-Proto: http\r\n", http},
      {"127.0.0.2", "", http},
      {"127.0.0.2", "X-Forwarded-Proto: http, https\r\n", https},
      {"127.0.0.2", "X-Forwarded-Proto: https, http\r\n", http},
      {"127.0.0.2", "X-Forwarded-Proto: https\r\nX-Forwarded-Proto: http\r\n", http},
      {"127.0.0.2", "X-Forwarded-Proto: http\r\nX-Forwarded-Proto: https\r\n", https},
      {"127.0.0.2", "X-Forwarded-Proto: ftp\r\n", http},
      {"127.0.0.1", "X-Forwarded-Proto: https\r\n", http},  // not a trusted proxy
      {"127.0.0.3", "X-Forwarded-Proto: https\r\n", http},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShortLinkOf(linkd, c.source, c.headers), c.written) << c.source << " " << c.headers;
  }
}

TEST(LinkdScheme, PublicHostAsAUrlFixesSchemeAndHost) {
  struct Case {
    std::string publicHost;
    const char* source;
    std::string headers;
    std::string written;
  };
  // A scheme in --public-host wins over a trusted X-Forwarded-Proto. A trailing slash is dropped
  // but the port is kept. A bare host leaves the scheme to the trusted header.
  const std::vector<Case> cases = {
      {"https://links.example", "127.0.0.1", "", R"(https:\/\/links.example)"},
      {"HTTPS://links.example:8443/", "127.0.0.1", "", R"(https:\/\/links.example:8443)"},
      {"http://links.example", "127.0.0.2", "X-Forwarded-Proto: https\r\n",
       R"(http:\/\/links.example)"},
      {"links.example", "127.0.0.2", "X-Forwarded-Proto: https\r\n", R"(https:\/\/links.example)"},
      {"links.example", "127.0.0.1", "X-Forwarded-Proto: https\r\n", R"(http:\/\/links.example)"},
  };
  for (const Case& c : cases) {
    LinkdFixture linkd({"--public-host", c.publicHost, "--trusted-proxy", "127.0.0.2"});
    ASSERT_TRUE(linkd.Start()) << linkd.ServiceLog();
    EXPECT_EQ(ShortLinkOf(linkd, c.source, c.headers), c.written) << c.publicHost;
  }
  // The service refuses a path, a scheme other than http or https, and an empty host, each with
  // exit status 2.
  for (const std::string bad : {"https://links.example/path", "ftp://links.example", "https://"}) {
    const testsupport::ChildResult result =
        testsupport::RunChildProcess(LUMERIN_LINKD_PATH, {"--public-host", bad}, "");
    EXPECT_EQ(result.exitStatus, 2) << bad;
    EXPECT_THAT(result.errors, HasSubstr("--public-host must be")) << bad;
  }
}

// --- behind a TLS-terminating haproxy ------------------------------------

constexpr const char* kHaproxy = "/usr/sbin/haproxy";

// A loopback port that was free a moment ago.
std::uint16_t FreePort() {
  // Binding to port 0 lets the kernel choose a free loopback port, and getsockname reads which
  // one. The socket is closed, so another process could take the port before haproxy binds it.
  // Returns 0 when bind or getsockname fails.
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  std::uint16_t port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  close(fd);
  return port;
}

// haproxy in the foreground, terminating TLS on `port` with `pemBundle`
// (certificate and key) in front of the service at `backend`, as
// docs/scale-out.md configures it; killed when the object goes.
class Haproxy {
 public:
  Haproxy(const TemporaryDirectory& directory, std::uint16_t port, const std::string& pemBundle,
          const std::string& backend)
      : log_(directory.File("haproxy.log")) {
    const std::string configuration = directory.File("haproxy.cfg");
    // The frontend terminates TLS with the bundle and overwrites X-Forwarded-Proto with https.
    // option forwardfor adds the client address, and the single backend server is the service at
    // `backend`.
    std::ofstream(configuration) << "global\n"
                                    "  maxconn 100\n"
                                    "defaults\n"
                                    "  mode http\n"
                                    "  timeout connect 2s\n"
                                    "  timeout client 10s\n"
                                    "  timeout server 10s\n"
                                    "  option http-keep-alive\n"
                                    "  option forwardfor\n"
                                    "frontend links\n"
                                    "  bind 127.0.0.1:"
                                 << port << " ssl crt " << pemBundle
                                 << " alpn http/1.1\n"
                                    "  http-request set-header X-Forwarded-Proto https\n"
                                    "  default_backend linkd\n"
                                    "backend linkd\n"
                                    "  server linkd1 "
                                 << backend << "\n";
    // One descriptor takes both stdout and stderr. The parent closes its copy once the child has
    // started.
    const int log = open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // -db keeps haproxy in the foreground, so pid_ is the process that KillChild stops.
    pid_ = testsupport::StartChild({kHaproxy, "-f", configuration, "-db"},
                                   {.output = log, .errors = log});
    close(log);
  }
  Haproxy(const Haproxy&) = delete;
  Haproxy& operator=(const Haproxy&) = delete;
  // pid_ stays -1 unless a child was started, and only then is one killed.
  ~Haproxy() {
    if (pid_ > 0) testsupport::KillChild(pid_);
  }

  [[nodiscard]] std::string Log() const { return testsupport::FileBytes(log_); }

 private:
  std::string log_;
  pid_t pid_ = -1;
};

TEST_F(LinkdTlsTest, BehindHaproxyTerminatingTlsShortLinksAreHttps) {
  if (access(kHaproxy, X_OK) != 0) GTEST_SKIP() << "haproxy is not installed (tools/setup.sh)";
  LinkdFixture linkd({"--trusted-proxy", "127.0.0.1"});
  ASSERT_TRUE(linkd.Start()) << linkd.ServiceLog();
  const std::string bundle = directory_.File("haproxy.pem");
  // The bundle is the certificate followed by its key in one PEM file, which is what the crt line
  // reads.
  std::ofstream(bundle) << testsupport::FileBytes(first_.certificate)
                        << testsupport::FileBytes(first_.key);
  chmod(bundle.c_str(), 0600);
  const std::uint16_t port = FreePort();
  ASSERT_NE(port, 0);
  Haproxy haproxy(directory_, port, bundle, linkd.host());
  const std::string front = "https://127.0.0.1:" + std::to_string(port);

  HttpsClient client(ca_.certificate());
  HttpsAnswer health;
  // Up to 200 polls of 50 ms, about 10 s, while haproxy starts up.
  for (int i = 0; i < 200 && health.status != 200; ++i) {  // until haproxy listens
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    health = client.Fetch(front + "/healthz");
  }
  ASSERT_EQ(health.status, 200) << health.error << "\n" << haproxy.Log();
  EXPECT_EQ(health.serial, "1001");

  // haproxy replaces the header a client sends itself.
  for (const std::string& header : {std::string(), std::string("X-Forwarded-Proto: http")}) {
    const HttpsAnswer created =
        client.Fetch(front + "/create.php", "url=http://txt1?FACE&alias=&access_type=web", header);
    ASSERT_EQ(created.status, 200) << created.body;
    const std::string code = CodeOf(created.body);
    // The expected link names haproxy's front port, not the service's port.
    EXPECT_THAT(created.body, HasSubstr(R"({"tinyurl":"https:\/\/127.0.0.1:)" +
                                        std::to_string(port) + R"(\/)" + code + R"(")"))
        << header;
    const HttpsAnswer found = client.Fetch(front + "/query.php", "tinyurl=" + front + "/" + code);
    EXPECT_EQ(found.status, 200) << found.body;
  }
  // Straight to the service, not through the proxy, the link is plain.
  RawConnection direct(linkd.host());
  ASSERT_TRUE(direct.Send(RawPostOf("/create.php", "", "url=http://txt1?FACE")));
  EXPECT_THAT(direct.ReadReply().body, HasSubstr(R"("tinyurl":"http:\/\/)"));
}

}  // namespace
}  // namespace lumerin
