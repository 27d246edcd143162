// Where the real lumerin-linkd keeps its database without --db, and how its
// log lines start: run in a read-only folder, under a StateDirectory, and with
// stderr as the journal.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "testsupport/files/temporary_directory.h"
#include "testsupport/process/run_child_process.h"

namespace lumerin {
namespace {

using testsupport::ChildResult;
using testsupport::RunChildProcess;

// Runs lumerin-linkd on a free port from `directory` for one second (then
// SIGTERM), its stderr in `logPath`; with `asJournal`, JOURNAL_STREAM names
// that file as systemd does for a service logging to the journal.
ChildResult RunLinkdBriefly(const std::string& directory, const std::string& logPath,
                            bool asJournal, const std::vector<std::string>& environment) {
  // The values reach the script as positional parameters ("linkd" becomes $0, then $1 to $4), so
  // paths with spaces need no quoting inside it. stderr is appended to the log file. In journal
  // mode JOURNAL_STREAM is set to the log file's device:inode pair. The final exec hands the
  // shell's process to timeout, which sends SIGTERM after one second and then exits with 124.
  const std::string script =
      "cd \"$1\" && exec 2>>\"$2\" && "
      "if [ \"$3\" = journal ]; then export JOURNAL_STREAM=$(stat -c %d:%i \"$2\"); fi && "
      "exec timeout -s TERM 1 \"$4\" --listen 127.0.0.1:0";
  return RunChildProcess("/bin/sh",
                         {"-c", script, "linkd", directory, logPath, asJournal ? "journal" : "file",
                          LUMERIN_LINKD_PATH},
                         "", environment);
}

// Each case starts the service from a folder it cannot write to, with environment overrides, and
// expects the database file in exactly one place. An empty value such as "STATE_DIRECTORY=" is
// expected to count as not set.
TEST(LinkdLocation, WithoutDbTheDatabaseGoesToTheStateOrDataDirectoryNeverTheCurrentOne) {
  const testsupport::TemporaryDirectory directory;
  const std::string readOnly = directory.File("read-only");
  std::filesystem::create_directories(readOnly);
  // Mode 0555 lets the service enter and list the folder but not create files in it, so a database
  // written to the current directory would show up as a failure.
  chmod(readOnly.c_str(), 0555);
  struct Case {
    const char* name;
    std::vector<std::string> environment;
    std::string database;
  };
  // STATE_DIRECTORY wins over XDG_DATA_HOME and gets the file directly, with no lumerin subfolder.
  // XDG_DATA_HOME and HOME both get a lumerin subfolder, and HOME uses .local/share first.
  const Case cases[] = {
      {"XDG_DATA_HOME",
       {"XDG_DATA_HOME=" + directory.File("data"), "STATE_DIRECTORY="},
       directory.File("data/lumerin/lumerin-links.db")},
      {"HOME alone",
       {"XDG_DATA_HOME=", "HOME=" + directory.File("home"), "STATE_DIRECTORY="},
       directory.File("home/.local/share/lumerin/lumerin-links.db")},
      {"STATE_DIRECTORY",
       {"XDG_DATA_HOME=" + directory.File("unused"), "STATE_DIRECTORY=" + directory.File("state")},
       directory.File("state/lumerin-links.db")},
  };
  // Only the state directory is made in advance. The data and home paths are left for the service
  // to create.
  std::filesystem::create_directories(directory.File("state"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ChildResult run =
        RunLinkdBriefly(readOnly, directory.File("linkd.log"), false, c.environment);
    // 124 means timeout had to stop the service, so it was still running after one second instead
    // of exiting early.
    EXPECT_EQ(run.exitStatus, 124) << "ran until stopped; " << run.errors;
    EXPECT_THAT(run.output, ::testing::StartsWith("listening on 127.0.0.1:"));
    EXPECT_TRUE(std::filesystem::exists(c.database));
    // The read-only working folder must still be empty after every case.
    EXPECT_TRUE(std::filesystem::is_empty(readOnly));
  }
  // Proves the STATE_DIRECTORY case never touched the XDG_DATA_HOME path.
  EXPECT_FALSE(std::filesystem::exists(directory.File("unused")));
}

TEST(LinkdLog, PriorityPrefixesForTheJournalAndTimesForAFile) {
  const testsupport::TemporaryDirectory directory;
  const std::vector<std::string> environment = {"XDG_DATA_HOME=" + directory.File("data"),
                                                "STATE_DIRECTORY="};
  const std::string journal = directory.File("journal.log");
  const std::string file = directory.File("file.log");
  ASSERT_EQ(RunLinkdBriefly(directory.File(""), journal, true, environment).exitStatus, 124);
  ASSERT_EQ(RunLinkdBriefly(directory.File(""), file, false, environment).exitStatus, 124);
  std::ifstream journalLines(journal);
  std::string journalText((std::istreambuf_iterator<char>(journalLines)), {});
  std::ifstream fileLines(file);
  std::string fileText((std::istreambuf_iterator<char>(fileLines)), {});
  // "<5>" is the sd-daemon priority prefix for notice, written instead of a timestamp because
  // JOURNAL_STREAM matches stderr. stdout holds the listening line, so this is stderr's first
  // line.
  EXPECT_THAT(journalText, ::testing::StartsWith("<5>linkd: stopping on SIGTERM\n"));
  // A file log line starts with a UTC timestamp: "20", then eight characters of the form YY-MM-DD,
  // "T", then twelve characters of the form HH:MM:SS.mmm, then "Z".
  EXPECT_THAT(fileText, ::testing::MatchesRegex("20[0-9-]{8}T[0-9:.]{12}Z linkd: stopping on "
                                                "SIGTERM\n.*"));
}

TEST(LinkdVersion, PrintsTheProjectVersion) {
  const ChildResult run = RunChildProcess(LUMERIN_LINKD_PATH, {"--version"}, "");
  EXPECT_EQ(run.exitStatus, 0);
  // The binary must print its name and a three-part numeric version on one line.
  EXPECT_THAT(run.output, ::testing::MatchesRegex("lumerin-linkd [0-9]+\\.[0-9]+\\.[0-9]+\n"));
}

}  // namespace
}  // namespace lumerin
