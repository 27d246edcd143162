/*
 * Runs CreateShortLink and LookupShortLink against a ScriptedServer on loopback, which answers
 * each request through a callback and records what it received. The tests check the request each
 * call sends: method, target, and body byte for byte. They check how a code or long URL is cut out
 * of an answer by its fixed markers, and which status a failed call reports in the RequestControl
 * form. They also check that a stop or an unreachable address ends a call. Most cases are tables
 * run in a loop, each row with its own server and a SCOPED_TRACE naming the row.
 */
#include "linkstore/short_link_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stop_token>
#include <string>
#include <thread>

#include "testsupport/http/scripted_server.h"

namespace lumerin {
namespace {

using testsupport::ClosedLoopbackPort;
using testsupport::ReceivedRequest;
using testsupport::Reply;
using testsupport::ScriptedServer;

// A server that answers every request with `status` and `body`.
ScriptedServer AnsweringServer(int status, std::string body) {
  // The lambda holds copies of status and body, so the server keeps them after this function has
  // returned.
  return ScriptedServer(
      [status, body](const ReceivedRequest&) { return Reply::Answer(status, body); });
}

// `text` with every "HOST" replaced by `host`.
std::string WithHost(std::string text, const std::string& host) {
  for (std::size_t at = text.find("HOST"); at != std::string::npos; at = text.find("HOST", at)) {
    text.replace(at, 4, host);
  }
  return text;
}

TEST(CreateShortLink, PostsTheLongUrlUnencodedToTheCreateEndpoint) {
  ScriptedServer server = AnsweringServer(200, "{}");
  const ServiceAddress service{server.Address()};
  (void)CreateShortLink(service, "http://txt1?0A1B");
  // Exactly one request, although "{}" holds no marker: a failed create is not sent again.
  ASSERT_EQ(server.Requests().size(), 1u);
  const ReceivedRequest request = server.Requests()[0];
  EXPECT_EQ(request.Method(), "POST");
  EXPECT_EQ(request.Target(), "/create.php");
  // The long URL arrives as given, its "?" not percent-encoded, with an empty alias.
  EXPECT_EQ(request.body, "url=http://txt1?0A1B&alias=&access_type=web");
}

TEST(CreateShortLink, TakesTheCodeOutOfTheAnswer) {
  struct Case {
    const char* name;
    int status;
    std::string body;  // "HOST" stands for the server's address
    std::string code;  // "HOST" likewise
  };
  const Case cases[] = {
      {"escaped slashes and a further member", 200,
       "{\"tinyurl\":\"http:\\/\\/HOST\\/Ab3dE\",\"status\":0,\"err_msg\":\"\"}", "Ab3dE"},
      {"unescaped slashes", 200, "{\"tinyurl\":\"http://HOST/Ab3dE\",\"status\":0}", "Ab3dE"},
      {"members before the object are free", 200,
       "junk {\"tinyurl\":\"http:\\/\\/HOST\\/Ab3dE\",\"x\":1}", "Ab3dE"},
      // The same service known under another name still gives a bare code.
      {"another host", 200, "{\"tinyurl\":\"http:\\/\\/other.example\\/Ab3dE\",\"status\":0}",
       "Ab3dE"},
      {"another scheme", 200, "{\"tinyurl\":\"https:\\/\\/HOST\\/Ab3dE\",\"status\":0}", "Ab3dE"},
      // What could never be restored is not a code.
      {"a path after the authority", 200, "{\"tinyurl\":\"http:\\/\\/x\\/ab\\/cd\",\"s\":0}", ""},
      {"no authority", 200, "{\"tinyurl\":\"http:\\/\\/\\/Ab3dE\",\"s\":0}", ""},
      {"a colon", 200, "{\"tinyurl\":\"Ab:3dE\",\"s\":0}", ""},
      {"a dash", 200, "{\"tinyurl\":\"Ab-3dE\",\"s\":0}", ""},
      {"a blank", 200, "{\"tinyurl\":\"Ab 3dE\",\"s\":0}", ""},
      {"shorter than five bytes", 200, "{\"tinyurl\":\"http:\\/\\/HOST\\/Ab3d\",\"s\":0}", ""},
      {"a prefix joined by removing one is removed too", 200,
       "{\"tinyurl\":\"http://http://HOST/HOST/Ab3dE\",\"status\":0}", "Ab3dE"},
      {"tinyurl the only member", 200, "{\"tinyurl\":\"http:\\/\\/HOST\\/Ab3dE\"}", ""},
      {"space after the colon", 200, "{\"tinyurl\": \"http:\\/\\/HOST\\/Ab3dE\",\"status\":0}", ""},
      {"tinyurl not first", 200, "{\"status\":0,\"tinyurl\":\"http:\\/\\/HOST\\/Ab3dE\",\"a\":1}",
       ""},
      {"error answer", 500, "{\"status\":-1,\"err_msg\":\"refused\"}", ""},
      {"empty body", 200, "", ""},
      // The status is not looked at: a well-shaped body counts.
      {"shaped body under an error status", 503,
       "{\"tinyurl\":\"http:\\/\\/HOST\\/Ab3dE\",\"status\":0}", "Ab3dE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The server learns its own address from the request's Host line.
    ScriptedServer server([&c](const ReceivedRequest& request) {
      // libcurl's Host line names the address the client was told to reach, so a body built from
      // it holds the very prefix the client strips. The "another host" row instead depends on the
      // scheme-and-authority cut.
      return Reply::Answer(c.status, WithHost(c.body, request.Header("Host").value_or("")));
    });
    EXPECT_EQ(CreateShortLink(ServiceAddress{server.Address()}, "http://txt1?00"),
              WithHost(c.code, server.Address()));
  }
}

TEST(LookupShortLink, PostsTheShortLinkToTheQueryEndpoint) {
  ScriptedServer server = AnsweringServer(200, "{}");
  const ServiceAddress service{server.Address()};
  (void)LookupShortLink(service, "Ab3dE");
  (void)LookupShortLink(service, "");
  // Two calls make two requests: the empty code is sent as it comes, and its body ends with the
  // prefix's "/" alone.
  ASSERT_EQ(server.Requests().size(), 2u);
  EXPECT_EQ(server.Requests()[0].Method(), "POST");
  EXPECT_EQ(server.Requests()[0].Target(), "/query.php");
  EXPECT_EQ(server.Requests()[0].body,
            "tinyurl=http://" + server.Address() + "/Ab3dE&access_type=web");
  EXPECT_EQ(server.Requests()[1].body, "tinyurl=http://" + server.Address() + "/&access_type=web");
}

TEST(LookupShortLink, TakesTheLongUrlOutOfTheAnswerUnchanged) {
  struct Case {
    const char* name;
    int status;
    std::string body;
    std::string longUrl;
  };
  // longurl ends at the first "\"}" after it, wherever that lies. With a member after it, the
  // value runs on to the closing of the last member, quotes and all. With no closing at all, the
  // result is the empty text.
  const Case cases[] = {
      {"longurl last", 200, "{\"status\":0,\"tinyurl\":\"x\",\"longurl\":\"http://txt1?0A\"}",
       "http://txt1?0A"},
      {"a member after longurl is taken up to the next closing", 200,
       "{\"longurl\":\"http://txt1?0A\",\"status\":0,\"note\":\"n\"}",
       "http://txt1?0A\",\"status\":0,\"note\":\"n"},
      {"no closing after longurl", 200, "{\"longurl\":\"http://txt1?0A\",\"status\":0", ""},
      {"escapes are kept", 200, "{\"longurl\":\"http:\\/\\/txt1?0A\"}", "http:\\/\\/txt1?0A"},
      {"error answer", 404, "{\"status\":-1,\"err_msg\":\"no such code\"}", ""},
      {"empty body", 200, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedServer server = AnsweringServer(c.status, c.body);
    // The two-argument form gives the empty text whatever the status, so the 404 row ends like the
    // empty body.
    EXPECT_EQ(LookupShortLink(ServiceAddress{server.Address()}, "Ab3dE"), c.longUrl);
  }
}

TEST(ShortLinkClient, SaysWhyARequestFailed) {
  struct Case {
    const char* name;
    Reply reply;
    bool lookup;
    StatusCode code;
    std::string message;  // the service's own words; empty: not looked at
  };
  const std::string busy = "{\"status\":-1,\"err_msg\":\"slow down\"}";
  // Each create row reaches one branch of Failure. A 429 gives kResourceExhausted with the
  // err_msg, and an err_msg under another status gives kUnknown in those words. Without an
  // err_msg, the message is "HTTP status N" from 400 up and "its answer holds no short link"
  // below. A status line the web layer cannot read gives "its answer could not be read".
  const Case cases[] = {
      {"busy", Reply::Answer(429, busy, {"Retry-After: 7"}), false, StatusCode::kResourceExhausted,
       "slow down"},
      {"error with a message", Reply::Answer(500, "{\"status\":-1,\"err_msg\":\"disk full\"}"),
       false, StatusCode::kUnknown, "disk full"},
      {"error without a message", Reply::Answer(503, "oops"), false, StatusCode::kUnknown,
       "HTTP status 503"},
      {"success without the markers", Reply::Answer(200, "{}"), false, StatusCode::kUnknown,
       "its answer holds no short link"},
      {"not a code", Reply::Answer(200, "{\"tinyurl\":\"http:\\/\\/x\\/ab\\/cd\",\"s\":0}"), false,
       StatusCode::kFailedPrecondition, "http://x/ab/cd"},
      {"malformed answer", Reply::CloseAfter("HTTP/1.1 2OO OK\r\n\r\n"), false,
       StatusCode::kUnknown, "its answer could not be read"},
      {"unknown code", Reply::Answer(404, "{\"status\":-1,\"err_msg\":\"no such short link\"}"),
       true, StatusCode::kNotFound, "no such short link"},
      {"lookup busy", Reply::Answer(429, busy), true, StatusCode::kResourceExhausted, "slow down"},
      {"no answer within the deadline", Reply::Silence(), true, StatusCode::kDeadlineExceeded, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The row is captured by reference and outlives the server, which is destroyed at the end of
    // each pass.
    ScriptedServer server([&c](const ReceivedRequest&) { return c.reply; });
    RequestControl control;
    // Only the Silence row waits; 1.5 seconds lets it end as kDeadlineExceeded without slowing the
    // run.
    control.deadline = std::chrono::milliseconds(1500);
    const ServiceAddress service{server.Address()};
    const LinkAnswer answer = c.lookup ? LookupShortLink(service, "Ab3dE", control)
                                       : CreateShortLink(service, "http://txt1?00", control);
    ASSERT_FALSE(answer.value.ok());
    EXPECT_EQ(answer.value.status().code(), c.code);
    if (!c.message.empty()) {
      EXPECT_EQ(answer.value.status().message(), c.message);
    }
    // Only "busy" carries a Retry-After line, 7 seconds; "lookup busy" is also a 429 but has none,
    // so its delay stays 0.
    EXPECT_EQ(answer.retryAfter.count(), c.name == std::string("busy") ? 7 : 0);
  }
}

TEST(ShortLinkClient, AbandonsARequestWhenAStopIsRequested) {
  ScriptedServer server([](const ReceivedRequest&) { return Reply::Silence(); });
  std::stop_source stop;
  RequestControl control;
  control.stop = stop.get_token();
  // The stop comes 200 ms into a wait that the silent server would never end by itself.
  std::jthread stopper([&stop] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    stop.request_stop();
  });
  const auto start = std::chrono::steady_clock::now();
  const LinkAnswer answer = LookupShortLink(ServiceAddress{server.Address()}, "Ab3dE", control);
  // A stopped request reports kCancelled, which tells it apart from a deadline or a refused
  // connection.
  EXPECT_TRUE(IsCancelled(answer.value.status()));
  // libcurl looks at the stop about once a second while it waits.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  // A request asked for after the stop is not sent at all.
  EXPECT_TRUE(IsCancelled(
      LookupShortLink(ServiceAddress{server.Address()}, "Ab3dE", control).value.status()));
  // Only the first lookup reached the server; the second, made with a token already stopped, was
  // never sent.
  EXPECT_EQ(server.Requests().size(), 1u);
}

TEST(ShortLinkClient, GivesTheEmptyTextWhenTheServiceCannotBeReached) {
  // By these expectations nothing listens on this port. Both forms therefore fail at connecting:
  // the empty text from the short forms, kUnavailable from the one with a RequestControl.
  const ServiceAddress service{"127.0.0.1:" + std::to_string(ClosedLoopbackPort())};
  EXPECT_EQ(CreateShortLink(service, "http://txt1?00"), "");
  EXPECT_EQ(LookupShortLink(service, "Ab3dE"), "");
  EXPECT_TRUE(
      IsUnavailable(CreateShortLink(service, "http://txt1?00", RequestControl{}).value.status()));
}

}  // namespace
}  // namespace lumerin
