/*
 * Tests ParseServiceOptions: the defaults with no arguments, the value each option sets, a list of
 * arguments that must be refused, and the rules that keep database passwords off the command line.
 * The Parse helper turns a vector into the span the parser takes and copies the result into the
 * caller's struct only on success.
 */
#include "service/program/service_options.h"

#include <gtest/gtest.h>

#include <vector>

namespace lumerin {
namespace {

// On success *options is replaced as a whole, so fields from an earlier call on the same struct do
// not carry over; on failure it is left as it was.
Status Parse(std::vector<const char*> args, ServiceOptions* options) {
  StatusOr<ServiceOptions> parsed = ParseServiceOptions(args);
  if (parsed.ok()) *options = std::move(parsed).value();
  return parsed.status();
}

TEST(ServiceOptions, DefaultsWithoutArguments) {
  ServiceOptions options;
  // An empty argument list must parse and leave every field at its initializer.
  ASSERT_TRUE(Parse({}, &options).ok());
  EXPECT_EQ(options.listenAddress, "127.0.0.1");
  EXPECT_EQ(options.listenPort, 7312);
  EXPECT_EQ(options.databasePath, "") << "the default location is chosen at start";
  EXPECT_EQ(options.publicHost, "");
  EXPECT_EQ(options.pidFilePath, "");
  EXPECT_EQ(options.maxConnectionsPerAddress, 1024u);
  EXPECT_EQ(options.rates.requests.perSecond, 200);
  EXPECT_EQ(options.rates.requests.burst, 1000);
  EXPECT_EQ(options.rates.misses.perSecond, 1);
  EXPECT_EQ(options.rates.misses.burst, 60);
  EXPECT_EQ(options.cacheBytes, 64u * 1024 * 1024);
  EXPECT_EQ(options.accessLog, "stderr");
  EXPECT_FALSE(options.help);
  EXPECT_FALSE(options.version);
  EXPECT_FALSE(options.stopLocal);
}

TEST(ServiceOptions, ParsesLimits) {
  ServiceOptions options;
  // Rate 0 is the lowest accepted value, and 0.25 shows that rates may be fractions; two
  // --trusted-proxy values, one IPv4 and one IPv6, are both accepted.
  ASSERT_TRUE(Parse({"--request-rate", "0", "--request-burst", "5", "--miss-rate", "0.25",
                     "--miss-burst", "3", "--max-connections-per-address", "16", "--trusted-proxy",
                     "10.0.0.1", "--trusted-proxy", "::1"},
                    &options)
                  .ok());
  EXPECT_EQ(options.rates.requests.perSecond, 0);
  EXPECT_EQ(options.rates.requests.burst, 5);
  // 0.25 is exact in binary, so an exact comparison on the double holds.
  EXPECT_EQ(options.rates.misses.perSecond, 0.25);
  EXPECT_EQ(options.rates.misses.burst, 3);
  EXPECT_EQ(options.maxConnectionsPerAddress, 16u);
}

TEST(ServiceOptions, ParsesEachOption) {
  ServiceOptions options;
  // Flags mixed with value options all take effect; --help does not stop the parse.
  ASSERT_TRUE(Parse({"--listen", "[::1]:0", "--db", "/tmp/x.db", "--public-host",
                     "example.org:8080", "--pid-file", "/run/l.pid", "--cache-mib", "0",
                     "--access-log", "/var/log/l.log", "--help", "--version", "--stop-local"},
                    &options)
                  .ok());
  EXPECT_EQ(options.cacheBytes, 0u);
  EXPECT_EQ(options.accessLog, "/var/log/l.log");
  // The brackets of "[::1]" are cut off, and listenIpv6 records that they were there.
  EXPECT_EQ(options.listenAddress, "::1");
  EXPECT_TRUE(options.listenIpv6);
  EXPECT_EQ(options.listenPort, 0);
  EXPECT_EQ(options.databasePath, "/tmp/x.db");
  EXPECT_EQ(options.publicHost, "example.org:8080");
  EXPECT_EQ(options.pidFilePath, "/run/l.pid");
  EXPECT_TRUE(options.help);
  EXPECT_TRUE(options.version);
  EXPECT_TRUE(options.stopLocal);

  // A URI naming a user but no password passes RefuseUriPassword.
  ASSERT_TRUE(Parse({"--db", "postgresql://linkd@db/links", "--read-db", "postgresql://r1/links",
                     "--read-db", "postgres://r2/links"},
                    &options)
                  .ok());
  EXPECT_EQ(options.databasePath, "postgresql://linkd@db/links");
  EXPECT_EQ(options.readDatabases,
            (std::vector<std::string>{"postgresql://r1/links", "postgres://r2/links"}));

  // An uppercase scheme and one trailing slash are accepted, and the TLS pair comes together as
  // the check after the loop needs.
  ASSERT_TRUE(Parse({"--public-host", "HTTPS://links.example:8443/", "--tls-cert", "/etc/c.pem",
                     "--tls-key", "/etc/c.key"},
                    &options)
                  .ok());
  EXPECT_EQ(options.publicScheme, "https");
  EXPECT_EQ(options.publicHost, "links.example:8443");
  EXPECT_EQ(options.tlsCertificatePath, "/etc/c.pem");
  EXPECT_EQ(options.tlsKeyPath, "/etc/c.key");
  ServiceOptions plain;
  // A fresh struct, so the "https" of the previous parse cannot linger in the scheme.
  ASSERT_TRUE(Parse({"--public-host", "links.example"}, &plain).ok());
  EXPECT_EQ(plain.publicScheme, "") << "the scheme follows the request";

  ASSERT_TRUE(Parse({"--listen", "0.0.0.0:65535"}, &options).ok());
  EXPECT_EQ(options.listenAddress, "0.0.0.0");
  EXPECT_FALSE(options.listenIpv6);
  EXPECT_EQ(options.listenPort, 65535);
  EXPECT_EQ(options.listenUnixPath, "");

  ASSERT_TRUE(Parse({"--listen", "unix:/run/user/7/lumerin/lumerin-linkd.sock"}, &options).ok());
  EXPECT_EQ(options.listenUnixPath, "/run/user/7/lumerin/lumerin-linkd.sock");
  ASSERT_TRUE(Parse({"--listen", "127.0.0.1:1"}, &options).ok());
  EXPECT_EQ(options.listenUnixPath, "") << "the last --listen counts";
}

TEST(ServiceOptions, RefusesMalformedArguments) {
  // Each case fails for one reason: "1e3" stops at the exponent, "1.5" fails the whole-number
  // checks, a lone --tls-cert fails the pairing check, and "--tls-cert" with an empty path fails
  // before pairing is checked.
  const std::vector<std::vector<const char*>> cases = {
      {"--listen"},
      {"--listen", "127.0.0.1"},
      {"--listen", "127.0.0.1:"},
      {"--listen", "127.0.0.1:65536"},
      {"--listen", "127.0.0.1:-1"},
      {"--listen", "127.0.0.1:80x"},
      {"--listen", "localhost:80"},
      {"--listen", "::1:80"},
      {"--listen", "unix:"},
      {"--listen", "unix:relative.sock"},
      {"--db", ""},
      {"--read-db", "/tmp/replica.db"},
      {"--read-db"},
      {"--pid-file"},
      {"--pid-file", ""},
      {"--public-host", ""},
      {"--public-host", "a/b"},
      {"--public-host", "a\"b"},
      {"--public-host", "a b"},
      {"--public-host", "user@host"},
      {"--public-host", "https://"},
      {"--public-host", "https://a/b"},
      {"--public-host", "ftp://a"},
      {"--public-host", "https://user@a"},
      {"--tls-cert", "/etc/c.pem"},
      {"--tls-key", "/etc/c.key"},
      {"--tls-cert", "", "--tls-key", "/etc/c.key"},
      {"--request-rate", "-1"},
      {"--request-rate", "fast"},
      {"--request-burst", "0"},
      {"--miss-rate", "1e3"},
      {"--miss-burst", ""},
      {"--max-connections-per-address", "0"},
      {"--max-connections-per-address", "1.5"},
      {"--trusted-proxy", "proxy.example"},
      {"--cache-mib", "1.5"},
      {"--cache-mib", "65537"},
      {"--access-log", ""},
      {"--port", "1"},
      {"extra"},
  };
  for (const auto& args : cases) {
    ServiceOptions options;
    const Status status = Parse(args, &options);
    // The message shows at most the first two arguments, enough to tell the cases apart.
    EXPECT_FALSE(status.ok()) << args[0] << " " << (args.size() > 1 ? args[1] : "");
  }
}

TEST(ServiceOptions, DatabasePasswordsComeOnlyFromAFile) {
  // Each case pairs arguments with the start its error message must have.
  const std::vector<std::pair<std::vector<const char*>, const char*>> cases = {
      {{"--db", "postgresql://lumerin:Zq9%zzS3cret@db/lumerin"}, "--db: the URI holds a password"},
      {{"--db", "postgresql://lumerin@db/lumerin", "--read-db",
        "postgresql://db/lumerin?password=S3cret"},
       "--read-db: the URI holds a password"},
      {{"--db", "links.db", "--db-password-file", "/etc/lumerin/db-password"},
       "--db-password-file needs a PostgreSQL database"},
      {{"--db-password-file", "/etc/lumerin/db-password"},
       "--db-password-file needs a PostgreSQL database"},
  };
  for (const auto& [args, reason] : cases) {
    ServiceOptions options;
    const Status status = Parse(args, &options);
    // rfind with position 0 matches only at the start, so this is a prefix test.
    EXPECT_EQ(status.message().rfind(reason, 0), 0u) << status.message();
    // The password text must never be echoed back in the error.
    EXPECT_EQ(status.message().find("S3cret"), std::string::npos);
  }
  ServiceOptions options;
  // A PostgreSQL --db with query options and a password file is accepted in either order.
  ASSERT_TRUE(Parse({"--db", "postgresql://lumerin@db/lumerin?sslmode=verify-full",
                     "--db-password-file", "/run/credentials/lumerin-linkd/db-password"},
                    &options)
                  .ok());
  EXPECT_EQ(options.databasePasswordFile, "/run/credentials/lumerin-linkd/db-password");
}

}  // namespace
}  // namespace lumerin
