// The pieces of the embedded default service: finding lumerin-linkd, probing
// an address, and starting a process that outlives its starter.
#include "localservice/local_service.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "localservice/detached_process.h"
#include "localservice/health_probe.h"
#include "testsupport/files/temporary_directory.h"
#include "testsupport/linkd/linkd_fixture.h"

namespace lumerin {
namespace {

using std::chrono::milliseconds;

void WriteFile(const std::string& path, mode_t mode) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path) << "#!/bin/sh\n";
  chmod(path.c_str(), mode);
}

TEST(FindServiceProgram, OwnDirectoryFirstThenAbsolutePathEntriesThatHoldAnExecutable) {
  const testsupport::TemporaryDirectory directory;
  const std::string own = directory.File("own");
  const std::string first = directory.File("first");
  const std::string second = directory.File("second");
  const std::string notExecutable = directory.File("plain");
  WriteFile(own + "/lumerin-linkd", 0755);
  WriteFile(first + "/lumerin-linkd", 0755);
  WriteFile(second + "/lumerin-linkd", 0755);
  WriteFile(notExecutable + "/lumerin-linkd", 0644);
  std::filesystem::create_directories(directory.File("empty"));
  std::filesystem::create_directories(directory.File("plain/dir/lumerin-linkd"));

  struct Case {
    std::string ownDirectory;
    std::string searchPath;
    std::string expected;
  };
  const Case cases[] = {
      {own, first + ":" + second, own + "/lumerin-linkd"},
      {directory.File("empty"), first + ":" + second, first + "/lumerin-linkd"},
      {"", notExecutable + ":" + second, second + "/lumerin-linkd"},
      {"", "::" + notExecutable + "/dir:" + second, second + "/lumerin-linkd"},
      {"", "relative:" + directory.File("empty"), ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindServiceProgram(c.ownDirectory, c.searchPath), c.expected)
        << c.ownDirectory << " | " << c.searchPath;
  }
}

TEST(ParseNumericAddress, TakesTheFormsLumerinLinkdListensOn) {
  for (const char* good : {"127.0.0.1:7312", "0.0.0.0:1", "[::1]:65535"}) {
    EXPECT_TRUE(ParseNumericAddress(good).ok()) << good;
  }
  for (const char* bad : {"127.0.0.1", "127.0.0.1:", "127.0.0.1:0", "127.0.0.1:65536",
                          "localhost:7312", "::1:80", "[::1]", "127.0.0.1:80x", ""}) {
    EXPECT_FALSE(ParseNumericAddress(bad).ok()) << bad;
  }
}

// A socket bound to a free loopback port; listening on it or not.
class LoopbackSocket {
 public:
  explicit LoopbackSocket(bool listening) : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(fd_, reinterpret_cast<sockaddr*>(&address), length);
    if (listening) listen(fd_, 4);
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    host_ = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  }
  LoopbackSocket(const LoopbackSocket&) = delete;
  LoopbackSocket& operator=(const LoopbackSocket&) = delete;
  ~LoopbackSocket() { close(fd_); }

  [[nodiscard]] const std::string& host() const { return host_; }

 private:
  int fd_;
  std::string host_;
};

TEST(ServiceAnswers, OnlyARunningServicesHealthCheckCounts) {
  testsupport::LinkdFixture linkd;
  ASSERT_TRUE(linkd.Start()) << linkd.ServiceLog();
  EXPECT_TRUE(ServiceAnswers(ParseNumericAddress(linkd.host()).value(), milliseconds(2000)));

  const LoopbackSocket closed(false);
  EXPECT_FALSE(ServiceAnswers(ParseNumericAddress(closed.host()).value(), milliseconds(2000)));

  // Accepted by the kernel, never answered: the probe gives up in time.
  const LoopbackSocket silent(true);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(ServiceAnswers(ParseNumericAddress(silent.host()).value(), milliseconds(300)));
  EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(3000));
}

// The parent pid of `pid` from /proc, -1 when it cannot be read.
pid_t ParentOf(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const std::size_t end = line.rfind(')');
  if (end == std::string::npos) return -1;
  std::istringstream fields(line.substr(end + 2));
  char state = 0;
  pid_t parent = -1;
  fields >> state >> parent;
  return parent;
}

TEST(StartDetached, RunsTheProgramInItsOwnSessionOutsideTheCallersFamily) {
  const testsupport::TemporaryDirectory directory;
  const std::string log = directory.File("detached.log");
  const StatusOr<pid_t> started =
      StartDetached({"/bin/sh", "-c", "echo started in $PWD; exec sleep 30"}, log);
  ASSERT_TRUE(started.ok()) << started.status().message();
  // Its session's leader was the short-lived middle process, so the program
  // can never take a controlling terminal.
  EXPECT_NE(getsid(*started), getsid(0));
  EXPECT_NE(getsid(*started), *started);
  EXPECT_NE(ParentOf(*started), getpid());
  std::string output;
  for (int i = 0; i < 200 && output.empty(); ++i) {
    std::this_thread::sleep_for(milliseconds(10));
    std::getline(std::ifstream(log), output);
  }
  EXPECT_EQ(output, "started in /");
  kill(*started, SIGKILL);
}

TEST(StartDetached, SaysWhenTheProgramCannotRunOrTheLogCannotBeOpened) {
  const testsupport::TemporaryDirectory directory;
  const StatusOr<pid_t> missing =
      StartDetached({directory.File("no-such-program")}, directory.File("log"));
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.status().message().find("no-such-program"), std::string::npos);

  const StatusOr<pid_t> noLog = StartDetached({"/bin/true"}, directory.File("none/log"));
  ASSERT_FALSE(noLog.ok());
  EXPECT_NE(noLog.status().message().find("none/log"), std::string::npos);
}

}  // namespace
}  // namespace lumerin
