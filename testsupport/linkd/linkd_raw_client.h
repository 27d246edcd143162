// Test helper: a plain TCP connection to lumerin-linkd on loopback, for
// requests no HTTP client library would send (partial bodies, odd headers,
// a chosen source address), and the checks on the answers.
#ifndef LUMERIN_TESTSUPPORT_LINKD_LINKD_RAW_CLIENT_H_
#define LUMERIN_TESTSUPPORT_LINKD_LINKD_RAW_CLIENT_H_

#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace lumerin {

struct Reply {
  int status = 0;  // 0 when no answer arrived
  std::string body;
  std::string head;  // the status line and headers
};

inline std::uint16_t PortOf(const std::string& host) {
  return static_cast<std::uint16_t>(std::stoi(host.substr(host.rfind(':') + 1)));
}

class RawConnection {
 public:
  // Connects to "127.0.0.1:PORT" from `source` (any loopback address; the
  // service sees the connection come from there).
  explicit RawConnection(const std::string& host, const char* source = "127.0.0.1")
      : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in from{};
    from.sin_family = AF_INET;
    inet_pton(AF_INET, source, &from.sin_addr);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(PortOf(host));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      close(fd_);
      fd_ = -1;
    }
  }
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;
  ~RawConnection() {
    if (fd_ >= 0) close(fd_);
  }

  bool connected() const { return fd_ >= 0; }

  bool Send(const std::string& bytes) {
    return connected() && send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
                              static_cast<ssize_t>(bytes.size());
  }

  // Reads one answer (headers and a Content-Length body, or an interim 100
  // Continue) within `timeoutMs`; the status is 0 when none arrives.
  Reply ReadReply(int timeoutMs = 10000) {
    std::string data = std::move(pending_);
    pending_.clear();
    std::size_t headerEnd = std::string::npos;
    std::size_t total = std::string::npos;
    char buffer[4096];
    const auto findEnd = [&] {
      if (headerEnd != std::string::npos || (headerEnd = data.find("\r\n\r\n")) == data.npos) {
        return;
      }
      const std::size_t length = data.find("Content-Length: ");
      total = headerEnd + 4 +
              (length < headerEnd ? std::stoul(data.substr(length + 16)) : std::size_t{0});
    };
    findEnd();
    while (connected() && (total == std::string::npos || data.size() < total)) {
      pollfd readable{fd_, POLLIN, 0};
      if (poll(&readable, 1, timeoutMs) <= 0) break;
      const ssize_t got = recv(fd_, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      data.append(buffer, static_cast<std::size_t>(got));
      findEnd();
    }
    if (total == std::string::npos || data.size() < total || !data.starts_with("HTTP/1.1 ")) {
      pending_ = std::move(data);
      return {};
    }
    pending_ = data.substr(total);
    return {std::stoi(data.substr(9, 3)), data.substr(headerEnd + 4, total - headerEnd - 4),
            data.substr(0, headerEnd + 2)};
  }

 private:
  int fd_;
  std::string pending_;  // bytes read past the last answer
};

// The head of a POST of a form body of `contentLength` bytes.
inline std::string RawPost(const std::string& path, const std::string& extraHeaders,
                           std::size_t contentLength) {
  return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extraHeaders +
         "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
         std::to_string(contentLength) + "\r\n\r\n";
}

// A whole POST of `body`.
inline std::string RawPostOf(const std::string& path, const std::string& extraHeaders,
                             const std::string& body) {
  return RawPost(path, extraHeaders, body.size()) + body;
}

inline void ExpectErrorShape(const Reply& reply, const std::string& name) {
  EXPECT_TRUE(reply.body.starts_with(R"({"status":-1,"err_msg":")")) << name << ": " << reply.body;
  EXPECT_TRUE(reply.body.ends_with(R"("})")) << name << ": " << reply.body;
  EXPECT_THAT(reply.body, ::testing::Not(::testing::HasSubstr("\"tinyurl\""))) << name;
  EXPECT_THAT(reply.body, ::testing::Not(::testing::HasSubstr("\"longurl\""))) << name;
}

}  // namespace lumerin

#endif  // LUMERIN_TESTSUPPORT_LINKD_LINKD_RAW_CLIENT_H_
