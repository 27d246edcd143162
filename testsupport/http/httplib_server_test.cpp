/*
 * Checks that an HttplibServer answers its registered route, and that after Stop its port no
 * longer answers.
 */
#include "testsupport/http/httplib_server.h"

#include "gtest/gtest.h"

namespace lumerin::testsupport {
namespace {

TEST(HttplibServer, ServesItsRoutesUntilStopped) {
  HttplibServer server([](httplib::Server& routes) {
    routes.Get("/a", [](const httplib::Request&, httplib::Response& answer) {
      answer.set_content("body", "text/plain");
    });
  });
  httplib::Client client("127.0.0.1", server.port());
  const httplib::Result result = client.Get("/a");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 200);
  EXPECT_EQ(result->body, "body");

  server.Stop();
  httplib::Client late("127.0.0.1", server.port());
  // Nothing listens on the port any more, so the request gets no result.
  EXPECT_FALSE(late.Get("/a"));
}

}  // namespace
}  // namespace lumerin::testsupport
