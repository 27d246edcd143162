/*
 * Tests of the HTTP client layer, each run against a ScriptedServer on the loopback address whose
 * handler picks a Reply for every request it receives and which records the requests and counts
 * accepted connections. Exchange::Run walks the whole sequence of the layer (open, connect, open a
 * request, send, read, query) and gathers what came back into an Outcome, so most tests set a few
 * fields, run it and compare both sides. Handles are opened fresh on each run, but the cookie
 * store and handle pool are process-wide, so connection counts can depend on earlier exchanges in
 * the same process.
 */
#include "web/http_client.h"

#include <stdlib.h>

#include <chrono>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "testsupport/http/scripted_server.h"

namespace lumerin::http {
namespace {

using std::chrono::seconds;
using testsupport::ReceivedRequest;
using testsupport::Reply;
using testsupport::ScriptedServer;

// The flags of an ordinary plain request: no kFlagSecure, no kFlagNoCookies (so the shared cookie
// store is used), and kFlagIgnoreRedirectToHttps so a redirect to https is followed; kFlagNeedFile
// has no effect here.
constexpr std::uint32_t kPlain = kFlagReload | kFlagNeedFile | kFlagIgnoreRedirectToHttps;

// A handler that ignores the request and gives the same reply every time; the reply is copied into
// the lambda.
ScriptedServer::Handler Always(Reply reply) {
  return [reply](const ReceivedRequest&) { return reply; };
}

// Views the characters as bytes without copying, so the view is valid only while `text` is; Run
// passes its own `body` member, which outlives the send.
ByteView AsBytes(std::string_view text) {
  return ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// What one exchange gave.
struct Outcome {
  bool sent = false;
  std::string body;
  // nullopt when QueryInfo failed, which also means the buffer was left untouched.
  std::optional<std::string> block;  // the raw header block
  Status status;
  // 0 when SendRequest brought no answer; any HTTP status otherwise.
  int answerStatus = 0;
  std::chrono::seconds retryAfter{0};
};

struct Exchange {
  int port = 0;
  std::string verb = "GET";
  std::string object = "/";
  std::string headerText;
  std::optional<std::string> body;
  std::uint32_t flags = kPlain;
  ClientLimits limits;
  std::string agent = "agent";
  std::stop_token stop;

  // The handles close through their destructors on return, after every query on the request has
  // been made.
  Outcome Run() const {
    InternetHandle internet =
        OpenInternet(agent, kInternetOpenTypeDirect, std::nullopt, std::nullopt, limits);
    ConnectionHandle connection = Connect(internet, "127.0.0.1", port, kInternetServiceHttp);
    RequestHandle request = OpenRequest(connection, verb, object, "HTTP/1.1", flags);
    // Every argument here is valid, so a closed request means OpenRequest refused something it
    // should accept; the steps below still run and then fail on the closed handle.
    EXPECT_TRUE(request.IsOpen());
    Outcome outcome;
    outcome.sent = SendRequest(request, headerText,
                               body ? std::optional<ByteView>(AsBytes(*body)) : std::nullopt, stop);
    outcome.status = SendStatusOf(request);
    outcome.answerStatus = AnswerStatusOf(request);
    outcome.retryAfter = RetryAfterOf(request);
    // Seven bytes a read make most bodies take several calls, which checks that ReadResponse
    // resumes where it stopped; a 1000-byte body takes 142 full reads, one of 6 bytes, then the 0
    // that ends the loop.
    std::uint8_t block[7];
    while (int got = ReadResponse(request, block)) outcome.body.append(block, block + got);
    // Filled with '#' so a successful query can be checked for the zero byte right after the
    // block, and a failed one for leaving every byte as it was.
    std::vector<char> buffer(1 << 16, '#');
    if (const std::optional<int> size = QueryInfo(request, kQueryRawHeadersCrLf, buffer)) {
      EXPECT_EQ(buffer[static_cast<std::size_t>(*size)], '\0');
      outcome.block = std::string(buffer.data(), static_cast<std::size_t>(*size));
    } else {
      EXPECT_EQ(buffer, std::vector<char>(1 << 16, '#'));
    }
    return outcome;
  }
};

TEST(HttpClient, RefusesArgumentsItCannotSendSafely) {
  // 2 is neither of the two access types; the proxy type with no list at all is refused too.
  EXPECT_FALSE(OpenInternet("a", 2).IsOpen());
  EXPECT_FALSE(OpenInternet("a", kInternetOpenTypeProxy).IsOpen());
  for (const char* list : {"", " ; ", "http=", "=127.0.0.1:1", "http=a:b:c", "http=h:0"}) {
    SCOPED_TRACE(list);
    EXPECT_FALSE(OpenInternet("a", kInternetOpenTypeProxy, list, "").IsOpen());
  }

  const InternetHandle internet = OpenInternet("a", kInternetOpenTypeDirect);
  ASSERT_TRUE(internet.IsOpen());
  // Spaces, user info, a path, a query, a port, brackets and a line break are all refused as
  // server names, as is the 254-byte name below.
  for (const char* server : {"", "a b", "u@h", "h/x", "h?x", "h:1", "[::1]", "h\r\n"}) {
    SCOPED_TRACE(server);
    EXPECT_FALSE(Connect(internet, server, 80, kInternetServiceHttp).IsOpen());
  }
  EXPECT_FALSE(Connect(internet, std::string(254, 'a'), 80, kInternetServiceHttp).IsOpen());
  EXPECT_FALSE(Connect(internet, "h", 0, kInternetServiceHttp).IsOpen());
  EXPECT_FALSE(Connect(internet, "h", 65536, kInternetServiceHttp).IsOpen());
  EXPECT_FALSE(Connect(internet, "h", 80, 1).IsOpen());
  EXPECT_FALSE(Connect(InternetHandle(), "h", 80, kInternetServiceHttp).IsOpen());

  const ConnectionHandle connection = Connect(internet, "h", 80, kInternetServiceHttp);
  ASSERT_TRUE(connection.IsOpen());
  // HTTP/1.0 and flags of 0 are accepted; the verb is matched case-sensitively and only GET and
  // POST pass.
  EXPECT_TRUE(OpenRequest(connection, "GET", "/", "HTTP/1.0", 0).IsOpen());
  EXPECT_FALSE(OpenRequest(connection, "PUT", "/", "HTTP/1.1", 0).IsOpen());
  EXPECT_FALSE(OpenRequest(connection, "get", "/", "HTTP/1.1", 0).IsOpen());
  EXPECT_FALSE(OpenRequest(connection, "GET", "/", "HTTP/2", 0).IsOpen());
  // Objects that are empty, do not begin with "/", hold a space, DEL, a CR LF that would add a
  // header line, or bytes above 0x7E.
  for (const char* object : {"", "x", "/a b", "/a\x7F", "/a\r\nX: 1", "/\xB0\xA1"}) {
    SCOPED_TRACE(object);
    EXPECT_FALSE(OpenRequest(connection, "GET", object, "HTTP/1.1", 0).IsOpen());
  }
  EXPECT_FALSE(OpenRequest(ConnectionHandle(), "GET", "/", "HTTP/1.1", 0).IsOpen());
}

TEST(HttpClient, HandlesCanBeClosedInAnyOrderAndTwice) {
  ScriptedServer server(Always(Reply::Answer(200, "ok")));
  InternetHandle internet = OpenInternet("a", kInternetOpenTypeDirect);
  ConnectionHandle connection = Connect(internet, "127.0.0.1", server.port(), kInternetServiceHttp);
  RequestHandle request = OpenRequest(connection, "GET", "/", "HTTP/1.1", kPlain);
  // The request copied what it needs, so it still sends after both the handles it was made from
  // are closed.
  internet.Close();
  connection.Close();
  connection.Close();
  EXPECT_FALSE(internet.IsOpen());
  EXPECT_TRUE(SendRequest(request, "", std::nullopt));
  EXPECT_FALSE(SendRequest(request, "", std::nullopt));  // one send per request
  request.Close();
  request.Close();
  std::uint8_t block[4];
  EXPECT_EQ(ReadResponse(request, block), 0);
  EXPECT_FALSE(SendRequest(request, "", std::nullopt));
  // The refused second send and the send on a closed request never reach the server.
  EXPECT_EQ(server.Requests().size(), 1u);
}

// The exact header list proves that libcurl adds nothing: Accept appears only because the header
// text has it, no Expect line despite the 2 MiB body (2 << 20 = 2097152 bytes), empty and tab-led
// values are kept as written, and Content-Length comes last; the object keeps its dot segments.
TEST(HttpClient, SendsOnlyTheLinesItIsGiven) {
  ScriptedServer server(Always(Reply::Answer(200, "ok")));
  Exchange exchange;
  exchange.port = server.port();
  exchange.verb = "POST";
  exchange.object = "/a/../b?q=1";
  // A large body makes libcurl ask for "Expect: 100-continue" unless told not to.
  exchange.body = std::string(2 << 20, 'b');
  exchange.headerText = "Accept: a/b\r\nX-Empty:\r\nX-Tab:\tv\r\n";
  ASSERT_TRUE(exchange.Run().sent);

  const ReceivedRequest received = server.Requests().at(0);
  EXPECT_EQ(received.requestLine, "POST /a/../b?q=1 HTTP/1.1");
  EXPECT_EQ(received.headerLines,
            (std::vector<std::string>{"Host: " + server.Address(), "User-Agent: agent",
                                      "Accept: a/b", "X-Empty:", "X-Tab:\tv",
                                      "Content-Length: " + std::to_string(2 << 20)}));
  EXPECT_EQ(received.body, *exchange.body);
}

TEST(HttpClient, SendsTheAgentOnlyUpToALineBreakAndNeverWhenEmpty) {
  ScriptedServer server(Always(Reply::Answer(200, "ok")));
  Exchange exchange;
  exchange.port = server.port();
  // Cut at the first CR, this sends "User-Agent: r" and the injected second line never goes out;
  // the empty agent below sends no User-Agent line.
  exchange.agent = "r\r\nUser-Agent: T";
  ASSERT_TRUE(exchange.Run().sent);
  exchange.agent = "";
  ASSERT_TRUE(exchange.Run().sent);

  const std::vector<ReceivedRequest> received = server.Requests();
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0].headerLines,
            (std::vector<std::string>{"Host: " + server.Address(), "User-Agent: r"}));
  EXPECT_EQ(received[1].headerLines, std::vector<std::string>{"Host: " + server.Address()});
}

TEST(HttpClient, RefusesAHeaderTextThatWouldAddLinesOfItsOwn) {
  ScriptedServer server(Always(Reply::Answer(200, "ok")));
  // Refused texts: a bare LF, a bare CR, an empty line followed by a second request, a
  // Content-Length line, which the layer writes itself, and a line without a colon.
  for (const char* headerText :
       {"X: 1\nY: 2", "X: 1\rY: 2", "X: 1\r\n\r\nGET /x HTTP/1.1", "Content-Length: 5", "X"}) {
    SCOPED_TRACE(headerText);
    Exchange exchange;
    exchange.port = server.port();
    exchange.headerText = headerText;
    const Outcome outcome = exchange.Run();
    EXPECT_FALSE(outcome.sent);
    EXPECT_EQ(outcome.block, std::nullopt);
  }
  // No connection at all shows the header text is checked before anything is sent.
  EXPECT_EQ(server.AcceptedConnections(), 0);
}

TEST(HttpClient, GivesTheFinalAnswersHeaderBlockWithCrLfLineEnds) {
  struct Case {
    const char* name;
    std::string answer;
    std::string block;
    std::string body;
  };
  // The block is rewritten with CR LF ends, an interim 100 answer is dropped in favour of the
  // final one, trailers after a chunked body stay out of the block, and a 500 still counts as an
  // answer.
  const Case cases[] = {
      {"bare LF line ends", "HTTP/1.1 200 OK\nContent-Length: 2\n\nok",
       "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n", "ok"},
      {"an interim answer first",
       "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\nok",
       "HTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\n", "ok"},
      {"trailers after a chunked body",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\nX-Trailer: t\r\n\r\n",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", "ok"},
      {"an error status", "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 3\r\n\r\nbad",
       "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 3\r\n\r\n", "bad"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedServer server(Always(Reply::Raw(c.answer)));
    Exchange exchange;
    exchange.port = server.port();
    const Outcome outcome = exchange.Run();
    EXPECT_TRUE(outcome.sent);
    EXPECT_EQ(outcome.block, c.block);
    EXPECT_EQ(outcome.body, c.body);
  }
}

TEST(HttpClient, QueryFailsWhenTheBlockAndItsZeroDoNotFit) {
  // The block is 38 bytes (17 for the status line, 19 for the header line, 2 for the empty line),
  // so a 38-byte buffer lacks room for the zero byte and a 39-byte one fits exactly.
  const std::string block = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
  ScriptedServer server(Always(Reply::Raw(block)));
  InternetHandle internet = OpenInternet("a", kInternetOpenTypeDirect);
  ConnectionHandle connection = Connect(internet, "127.0.0.1", server.port(), kInternetServiceHttp);
  RequestHandle request = OpenRequest(connection, "GET", "/", "HTTP/1.1", kPlain);
  ASSERT_TRUE(SendRequest(request, "", std::nullopt));

  std::string tight(block.size(), '#');
  EXPECT_EQ(QueryInfo(request, kQueryRawHeadersCrLf, tight), std::nullopt);
  EXPECT_EQ(tight, std::string(block.size(), '#'));
  std::string exact(block.size() + 1, '#');
  EXPECT_EQ(QueryInfo(request, kQueryRawHeadersCrLf, exact), static_cast<int>(block.size()));
  EXPECT_EQ(exact, block + '\0');
  // Any query level other than kQueryRawHeadersCrLf fails even when the buffer is large enough.
  EXPECT_EQ(QueryInfo(request, kQueryRawHeadersCrLf + 1, exact), std::nullopt);
}

TEST(HttpClient, FailsTransfersThatStallOrStopShort) {
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n";
  // No answer at all, an answer that stops after 5 of its 10 body bytes, and one that closes after
  // 5: with a one-second stall time-out each must fail well within ten seconds and hand out none
  // of the partial body.
  const Reply replies[] = {Reply::Silence(), Reply::StallAfter(head + "12345"),
                           Reply::CloseAfter(head + "12345")};
  for (const Reply& reply : replies) {
    SCOPED_TRACE(reply.bytes);
    ScriptedServer server(Always(reply));
    Exchange exchange;
    exchange.port = server.port();
    exchange.limits.stallTimeout = seconds(1);
    const auto start = std::chrono::steady_clock::now();
    const Outcome outcome = exchange.Run();
    EXPECT_LT(std::chrono::steady_clock::now() - start, seconds(10));
    EXPECT_FALSE(outcome.sent);
    EXPECT_EQ(outcome.body, "");
    EXPECT_EQ(outcome.block, std::nullopt);
  }
}

TEST(HttpClient, TellsWhyAnExchangeBroughtNoAnswer) {
  using std::chrono::milliseconds;
  struct Case {
    const char* name;
    Reply reply;
    StatusCode failure;
  };
  // Limits shrunk to a 4000-byte body, 100 bytes per 500 ms window and a 1.5 s deadline, so every
  // failure kind shows in a few seconds; 2000 bytes at 500 a second take 4 s, while each window
  // still gets 250.
  const Case cases[] = {
      {"answered", Reply::Answer(500, "x"), StatusCode::kOk},
      {"closed before any answer", Reply::CloseAfter(""), StatusCode::kUnavailable},
      {"not HTTP", Reply::CloseAfter("garbage\r\n\r\n"), StatusCode::kInternal},
      {"body over the limit", Reply::Filler(5000), StatusCode::kInternal},
      {"no answer", Reply::Silence(), StatusCode::kDeadlineExceeded},
      // 20 bytes a second: under the minimum of 100 bytes in each 500 ms.
      {"trickled below the minimum rate", Reply::Trickle(1000, milliseconds(50)),
       StatusCode::kDeadlineExceeded},
      // 500 bytes a second meet the rate but not the 1.5 s deadline.
      {"steady past the deadline", Reply::Trickle(2000, milliseconds(2)),
       StatusCode::kDeadlineExceeded},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedServer server(Always(c.reply));
    Exchange exchange;
    exchange.port = server.port();
    exchange.limits.maxBodyBytes = 4000;
    exchange.limits.stallTimeout = seconds(1);
    exchange.limits.rateWindow = milliseconds(500);
    exchange.limits.minimumWindowBytes = 100;
    exchange.limits.totalDeadline = milliseconds(1500);
    const auto start = std::chrono::steady_clock::now();
    const Outcome outcome = exchange.Run();
    EXPECT_LT(std::chrono::steady_clock::now() - start, seconds(5));
    EXPECT_EQ(outcome.sent, c.failure == StatusCode::kOk);
    EXPECT_EQ(outcome.status.code(), c.failure);
    // Only a real answer sets the HTTP status; every failure leaves it 0.
    EXPECT_EQ(outcome.answerStatus, c.failure == StatusCode::kOk ? 500 : 0);
  }
  Exchange down;
  // A port nothing listens on makes the connection refused, which is kUnavailable rather than a
  // time-out.
  down.port = testsupport::ClosedLoopbackPort();
  EXPECT_EQ(down.Run().status.code(), StatusCode::kUnavailable);
}

TEST(HttpClient, AbandonsAnExchangeWhenAStopIsRequested) {
  ScriptedServer server(Always(Reply::Silence()));
  std::stop_source stop;
  Exchange exchange;
  exchange.port = server.port();
  exchange.stop = stop.get_token();
  // The stop comes 100 ms into an exchange that would otherwise wait for the silent server until
  // the stall time-out.
  std::jthread stopper([&stop] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    stop.request_stop();
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(exchange.Run().status.code(), StatusCode::kCancelled);
  // libcurl looks at the stop about once a second while it waits.
  EXPECT_LT(std::chrono::steady_clock::now() - start, seconds(5));
  // Once stopped, nothing more is sent.
  EXPECT_EQ(exchange.Run().status.code(), StatusCode::kCancelled);
  EXPECT_EQ(server.Requests().size(), 1u);
}

TEST(HttpClient, FailsABodyOverTheLimit) {
  struct Case {
    std::uint64_t bodyBytes;
    bool sent;
  };
  // With a limit of 1000, a body of exactly 1000 bytes passes, one byte more fails, and an endless
  // body fails too instead of growing without bound.
  const Case cases[] = {{1000, true}, {1001, false}, {Reply::kEndless, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bodyBytes);
    ScriptedServer server(Always(Reply::Filler(c.bodyBytes)));
    Exchange exchange;
    exchange.port = server.port();
    exchange.limits.maxBodyBytes = 1000;
    const Outcome outcome = exchange.Run();
    EXPECT_EQ(outcome.sent, c.sent);
    EXPECT_EQ(outcome.body, c.sent ? std::string(1000, 'x') : "");
  }
}

TEST(HttpClient, FollowsRedirectsAsBrowsersDo) {
  struct Case {
    int status;
    std::string followUp;  // method and body of the request after the redirect
  };
  // A POST answered 301, 302 or 303 goes on as a GET with no body, hence "GET " with an empty body
  // after the space; after 307 the method and body are kept.
  const Case cases[] = {{301, "GET "}, {302, "GET "}, {303, "GET "}, {307, "POST form"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    ScriptedServer server([&c](const ReceivedRequest& request) {
      if (request.Target() == "/from") return Reply::Answer(c.status, "", {"Location: /to"});
      return Reply::Answer(200, "arrived");
    });
    Exchange exchange;
    exchange.port = server.port();
    exchange.verb = "POST";
    exchange.object = "/from";
    exchange.body = "form";
    const Outcome outcome = exchange.Run();
    EXPECT_EQ(outcome.body, "arrived");
    const std::vector<ReceivedRequest> received = server.Requests();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[1].Target(), "/to");
    EXPECT_EQ(received[1].Method() + " " + received[1].body, c.followUp);
  }
}

TEST(HttpClient, StopsAfterTenRedirects) {
  // Each hop redirects to the next lower number until 0 answers, so "/10" takes 10 redirects,
  // exactly kMaxRedirects, and "/11" takes one more and fails.
  ScriptedServer server([](const ReceivedRequest& request) {
    const int hop = std::stoi(request.Target().substr(1));
    if (hop == 0) return Reply::Answer(200, "end");
    return Reply::Answer(302, "", {"Location: /" + std::to_string(hop - 1)});
  });
  Exchange exchange;
  exchange.port = server.port();
  exchange.object = "/10";
  EXPECT_EQ(exchange.Run().body, "end");
  exchange.object = "/11";
  const Outcome outcome = exchange.Run();
  EXPECT_FALSE(outcome.sent);
  EXPECT_EQ(outcome.body, "");
}

TEST(HttpClient, FollowsARedirectToHttpsOnlyWithItsFlag) {
  // The secure side only counts connections: the TLS handshake it receives
  // never completes, so the request fails either way.
  ScriptedServer secure(Always(Reply::Silence()));
  ScriptedServer plain(Always(Reply::Answer(
      302, "", {"Location: https://127.0.0.1:" + std::to_string(secure.port()) + "/"})));
  Exchange exchange;
  exchange.port = plain.port();
  // Shortened so the exchange that does reach the silent secure side gives up quickly.
  exchange.limits.connectTimeout = std::chrono::milliseconds(500);
  // Without kFlagIgnoreRedirectToHttps the redirect to https is not followed and the exchange
  // fails without ever connecting to the secure side.
  exchange.flags = kFlagReload;
  EXPECT_FALSE(exchange.Run().sent);
  EXPECT_EQ(secure.AcceptedConnections(), 0);
  exchange.flags = kPlain;
  EXPECT_FALSE(exchange.Run().sent);
  EXPECT_EQ(secure.AcceptedConnections(), 1);
}

// Sets an environment variable for the life of the object.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnvironment() { unsetenv(name_); }

 private:
  const char* name_;
};

TEST(HttpClient, GoesDirectWhateverTheEnvironmentSays) {
  ScriptedServer proxy(Always(Reply::Answer(200, "proxy")));
  ScriptedServer server(Always(Reply::Answer(200, "server")));
  // Every common proxy variable points at the proxy, and a direct client must still reach the
  // server.
  const ScopedEnvironment lower("http_proxy", proxy.BaseUrl());
  const ScopedEnvironment upper("HTTP_PROXY", proxy.BaseUrl());
  const ScopedEnvironment all("ALL_PROXY", proxy.BaseUrl());
  Exchange exchange;
  exchange.port = server.port();
  EXPECT_EQ(exchange.Run().body, "server");
  EXPECT_EQ(proxy.AcceptedConnections(), 0);
}

TEST(HttpClient, ChoosesTheProxyBySchemeAndBypassList) {
  ScriptedServer proxy(Always(Reply::Answer(200, "proxy")));
  ScriptedServer server(Always(Reply::Answer(200, "server")));
  // With no_proxy set to "*", environment rules would send everything direct, so reaching the
  // proxy shows the layer's own lists decide.
  const ScopedEnvironment noProxy("no_proxy", "*");
  // Returns nullopt when OpenRequest refuses the request, and otherwise the first bytes of the
  // body, which fit the 64-byte block for both replies here.
  auto run = [&](const std::string& list, const std::string& bypass) -> std::optional<std::string> {
    InternetHandle internet = OpenInternet("a", kInternetOpenTypeProxy, list, bypass);
    ConnectionHandle connection =
        Connect(internet, "127.0.0.1", server.port(), kInternetServiceHttp);
    RequestHandle request = OpenRequest(connection, "GET", "/", "HTTP/1.1", kPlain);
    if (!request.IsOpen()) return std::nullopt;
    SendRequest(request, "", std::nullopt);
    std::uint8_t block[64];
    return std::string(block, block + ReadResponse(request, block));
  };
  const std::string address = proxy.Address();
  // A scheme entry for http, a bare address that serves every scheme, and an https entry to an
  // unusable port that a plain request ignores all reach the proxy; a bypass list naming the host
  // goes direct; an https-only list leaves a plain request with no proxy, so it is refused.
  EXPECT_EQ(run("http=" + address, ""), "proxy");
  EXPECT_EQ(run(address, ""), "proxy");
  EXPECT_EQ(run("https=127.0.0.1:1;http=" + address, ""), "proxy");
  EXPECT_EQ(run("http=" + address, "other 127.0.0.1"), "server");
  EXPECT_EQ(run("https=" + address, ""), std::nullopt);
  EXPECT_EQ(proxy.Requests().size(), 3u);
  // Through a proxy the request line carries the absolute URL of the server, not just the path.
  EXPECT_EQ(proxy.Requests()[0].Target(), server.BaseUrl() + "/");
}

TEST(HttpClient, ServesRequestsFromSeveralThreadsAtOnce) {
  // Each answer echoes the request body and sets a cookie under /threads, so the shared cookie
  // store is written and read from every thread at once.
  ScriptedServer server([](const ReceivedRequest& request) {
    return Reply::Answer(200, request.body, {"Set-Cookie: t=1; Path=/threads"});
  });
  std::vector<std::thread> threads;
  // One counter per thread, so each thread writes only its own element and no lock is needed.
  std::vector<int> failures(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 25; ++i) {
        Exchange exchange;
        exchange.port = server.port();
        exchange.verb = "POST";
        exchange.object = "/threads/" + std::to_string(t);
        exchange.body = std::to_string(t * 100 + i);
        if (exchange.Run().body != *exchange.body) ++failures[static_cast<std::size_t>(t)];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures, std::vector<int>(4, 0));
  EXPECT_EQ(server.Requests().size(), 100u);
  // 100 requests over at most 4 connections show kept-alive connections being reused from the
  // pool, each of the 4 threads at most needing one of its own.
  EXPECT_LE(server.AcceptedConnections(), 4);
}

}  // namespace
}  // namespace lumerin::http
