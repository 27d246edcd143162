// The embedded default service end to end: the real lumerin-cli and window
// programs, with no service named, a temporary XDG_RUNTIME_DIR (where the
// service's socket goes) and a temporary XDG_DATA_HOME.
#include <arpa/inet.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "localservice/health_probe.h"
#include "service/program/pid_file.h"
#include "testsupport/files/temporary_directory.h"
#include "testsupport/process/child_process.h"
#include "testsupport/process/run_child_process.h"

namespace lumerin {
namespace {

using std::chrono::milliseconds;
using testsupport::ChildResult;
using testsupport::RunChildProcess;

// The TCP port the per-user service listened on before it moved to a Unix
// socket: any user of the machine could bind it first.
constexpr std::uint16_t kOldServicePort = 7312;

// A server another user might run on the old port: it accepts every
// connection, answers anything 200 with a made-up short link, and counts the
// connections.
class ServerOnTheOldPort {
 public:
  // The socket is close-on-exec, so the CLI programs the test runs do not inherit it. bound_ stays
  // false when another process already holds the port on loopback; then no thread starts, and the
  // test skips.
  ServerOnTheOldPort() : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    const int on = 1;
    // SO_REUSEADDR lets the bind succeed while connections from an earlier run on the same port
    // linger in TIME_WAIT.
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Loopback only: the server can be reached from this machine alone, as the old per-user
    // service could.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(kOldServicePort);
    bound_ = bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
             listen(fd_, 64) == 0;
    if (bound_) thread_ = std::thread([this] { Serve(); });
  }
  // stop_ is set first so that Serve's loop ends within one 50 ms poll timeout; fd_ is closed only
  // after the thread that polls it has been joined.
  ~ServerOnTheOldPort() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    close(fd_);
  }
  ServerOnTheOldPort(const ServerOnTheOldPort&) = delete;
  ServerOnTheOldPort& operator=(const ServerOnTheOldPort&) = delete;

  [[nodiscard]] bool bound() const { return bound_; }
  [[nodiscard]] int connections() const { return connections_.load(); }

 private:
  // The "Stole" short link is what a client would print had it taken this server's answer for the
  // service's.
  void Serve() {
    const std::string body =
        "{\"tinyurl\":\"http:\\/\\/127.0.0.1:7312\\/Stole\",\"status\":0,\"longurl\":\"x\"}";
    const std::string answer =
        "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: " + std::to_string(body.size()) +
        "\r\n\r\n" + body;
    while (!stop_) {
      pollfd entry{fd_, POLLIN, 0};
      // Polling for 50 ms, rather than a blocking accept, lets stop_ be seen at least every 50 ms;
      // timeouts and errors just loop.
      if (poll(&entry, 1, 50) <= 0) continue;
      const int client = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      // Counted before anything is read, so every connection shows, even one that sends nothing.
      ++connections_;
      char request[4096];
      static_cast<void>(recv(client, request, sizeof request, 0));
      // MSG_NOSIGNAL keeps a client that already closed from raising SIGPIPE in the test process.
      static_cast<void>(send(client, answer.data(), answer.size(), MSG_NOSIGNAL));
      close(client);
    }
  }

  int fd_;
  bool bound_ = false;
  // Atomic because the destructor's thread writes it while Serve reads it.
  std::atomic<bool> stop_{false};
  // Atomic because the test thread reads it while Serve increments it.
  std::atomic<int> connections_{0};
  std::thread thread_;
};

