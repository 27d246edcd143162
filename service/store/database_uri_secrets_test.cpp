#include "service/store/database_uri_secrets.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace lumerin {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

struct UriCase {
  const char* uri;
  const char* secret;  // nullptr: the URI holds no password
};

// Passwords written every way libpq reads them, and URIs that hold none.
constexpr UriCase kUris[] = {
    {"postgresql://lumerin:Zq9%zzS3cret@db.internal/lumerin", "Zq9%zzS3cret"},
    {"postgresql://lumerin:s3cret@db.internal:5432/lumerin?sslmode=verify-full", "s3cret"},
    {"postgres://lumerin:p%40ss%2Fw0rd@db/lumerin", "p%40ss%2Fw0rd"},
    {"postgresql://lumerin:pa/ss@db/lumerin", "pa/ss"},
    {"postgresql://lumerin:a@b@db/lumerin", "a@b"},
    {"postgresql:///lumerin?host=/run/pg&password=kw-s3cret", "kw-s3cret"},
    {"postgresql://db/lumerin?sslpassword=keyS3cret&sslmode=require", "keyS3cret"},
    {"postgresql://db/lumerin?pass%77ord=hidden1", "hidden1"},
    {"postgresql://lumerin:@db/lumerin", ""},
    {"postgresql://lumerin@db.internal:5432/lumerin?sslmode=verify-full", nullptr},
    {"postgresql:///lumerin?host=/run/pg&passfile=/etc/lumerin/pgpass", nullptr},
    {"postgresql://db/lumerin?application_name=a:b@c", nullptr},
};

TEST(DatabaseUriSecrets, RefusesEveryPasswordWithoutQuotingIt) {
  for (const UriCase& c : kUris) {
    const Status status = RefuseUriPassword(c.uri, "--db");
    if (c.secret == nullptr) {
      EXPECT_TRUE(status.ok()) << c.uri << ": " << status.message();
      continue;
    }
    ASSERT_FALSE(status.ok()) << c.uri;
    EXPECT_THAT(status.message(), HasSubstr("--db"));
    EXPECT_THAT(status.message(), HasSubstr("pgpass"));
    EXPECT_THAT(status.message(), Not(HasSubstr(c.uri)));
    if (*c.secret != '\0') {
      EXPECT_THAT(status.message(), Not(HasSubstr(c.secret))) << c.uri;
    }
  }
}

TEST(DatabaseUriSecrets, ScrubsTheSecretAsWrittenAndDecoded) {
  for (const UriCase& c : kUris) {
    if (c.secret == nullptr || *c.secret == '\0') continue;
    const std::string quoted = std::string("invalid token: \"") + c.secret + "\" in " + c.uri;
    const std::string scrubbed = ScrubUriSecrets(quoted, c.uri);
    EXPECT_THAT(scrubbed, Not(HasSubstr(c.secret))) << c.uri;
    EXPECT_THAT(scrubbed, HasSubstr("****"));
    EXPECT_THAT(scrubbed, HasSubstr("invalid token"));
  }
  // libpq reports what it decoded, too.
  EXPECT_EQ(ScrubUriSecrets("user lumerin, password p@ss/w0rd",
                            "postgres://lumerin:p%40ss%2Fw0rd@db/lumerin"),
            "user lumerin, password ****");
  EXPECT_EQ(ScrubUriSecrets("nothing to hide", "postgresql://lumerin@db/lumerin"),
            "nothing to hide");
}

TEST(DatabaseUriSecrets, AddsAPasswordAsOneEncodedParameter) {
  EXPECT_EQ(UriWithPassword("postgresql://lumerin@db/lumerin", "a b&c=d%"),
            "postgresql://lumerin@db/lumerin?password=a%20b%26c%3Dd%25");
  EXPECT_EQ(UriWithPassword("postgresql:///lumerin?host=/run/pg", "Zq9-._~"),
            "postgresql:///lumerin?host=/run/pg&password=Zq9-._~");
  // What is added is found again by the scrubber.
  const std::string uri = UriWithPassword("postgresql://lumerin@db/lumerin", "s3cret/@x");
  EXPECT_EQ(ScrubUriSecrets("failed for s3cret/@x", uri), "failed for ****");
}

}  // namespace
}  // namespace lumerin
