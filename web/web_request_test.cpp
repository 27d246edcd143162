/*
 * Drives WebRequest against local test servers and checks both the exact bytes they receive and
 * the in/out fields afterwards. ScriptedServer records each raw request and answers from a
 * handler, and HttplibServer serves the redirect routes. Most cases build their own server, so its
 * Requests() holds only that case's traffic. The cookie tests use distinct paths, because the
 * process-wide store outlives each call. ScanRawHeaders is also tested directly on hand-written
 * header blocks, without any server.
 */
#include "web/web_request.h"

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "testsupport/files/temporary_directory.h"
#include "testsupport/http/httplib_server.h"
#include "testsupport/http/scripted_server.h"
#include "text/text_convert.h"
#include "web/ascii_case.h"

namespace lumerin {
namespace {

using testsupport::HttplibServer;
using testsupport::ReceivedRequest;
using testsupport::Reply;
using testsupport::ScriptedServer;

// What rawHeaders, and then location, hold when no header block could be fetched: no answer at
// all, or a block too large for the buffer.
const std::string kBlankHeaders(kRawHeaderBufferSize, ' ');

// The range constructor copies every byte, so bodies holding a zero byte still compare in full.
std::string AsString(const ByteArray& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A server that answers every request with `reply`.
ScriptedServer::Handler Always(Reply reply) {
  // The reply is captured by copy, so every request gets the same answer whatever it asked for.
  return [reply](const ReceivedRequest&) { return reply; };
}

// The header lines of `request` named `name`, ASCII case ignored.
std::vector<std::string> LinesNamed(const ReceivedRequest& request, std::string_view name) {
  std::vector<std::string> lines;
  for (const std::string& line : request.headerLines) {
    // The name is the text before the first colon. A line with no colon is compared whole, because
    // find then gives npos and substr keeps everything.
    if (EqualsIgnoringAsciiCase(line.substr(0, line.find(':')), name)) {
      lines.push_back(line);
    }
  }
  return lines;
}

// Pins the exact wire form of the client's usual call: Host, User-Agent, the completed header
// text, then the Content-Length the client adds, and the body.
TEST(WebRequest, SendsTheLivePathRequestExactly) {
  const std::string answer = "{\"tinyurl\":\"http:\\/\\/h\\/Ab3dE\",\"status\":0}";
  ScriptedServer server(Always(Reply::Answer(200, answer)));
  WebRequestParameters request;
  request.url = server.BaseUrl() + "/create.php";
  request.method = 1;
  request.postText = "url=http://txt1?4F2A&alias=&access_type=web";

  EXPECT_EQ(AsString(WebRequest(request)), answer);

  // The defaults join in the order Referer, Accept, Accept-Language, Content-Type, with no
  // trailing CR LF. There is no Cookie line because cookieList is absent.
  const std::string headerText = "Referer: " + request.url +
                                 "\r\nAccept: */*\r\nAccept-Language: zh-cn\r\n"
                                 "Content-Type: application/x-www-form-urlencoded";
  const std::vector<ReceivedRequest> received = server.Requests();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].raw,
            "POST /create.php HTTP/1.1\r\n"
            "Host: " +
                server.Address() +
                "\r\n"
                "User-Agent: " +
                kDefaultUserAgent + "\r\n" + headerText +
                "\r\n"
                "Content-Length: " +
                std::to_string(request.postText.size()) +
                "\r\n"
                "\r\n" +
                request.postText);
  EXPECT_EQ(request.extraHeaders, headerText);
  // postBytes came in empty, so it now holds the bytes of postText.
  EXPECT_EQ(request.postBytes, TextToBytes(request.postText));
  const std::string block =
      "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(answer.size()) + "\r\n\r\n";
  EXPECT_EQ(request.rawHeaders, block);
  // The answer names no Location and location came in empty, so it becomes a copy of the raw
  // block.
  EXPECT_EQ(request.location, block);
  EXPECT_EQ(request.newCookies, "");
}

TEST(WebRequest, SendsABodyWheneverTheMethodIsNotZero) {
  struct Case {
    const char* name;
    int method;
    std::string postText;
    std::string postBytes;
    std::string expectedMethod;
    std::optional<std::string> expectedBody;  // nullopt: no body, no Content-Length
    std::string postBytesAfter;
  };
  // Method 0 ignores postBytes and leaves it untouched. Method 2 sends GET yet carries postText as
  // a body. An empty POST body still gets a Content-Length of 0. postBytes wins over postText and
  // keeps its zero byte.
  const Case cases[] = {
      {"method 0 sends no body", 0, "text", "bytes", "GET", std::nullopt, "bytes"},
      {"method 2 sends GET with a body", 2, "text", "", "GET", "text", "text"},
      {"an empty POST body", 1, "", "", "POST", "", ""},
      {"postBytes over postText", 1, "text", std::string("b\0b", 3), "POST", std::string("b\0b", 3),
       std::string("b\0b", 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh server for each case, so Requests() holds exactly one entry.
    ScriptedServer server(Always(Reply::Answer(200, "ok")));
    WebRequestParameters request;
    request.url = server.BaseUrl() + "/m";
    request.method = c.method;
    request.postText = c.postText;
    request.postBytes = ByteArray(c.postBytes.begin(), c.postBytes.end());

    EXPECT_EQ(AsString(WebRequest(request)), "ok");

    ASSERT_EQ(server.Requests().size(), 1u);
    const ReceivedRequest received = server.Requests()[0];
    EXPECT_EQ(received.Method(), c.expectedMethod);
    if (c.expectedBody) {
      EXPECT_EQ(received.Header("Content-Length"), std::to_string(c.expectedBody->size()));
      EXPECT_EQ(received.body, *c.expectedBody);
    } else {
      EXPECT_EQ(received.Header("Content-Length"), std::nullopt);
      // With no body, the request ends right after the empty line.
      EXPECT_TRUE(received.raw.ends_with("\r\n\r\n"));
    }
    EXPECT_EQ(AsString(request.postBytes), c.postBytesAfter);
  }
}

TEST(WebRequest, CompletesTheHeaderTextWithTheMissingDefaultLines) {
  struct Case {
    std::string extraHeaders;
    // The lines expected after Host, in order; "URL" stands for the url.
    std::vector<std::string> lines;
  };
  const std::string defaults[] = {"Accept: */*", "Accept-Language: zh-cn",
                                  "Content-Type: application/x-www-form-urlencoded"};
  const Case cases[] = {
      // The agent comes from the header text and its line is sent once.
      {"User-Agent: Tester",
       {"User-Agent: Tester", "Referer: URL", defaults[0], defaults[1], defaults[2]}},
      {"Referer: r\r\nUser-Agent: T",
       {"Referer: r", "User-Agent: T", defaults[0], defaults[1], defaults[2]}},
      {"user-agent: low",
       {"user-agent: low", "Referer: URL", defaults[0], defaults[1], defaults[2]}},
      // The default lines are tested with exact case, anywhere in the text.
      {"Referer: x",
       {"User-Agent: " + std::string(kDefaultUserAgent), "Referer: x", defaults[0], defaults[1],
        defaults[2]}},
      {"referer: x",
       {"User-Agent: " + std::string(kDefaultUserAgent), "referer: x", "Referer: URL", defaults[0],
        defaults[1], defaults[2]}},
      {"X-Accept: y",
       {"User-Agent: " + std::string(kDefaultUserAgent), "X-Accept: y", "Referer: URL", defaults[1],
        defaults[2]}},
      {"Accept: text/html\r\nContent-Type: text/plain",
       {"User-Agent: " + std::string(kDefaultUserAgent), "Accept: text/html",
        "Content-Type: text/plain", "Referer: URL", defaults[1]}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extraHeaders);
    ScriptedServer server(Always(Reply::Answer(200, "ok")));
    WebRequestParameters request;
    request.url = server.BaseUrl() + "/h";
    request.extraHeaders = c.extraHeaders;

    EXPECT_EQ(AsString(WebRequest(request)), "ok");

    ASSERT_EQ(server.Requests().size(), 1u);
    // The client puts Host first, ahead of every line the test lists.
    std::vector<std::string> expected = {"Host: " + server.Address()};
    std::string expectedText;
    for (std::string line : c.lines) {
      if (line == "Referer: URL") line = "Referer: " + request.url;
      expected.push_back(line);
      // The default agent line is sent by the client but is not part of extraHeaders, so it is
      // left out of the expected text. A caller's own User-Agent line is part of it.
      if (!line.starts_with("User-Agent: Mozilla")) {
        expectedText += (expectedText.empty() ? "" : "\r\n") + line;
      }
    }
    EXPECT_EQ(server.Requests()[0].headerLines, expected);
    EXPECT_EQ(request.extraHeaders, expectedText);
  }
}

// An answer's cookies reach the next request only through the process store, and a present cookie
// list keeps a request out of that store.
TEST(WebRequest, TakesTheCookiesAnAnswerSetsIntoTheProcessStore) {
  // The cookies are set for /store only, so they reach no other test.
  ScriptedServer server([](const ReceivedRequest& request) {
    if (request.Target() == "/store/set") {
      return Reply::Answer(200, "set",
                           {"Set-Cookie: a=1; Path=/store", "Set-Cookie: b=2; HttpOnly"});
    }
    return Reply::Answer(200, "next");
  });
  WebRequestParameters first;
  first.url = server.BaseUrl() + "/store/set";
  EXPECT_EQ(AsString(WebRequest(first)), "set");
  EXPECT_EQ(first.newCookies, "a=1; b=2");

  WebRequestParameters withStore;
  withStore.url = server.BaseUrl() + "/store/next";
  EXPECT_EQ(AsString(WebRequest(withStore)), "next");
  WebRequestParameters withoutStore;
  withoutStore.url = server.BaseUrl() + "/store/next";
  // An empty but present list bypasses the store and, being empty, sends no Cookie line.
  withoutStore.cookieList = "";
  EXPECT_EQ(AsString(WebRequest(withoutStore)), "next");

  const std::vector<ReceivedRequest> received = server.Requests();
  ASSERT_EQ(received.size(), 3u);
  EXPECT_EQ(LinesNamed(received[0], "Cookie"), std::vector<std::string>{});
  // Both stored cookies ride on the second request; their order is not checked.
  const std::optional<std::string> sent = received[1].Header("Cookie");
  ASSERT_TRUE(sent);
  EXPECT_NE(sent->find("a=1"), std::string::npos);
  EXPECT_NE(sent->find("b=2"), std::string::npos);
  EXPECT_EQ(LinesNamed(received[2], "Cookie"), std::vector<std::string>{});
  // Merging an answer without cookies into an empty list leaves it empty.
  EXPECT_EQ(withoutStore.cookieList, "");
}

// A caller's list is sent as given, merged with the answer's cookies, and never enters the process
// store.
TEST(WebRequest, KeepsACallersCookieListOutOfTheProcessStore) {
  ScriptedServer server([](const ReceivedRequest& request) {
    if (request.Target() == "/list/set") {
      return Reply::Answer(200, "set",
                           {"Set-Cookie: b=2; Path=/list", "Set-Cookie: gone=deleted; path=/"});
    }
    return Reply::Answer(200, "next");
  });
  WebRequestParameters first;
  first.url = server.BaseUrl() + "/list/set";
  first.cookieList = "old=1; b=0; gone=7";
  EXPECT_EQ(AsString(WebRequest(first)), "set");
  // b takes the answer's value and comes first, gone is dropped because the answer set it to
  // deleted, and old stays.
  EXPECT_EQ(first.cookieList, "b=2; old=1");
  EXPECT_EQ(first.newCookies, "b=2;gone=deleted");

  WebRequestParameters second;
  second.url = server.BaseUrl() + "/list/next";
  second.cookieList = first.cookieList;
  EXPECT_EQ(AsString(WebRequest(second)), "next");
  // Without a list the process store is used, and it never saw those cookies.
  WebRequestParameters third;
  third.url = server.BaseUrl() + "/list/next";
  EXPECT_EQ(AsString(WebRequest(third)), "next");

  const std::vector<ReceivedRequest> received = server.Requests();
  ASSERT_EQ(received.size(), 3u);
  EXPECT_EQ(LinesNamed(received[0], "Cookie"),
            std::vector<std::string>{"Cookie: old=1; b=0; gone=7"});
  // The Cookie line comes last because it is appended after the default lines.
  EXPECT_EQ(received[1].headerLines.back(), "Cookie: b=2; old=1");
  EXPECT_EQ(LinesNamed(received[2], "Cookie"), std::vector<std::string>{});
}

TEST(WebRequest, FollowsARedirectUnlessAskedNotTo) {
  std::vector<std::string> seen;  // method, path and body of each request
  std::mutex mutex;
  // The server's threads write `seen` under the mutex; the test reads it the
  // same way, since an answer arriving is no synchronisation the
  // ThreadSanitizer can see.
  const auto seenSoFar = [&] {
    std::lock_guard<std::mutex> lock(mutex);
    return seen;
  };
  HttplibServer server([&](httplib::Server& routes) {
    routes.Post("/start", [&](const httplib::Request& in, httplib::Response& out) {
      std::lock_guard<std::mutex> lock(mutex);
      seen.push_back("POST /start " + in.body);
      out.set_redirect("/final", 302);
      out.set_content("moved", "text/plain");
    });
    routes.Get("/final", [&](const httplib::Request& in, httplib::Response& out) {
      std::lock_guard<std::mutex> lock(mutex);
      seen.push_back("GET /final " + in.body);
      out.set_content("done", "text/plain");
    });
  });
  WebRequestParameters followed;
  followed.url = server.BaseUrl() + "/start";
  followed.method = 1;
  followed.postText = "x=1";
  EXPECT_EQ(AsString(WebRequest(followed)), "done");
  // Following the 302 turns the POST into a GET with no body.
  EXPECT_EQ(seenSoFar(), (std::vector<std::string>{"POST /start x=1", "GET /final "}));
  EXPECT_TRUE(followed.rawHeaders.starts_with("HTTP/1.1 200 OK\r\n"));
  // The final answer has no Location, so location falls back to the raw block of that answer.
  EXPECT_EQ(followed.location, followed.rawHeaders);
  EXPECT_EQ(followed.httpStatus, 200);

  {
    std::lock_guard<std::mutex> lock(mutex);
    seen.clear();
  }
  // The copy keeps url, method and the postBytes filled by the first call. extraHeaders is cleared
  // because it now holds the completed text, and location is cleared so the scan's result shows.
  WebRequestParameters returned = followed;
  returned.extraHeaders.clear();
  returned.location.clear();
  returned.noRedirect = true;
  EXPECT_EQ(AsString(WebRequest(returned)), "moved");
  EXPECT_EQ(seenSoFar(), (std::vector<std::string>{"POST /start x=1"}));
  EXPECT_TRUE(returned.rawHeaders.starts_with("HTTP/1.1 302 Found\r\n"));
  // With the redirect returned as it is, location takes the 302's own Location value.
  EXPECT_EQ(returned.location, "/final");
  EXPECT_EQ(returned.httpStatus, 302);
}

// The answer's status and Retry-After come as values, read by the HTTP
// client; the raw header block they came in stays available as it was.
TEST(WebRequest, GivesTheAnswersStatusAndRetryAfterAsValues) {
  struct Case {
    const char* name;
    int status;
    std::vector<std::string> headerLines;
    std::chrono::seconds retryAfter;
  };
  const Case cases[] = {
      {"busy, seconds", 429, {"Retry-After: 30"}, std::chrono::seconds(30)},
      {"busy, no wait named", 429, {}, std::chrono::seconds(0)},
      {"busy, a date long past",
       503,
       {"Retry-After: Fri, 31 Dec 1999 23:59:59 GMT"},
       std::chrono::seconds(0)},
      {"not found", 404, {}, std::chrono::seconds(0)},
      {"answered", 200, {}, std::chrono::seconds(0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedServer server(Always(Reply::Answer(c.status, "{}", c.headerLines)));
    WebRequestParameters request;
    request.url = server.BaseUrl() + "/create.php";
    request.method = 1;
    EXPECT_EQ(AsString(WebRequest(request)), "{}");
    // status reports only whether an answer arrived, so a 404 or 503 is still ok.
    EXPECT_TRUE(request.status.ok()) << request.status.message();
    EXPECT_EQ(request.httpStatus, c.status);
    // A Retry-After date already past asks for no wait, hence 0.
    EXPECT_EQ(request.retryAfter, c.retryAfter);
    EXPECT_TRUE(request.rawHeaders.starts_with("HTTP/1.1 " + std::to_string(c.status) + " "));
    for (const std::string& line : c.headerLines) {
      // Each line the server sent stays in the raw block, framed by CR LF on both sides.
      EXPECT_NE(request.rawHeaders.find("\r\n" + line + "\r\n"), std::string::npos);
    }
  }
}

TEST(WebRequest, KeepsTheRawHeadersOnlyWhenTheyFitTheBuffer) {
  // A block of exactly 4999 bytes fits with its terminating zero; 5000 do not.
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 4\r\nX-Pad: ";
  // The block is head, then the pad, then four bytes of CR LF CR LF, so the pad that makes it
  // exactly 4999 is 4999 minus the head size minus 4. One more byte makes 5000, which no longer
  // fits.
  const std::size_t padFor4999 = 4999 - head.size() - 4;
  for (std::size_t pad : {padFor4999, padFor4999 + 1}) {
    SCOPED_TRACE(pad);
    const std::string block = head + std::string(pad, 'p') + "\r\n\r\n";
    ScriptedServer server(Always(Reply::Raw(block + "body")));
    WebRequestParameters request;
    request.url = server.BaseUrl() + "/big";
    EXPECT_EQ(AsString(WebRequest(request)), "body");
    // A block fits only when it leaves room for the terminating zero, that is, when it is shorter
    // than kRawHeaderBufferSize.
    const bool fits = block.size() < kRawHeaderBufferSize;
    EXPECT_EQ(request.rawHeaders, fits ? block : kBlankHeaders);
    EXPECT_EQ(request.location, fits ? block : kBlankHeaders);
  }
}

TEST(WebRequest, KeepsACallersLocationWhenTheAnswerNamesNone) {
  ScriptedServer server(Always(Reply::Answer(200, "ok")));
  WebRequestParameters request;
  request.url = server.BaseUrl() + "/";
  // The answer has no Location line, and a non-empty location that came in is not replaced by the
  // raw block.
  request.location = "kept";
  EXPECT_EQ(AsString(WebRequest(request)), "ok");
  EXPECT_EQ(request.location, "kept");
}

TEST(WebRequest, SendsTheRequestToAProxyWhenOneIsPresent) {
  ScriptedServer proxy(Always(Reply::Answer(200, "via proxy")));
  WebRequestParameters request;
  // The proxy is asked for a host that does not resolve; the client does not
  // need to resolve it.
  request.url = "http://service.invalid:7312/create.php";
  request.method = 1;
  request.postText = "url=x";
  request.proxy = proxy.Address();

  EXPECT_EQ(AsString(WebRequest(request)), "via proxy");

  ASSERT_EQ(proxy.Requests().size(), 1u);
  const ReceivedRequest received = proxy.Requests()[0];
  // Through a proxy the request line carries the absolute URL rather than just the path.
  EXPECT_EQ(received.requestLine, "POST http://service.invalid:7312/create.php HTTP/1.1");
  EXPECT_EQ(received.Header("Host"), "service.invalid:7312");
  // No Proxy-Connection line is added.
  EXPECT_EQ(LinesNamed(received, "Proxy-Connection"), std::vector<std::string>{});
  EXPECT_EQ(received.body, "url=x");
}

TEST(WebRequest, RefusesAnUnusableProxyInsteadOfGoingDirect) {
  ScriptedServer server(Always(Reply::Answer(200, "direct")));
  for (const std::string proxy : {"", "bad/host", "127.0.0.1:0", "127.0.0.1:x", "http=:"}) {
    SCOPED_TRACE(proxy);
    WebRequestParameters request;
    request.url = server.BaseUrl() + "/";
    request.proxy = proxy;
    // A marker value that only stays if the exchange never reaches the header fetch.
    request.rawHeaders = "as passed";
    EXPECT_EQ(AsString(WebRequest(request)), "");
    EXPECT_EQ(request.rawHeaders, "as passed");
    // extraHeaders stays empty, which shows the header text was never completed because the
    // request could not be opened.
    EXPECT_EQ(request.extraHeaders, "");
  }
  // No case fell back to a direct connection to the server.
  EXPECT_EQ(server.AcceptedConnections(), 0);
}

TEST(WebRequest, GivesTheFailureResultsWhenTheServerIsDown) {
  WebRequestParameters request;
  request.url = "http://127.0.0.1:" + std::to_string(testsupport::ClosedLoopbackPort()) + "/x";
  request.method = 1;
  request.postText = "a=b";
  // Passed with a duplicate name, to show what the merge does when the answer brings nothing.
  request.cookieList = "c=1; c=2";
  request.newCookies = "stale";

  EXPECT_EQ(AsString(WebRequest(request)), "");
  // The closed port is reported as unavailable, not as an HTTP status.
  EXPECT_EQ(request.status.code(), StatusCode::kUnavailable);
  EXPECT_EQ(request.httpStatus, 0);
  EXPECT_EQ(request.rawHeaders, kBlankHeaders);
  EXPECT_EQ(request.location, kBlankHeaders);
  EXPECT_EQ(request.newCookies, "");
  // The merge keeps only the first of the duplicate names.
  EXPECT_EQ(request.cookieList, "c=1");
  EXPECT_EQ(request.postBytes, TextToBytes("a=b"));
  // The Cookie line carries the list exactly as passed, before the merge rewrote it.
  EXPECT_TRUE(request.extraHeaders.ends_with("\r\nCookie: c=1; c=2"));
}

TEST(WebRequest, GivesAnEmptyBodyForAnAnswerOverTheSizeLimit) {
  // 20 shifted left by 20 is 20,971,520 bytes, which the test expects to be over the client's size
  // limit.
  ScriptedServer server(Always(Reply::Filler(std::uint64_t{20} << 20)));
  WebRequestParameters request;
  request.url = server.BaseUrl() + "/huge";
  EXPECT_EQ(AsString(WebRequest(request)), "");
  // The over-limit answer yields no usable header block, so rawHeaders holds only spaces.
  EXPECT_EQ(request.rawHeaders, kBlankHeaders);
}

// 151 requests in a row are all served over a single accepted connection, so the client keeps it
// alive between calls.
TEST(WebRequest, ReusesOneConnectionForConsecutiveRequests) {
  ScriptedServer server(Always(Reply::Answer(200, "{\"status\":0}")));
  for (int i = 0; i < 151; ++i) {
    WebRequestParameters request;
    request.url = server.BaseUrl() + "/create.php";
    request.method = 1;
    request.postText = "url=" + std::to_string(i);
    ASSERT_EQ(AsString(WebRequest(request)), "{\"status\":0}") << i;
  }
  EXPECT_EQ(server.Requests().size(), 151u);
  EXPECT_EQ(server.AcceptedConnections(), 1);
}

TEST(WebRequest, GoesThroughTheUnixSocketItNamesAndNeverToTheUrlsPort) {
  const testsupport::TemporaryDirectory directory;
  const std::string socketPath = directory.File("service.sock");
  ScriptedServer local(Always(Reply::Answer(200, "local")), socketPath);
  ScriptedServer onThePort(Always(Reply::Answer(200, "port")));

  for (int i = 0; i < 3; ++i) {
    WebRequestParameters request;
    request.url = onThePort.BaseUrl() + "/create.php";
    request.method = 1;
    request.postText = "url=x";
    request.unixSocket = socketPath;
    EXPECT_EQ(AsString(WebRequest(request)), "local");
  }
  const std::vector<ReceivedRequest> received = local.Requests();
  ASSERT_EQ(received.size(), 3u);
  EXPECT_EQ(received[0].requestLine, "POST /create.php HTTP/1.1");
  EXPECT_EQ(received[0].Header("Host"), onThePort.Address()) << "the URL still names the server";
  // The socket connection is reused across the three calls, just as a TCP connection would be.
  EXPECT_EQ(local.AcceptedConnections(), 1) << "kept alive like a TCP connection";

  // A missing socket is a failure, never a reason to try the URL's port; a
  // path no socket address can hold is refused before anything is sent.
  struct Case {
    const char* name;
    std::string path;
    StatusCode code;
  };
  // The too-long path is refused before the exchange is opened, so status is never written and
  // keeps its default kOk.
  const Case cases[] = {
      {"no socket", directory.File("missing.sock"), StatusCode::kUnavailable},
      {"too long", "/" + std::string(200, 'x'), StatusCode::kOk},
  };
  for (const Case& c : cases) {
    WebRequestParameters request;
    request.url = onThePort.BaseUrl() + "/create.php";
    request.unixSocket = c.path;
    EXPECT_EQ(AsString(WebRequest(request)), "") << c.name;
    EXPECT_EQ(request.status.code(), c.code) << c.name;
  }
  // Neither failure made the client try the URL's TCP port.
  EXPECT_EQ(onThePort.AcceptedConnections(), 0);

  // The pooled handles forget the socket: a request without one goes to its port.
  WebRequestParameters plain;
  plain.url = onThePort.BaseUrl() + "/create.php";
  EXPECT_EQ(AsString(WebRequest(plain)), "port");
  EXPECT_EQ(local.Requests().size(), 3u);
}

// Each URL is refused before any handle opens, so every output field keeps its default. postBytes
// stays empty because the body step is never reached.
TEST(WebRequest, RefusesMalformedUrlsBeforeSendingAnything) {
  ScriptedServer server(Always(Reply::Answer(200, "ok")));
  const std::string port = std::to_string(server.port());
  const std::string urls[] = {
      "ftp://127.0.0.1:" + port + "/a",     // host "ftp", port 0
      "http://user:pw@127.0.0.1/",          // host "user", port 0
      "http:///a",                          // empty host
      "http://:" + port + "/a",             // empty host with a port
      "http://127.0.0.1:abc/",              // port 0
      "http://127.0.0.1:99999/",            // port out of range
      "http://127.0.0.1 x:" + port + "/",   // a space in the host
      "http://127.0.0.1:" + port + "/a b",  // a space in the object
      "http://127.0.0.1:" + port + "/a\r\nX-Injected: 1",
      "",
  };
  for (const std::string& url : urls) {
    SCOPED_TRACE(url);
    WebRequestParameters request;
    request.url = url;
    request.method = 1;
    request.postText = "p";
    EXPECT_EQ(AsString(WebRequest(request)), "");
    EXPECT_EQ(request.extraHeaders, "");
    EXPECT_EQ(request.rawHeaders, "");
    EXPECT_EQ(request.location, "");
    EXPECT_TRUE(request.postBytes.empty());
  }
  EXPECT_EQ(server.AcceptedConnections(), 0);
}

TEST(WebRequest, ReadsUrlsThatAreOddButUsable) {
  ScriptedServer server(Always(Reply::Answer(200, "ok")));
  const std::string address = server.Address();
  struct Case {
    std::string url;
    std::string target;
  };
  const Case cases[] = {
      {address + "/noscheme", "/noscheme"},
      {"HTTP://" + address + "/Upper", "/Upper"},
      // The query glued to the port: the port reads up to the "?", the object is "/".
      {"http://" + address + "?x=1", "/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    WebRequestParameters request;
    request.url = c.url;
    EXPECT_EQ(AsString(WebRequest(request)), "ok");
    // The server is shared across cases, so the last recorded request belongs to the current case.
    EXPECT_EQ(server.Requests().back().Target(), c.target);
  }
}

// Unlike a refused URL, these cases leave rawHeaders as all spaces, so the request was opened and
// the header fetch and scan ran, yet nothing reached the server.
TEST(WebRequest, SendsNothingForAHeaderTextWithABareLineBreak) {
  ScriptedServer server(Always(Reply::Answer(200, "ok")));
  for (const std::string headers :
       {"X-A: 1\nX-B: 2", "X-A: 1\rX-B: 2", "X-A: 1\r\n\r\nGET /smuggled HTTP/1.1", "no colon"}) {
    SCOPED_TRACE(headers);
    WebRequestParameters request;
    request.url = server.BaseUrl() + "/";
    request.extraHeaders = headers;
    EXPECT_EQ(AsString(WebRequest(request)), "");
    EXPECT_EQ(request.rawHeaders, kBlankHeaders);
  }
  EXPECT_EQ(server.Requests().size(), 0u);
}

TEST(WebRequest, GivesAnEmptyBodyForMalformedAnswers) {
  const std::string answers[] = {
      "HTTP/1.1 abc\r\n\r\nbody",
      "garbage\r\n\r\nbody",
      "HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\nbody",
      "HTTP/1.1 200 OK\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nbody",
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nbody",
  };
  for (const std::string& answer : answers) {
    SCOPED_TRACE(answer);
    // The server closes the connection after the given bytes, so no well-formed answer can follow.
    ScriptedServer server(Always(Reply::CloseAfter(answer)));
    WebRequestParameters request;
    request.url = server.BaseUrl() + "/";
    EXPECT_EQ(AsString(WebRequest(request)), "");
    EXPECT_EQ(request.rawHeaders, kBlankHeaders);
  }
}

TEST(WebRequest, GivesAnEmptyBodyForAnAnswerCutShort) {
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n";
  // Three ways an answer can end early: nothing at all, the head alone, or 5 of the 10 promised
  // bytes.
  for (const std::string& answer : {std::string(), head, head + "12345"}) {
    SCOPED_TRACE(answer);
    ScriptedServer server(Always(Reply::CloseAfter(answer)));
    WebRequestParameters request;
    request.url = server.BaseUrl() + "/";
    EXPECT_EQ(AsString(WebRequest(request)), "");
    EXPECT_EQ(request.rawHeaders, kBlankHeaders);
  }
}

TEST(ScanRawHeaders, TakesTheLocationAndTheCookies) {
  struct Case {
    std::string rawHeaders;
    std::string locationIn;
    std::string location;
    std::string newCookies;
  };
  const std::string redirect = "HTTP/1.1 302 Found\r\nLocation: /next?id=7\r\n\r\n";
  const Case cases[] = {
      {redirect, "", "/next?id=7", ""},
      {redirect, "old", "/next?id=7", ""},
      // The last matching line wins; Content-Location matches too.
      {"HTTP/1.1 200 OK\r\nLocation: /a\r\nContent-Location: /b\r\n\r\n", "", "/b", ""},
      {"HTTP/1.1 200 OK\r\nX: 1\r\n\r\n", "", "HTTP/1.1 200 OK\r\nX: 1\r\n\r\n", ""},
      {"HTTP/1.1 200 OK\r\nX: 1\r\n\r\n", "kept", "kept", ""},
      {"HTTP/1.1 200 OK\r\nLocation:\r\n\r\n", "", "HTTP/1.1 200 OK\r\nLocation:\r\n\r\n", ""},
      {"HTTP/1.1 200 OK\r\nSet-Cookie: a=1; path=/\r\nSet-Cookie: b=2; HttpOnly\r\n\r\n", "x", "x",
       "a=1; b=2"},
      // A cookie without attributes has no ";" to end its value.
      {"HTTP/1.1 200 OK\r\nSet-Cookie: a=1\r\n\r\n", "x", "x", ""},
      {"HTTP/1.1 200 OK\r\nSet-Cookie: a=1\r\nSet-Cookie: b=2;\r\n\r\n", "x", "x", "; b=2"},
      {"", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rawHeaders);
    WebRequestParameters request;
    request.rawHeaders = c.rawHeaders;
    request.location = c.locationIn;
    // The stale value shows that the scan clears newCookies before it rebuilds them.
    request.newCookies = "stale";
    ScanRawHeaders(request);
    EXPECT_EQ(request.location, c.location);
    EXPECT_EQ(request.newCookies, c.newCookies);
    // With no list present, nothing is merged and cookieList stays absent.
    EXPECT_EQ(request.cookieList, std::nullopt);
  }
}

TEST(ScanRawHeaders, MergesIntoAPresentCookieList) {
  WebRequestParameters request;
  request.rawHeaders =
      "HTTP/1.1 200 OK\r\nSet-Cookie: b=5; path=/\r\nSet-Cookie: d=deleted; path=/\r\n\r\n";
  request.location = "x";
  request.cookieList = "a=1; b=2; d=4";
  ScanRawHeaders(request);
  // b is replaced and moved first, d is dropped because the answer set it to deleted, and a stays.
  EXPECT_EQ(request.cookieList, "b=5; a=1");
  EXPECT_EQ(request.newCookies, "b=5;d=deleted");

  WebRequestParameters empty;
  empty.rawHeaders = "HTTP/1.1 200 OK\r\nSet-Cookie: s=1; path=/\r\n\r\n";
  empty.cookieList = "";
  ScanRawHeaders(empty);
  // An empty but present list simply takes the answer's cookie.
  EXPECT_EQ(empty.cookieList, "s=1");
}

}  // namespace
}  // namespace lumerin