// A system user made for one test and removed after it (root only).
class SecondUser {
 public:
  // The test's pid in the name gives each test process a user of its own.
  SecondUser() : name_("lumerin-t" + std::to_string(getpid())) {
    const ChildResult added = RunChildProcess(
        "/usr/sbin/useradd",
        {"--system", "--no-create-home", "--shell", "/usr/sbin/nologin", name_}, "");
    // getpwnam runs only after useradd succeeded; otherwise uid_ stays 0, which exists() and the
    // destructor read as "no user made".
    const passwd* entry = added.exitStatus == 0 ? getpwnam(name_.c_str()) : nullptr;
    if (entry != nullptr) {
      uid_ = entry->pw_uid;
      gid_ = entry->pw_gid;
    }
    errors_ = added.errors;
  }
  ~SecondUser() {
    // A uid of 0 means no user was added, so userdel runs only for a user this object created.
    if (uid_ != 0) static_cast<void>(RunChildProcess("/usr/sbin/userdel", {name_}, ""));
  }
  SecondUser(const SecondUser&) = delete;
  SecondUser& operator=(const SecondUser&) = delete;

  [[nodiscard]] bool exists() const { return uid_ != 0; }
  [[nodiscard]] const std::string& errors() const { return errors_; }

  // Runs `body` in a forked copy of the test as this user; its exit status.
  int Run(const std::function<int()>& body) const {
    const pid_t child = testsupport::ForkChild([this, &body] {
      // Groups and gid are dropped before the uid, since after setuid the process can no longer
      // change them; any failure exits with 100, so the body never runs with root's rights.
      if (setgroups(0, nullptr) != 0 || setgid(gid_) != 0 || setuid(uid_) != 0) _exit(100);
      _exit(body());
    });
    const std::optional<int> status = testsupport::WaitForChild(child, std::chrono::seconds(30));
    // A child still running after 30 s, or one ended by a signal, gives -1.
    return status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
  }

 private:
  std::string name_;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
  std::string errors_;
};

class EmbeddedDefault : public testing::Test {
 protected:
  EmbeddedDefault() {
    // A runtime directory others may look into, like /run/user's parent:
    // only the folder and socket the programs make keep them out.
    std::filesystem::create_directories(runtime_);
    chmod(runtime_.c_str(), 0755);
    // The temporary directory itself must be open for the second user to reach the runtime folder
    // at all.
    chmod(directory_.path().c_str(), 0755);
  }

  void TearDown() override {
    // Run in the same environment, lumerin-linkd --stop-local finds this test's socket and pid
    // file.
    const ChildResult stopped =
        RunChildProcess(LUMERIN_LINKD_PATH, {"--stop-local"}, "", Environment());
    EXPECT_EQ(stopped.exitStatus, 0) << stopped.errors;
    const StatusOr<pid_t> left = PidFileHolder(PidFilePath());
    // A pid still reported afterwards is killed so that no service outlives the test's directory;
    // the > 0 check matters, because kill with 0 or a negative pid would signal whole process
    // groups.
    if (left.ok() && *left > 0) kill(*left, SIGKILL);
  }

  // No service named (no settings files either, also for the second user,
  // who could not read this user's), the socket and the data in this test's
  // directory, lumerin-linkd on PATH.
  std::vector<std::string> Environment() const {
    const std::string linkdDirectory =
        std::filesystem::path(LUMERIN_LINKD_PATH).parent_path().string();
    // LUMERIN_SERVICE is set but empty, which EnsureDefaultServiceFromEnvironment treats as no
    // service named. The config paths point into this test's directory, so no settings of the
    // machine or the user running the test apply.
    return {"LUMERIN_SERVICE=",
            "XDG_RUNTIME_DIR=" + runtime_,
            "XDG_DATA_HOME=" + data_,
            "XDG_CONFIG_HOME=" + directory_.File("config"),
            "XDG_CONFIG_DIRS=" + directory_.File("site"),
            "PATH=" + linkdDirectory + ":/usr/bin:/bin",
            "QT_QPA_PLATFORM=offscreen"};
  }

