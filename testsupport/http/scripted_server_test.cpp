/*
 * Tests ScriptedServer over real loopback sockets. A RawClient sends hand-written request bytes
 * and reads replies, stopping after a set time with no data, so a stalled or silent reply cannot
 * hang a test. Each test either checks what the server recorded (parsed requests, connection
 * numbers, accepted count) or checks the bytes and closing behaviour of one Reply kind. A last
 * test checks that ClosedLoopbackPort gives a port that refuses connections.
 */
#include "testsupport/http/scripted_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "gtest/gtest.h"

namespace lumerin::testsupport {
namespace {

using std::chrono::milliseconds;

// A blocking TCP client on loopback, enough to talk to the server by hand.
class RawClient {
 public:
  explicit RawClient(int port) : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    // A failed socket() leaves fd_ at -1, so connect fails too and Connected() reports false
    // rather than the constructor throwing.
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~RawClient() { close(fd_); }

  [[nodiscard]] bool Connected() const { return connected_; }

  void Send(std::string_view bytes) {
    // MSG_NOSIGNAL makes a send to a closed peer return an error instead of raising SIGPIPE in the
    // test program; the ASSERT only leaves Send, not the calling test.
    ASSERT_EQ(send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
  }

  // Reads until `count` bytes have come, the server closes, or nothing
  // arrives for `quiet`.
  std::string Receive(std::size_t count, milliseconds quiet = milliseconds(2000)) {
    std::string got;
    while (got.size() < count) {
      // The quiet limit applies to each wait, not to the whole read, so a steady trickle of bytes
      // keeps the loop going.
      if (!WaitReadable(quiet)) break;
      char buffer[65536];
      // Asks only for what is still missing, so the result never exceeds `count`: with count 5 and
      // 3 bytes read, at most 2 more are requested.
      const ssize_t n = recv(fd_, buffer, std::min(sizeof buffer, count - got.size()), 0);
      // Zero means an orderly close; an error is treated the same way, ending the read.
      if (n <= 0) {
        closedByPeer_ = true;
        break;
      }
      got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
  }

  // True once a Receive has seen the server close the connection.
  [[nodiscard]] bool ClosedByPeer() const { return closedByPeer_; }

 private:
  bool WaitReadable(milliseconds quiet) {
    pollfd pfd{fd_, POLLIN, 0};
    // poll also reports a hang-up as ready, so the following recv returns 0 and Receive records
    // the close.
    return poll(&pfd, 1, static_cast<int>(quiet.count())) == 1;
  }

  int fd_;
  bool connected_ = false;
  bool closedByPeer_ = false;
};

TEST(ScriptedServer, RecordsEachRequestOfAKeptAliveConnection) {
  ScriptedServer server(
      [](const ReceivedRequest& request) { return Reply::Answer(200, "got " + request.body); });
  RawClient client(server.port());
  ASSERT_TRUE(client.Connected());
  // The header name is in mixed case so that the Header("Content-Length") lookup below shows that
  // header names match regardless of case.
  const std::string first = "POST /create.php HTTP/1.1\r\nHost: h\r\ncontent-LENGTH: 3\r\n\r\nabc";
  const std::string second = "GET /q?x=1 HTTP/1.1\r\nHost: h\r\n\r\n";
  client.Send(first);
  // Content-Length 7 is "got " plus the 3-byte body "abc".
  const std::string firstAnswer = "HTTP/1.1 200 OK\r\nContent-Length: 7\r\n\r\ngot abc";
  EXPECT_EQ(client.Receive(firstAnswer.size()), firstAnswer);
  client.Send(second);
  // The GET carries no body, so the reply is only "got ", 4 bytes.
  const std::string secondAnswer = "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\ngot ";
  EXPECT_EQ(client.Receive(secondAnswer.size()), secondAnswer);

  // Both requests travelled over one kept-alive socket; connection numbers start at 1.
  EXPECT_EQ(server.AcceptedConnections(), 1);
  const std::vector<ReceivedRequest> requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].raw, first);
  EXPECT_EQ(requests[0].requestLine, "POST /create.php HTTP/1.1");
  EXPECT_EQ(requests[0].Method(), "POST");
  EXPECT_EQ(requests[0].Target(), "/create.php");
  EXPECT_EQ(requests[0].headerLines, (std::vector<std::string>{"Host: h", "content-LENGTH: 3"}));
  EXPECT_EQ(requests[0].Header("Content-Length"), "3");
  EXPECT_EQ(requests[0].Header("Cookie"), std::nullopt);
  EXPECT_EQ(requests[0].body, "abc");
  EXPECT_EQ(requests[1].raw, second);
  EXPECT_EQ(requests[1].Target(), "/q?x=1");
  EXPECT_EQ(requests[1].body, "");
  EXPECT_EQ(requests[1].connection, 1);
}

TEST(ScriptedServer, CountsEveryAcceptedConnection) {
  ScriptedServer server([](const ReceivedRequest&) { return Reply::Answer(204, ""); });
  for (int i = 0; i < 3; ++i) {
    // Each pass builds a new client and closes it at the end of the pass, so three separate
    // connections are accepted and the last request carries number 3.
    RawClient client(server.port());
    client.Send("GET / HTTP/1.1\r\n\r\n");
    EXPECT_FALSE(client.Receive(1).empty());
  }
  EXPECT_EQ(server.AcceptedConnections(), 3);
  EXPECT_EQ(server.Requests().back().connection, 3);
}

TEST(ScriptedServer, CarriesOutEachKindOfReply) {
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n";
  struct Case {
    const char* name;
    Reply reply;
    std::string expected;
    bool closes;  // whether the server then closes the connection
  };
  // CloseAfter and StallAfter both send a head declaring 10 body bytes but fewer of them; the
  // `closes` flag tells the two apart.
  const Case cases[] = {
      {"answer keeps the connection", Reply::Answer(302, "", {"Location: /b"}),
       "HTTP/1.1 302 Found\r\nLocation: /b\r\nContent-Length: 0\r\n\r\n", false},
      {"raw bytes as they are", Reply::Raw("HTTP/1.1 2xx\n\n"), "HTTP/1.1 2xx\n\n", false},
      {"close after half a body", Reply::CloseAfter(head + "12345"), head + "12345", true},
      {"stall after half a body", Reply::StallAfter(head + "123"), head + "123", false},
      {"silence", Reply::Silence(), "", false},
      {"filler", Reply::Filler(5), "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nxxxxx", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The handler captures the case by reference; the array outlives each server built in the
    // loop.
    ScriptedServer server([&c](const ReceivedRequest&) { return c.reply; });
    RawClient client(server.port());
    client.Send("GET / HTTP/1.1\r\n\r\n");
    // Ask for one byte more than expected: the read ends on close or after a
    // second of quiet, long enough for a busy machine to serve the reply.
    EXPECT_EQ(client.Receive(c.expected.size() + 1, milliseconds(1000)), c.expected);
    EXPECT_EQ(client.ClosedByPeer(), c.closes);
  }
}

TEST(ScriptedServer, StreamsAnEndlessBodyUntilTheClientLeaves) {
  ScriptedServer server([](const ReceivedRequest&) { return Reply::Filler(Reply::kEndless); });
  {
    RawClient client(server.port());
    client.Send("GET / HTTP/1.1\r\n\r\n");
    const std::string head = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n";
    // 8u << 20 is 8388608 filler bytes; an endless body has no Content-Length, and its head
    // announces Connection: close instead.
    const std::string got = client.Receive(head.size() + (8u << 20));
    ASSERT_EQ(got.size(), head.size() + (8u << 20));
    EXPECT_EQ(got.substr(0, head.size()), head);
    // npos means every byte after the head is 'x'.
    EXPECT_EQ(got.find_first_not_of('x', head.size()), std::string::npos);
  }
  // The server notices the client is gone and Stop() does not hang.
  server.Stop();
}

TEST(ScriptedServer, StopEndsStalledConnections) {
  ScriptedServer server([](const ReceivedRequest&) { return Reply::Silence(); });
  RawClient client(server.port());
  client.Send("GET / HTTP/1.1\r\n\r\n");
  // A 100 ms read gets nothing and sees no close, so Silence holds the connection open without
  // answering.
  EXPECT_EQ(client.Receive(1, milliseconds(100)), "");
  EXPECT_FALSE(client.ClosedByPeer());
  server.Stop();
  // After Stop the same socket sees end of stream.
  EXPECT_EQ(client.Receive(1), "");
  EXPECT_TRUE(client.ClosedByPeer());
  EXPECT_EQ(server.Requests().size(), 1u);
}

TEST(ScriptedServer, WaitsTheDelayBeforeAnswering) {
  Reply slow = Reply::Answer(200, "late");
  // With 300 ms of delay, a 100 ms read comes back empty, while a 2 s read gets the answer.
  slow.delay = milliseconds(300);
  ScriptedServer server([&slow](const ReceivedRequest&) { return slow; });
  RawClient client(server.port());
  client.Send("GET / HTTP/1.1\r\n\r\n");
  EXPECT_EQ(client.Receive(1, milliseconds(100)), "");
  EXPECT_NE(client.Receive(1, milliseconds(2000)), "");
}

TEST(ClosedLoopbackPort, RefusesConnections) {
  RawClient client(ClosedLoopbackPort());
  EXPECT_FALSE(client.Connected());
}

}  // namespace
}  // namespace lumerin::testsupport
