// The pieces of the embedded default service: finding lumerin-linkd, probing
// a socket, the environment it gets, and starting a process that outlives its
// starter.
#include "localservice/local_service.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "localservice/detached_process.h"
#include "localservice/health_probe.h"
#include "testsupport/files/temporary_directory.h"
#include "testsupport/http/scripted_server.h"

namespace lumerin {
namespace {

using std::chrono::milliseconds;

// Creates any missing parent directories, then writes a one-line shell script and sets its
// permission bits, so a case can get an executable (0755) or a plain file (0644) named
// lumerin-linkd wherever it needs one.
void WriteFile(const std::string& path, mode_t mode) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path) << "#!/bin/sh\n";
  chmod(path.c_str(), mode);
}

// Each case pairs an own directory and a colon-separated search path with the program
// FindServiceProgram must pick. The own directory's program comes first. When the own directory
// sits in a build tree, marked by CMakeCache.txt one level up, the sibling service directory comes
// next. After that comes the first absolute search-path entry that holds an executable.
TEST(FindServiceProgram, OwnDirectoryFirstThenAbsolutePathEntriesThatHoldAnExecutable) {
  const testsupport::TemporaryDirectory directory;
  const std::string own = directory.File("own");
  const std::string first = directory.File("first");
  const std::string second = directory.File("second");
  const std::string notExecutable = directory.File("plain");
  WriteFile(own + "/lumerin-linkd", 0755);
  WriteFile(first + "/lumerin-linkd", 0755);
  WriteFile(second + "/lumerin-linkd", 0755);
  // The 0644 copy lacks execute permission, and plain/dir holds a directory carrying the program's
  // name; the cases expect the search to pass over both.
  WriteFile(notExecutable + "/lumerin-linkd", 0644);
  std::filesystem::create_directories(directory.File("empty"));
  std::filesystem::create_directories(directory.File("plain/dir/lumerin-linkd"));
  // A build tree: build/cli/ holds the CLI, build/service/ the service.
  const std::string buildCli = directory.File("build/cli");
  std::filesystem::create_directories(buildCli);
  std::ofstream(directory.File("build/CMakeCache.txt")) << "# a build tree\n";
  WriteFile(directory.File("build/service/lumerin-linkd"), 0755);
  // Not a build tree: the same layout without CMakeCache.txt.
  const std::string otherCli = directory.File("other/cli");
  std::filesystem::create_directories(otherCli);
  WriteFile(directory.File("other/service/lumerin-linkd"), 0755);

  struct Case {
    std::string ownDirectory;
    std::string searchPath;
    std::string expected;
  };
  // "::" yields empty entries that are passed over. "relative" is not absolute, so with only an
  // empty directory left the answer is "". An empty search path still finds the program in the own
  // directory.
  const Case cases[] = {
      {own, first + ":" + second, own + "/lumerin-linkd"},
      {directory.File("empty"), first + ":" + second, first + "/lumerin-linkd"},
      {"", notExecutable + ":" + second, second + "/lumerin-linkd"},
      {"", "::" + notExecutable + "/dir:" + second, second + "/lumerin-linkd"},
      {buildCli, second, directory.File("build/service/lumerin-linkd")},
      {otherCli, second, second + "/lumerin-linkd"},
      {own, "", own + "/lumerin-linkd"},
      {"", "relative:" + directory.File("empty"), ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindServiceProgram(c.ownDirectory, c.searchPath), c.expected)
        << c.ownDirectory << " | " << c.searchPath;
  }
}

TEST(UnixSocketAddress, TakesAnAbsolutePathThatFitsASocketAddress) {
  EXPECT_TRUE(UnixSocketAddress("/run/user/1000/lumerin/lumerin-linkd.sock").ok());
  // Here 107 characters ("/" plus 106) pass and 108 fail, which matches the 108-byte sun_path of
  // Linux with room for its closing NUL.
  EXPECT_TRUE(UnixSocketAddress("/" + std::string(106, 'x')).ok());
  for (const std::string& bad : {std::string("relative.sock"), std::string(""),
                                 "/" + std::string(107, 'x'), std::string("/a\0b", 4)}) {
    EXPECT_FALSE(UnixSocketAddress(bad).ok()) << bad;
  }
}