  // Environment() with `entries` ("NAME=VALUE") in place of the ones they
  // name, or added.
  std::vector<std::string> EnvironmentWith(const std::vector<std::string>& entries) const {
    std::vector<std::string> environment = Environment();
    for (const std::string& entry : entries) {
      // The name keeps its '=': "PATH=/x" replaces only the "PATH=" entry. "LUMERIN_KEY=victim
      // key" matches nothing in Environment() and is appended.
      const std::string name = entry.substr(0, entry.find('=') + 1);
      bool replaced = false;
      for (std::string& existing : environment) {
        if (existing.starts_with(name)) {
          existing = entry;
          replaced = true;
        }
      }
      if (!replaced) environment.push_back(entry);
    }
    return environment;
  }

  ChildResult Cli(const std::vector<std::string>& arguments, std::string_view input = "") const {
    return RunChildProcess(LUMERIN_CLI_PATH, arguments, input, Environment());
  }

  std::string PidFilePath() const { return data_ + "/lumerin/lumerin-linkd.pid"; }
  std::string SocketPath() const { return runtime_ + "/lumerin/lumerin-linkd.sock"; }

  bool Answers() const {
    return ServiceAnswers(UnixSocketAddress(SocketPath()).value(), milliseconds(2000));
  }

  // The running lumerin-linkd processes listening on this test's socket.
  int ServicesOnSocket() const {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
      // Entries of /proc that are not processes, or processes that have just ended, read as empty
      // and match nothing.
      std::ifstream file(entry.path() / "cmdline");
      std::string commandLine((std::istreambuf_iterator<char>(file)), {});
      if (commandLine.find("lumerin-linkd") != std::string::npos &&
          commandLine.find("unix:" + SocketPath() + '\0') != std::string::npos) {
        ++count;
      }
    }
    return count;
  }

  // Waits up to 5 s for the losers of a start race to exit.
  int SettledServicesOnSocket() const {
    int count = ServicesOnSocket();
    // At most 250 rounds of 20 ms, 5 s in all; it stops as soon as one service or none is left.
    for (int i = 0; i < 250 && count > 1; ++i) {
      std::this_thread::sleep_for(milliseconds(20));
      count = ServicesOnSocket();
    }
    return count;
  }

  testsupport::TemporaryDirectory directory_;
  std::string data_ = directory_.File("data");
  std::string runtime_ = directory_.File("runtime");
};

mode_t ModeOf(const std::string& path) {
  struct stat info {};
  // lstat, so a symlink standing in for the folder or socket reports as a link, not as its target;
  // a missing path gives 0, which matches no expected mode.
  return lstat(path.c_str(), &info) == 0 ? info.st_mode : 0;
}

TEST_F(EmbeddedDefault, ShortenStartsAServiceThatASecondProgramUsesAndThatStaysRunning) {
  // No service answers yet in this fresh runtime directory, so the shorten below is what starts
  // one.
  ASSERT_FALSE(Answers());
  const ChildResult shortened = Cli({"shorten", "--key", "k"}, "kept for later");
  ASSERT_EQ(shortened.exitStatus, 0) << shortened.errors;
  // The short code is the first line of the CLI's output.
  const std::string code = shortened.output.substr(0, shortened.output.find('\n'));

  EXPECT_TRUE(Answers()) << "the service outlives the program that started it";
  const pid_t service = PidFileHolder(PidFilePath()).value();
  ASSERT_GT(service, 0);
  // getsid(0) is the test's own session; a different session shows that the service was detached.
  EXPECT_NE(getsid(service), getsid(0)) << "in a session of its own";
  EXPECT_TRUE(std::filesystem::exists(data_ + "/lumerin/lumerin-links.db"));
  EXPECT_TRUE(std::filesystem::exists(data_ + "/lumerin/lumerin-linkd.log"));
  // The modes include the type bits: S_IFDIR | 0700 is a real directory open to its owner only,
  // not a link to one.
  EXPECT_EQ(ModeOf(runtime_ + "/lumerin"), S_IFDIR | 0700);
  EXPECT_EQ(ModeOf(SocketPath()), S_IFSOCK | 0600);

  const ChildResult restored = Cli({"restore", code, "--key", "k"});
  ASSERT_EQ(restored.exitStatus, 0) << restored.errors;
  EXPECT_EQ(restored.output, "kept for later");
  // The same pid after the restore shows the second CLI found the running service and started
  // none.
  EXPECT_EQ(PidFileHolder(PidFilePath()).value(), service) << "the second program used it";
  EXPECT_EQ(ServicesOnSocket(), 1);

  // Its short link names this machine's service, reached on the socket.
  const ChildResult linked = Cli({"shorten", "--key", "k", "--link"}, "linked");
  ASSERT_EQ(linked.exitStatus, 0) << linked.errors;
  // rfind with position 0 returns 0 only when the output begins with the prefix.
  EXPECT_EQ(linked.output.rfind("http://localhost/", 0), 0u) << linked.output;
  const ChildResult fromLink = Cli({"restore", linked.output, "--key", "k"});
  EXPECT_EQ(fromLink.exitStatus, 0) << fromLink.errors;
  EXPECT_EQ(fromLink.output, "linked");
}

