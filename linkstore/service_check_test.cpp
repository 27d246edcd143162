// The check of a service address against real servers on loopback: our own
// service over HTTP and HTTPS, a Shlink that refuses a key, web servers that
// are no link service, and a port where nothing listens.
#include "linkstore/service_check.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "linkstore/adapters/link_service_factory.h"
#include "linkstore/contract_link_service.h"
#include "testsupport/files/temporary_directory.h"
#include "testsupport/http/scripted_server.h"
#include "testsupport/linkd/linkd_fixture.h"
#include "testsupport/shorteners/shlink_server.h"
#include "testsupport/tls/private_ca.h"

namespace lumerin {
namespace {

using testsupport::LinkdFixture;
using testsupport::Reply;
using testsupport::ScriptedServer;

// Ten seconds bounds each request of a check; the empty second member sets no stop, so only the
// deadline can cut a request short.
const RequestControl kQuick{std::chrono::seconds(10), {}};

// The check of our own kind of service at "scheme://authority".
ServiceCheck CheckContract(const std::string& scheme, const std::string& authority,
                           const std::string& caFile = "") {
  const ContractLinkService service(ServiceAddress{authority, "", scheme, caFile});
  // The probe asks /healthz for HTTP 200 and uses the same CA file as the service. An empty caFile
  // leaves both on the system's authorities.
  return CheckLinkService(service, {scheme + "://" + authority + "/healthz", caFile, true}, kQuick);
}

TEST(ServiceCheck, OurOwnServiceIsFoundAndStoresNothing) {
  LinkdFixture linkd;
  ASSERT_TRUE(linkd.Start()) << linkd.ServiceLog();
  const ServiceCheck check = CheckContract("http", linkd.host());
  EXPECT_EQ(check.finding, ServiceFinding::kLinkService) << check.detail;
  // The lookup asks for a code nobody was given, so a count of zero shows that neither request of
  // the check stored a record.
  EXPECT_EQ(linkd.StoredRecordCount(), 0);
}

TEST(ServiceCheck, NothingListeningIsUnreachable) {
  LinkdFixture linkd;
  ASSERT_TRUE(linkd.Start()) << linkd.ServiceLog();
  const std::string host = linkd.host();
  // Stopping the service after reading its host leaves an address where nothing answers. The check
  // must call that unreachable, not "no link service".
  ASSERT_TRUE(linkd.Stop());
  EXPECT_EQ(CheckContract("http", host).finding, ServiceFinding::kUnreachable);
}

TEST(ServiceCheck, WebServersThatAreNoLinkServiceAreToldApart) {
  const struct {
    const char* name;
    int status;
    const char* body;
  } cases[] = {
      {"a page for every path", 200, "<html>hello</html>"},
      {"not found for every path", 404, "<html>no such page</html>"},
      {"an error for every path", 500, "oops"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    // Every path gets the same reply, so both the GET of /healthz and the lookup see it. Even the
    // 200 row must fail, on the lookup's answer.
    ScriptedServer server([&row](const testsupport::ReceivedRequest&) {
      return Reply::Answer(row.status, row.body);
    });
    const std::string authority = server.BaseUrl().substr(std::string("http://").size());
    const ServiceCheck check = CheckContract("http", authority);
    EXPECT_EQ(check.finding, ServiceFinding::kNotALinkService) << check.detail;
  }
}

TEST(ServiceCheck, CertificatesDecideOverHttps) {
  testsupport::TemporaryDirectory directory;
  testsupport::PrivateCa ca((directory.path() / "ca").string());
  ASSERT_TRUE(ca.ok()) << ca.error();
  const testsupport::IssuedCertificate issued = ca.Issue("service", 0x3001);
  ASSERT_FALSE(issued.certificate.empty()) << ca.error();
  LinkdFixture linkd({"--tls-cert", issued.certificate, "--tls-key", issued.key});
  ASSERT_TRUE(linkd.Start()) << linkd.ServiceLog();

  const ServiceCheck trusted = CheckContract("https", linkd.host(), ca.certificate());
  EXPECT_EQ(trusted.finding, ServiceFinding::kLinkService) << trusted.detail;

  // Without the CA file the system's authorities decide, and the private CA is not among them. The
  // same service is then not trusted, and the detail names the certificate.
  const ServiceCheck untrusted = CheckContract("https", linkd.host());
  EXPECT_EQ(untrusted.finding, ServiceFinding::kNotTrusted);
  EXPECT_NE(untrusted.detail.find("certificate"), std::string::npos) << untrusted.detail;

  // The TLS port named with http://: something answers, but not as a service.
  EXPECT_NE(CheckContract("http", linkd.host()).finding, ServiceFinding::kLinkService);
}

TEST(ServiceCheck, AShortenerTellsARefusedKeyFromAGoodOne) {
  testsupport::ShlinkServer shlink;
  const struct {
    const char* key;
    ServiceFinding finding;
  } cases[] = {
      {"test-key-7a1f", ServiceFinding::kLinkService},
      {"a-wrong-key", ServiceFinding::kCredentialsRefused},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.key);
    // Each row builds a Shlink-kind service through the factory with a different key; the other
    // two credential fields are empty.
    StatusOr<std::unique_ptr<LinkService>> service =
        MakeLinkService("shlink", shlink.BaseUrl(), {row.key, "", ""});
    ASSERT_TRUE(service.ok()) << service.status().message();
    // mustAnswerOk is left false, so any HTTP answer from the root passes the GET. The lookup
    // alone then decides between kLinkService and kCredentialsRefused.
    const ServiceCheck check = CheckLinkService(**service, {shlink.BaseUrl() + "/"}, kQuick);
    EXPECT_EQ(check.finding, row.finding) << check.detail;
    // The detail is shown to people, so neither the accepted nor the refused key may appear in it.
    EXPECT_EQ(check.detail.find(row.key), std::string::npos) << "the key is never shown";
  }
}

}  // namespace
}  // namespace lumerin
