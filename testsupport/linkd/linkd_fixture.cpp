/*
 * Runs lumerin-linkd as a child process for tests and reports on it. Each start passes the listen
 * address, the database and any extra arguments to the child. The child's stdout goes to a pipe
 * and its stderr is appended to a log file that lasts across starts. The first stdout line must
 * announce the bound address, which sets host_ and port_. Stop and Kill end the child through pid_
 * and reset it to -1, which is what running() tests. Counts are read afterwards straight from the
 * database (SQLite file or Postgres URI) and from the access lines in the log.
 */
#include "testsupport/linkd/linkd_fixture.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "service/store/open_link_store.h"
#include "service/store/postgres/postgres_connection.h"
#include "service/store/sqlite/sqlite_database.h"
#include "testsupport/process/child_process.h"

namespace lumerin::testsupport {
namespace {

constexpr int kStartTimeoutMs = 10000;
constexpr int kStopTimeoutMs = 10000;
constexpr std::string_view kListeningPrefix = "listening on ";

// Reads one line from `fd` within `timeoutMs`; false on EOF or time-out.
bool ReadLine(int fd, int timeoutMs, std::string* line) {
  // The deadline covers the whole line rather than each byte, so a child that writes slowly still
  // times out after timeoutMs.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  line->clear();
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) return false;
    pollfd readable{fd, POLLIN, 0};
    const int ready = poll(&readable, 1, static_cast<int>(left));
    // An interrupted poll retries with the remaining time recomputed.
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    char c = 0;
    // Reading one byte at a time stops exactly at the newline, so no leftover buffer is needed.
    const ssize_t got = read(fd, &c, 1);
    if (got < 0 && errno == EINTR) continue;
    // Zero is end of file, reached when the child exits or closes stdout before writing a full
    // line.
    if (got <= 0) return false;
    if (c == '\n') return true;
    line->push_back(c);
  }
}

}  // namespace

LinkdFixture::LinkdFixture(std::vector<std::string> extraArguments)
    : extraArguments_(std::move(extraArguments)),
      temporary_("lumerin-linkd"),
      directory_(temporary_.path().string()),
      databasePath_(temporary_.File("links.db")),
      logPath_(temporary_.File("linkd.log")) {}

LinkdFixture::~LinkdFixture() {
  if (running()) Stop();
}

// Port 0 lets the service pick a free port.
bool LinkdFixture::Start() { return !running() && StartOnPort(0); }

bool LinkdFixture::Restart() {
  if (running()) Stop();
  // Tries the previous port first and falls back to a free one if that start fails; port_ is 0
  // before any successful start, which skips straight to the fallback.
  return (port_ != 0 && StartOnPort(port_)) || StartOnPort(0);
}

bool LinkdFixture::StartOnPort(std::uint16_t port) {
  std::vector<std::string> argv = {LUMERIN_LINKD_PATH, "--listen",
                                   "127.0.0.1:" + std::to_string(port), "--db", databasePath_};
  argv.insert(argv.end(), extraArguments_.begin(), extraArguments_.end());

  // O_APPEND keeps the output of every start in one log; O_CLOEXEC keeps these descriptors out of
  // children except where passed explicitly.
  const int log = open(logPath_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (log < 0) return false;
  int output[2];
  if (pipe2(output, O_CLOEXEC) != 0) {
    close(log);
    return false;
  }
  const pid_t child = StartChild(argv, ChildStreams{.output = output[1], .errors = log});
  // Closing the parent's write end lets ReadLine see end of file as soon as the child dies,
  // instead of waiting out the full timeout.
  close(output[1]);
  close(log);
  if (child < 0) {
    close(output[0]);
    return false;
  }
  // pid_ is set before the wait so that Kill can end a child that never announced itself.
  pid_ = child;
  std::string line;
  const bool listening =
      ReadLine(output[0], kStartTimeoutMs, &line) && line.starts_with(kListeningPrefix);
  close(output[0]);
  if (!listening) {
    Kill();
    return false;
  }
  host_ = line.substr(kListeningPrefix.size());
  const std::size_t colon = host_.rfind(':');
  port_ = static_cast<std::uint16_t>(std::atoi(host_.c_str() + colon + 1));
  return true;
}

bool LinkdFixture::Stop() {
  if (!running()) return false;
  kill(pid_, SIGTERM);
  const std::optional<int> status = WaitForChild(pid_, std::chrono::milliseconds(kStopTimeoutMs));
  if (!status) {
    Kill();
    return false;
  }
  pid_ = -1;
  // A child ended by a signal, or one that exits with a nonzero status, counts as not stopped
  // cleanly.
  return WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
}

void LinkdFixture::Kill() {
  if (!running()) return;
  KillChild(pid_);
  pid_ = -1;
}

std::int64_t LinkdFixture::StoredRecordCount() const {
  if (IsPostgresUri(databasePath_)) {
    StatusOr<std::unique_ptr<PostgresConnection>> connection =
        PostgresConnection::Open(PostgresTarget(databasePath_));
    if (!connection.ok()) return -1;
    StatusOr<PostgresResult> rows = (*connection)->Query("SELECT count(*) FROM links");
    return rows.ok() ? std::stoll(rows->Text(0, 0)) : -1;
  }
  StatusOr<std::unique_ptr<SqliteDatabase>> database =
      SqliteDatabase::Open(databasePath_, SqliteDatabase::Access::kReadOnly);
  if (!database.ok()) return -1;
  const StatusOr<std::int64_t> count = (*database)->CountLinks();
  return count.ok() ? *count : -1;
}

int LinkdFixture::RequestCount() const {
  const auto countLines = [this] {
    std::ifstream log(logPath_);
    int count = 0;
    for (std::string line; std::getline(log, line);) {
      // A log file's lines start with their time: "2026-...Z access GET ...".
      const std::size_t space = line.find(' ');
      // Only the word after the first space is checked; lines with no space are skipped.
      if (space != std::string::npos && line.compare(space + 1, 7, "access ") == 0) ++count;
    }
    return count;
  };
  // The service's log thread writes a line a few milliseconds after the
  // answer was sent, later on a busy machine: the count is taken once it has
  // not grown for a quarter of a second (five seconds at most).
  constexpr auto kPoll = std::chrono::milliseconds(25);
  constexpr int kQuietPolls = 10;
  constexpr int kMaxPolls = 200;
  int count = countLines();
  int quietPolls = 0;
  // The loop ends after 10 polls in a row with no change (250 ms) or after 200 polls (5 s); any
  // growth resets the quiet run.
  for (int poll = 0; poll < kMaxPolls && quietPolls < kQuietPolls; ++poll) {
    std::this_thread::sleep_for(kPoll);
    const int again = countLines();
    quietPolls = again == count ? quietPolls + 1 : 0;
    count = again;
  }
  return count;
}

std::string LinkdFixture::ServiceLog() const {
  std::ifstream log(logPath_);
  std::ostringstream text;
  text << log.rdbuf();
  return text.str();
}

}  // namespace lumerin::testsupport
