// The embedded default service end to end: the real lumerin-cli and window
// programs, with no service named, on a free loopback port (moved there by
// LUMERIN_DEFAULT_SERVICE) and a temporary XDG_DATA_HOME.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "localservice/health_probe.h"
#include "service/program/pid_file.h"
#include "testsupport/files/temporary_directory.h"
#include "testsupport/process/run_child_process.h"

namespace lumerin {
namespace {

using std::chrono::milliseconds;
using testsupport::ChildResult;
using testsupport::RunChildProcess;

std::string FreeLoopbackHost() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bind(fd, reinterpret_cast<sockaddr*>(&address), length);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
}

class EmbeddedDefault : public testing::Test {
 protected:
  void TearDown() override {
    const ChildResult stopped =
        RunChildProcess(LUMERIN_LINKD_PATH, {"--stop-local"}, "", Environment());
    EXPECT_EQ(stopped.exitStatus, 0) << stopped.errors;
    const StatusOr<pid_t> left = PidFileHolder(PidFilePath());
    if (left.ok() && *left > 0) kill(*left, SIGKILL);
  }

  // No service named, the default moved to this test's port, the data in
  // this test's directory, lumerin-linkd on PATH.
  std::vector<std::string> Environment() const {
    const std::string linkdDirectory =
        std::filesystem::path(LUMERIN_LINKD_PATH).parent_path().string();
    return {"LUMERIN_SERVICE=", "LUMERIN_DEFAULT_SERVICE=" + host_, "XDG_DATA_HOME=" + data_,
            "PATH=" + linkdDirectory + ":/usr/bin:/bin", "QT_QPA_PLATFORM=offscreen"};
  }

  // Environment() with `entry` ("NAME=VALUE") in place of the one it names.
  std::vector<std::string> EnvironmentWith(const std::string& entry) const {
    std::vector<std::string> environment = Environment();
    const std::string name = entry.substr(0, entry.find('=') + 1);
    for (std::string& existing : environment) {
      if (existing.starts_with(name)) existing = entry;
    }
    return environment;
  }

  ChildResult Cli(const std::vector<std::string>& arguments, std::string_view input = "") const {
    return RunChildProcess(LUMERIN_CLI_PATH, arguments, input, Environment());
  }

  std::string PidFilePath() const { return data_ + "/lumerin/lumerin-linkd.pid"; }

  bool Answers() const {
    return ServiceAnswers(ParseNumericAddress(host_).value(), milliseconds(2000));
  }

  // The running lumerin-linkd processes listening on this test's address.
  int ServicesOnHost() const {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
      std::ifstream file(entry.path() / "cmdline");
      std::string commandLine((std::istreambuf_iterator<char>(file)), {});
      if (commandLine.find("lumerin-linkd") != std::string::npos &&
          commandLine.find(host_ + '\0') != std::string::npos) {
        ++count;
      }
    }
    return count;
  }

  // Waits up to 5 s for the losers of a start race to exit.
  int SettledServicesOnHost() const {
    int count = ServicesOnHost();
    for (int i = 0; i < 250 && count > 1; ++i) {
      std::this_thread::sleep_for(milliseconds(20));
      count = ServicesOnHost();
    }
    return count;
  }

  testsupport::TemporaryDirectory directory_;
  std::string data_ = directory_.File("data");
  std::string host_ = FreeLoopbackHost();
};

TEST_F(EmbeddedDefault, ShortenStartsAServiceThatASecondProgramUsesAndThatStaysRunning) {
  ASSERT_FALSE(Answers());
  const ChildResult shortened = Cli({"shorten", "--key", "k"}, "kept for later");
  ASSERT_EQ(shortened.exitStatus, 0) << shortened.errors;
  const std::string code = shortened.output.substr(0, shortened.output.find('\n'));

  EXPECT_TRUE(Answers()) << "the service outlives the program that started it";
  const pid_t service = PidFileHolder(PidFilePath()).value();
  ASSERT_GT(service, 0);
  EXPECT_NE(getsid(service), getsid(0)) << "in a session of its own";
  EXPECT_TRUE(std::filesystem::exists(data_ + "/lumerin/lumerin-links.db"));
  EXPECT_TRUE(std::filesystem::exists(data_ + "/lumerin/lumerin-linkd.log"));

  const ChildResult restored = Cli({"restore", code, "--key", "k"});
  ASSERT_EQ(restored.exitStatus, 0) << restored.errors;
  EXPECT_EQ(restored.output, "kept for later");
  EXPECT_EQ(PidFileHolder(PidFilePath()).value(), service) << "the second program used it";
  EXPECT_EQ(ServicesOnHost(), 1);
}

#ifdef LUMERIN_WINDOW_PATH
TEST_F(EmbeddedDefault, TheWindowStartsItAndItOutlivesTheWindow) {
  // The window runs until the time limit ends its process.
  const ChildResult window =
      RunChildProcess(LUMERIN_WINDOW_PATH, {}, "", Environment(), milliseconds(3000));
  EXPECT_TRUE(window.timedOut) << window.errors;
  EXPECT_TRUE(Answers()) << window.errors;
  EXPECT_EQ(ServicesOnHost(), 1);
}
#endif

TEST_F(EmbeddedDefault, ProgramsStartedAtOnceLeaveExactlyOneService) {
  constexpr int kPrograms = 4;
  std::vector<ChildResult> results(kPrograms);
  std::vector<std::thread> programs;
  for (int i = 0; i < kPrograms; ++i) {
    programs.emplace_back([this, &results, i] {
      results[i] = Cli({"shorten", "--key", "k"}, "text " + std::to_string(i));
    });
  }
  for (std::thread& program : programs) program.join();
  for (const ChildResult& result : results) EXPECT_EQ(result.exitStatus, 0) << result.errors;
  EXPECT_EQ(SettledServicesOnHost(), 1);
  EXPECT_TRUE(Answers());
}

TEST_F(EmbeddedDefault, StopLocalEndsIt) {
  ASSERT_EQ(Cli({"shorten", "--key", "k"}, "x").exitStatus, 0);
  const ChildResult stopped =
      RunChildProcess(LUMERIN_LINKD_PATH, {"--stop-local"}, "", Environment());
  EXPECT_EQ(stopped.exitStatus, 0) << stopped.errors;
  EXPECT_NE(stopped.output.find("stopped"), std::string::npos) << stopped.output;
  EXPECT_FALSE(Answers());
  EXPECT_EQ(SettledServicesOnHost(), 0);
}

TEST_F(EmbeddedDefault, NothingIsStartedForANamedServiceOrWithoutTheProgram) {
  // Exit status 3: the service could not be reached.
  const ChildResult refused = RunChildProcess(LUMERIN_CLI_PATH, {"shorten", "--key", "k"}, "x",
                                              EnvironmentWith("LUMERIN_SERVICE=" + host_));
  EXPECT_EQ(refused.exitStatus, 3) << refused.errors;

  const ChildResult missing = RunChildProcess(LUMERIN_CLI_PATH, {"shorten", "--key", "k"}, "x",
                                              EnvironmentWith("PATH=/nonexistent"));
  EXPECT_EQ(missing.exitStatus, 3);
  EXPECT_NE(missing.errors.find("lumerin-linkd was found neither"), std::string::npos)
      << missing.errors;

  const ChildResult sealed = Cli({"seal", "--key", "k"}, "abc");
  EXPECT_EQ(sealed.exitStatus, 0) << "commands without the service start none";
  EXPECT_FALSE(Answers());
  EXPECT_EQ(ServicesOnHost(), 0);
}

}  // namespace
}  // namespace lumerin
