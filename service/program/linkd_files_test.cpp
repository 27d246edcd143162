// End-to-end tests of what lumerin-linkd leaves on disk and how it treats
// its own files: the modes of the database, its -wal and -shm, the pid file
// and the access log; an access log that cannot be reopened after a
// rotation; the per-user log rotating by size; and a service whose program
// file is removed while it runs.
// The real binary on a free loopback port with a temporary database.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "testsupport/files/temporary_directory.h"
#include "testsupport/linkd/linkd_fixture.h"
#include "testsupport/linkd/linkd_raw_client.h"
#include "testsupport/process/child_process.h"

namespace lumerin {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using testsupport::ChildStreams;
using testsupport::LinkdFixture;
using testsupport::TemporaryDirectory;

Reply Create(const std::string& host, const std::string& url) {
  RawConnection connection(host, "127.0.0.1");
  if (!connection.Send(RawPostOf("/create.php", "", "url=" + url + "&alias="))) return {};
  return connection.ReadReply();
}

unsigned ModeOf(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 01000;
}

std::string FileText(const std::string& path) {
  std::ifstream file(path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

int Occurrences(const std::string& text, const std::string& part) {
  int count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// Waits up to 10 s for `predicate`.
template <typename Predicate>
bool Eventually(Predicate predicate) {
  for (int i = 0; i < 1000; ++i) {
    if (predicate()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return predicate();
}

TEST(LinkdFiles, EveryFileItMakesIsTheUsersAlone) {
  // The database outside any private folder, where only its own mode guards it.
  TemporaryDirectory open;
  fs::permissions(open.path(), fs::perms(0755));
  const std::string database = open.File("links.db");
  const std::string pidFile = open.File("linkd.pid");
  const std::string accessLog = open.File("access.log");
  LinkdFixture linkd({"--pid-file", pidFile, "--access-log", accessLog});
  linkd.UseDatabase(database);
  ASSERT_TRUE(linkd.Start()) << linkd.ServiceLog();
  ASSERT_EQ(Create(linkd.host(), "http://txt1?MODES").status, 200);
  ASSERT_TRUE(Eventually([&] { return !FileText(accessLog).empty(); }));
  for (const std::string& path :
       {database, database + "-wal", database + "-shm", pidFile, accessLog}) {
    EXPECT_EQ(ModeOf(path), 0600u) << path;
  }
  ASSERT_TRUE(linkd.Stop()) << linkd.ServiceLog();
  EXPECT_EQ(ModeOf(database), 0600u);
}

TEST(LinkdFiles, AnAccessLogThatCannotBeReopenedIsReportedAndKeptWriting) {
  TemporaryDirectory logs;
  const fs::path folder = logs.path() / "current";
  fs::create_directory(folder);
  const std::string path = (folder / "access.log").string();
  LinkdFixture linkd({"--access-log", path});
  ASSERT_TRUE(linkd.Start()) << linkd.ServiceLog();
  ASSERT_EQ(Create(linkd.host(), "http://txt1?BEFORE").status, 200);
  ASSERT_TRUE(Eventually([&] { return !FileText(path).empty(); }));
  // Rotated into a place the service cannot reach: the folder is moved away
  // with the file and a file stands where it was, so no log can be opened
  // at the old path (this holds for root too, which no mode stops).
  const fs::path moved = logs.path() / "rotated";
  fs::rename(folder, moved);
  std::ofstream(folder.string()) << "not a folder";
  ASSERT_EQ(kill(linkd.pid(), SIGHUP), 0);
  ASSERT_TRUE(Eventually([&] {
    return linkd.ServiceLog().find("cannot reopen") != std::string::npos;
  })) << linkd.ServiceLog();
  ASSERT_EQ(Create(linkd.host(), "http://txt1?AFTER").status, 200);
  ASSERT_TRUE(linkd.Stop()) << linkd.ServiceLog();
  EXPECT_THAT(linkd.ServiceLog(), HasSubstr("cannot reopen the access log " + path));
  EXPECT_THAT(linkd.ServiceLog(), HasSubstr("lines go on to the file it had open"));
  const std::string kept = FileText((moved / "access.log").string());
  EXPECT_EQ(std::count(kept.begin(), kept.end(), '\n'), 2) << kept;
  EXPECT_THAT(kept, HasSubstr("access POST /create.php 200"));
}

TEST(LinkdFiles, StopsOnceItsProgramFileIsRemoved) {
  TemporaryDirectory copy;
  const std::string program = copy.File("lumerin-linkd");
  fs::copy_file(LUMERIN_LINKD_PATH, program);
  fs::permissions(program, fs::perms(0755));
  const std::string log = copy.File("stderr.log");
  const int logFd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  const int nullFd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(logFd, 0);
  // Started as the client programs start it: outside systemd.
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (!std::string_view(*entry).starts_with("INVOCATION_ID=")) environment.emplace_back(*entry);
  }
  const pid_t child =
      testsupport::StartChild({program, "--listen", "127.0.0.1:0", "--db", copy.File("links.db")},
                              ChildStreams{.output = nullFd, .errors = logFd}, environment);
  ::close(logFd);
  ::close(nullFd);
  ASSERT_GT(child, 0);
  ASSERT_TRUE(Eventually([&] { return fs::exists(copy.File("links.db")); }));
  // Still there: it runs on.
  EXPECT_FALSE(testsupport::WaitForChild(child, std::chrono::seconds(6)).has_value());
  fs::remove(program);
  const std::optional<int> status = testsupport::WaitForChild(child, std::chrono::seconds(30));
  if (!status.has_value()) testsupport::KillChild(child);
  ASSERT_TRUE(status.has_value()) << FileText(log);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << FileText(log);
  EXPECT_THAT(FileText(log), HasSubstr("stopping: the program " + program + " was removed"));
  EXPECT_THAT(FileText(log), HasSubstr("stopped"));
}

// The text of `path` from byte `offset` on.
std::string FileTextFrom(const std::string& path, std::uint64_t offset) {
  std::ifstream file(path);
  file.seekg(static_cast<std::streamoff>(offset));
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST(LinkdFiles, RotatesThePerUserLogItWasGivenOnceItHoldsTenMebibytes) {
  TemporaryDirectory data;
  const std::string log = data.File("lumerin-linkd.log");
  constexpr std::uint64_t kFull = 10 * 1024 * 1024;
  // A log as the client programs leave it after long use: full to the limit.
  const int logFd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  ASSERT_GE(logFd, 0);
  ASSERT_EQ(::ftruncate(logFd, static_cast<off_t>(kFull)), 0);
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (!std::string_view(*entry).starts_with("INVOCATION_ID=")) environment.emplace_back(*entry);
  }
  // Started as the client programs start it: stdout and stderr appended to it.
  const pid_t child = testsupport::StartChild(
      {LUMERIN_LINKD_PATH, "--listen", "127.0.0.1:0", "--db", data.File("links.db")},
      ChildStreams{.output = logFd, .errors = logFd}, environment);
  ::close(logFd);
  ASSERT_GT(child, 0);
  std::string host;
  ASSERT_TRUE(Eventually([&] {
    const std::string text = FileTextFrom(log, kFull);
    const std::size_t at = text.find("listening on ");
    if (at == std::string::npos || text.find('\n', at) == std::string::npos) return false;
    host = text.substr(at + 13, text.find('\n', at) - at - 13);
    return true;
  }));
  RawConnection first(host, "127.0.0.1");
  ASSERT_TRUE(first.Send("GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
  EXPECT_EQ(first.ReadReply().status, 200);
  // The line of that request went to the full file, which then rotated.
  ASSERT_TRUE(Eventually([&] { return fs::exists(log + ".1") && fs::exists(log); }));
  RawConnection second(host, "127.0.0.1");
  ASSERT_TRUE(second.Send("GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
  EXPECT_EQ(second.ReadReply().status, 200);
  ASSERT_EQ(kill(child, SIGTERM), 0);
  const std::optional<int> status = testsupport::WaitForChild(child, std::chrono::seconds(20));
  if (!status.has_value()) testsupport::KillChild(child);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);

  EXPECT_GE(fs::file_size(log + ".1"), kFull);
  EXPECT_THAT(FileTextFrom(log + ".1", kFull), HasSubstr("listening on"));
  const std::string current = FileText(log);
  EXPECT_LT(current.size(), 4096u) << "only what came after the rotation";
  EXPECT_EQ(Occurrences(current, "access GET /healthz 200"), 1) << current;
  EXPECT_THAT(current, HasSubstr("stopped")) << "stderr follows the new file";
  EXPECT_EQ(ModeOf(log), 0600u);
  EXPECT_FALSE(fs::exists(log + ".2"));
}

// A password on the command line is refused before anything is opened, and
// never repeated; the table of URI forms is in database_uri_secrets_test.
TEST(LinkdFiles, RefusesAPasswordInADatabaseUriWithoutRepeatingIt) {
  const std::string secret = "Zq9%zzS3cret";
  const std::string uri = "postgresql://lumerin:" + secret + "@127.0.0.1:1/lumerin";
  const std::vector<std::vector<std::string>> commands = {
      {LUMERIN_LINKD_PATH, "--listen", "127.0.0.1:0", "--db", uri},
      {LUMERIN_LINKD_PATH, "--listen", "127.0.0.1:0", "--db", "postgresql://lumerin@127.0.0.1:1/l",
       "--read-db", uri},
      {LUMERIN_LINKD_PATH, "migrate", "--from", "/nonexistent.db", "--to", uri},
  };
  for (const std::vector<std::string>& command : commands) {
    TemporaryDirectory output;
    const int fd =
        ::open(output.File("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const pid_t child = testsupport::StartChild(command, ChildStreams{.output = fd, .errors = fd});
    ::close(fd);
    const std::optional<int> status = testsupport::WaitForChild(child, std::chrono::seconds(20));
    if (!status.has_value()) testsupport::KillChild(child);
    ASSERT_TRUE(status.has_value());
    const std::string text = FileText(output.File("out"));
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 2) << text;
    EXPECT_THAT(text, HasSubstr("holds a password"));
    EXPECT_THAT(text, Not(HasSubstr("S3cret")));
    EXPECT_THAT(text, Not(HasSubstr("Zq9")));
  }
}

}  // namespace
}  // namespace lumerin
