// lumerin-linkd migrate, run as the program itself.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "service/store/sqlite/sqlite_database.h"
#include "testsupport/files/temporary_directory.h"
#include "testsupport/process/run_child_process.h"

namespace lumerin {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testsupport::ChildResult;
using testsupport::RunChildProcess;
using testsupport::TemporaryDirectory;

// Runs the built lumerin-linkd as a child process with "migrate" put before the arguments, so
// these tests also go through the dispatch in main.
ChildResult Migrate(const std::vector<std::string>& arguments) {
  std::vector<std::string> all = {"migrate"};
  all.insert(all.end(), arguments.begin(), arguments.end());
  return RunChildProcess(LUMERIN_LINKD_PATH, all, "");
}

// Writes links straight into a SQLite file; an ASSERT inside this void helper ends only the
// helper, so the calling test goes on after a failed insert.
void Store(const std::string& path, const std::vector<std::pair<std::string, std::string>>& links) {
  StatusOr<std::unique_ptr<SqliteDatabase>> database =
      SqliteDatabase::Open(path, SqliteDatabase::Access::kReadWrite);
  ASSERT_TRUE(database.ok()) << database.status().message();
  for (const auto& [code, url] : links) {
    ASSERT_EQ((*database)->Insert(code, url).value(), true) << code;
  }
}

TEST(MigrateCommand, CopiesBetweenSqliteFilesReportsSkippedRowsAndRunsAgainWithoutCopying) {
  TemporaryDirectory directory;
  const std::string from = directory.File("from.db");
  const std::string to = directory.File("backup.db");
  Store(from, {{"Good1", "http://txt1?01"},
               {"Good2", "ftp://private.example/s3cret"},
               {"Good3", "https://example.org/x"}});

  const ChildResult first = Migrate({"--from", from, "--to", to, "--verify"});
  EXPECT_EQ(first.exitStatus, 0) << first.errors;
  EXPECT_THAT(first.output,
              HasSubstr("read 3, copied 2, already present 0, conflicting 0, skipped 1\n"));
  EXPECT_THAT(first.output, HasSubstr("skipped 1: url must begin with http:// or https://\n"));
  EXPECT_THAT(first.output, HasSubstr("skipped: code Good2\n"));
  EXPECT_THAT(first.output,
              HasSubstr("verified 2: missing 0, different 0; the target holds 2 links\n"));
  // The skipped row is reported by its code alone; its URL must reach neither stdout nor stderr.
  EXPECT_THAT(first.output + first.errors, Not(HasSubstr("s3cret")));

  // A second run into the same target finds both links already there, copies nothing, and still
  // exits 0.
  const ChildResult second = Migrate({"--from", from, "--to", to});
  EXPECT_EQ(second.exitStatus, 0) << second.errors;
  EXPECT_THAT(second.output, HasSubstr("copied 0, already present 2"));
}

TEST(MigrateCommand, AConflictingCodeFailsTheCommandAndIsNamed) {
  TemporaryDirectory directory;
  const std::string from = directory.File("from.db");
  const std::string to = directory.File("to.db");
  // Taken already stands for a different URL in the target, so it is a conflict while Same1 is
  // copied; that conflict alone makes the exit status 1.
  Store(from, {{"Same1", "http://txt1?A"}, {"Taken", "http://txt1?B"}});
  Store(to, {{"Taken", "http://txt1?OTHER"}});
  const ChildResult run = Migrate({"--from", from, "--to", to});
  EXPECT_EQ(run.exitStatus, 1) << run.errors;
  EXPECT_THAT(run.output, HasSubstr("copied 1, already present 0, conflicting 1"));
  EXPECT_THAT(run.output, HasSubstr("conflict: code Taken stands for another URL in the target"));
}

// Each case must exit 2 and print both its reason and the usage text on stderr.
TEST(MigrateCommand, RefusesAWrongCommandLineWithUsage) {
  const struct {
    std::vector<std::string> arguments;
    std::string reason;
  } cases[] = {
      {{"--to", "b.db"}, "--from needs"},
      {{"--from", "a.db"}, "--to needs"},
      {{"--from", "a.db", "--to", "a.db"}, "the same store"},
      {{"--from", "a.db", "--to", "b.db", "--batch", "0"}, "--batch expects"},
      {{"--from", "a.db", "--to", "b.db", "--fast"}, "unknown argument --fast"},
      {{"--from"}, "--from needs a value"},
  };
  for (const auto& c : cases) {
    const ChildResult run = Migrate(c.arguments);
    EXPECT_EQ(run.exitStatus, 2) << c.reason;
    EXPECT_THAT(run.errors, HasSubstr(c.reason));
    EXPECT_THAT(run.errors, HasSubstr("usage: lumerin-linkd migrate --from STORE --to STORE"));
  }
}

}  // namespace
}  // namespace lumerin
