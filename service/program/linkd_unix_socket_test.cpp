// lumerin-linkd on a Unix socket, the way the per-user service runs: only
// its user can connect, a second service never takes the socket over, and a
// socket left by a killed service does not stop the next one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "testsupport/files/temporary_directory.h"
#include "testsupport/process/child_process.h"

namespace lumerin {
namespace {

using std::chrono::milliseconds;
using testsupport::ChildStreams;
using testsupport::FileBytes;
using testsupport::ForkChild;
using testsupport::KillChild;
using testsupport::StartChild;
using testsupport::WaitForChild;

// A connection to the socket at `path`; -1 with errno set when refused.
int ConnectUnix(const std::string& path) {
  // The path is cut to one byte short of sun_path, so the zeroed struct keeps it null-terminated.
  // errno is restored after close so the caller sees connect's error, such as EACCES.
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  path.copy(address.sun_path, sizeof address.sun_path - 1);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    const int error = errno;
    close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

// The whole answer to `request` sent over the socket at `path`; empty when
// no connection is made.
std::string Exchange(const std::string& path, const std::string& request) {
  const int fd = ConnectUnix(path);
  if (fd < 0) return "";
  // A 10 s receive timeout ends the read loop if the service stops answering.
  timeval limit{10, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  // MSG_NOSIGNAL turns a closed peer into a send error instead of a SIGPIPE that would end the
  // test process. A partial send counts as failure.
  if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) !=
      static_cast<ssize_t>(request.size())) {
    close(fd);
    return "";
  }
  std::string answer;
  char buffer[4096];
  ssize_t got = 0;
  // Reads until the peer closes, an error occurs, or the timeout fires. An HTTP/1.0 request lets
  // the server close after one answer.
  while ((got = recv(fd, buffer, sizeof buffer, 0)) > 0) {
    answer.append(buffer, static_cast<std::size_t>(got));
  }
  close(fd);
  return answer;
}

bool Healthy(const std::string& path) {
  // Only the status line prefix is checked, so an empty answer from a failed connection counts as
  // unhealthy.
  return Exchange(path, "GET /healthz HTTP/1.0\r\nHost: localhost\r\n\r\n")
      .starts_with("HTTP/1.1 200");
}

class LinkdOnUnixSocket : public testing::Test {
 protected:
  // Every pid Start recorded is killed, so a failed assertion leaves no service running.
  ~LinkdOnUnixSocket() override {
    for (const pid_t pid : started_) KillChild(pid);
  }

  // Starts lumerin-linkd on the socket; its stdout and stderr go to `log`.
  pid_t Start(const std::string& log) {
    // The log is opened for appending with mode 0600. The parent closes its descriptor once the
    // child is started.
    const int output = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    const pid_t pid = StartChild(
        {LUMERIN_LINKD_PATH, "--listen", "unix:" + socket_, "--db", directory_.File("links.db")},
        ChildStreams{.output = output, .errors = output});
    close(output);
    started_.push_back(pid);
    return pid;
  }

  // Waits up to 10 s for the service at the socket to answer.
  bool WaitUntilHealthy() const {
    // 500 tries 20 ms apart give the 10 s bound.
    for (int i = 0; i < 500; ++i) {
      if (Healthy(socket_)) return true;
      std::this_thread::sleep_for(milliseconds(20));
    }
    return false;
  }