TEST(ServiceAnswers, OnlyAHealthCheckAnswered200Counts) {
  const testsupport::TemporaryDirectory directory;
  struct Case {
    const char* name;
    std::optional<testsupport::Reply> reply;  // none: no socket at all
    bool answers;
  };
  const Case cases[] = {
      {"healthy", testsupport::Reply::Answer(200, "ok"), true},
      {"unhealthy", testsupport::Reply::Answer(503, "down"), false},
      {"no socket", std::nullopt, false},
      // Accepted, never answered: the probe gives up in time.
      {"silent", testsupport::Reply::Silence(), false},
  };
  // A fresh socket path per case, so no listener of one case can be reached by another.
  int number = 0;
  for (const Case& c : cases) {
    const std::string path = directory.File(std::to_string(++number) + ".sock");
    std::optional<testsupport::ScriptedServer> server;
    if (c.reply) {
      // The server listens at `path` and answers each request with the case's reply. For "silent"
      // it accepts but never replies, so only the 300 ms limit ends the probe.
      server.emplace([reply = *c.reply](const testsupport::ReceivedRequest&) { return reply; },
                     path);
    }
    EXPECT_EQ(ServiceAnswers(UnixSocketAddress(path).value(), milliseconds(300)), c.answers)
        << c.name;
    if (server) {
      // Even a failed probe must have sent exactly one request, an HTTP/1.0 GET of /healthz. This
      // shows the 503 and silent cases reached the server and were judged on its answer.
      const std::vector<testsupport::ReceivedRequest> requests = server->Requests();
      ASSERT_EQ(requests.size(), 1u) << c.name;
      EXPECT_EQ(requests[0].requestLine, "GET /healthz HTTP/1.0");
    }
  }
}

TEST(ServiceEnvironment, KeepsWhatTheServiceNeedsAndNoSecret) {
  // Secrets sit beside names that merely start like wanted ones (HOMEBREW, PATHOLOGY), so a prefix
  // match would fail the test; LD_PRELOAD and LUMERIN_SERVICE must be dropped as well.
  const std::vector<std::string> environment = {
      "HOME=/home/ann",     "PATH=/usr/bin:/bin", "LANG=de_DE.UTF-8",     "LC_ALL=C.UTF-8",
      "TZ=Europe/Berlin",   "TMPDIR=/var/tmp",    "XDG_DATA_HOME=/d",     "XDG_RUNTIME_DIR=/r",
      "LUMERIN_KEY=secret", "LUMERIN_API_KEY=k",  "PGPASSWORD=p",         "AWS_SECRET=x",
      "HOMEBREW=1",         "PATHOLOGY=1",        "LD_PRELOAD=/tmp/x.so", "LUMERIN_SERVICE=h"};
  // The kept entries come back in their input order, and the eight wanted ones are the whole
  // result.
  EXPECT_EQ(ServiceEnvironment(environment),
            (std::vector<std::string>{"HOME=/home/ann", "PATH=/usr/bin:/bin", "LANG=de_DE.UTF-8",
                                      "LC_ALL=C.UTF-8", "TZ=Europe/Berlin", "TMPDIR=/var/tmp",
                                      "XDG_DATA_HOME=/d", "XDG_RUNTIME_DIR=/r"}));
}

// The parent pid of `pid` from /proc, -1 when it cannot be read.
pid_t ParentOf(pid_t pid) {
  // A process that no longer exists leaves `line` empty, so rfind finds no ')' and -1 is returned.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  // The command name in parentheses may itself hold spaces or ')', so the last ')' ends it. Two
  // characters on (the ')' and a space) come the state letter and then the parent pid.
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
  // Set in this process's own environment, so the child's echo would print it if StartDetached
  // passed on the caller's environment instead of the given list.
  setenv("LUMERIN_TEST_SECRET", "s3cret", 1);
  const StatusOr<pid_t> started =
      StartDetached({"/bin/sh", "-c",
                     "echo started in $PWD \"$KEPT\" \"$LUMERIN_TEST_SECRET\"; exec /bin/sleep 30"},
                    {"KEPT=yes"}, log);
  // Removed right after the start so the variable reaches no later test.
  unsetenv("LUMERIN_TEST_SECRET");
  ASSERT_TRUE(started.ok()) << started.status().message();
  // Its session's leader was the short-lived middle process, so the program
  // can never take a controlling terminal.
  EXPECT_NE(getsid(*started), getsid(0));
  EXPECT_NE(getsid(*started), *started);
  // The parent is not this test process either, so the test cannot reap or wait for the program.
  EXPECT_NE(ParentOf(*started), getpid());
  std::string output;
  // Polls up to 200 times at 10 ms, about two seconds, until the log's first line appears.
  for (int i = 0; i < 200 && output.empty(); ++i) {
    std::this_thread::sleep_for(milliseconds(10));
    std::getline(std::ifstream(log), output);
  }
  // "/" shows the working directory became the root and "yes" that KEPT arrived; the empty field
  // after it shows the secret did not.
  EXPECT_EQ(output, "started in / yes ") << "only the environment it was given";
  // SIGKILL ends the sleep 30, so the program does not outlive the test.
  kill(*started, SIGKILL);
}

TEST(StartDetached, SaysWhenTheProgramCannotRunOrTheLogCannotBeOpened) {
  const testsupport::TemporaryDirectory directory;
  const StatusOr<pid_t> missing =
      StartDetached({directory.File("no-such-program")}, {}, directory.File("log"));
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.status().message().find("no-such-program"), std::string::npos);

  // "none" does not exist, so the log cannot be opened; both failures must name the path at fault
  // in their message.
  const StatusOr<pid_t> noLog = StartDetached({"/bin/true"}, {}, directory.File("none/log"));
  ASSERT_FALSE(noLog.ok());
  EXPECT_NE(noLog.status().message().find("none/log"), std::string::npos);
}

}  // namespace
}  // namespace lumerin