TEST_F(EmbeddedDefault, NeverTalksToAServerOnTheOldTcpPort) {
  const ServerOnTheOldPort attacker;
  if (!attacker.bound()) GTEST_SKIP() << "port " << kOldServicePort << " is in use here";
  const ChildResult shortened =
      RunChildProcess(LUMERIN_CLI_PATH, {"shorten", "--verify"}, "the victim's text",
                      EnvironmentWith({"LUMERIN_KEY=victim key"}));
  ASSERT_EQ(shortened.exitStatus, 0) << shortened.errors;
  // "Stole\n" is what the CLI would print had it used the answer from the server on the old port.
  EXPECT_NE(shortened.output, "Stole\n");
  const ChildResult restored = RunChildProcess(
      LUMERIN_CLI_PATH, {"restore", shortened.output.substr(0, shortened.output.find('\n'))}, "",
      EnvironmentWith({"LUMERIN_KEY=victim key"}));
  EXPECT_EQ(restored.output, "the victim's text") << restored.errors;
  // No connection at all: the CLI never tried the old port.
  EXPECT_EQ(attacker.connections(), 0);
}

TEST_F(EmbeddedDefault, TheServiceKeepsNoSecretOfTheProgramThatStartedIt) {
  // A shortener's credentials in the user's settings are read by the program
  // but never handed on.
  const std::string settings = directory_.File("config/lumerin/lumerin.conf");
  std::filesystem::create_directories(directory_.File("config/lumerin"));
  // Credentials in the settings file, which the CLI may read, must not reach the service process.
  std::ofstream(settings)
      << "api-key = file-api-secret\nusername = ann\npassword = file-pw-secret\n";
  ASSERT_EQ(chmod(settings.c_str(), 0600), 0);
  const ChildResult shortened = RunChildProcess(
      LUMERIN_CLI_PATH, {"shorten"}, "x",
      EnvironmentWith({"LUMERIN_KEY=the-key-itself", "LUMERIN_API_KEY=api-secret",
                       "PGPASSWORD=pg-secret", "LANG=C.UTF-8", "HOME=" + directory_.File("home")}));
  ASSERT_EQ(shortened.exitStatus, 0) << shortened.errors;
  const pid_t service = PidFileHolder(PidFilePath()).value();
  ASSERT_GT(service, 0);
  std::ifstream file("/proc/" + std::to_string(service) + "/environ");
  const std::string variables((std::istreambuf_iterator<char>(file)), {});
  // Besides the secret values, the names LUMERIN_KEY, QT_QPA_PLATFORM and LUMERIN_SERVICE are
  // outside ServiceEnvironment's list, so none of them may appear in the service's environ.
  for (const char* secret : {"the-key-itself", "api-secret", "pg-secret", "file-pw-secret",
                             "LUMERIN_KEY", "QT_QPA_PLATFORM", "LUMERIN_SERVICE"}) {
    EXPECT_EQ(variables.find(secret), std::string::npos) << secret;
  }
  std::ifstream commandLineFile("/proc/" + std::to_string(service) + "/cmdline");
  const std::string commandLine((std::istreambuf_iterator<char>(commandLineFile)), {});
  ASSERT_NE(commandLine.find("lumerin-linkd"), std::string::npos) << commandLine;
  for (const char* secret : {"the-key-itself", "api-secret", "file-pw-secret"}) {
    EXPECT_EQ(commandLine.find(secret), std::string::npos) << secret;
  }
  for (const std::string& kept : {"XDG_RUNTIME_DIR=" + runtime_, "XDG_DATA_HOME=" + data_,
                                  std::string("LANG=C.UTF-8"), "HOME=" + directory_.File("home")}) {
    // environ separates entries with NUL bytes; the trailing '\0' requires each kept entry to
    // arrive whole and unchanged.
    EXPECT_NE(variables.find(kept + '\0'), std::string::npos) << kept;
  }
}