  testsupport::TemporaryDirectory directory_;
  // This is built from directory_, which must be declared above it to be initialized first.
  std::string socket_ = directory_.File("lumerin-linkd.sock");
  std::vector<pid_t> started_;
};

TEST_F(LinkdOnUnixSocket, ServesOnAPrivateSocketAndRemovesItWhenStopped) {
  const pid_t service = Start(directory_.File("first.log"));
  ASSERT_TRUE(WaitUntilHealthy()) << FileBytes(directory_.File("first.log"));
  EXPECT_NE(FileBytes(directory_.File("first.log")).find("listening on unix:" + socket_),
            std::string::npos);
  struct stat info {};
  ASSERT_EQ(lstat(socket_.c_str(), &info), 0);
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
  // Only the permission bits are compared, and they must be exactly 0600.
  EXPECT_EQ(info.st_mode & 07777, 0600u);

  const std::string body = "url=http://txt1?0A1B&alias=&access_type=web";
  const std::string created =
      Exchange(socket_,
               "POST /create.php HTTP/1.0\r\nHost: localhost\r\nContent-Type: "
               "application/x-www-form-urlencoded\r\nContent-Length: " +
                   std::to_string(body.size()) + "\r\n\r\n" + body);
  // The request's Host: localhost shows up as the host of the link, with the http scheme.
  EXPECT_NE(created.find("{\"tinyurl\":\"http:\\/\\/localhost\\/"), std::string::npos) << created;

  kill(service, SIGTERM);
  const std::optional<int> status = WaitForChild(service, std::chrono::seconds(15));
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  // symlink_status checks the path itself, so anything left at the path counts, even a dangling
  // link.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(socket_)));
}

TEST_F(LinkdOnUnixSocket, ASecondServiceIsRefusedAndAKilledOnesSocketIsTakenOver) {
  const pid_t first = Start(directory_.File("first.log"));
  ASSERT_TRUE(WaitUntilHealthy()) << FileBytes(directory_.File("first.log"));

  const pid_t second = Start(directory_.File("second.log"));
  // The second service must exit on its own with status 1 while the first still holds the socket.
  const std::optional<int> refused = WaitForChild(second, std::chrono::seconds(15));
  ASSERT_TRUE(refused.has_value());
  EXPECT_TRUE(WIFEXITED(*refused) && WEXITSTATUS(*refused) == 1);
  EXPECT_NE(FileBytes(directory_.File("second.log")).find("in use by another lumerin-linkd"),
            std::string::npos)
      << FileBytes(directory_.File("second.log"));
  EXPECT_TRUE(Healthy(socket_)) << "the first keeps its socket";

  KillChild(first);  // SIGKILL: the socket file stays behind
  ASSERT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(socket_)));
  // The stale socket file is still there, but nothing answers on it.
  EXPECT_FALSE(Healthy(socket_));
  Start(directory_.File("third.log"));
  EXPECT_TRUE(WaitUntilHealthy()) << FileBytes(directory_.File("third.log"));
}

TEST_F(LinkdOnUnixSocket, RefusesAPathHeldByAnythingButASocket) {
  // A regular file sits at the socket path. The service must exit with status 1 and leave the
  // file's contents untouched.
  std::ofstream(socket_) << "someone's file";
  const pid_t service = Start(directory_.File("service.log"));
  const std::optional<int> status = WaitForChild(service, std::chrono::seconds(15));
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1);
  EXPECT_NE(FileBytes(directory_.File("service.log")).find("not a socket"), std::string::npos);
  EXPECT_EQ(FileBytes(socket_), "someone's file");
}

TEST_F(LinkdOnUnixSocket, AnotherUserCannotConnect) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  // The folder is open to all, so only the socket's own mode keeps others out.
  ASSERT_EQ(chmod(directory_.path().c_str(), 0755), 0);
  Start(directory_.File("service.log"));
  ASSERT_TRUE(WaitUntilHealthy()) << FileBytes(directory_.File("service.log"));
  // The child switches to another group and user and exits 2 if it cannot. It exits 0 only when
  // connect fails with EACCES, and 1 otherwise.
  const pid_t other = ForkChild([this] {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    const int fd = ConnectUnix(socket_);
    _exit(fd < 0 && errno == EACCES ? 0 : 1);
  });
  const std::optional<int> status = WaitForChild(other, std::chrono::seconds(10));
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "nobody connected";
}

}  // namespace
}  // namespace lumerin
