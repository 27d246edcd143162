#include "service/program/pid_file.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>

#include "testsupport/files/temporary_directory.h"

namespace lumerin {
namespace {

using std::chrono::milliseconds;

// A child process that claims `path` and then waits for a signal; the lock
// of a pid file is only visible from another process.
class ClaimingChild {
 public:
  explicit ClaimingChild(const std::string& path) {
    int ready[2];
    if (pipe(ready) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      const StatusOr<std::unique_ptr<PidFile>> file = PidFile::Claim(path);
      const char claimed = file.ok() ? 'y' : 'n';
      if (write(ready[1], &claimed, 1) != 1) _exit(1);
      pause();
      _exit(0);
    }
    close(ready[1]);
    char claimed = 0;
    claimed_ = read(ready[0], &claimed, 1) == 1 && claimed == 'y';
    close(ready[0]);
  }
  ClaimingChild(const ClaimingChild&) = delete;
  ClaimingChild& operator=(const ClaimingChild&) = delete;
  ~ClaimingChild() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }

  [[nodiscard]] bool claimed() const { return claimed_; }
  [[nodiscard]] pid_t pid() const { return pid_; }

  // Reaps the child once it has exited on its own (after a SIGTERM).
  void Reap() {
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  bool claimed_ = false;
};

TEST(PidFile, TheHolderIsReadFromTheLockAndASecondClaimIsRefused) {
  const testsupport::TemporaryDirectory directory;
  const std::string path = directory.File("linkd.pid");
  ASSERT_EQ(PidFileHolder(path).value(), 0) << "a missing file has no holder";

  const ClaimingChild child(path);
  ASSERT_TRUE(child.claimed());
  EXPECT_EQ(PidFileHolder(path).value(), child.pid());
  std::ifstream text(path);
  pid_t written = 0;
  text >> written;
  EXPECT_EQ(written, child.pid());

  const StatusOr<std::unique_ptr<PidFile>> refused = PidFile::Claim(path);
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.status().message().find(std::to_string(child.pid())), std::string::npos)
      << refused.status().message();
}

TEST(PidFile, AFileLeftByADeadProcessHasNoHolderAndCanBeClaimed) {
  const testsupport::TemporaryDirectory directory;
  const std::string path = directory.File("linkd.pid");
  { const ClaimingChild child(path); }  // killed with SIGKILL: the file stays
  EXPECT_EQ(PidFileHolder(path).value(), 0);
  EXPECT_TRUE(PidFile::Claim(path).ok());
}

TEST(StopPidFileHolder, TerminatesTheHolderAndWaitsForTheLockToGo) {
  const testsupport::TemporaryDirectory directory;
  const std::string path = directory.File("linkd.pid");
  EXPECT_EQ(StopPidFileHolder(path, milliseconds(100)).value(), 0) << "nothing to stop";

  ClaimingChild child(path);
  ASSERT_TRUE(child.claimed());
  // The child dies on SIGTERM but stays a zombie until reaped; its lock goes
  // with its death, which is what the stop waits for.
  const StatusOr<pid_t> stopped = StopPidFileHolder(path, milliseconds(5000));
  ASSERT_TRUE(stopped.ok()) << stopped.status().message();
  EXPECT_EQ(*stopped, child.pid());
  EXPECT_EQ(PidFileHolder(path).value(), 0);
  child.Reap();
}

}  // namespace
}  // namespace lumerin