TEST_F(EmbeddedDefault, RefusesASocketFolderOthersCouldEnter) {
  const std::string folder = runtime_ + "/lumerin";
  ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
  // mkdir's mode is reduced by the umask, so chmod afterwards makes the folder 0777 whatever the
  // umask is.
  chmod(folder.c_str(), 0777);
  const ChildResult refused = Cli({"shorten", "--key", "k"}, "x");
  // Exit status 3 with "open to other users": the CLI stopped at the folder check, before
  // connecting or starting anything.
  EXPECT_EQ(refused.exitStatus, 3);
  EXPECT_NE(refused.errors.find("open to other users"), std::string::npos) << refused.errors;
  EXPECT_EQ(ServicesOnSocket(), 0);
  EXPECT_EQ(ModeOf(folder), S_IFDIR | 0777) << "left as it was";
}

TEST_F(EmbeddedDefault, ASecondSystemUserCannotReachTheService) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make a second user";
  ASSERT_EQ(Cli({"shorten", "--key", "k"}, "mine").exitStatus, 0);
  const SecondUser other;
  ASSERT_TRUE(other.exists()) << other.errors();

  const std::string socketPath = SocketPath();
  // Runs as the second user: 0 means connect was refused with EACCES, 1 that it connected, 2 any
  // other failure, such as a missing socket.
  const int connected = other.Run([&socketPath] {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copying at most sizeof sun_path - 1 bytes leaves the value-initialised last byte zero, so
    // the path stays terminated.
    socketPath.copy(address.sun_path, sizeof address.sun_path - 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return 1;
    return errno == EACCES ? 0 : 2;
  });
  EXPECT_EQ(connected, 0) << "the other user was let in (1) or failed otherwise (2)";

  // Pointed at this user's runtime directory, the other user's own
  // lumerin-cli refuses it rather than use this user's service.
  const std::vector<std::string> environment = Environment();
  const int cli = other.Run([&environment] {
    const ChildResult result =
        RunChildProcess(LUMERIN_CLI_PATH, {"shorten", "--key", "k"}, "theirs", environment);
    if (result.exitStatus == 127 || result.exitStatus == 126) return 126;  // cannot run it
    return result.exitStatus == 3 &&
                   result.errors.find("belongs to another user") != std::string::npos
               ? 0
               : 1;
  });
  // When the CLI could not be run as the second user, only the socket check above counts.
  if (cli != 126) {
    EXPECT_EQ(cli, 0) << "the other user's CLI used this user's service";
  }
  // The service still answers its own user after both refusals.
  EXPECT_TRUE(Answers());
}

#ifdef LUMERIN_WINDOW_PATH
TEST_F(EmbeddedDefault, TheWindowStartsItAndItOutlivesTheWindow) {
  // The window runs until the time limit ends its process.
  const ChildResult window =
      RunChildProcess(LUMERIN_WINDOW_PATH, {}, "", Environment(), milliseconds(3000));
  EXPECT_TRUE(window.timedOut) << window.errors;
  EXPECT_TRUE(Answers()) << window.errors;
  EXPECT_EQ(ServicesOnSocket(), 1);
}
#endif

TEST_F(EmbeddedDefault, ProgramsStartedAtOnceLeaveExactlyOneService) {
  constexpr int kPrograms = 4;
  std::vector<ChildResult> results(kPrograms);
  std::vector<std::thread> programs;
  for (int i = 0; i < kPrograms; ++i) {
    // One thread for each CLI, so that all four processes run at once and each may start a
    // service.
    programs.emplace_back([this, &results, i] {
      results[i] = Cli({"shorten", "--key", "k"}, "text " + std::to_string(i));
    });
  }
  for (std::thread& program : programs) program.join();
  for (const ChildResult& result : results) EXPECT_EQ(result.exitStatus, 0) << result.errors;
  // Losers of the race may still be exiting; SettledServicesOnSocket waits up to 5 s for them.
  EXPECT_EQ(SettledServicesOnSocket(), 1);
  EXPECT_TRUE(Answers());
}

TEST_F(EmbeddedDefault, StopLocalEndsIt) {
  ASSERT_EQ(Cli({"shorten", "--key", "k"}, "x").exitStatus, 0);
  const ChildResult stopped =
      RunChildProcess(LUMERIN_LINKD_PATH, {"--stop-local"}, "", Environment());
  EXPECT_EQ(stopped.exitStatus, 0) << stopped.errors;
  EXPECT_NE(stopped.output.find("stopped"), std::string::npos) << stopped.output;
  EXPECT_FALSE(Answers());
  EXPECT_EQ(SettledServicesOnSocket(), 0);
  // symlink_status, so that even a dangling link at the socket path would count as present.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(SocketPath())));
}

TEST_F(EmbeddedDefault, TheBuildTreesProgramsFindEachOtherWithoutPath) {
  // The README's first example, from a fresh build: lumerin-linkd is neither
  // beside the CLI nor on PATH, but in the same build tree.
  const ChildResult shortened = RunChildProcess(LUMERIN_CLI_PATH, {"shorten", "--key", "k"},
                                                "hello", EnvironmentWith({"PATH=/nonexistent"}));
  EXPECT_EQ(shortened.exitStatus, 0) << shortened.errors;
  EXPECT_TRUE(Answers());
}

TEST_F(EmbeddedDefault, NothingIsStartedForANamedServiceOrWithoutTheProgram) {
  // Exit status 3: the service could not be reached.
  const ChildResult refused = RunChildProcess(LUMERIN_CLI_PATH, {"shorten", "--key", "k"}, "x",
                                              EnvironmentWith({"LUMERIN_SERVICE=127.0.0.1:1"}));
  EXPECT_EQ(refused.exitStatus, 3) << refused.errors;

  // A copy of the CLI outside any build tree, with nothing on PATH.
  const std::string lonely = directory_.File("lonely/lumerin-cli");
  std::filesystem::create_directories(directory_.File("lonely"));
  // The copy's folder has no CMakeCache.txt in its parent and PATH leads nowhere, so every place
  // the CLI searches comes up empty.
  std::filesystem::copy_file(LUMERIN_CLI_PATH, lonely);
  const ChildResult missing = RunChildProcess(lonely, {"shorten", "--key", "k"}, "x",
                                              EnvironmentWith({"PATH=/nonexistent"}));
  EXPECT_EQ(missing.exitStatus, 3);
  EXPECT_NE(missing.errors.find("lumerin-linkd was found neither"), std::string::npos)
      << missing.errors;

  // seal needs no service, so none may be started: nothing answers and no process listens on the
  // socket.
  const ChildResult sealed = Cli({"seal", "--key", "k"}, "abc");
  EXPECT_EQ(sealed.exitStatus, 0) << "commands without the service start none";
  EXPECT_FALSE(Answers());
  EXPECT_EQ(ServicesOnSocket(), 0);
}

}  // namespace
}  // namespace lumerin
