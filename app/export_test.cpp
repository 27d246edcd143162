/*
 * Tests the export: the stamp and path format, WriteWholeFile's exact bytes and its error
 * messages, the build-tree check, and where WriteExport puts a file and what it refuses to touch.
 * Every test builds its own tree in a TemporaryDirectory that is removed afterwards. Cases that
 * need another user run only when the effective uid is 0, with 65534 standing as that user; the
 * read-only case forks a child that drops to it, because permissions do not bind root.
 */
#include "app/export.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "testsupport/files/temporary_directory.h"
#include "testsupport/process/child_process.h"
#include "text/ansi_conversion.h"

namespace lumerin {
namespace {

namespace fs = std::filesystem;

using testsupport::FileBytes;
using testsupport::ForkChild;
using testsupport::TemporaryDirectory;
using testsupport::WaitForChild;

// Copies the characters one by one, so any zero byte inside `text` is kept; the caller must pass a
// view whose length already includes it.
ByteArray Bytes(std::string_view text) { return ByteArray(text.begin(), text.end()); }

// An empty file at `path`.
void WriteFileForTest(const fs::path& path) { ASSERT_TRUE(WriteWholeFile(path, ByteArray()).ok()); }

struct StampCase {
  LocalDateTime when;
  const char* expected;  // UTF-8
};

// Zero units inside the stamp still appear when a later unit is non-zero (0时0分30秒), and only exact
// midnight ends the stamp at the day.
TEST(DateTimeText, NamesTheTimeDownToItsLastNonZeroUnit) {
  const StampCase cases[] = {
      {{2015, 3, 7, 21, 4, 9}, "2015年3月7日21时4分9秒"},
      {{2015, 3, 7, 21, 4, 0}, "2015年3月7日21时4分"},
      {{2015, 3, 7, 21, 0, 0}, "2015年3月7日21时"},
      {{2015, 3, 7, 0, 0, 0}, "2015年3月7日"},
      {{2015, 3, 7, 0, 0, 30}, "2015年3月7日0时0分30秒"},
      {{2015, 3, 7, 0, 30, 0}, "2015年3月7日0时30分"},
      {{2015, 12, 31, 18, 0, 5}, "2015年12月31日18时0分5秒"},
  };
  for (const StampCase& c : cases) {
    const Text stamp = DateTimeText(c.when);
    EXPECT_EQ(stamp, Gb18030FromUtf8(c.expected)) << c.expected;
  }
}

TEST(ExportFilePath, JoinsDirectoryNameStampAndSuffix) {
  const Text stamp = DateTimeText({2015, 3, 7, 21, 4, 9});
  EXPECT_EQ(ExportFilePath("/opt/lumerin", stamp),
            "/opt/lumerin/Lumerin导出数据2015年3月7日21时4分9秒.txt");
  // A program in the root directory has the empty run directory.
  EXPECT_EQ(ExportFilePath("", DateTimeText({2015, 3, 7, 0, 0, 0})),
            "/Lumerin导出数据2015年3月7日.txt");
  EXPECT_EQ(ExportFilePath("/home/用户/工具", stamp),
            "/home/用户/工具/Lumerin导出数据2015年3月7日21时4分9秒.txt");
  // The numbered names taken when the plain one is in use.
  EXPECT_EQ(ExportFilePath("/opt/lumerin", stamp, 1), ExportFilePath("/opt/lumerin", stamp));
  EXPECT_EQ(ExportFilePath("/opt/lumerin", stamp, 2),
            "/opt/lumerin/Lumerin导出数据2015年3月7日21时4分9秒-2.txt");
}

TEST(WriteWholeFile, WritesExactlyTheBytes) {
  TemporaryDirectory directory;
  const std::string path = (directory.path() / "out.txt").string();
  // The literal is split after \xFF because "\xFFend" would read the hex escape on into 'e'; the
  // explicit length 9 (D6 D0 CR LF 00 FF e n d) keeps the zero byte, which a plain C string would
  // end at.
  const std::string bytes(
      "\xD6\xD0\r\n\x00\xFF"
      "end",
      9);  // zero byte included

  ASSERT_TRUE(WriteWholeFile(path, Bytes(bytes)).ok());
  EXPECT_EQ(FileBytes(path), bytes);
}

TEST(WriteWholeFile, ReplacesTheWholeOfAnExistingFile) {
  TemporaryDirectory directory;
  const std::string path = (directory.path() / "out.txt").string();
  ASSERT_TRUE(WriteWholeFile(path, Bytes("a much longer first content")).ok());

  ASSERT_TRUE(WriteWholeFile(path, Bytes("short")).ok());
  EXPECT_EQ(FileBytes(path), "short");
  // An empty content still leaves the file in place, truncated to 0 bytes.
  ASSERT_TRUE(WriteWholeFile(path, ByteArray()).ok());
  EXPECT_TRUE(fs::exists(path));
  EXPECT_EQ(fs::file_size(path), 0u);
}

TEST(WriteWholeFile, ReportsWhyItFailed) {
  TemporaryDirectory directory;
  const struct {
    std::string path;
    int errorNumber;
  } cases[] = {
      {"", ENOENT},
      {(directory.path() / "missing" / "out.txt").string(), ENOENT},
      {directory.path().string(), EISDIR},
      {"/proc/lumerin-export.txt", ENOENT},
  };
  for (const auto& c : cases) {
    const Status status = WriteWholeFile(c.path, Bytes("x"));
    EXPECT_FALSE(status.ok()) << c.path;
    EXPECT_EQ(status.message(), std::system_category().message(c.errorNumber)) << c.path;
    EXPECT_FALSE(status.message().empty()) << c.path;
  }
  // A failed write makes no missing parent folder on the way.
  EXPECT_FALSE(fs::exists(directory.path() / "missing"));
  EXPECT_TRUE(Status().message().empty());
}

// Makes the directory `path` with its parents and gives it `permissions`.
void MakeDirectory(const fs::path& path, fs::perms permissions = fs::perms::owner_all) {
  fs::create_directories(path);
  // The mode is set after creation so the umask does not decide it; only the last folder gets
  // `permissions`, and parents made on the way keep their default mode.
  fs::permissions(path, permissions);
}

// The stamp as WriteExport takes it, in GB18030; ExportFilePath turns it back into UTF-8, so the
// expected paths below are written in UTF-8.
const std::string kStamp = Gb18030FromUtf8("2015年3月7日21时4分9秒");

TEST(IsInBuildTree, FindsTheCacheInTheDirectoryOrAbove) {
  TemporaryDirectory directory;
  MakeDirectory(directory.path() / "build" / "app");
  MakeDirectory(directory.path() / "opt" / "bin");
  WriteFileForTest(directory.path() / "build" / "CMakeCache.txt");
  EXPECT_TRUE(IsInBuildTree((directory.path() / "build").string()));
  EXPECT_TRUE(IsInBuildTree((directory.path() / "build" / "app").string()));
  // A path ending in a separator is still found to lie below the cache.
  EXPECT_TRUE(IsInBuildTree((directory.path() / "build" / "app" / "").string()));
  EXPECT_FALSE(IsInBuildTree((directory.path() / "opt" / "bin").string()));
  // The search goes upward only: the cache one level down in build does not count for the
  // directory above it.
  EXPECT_FALSE(IsInBuildTree(directory.path().string()));
}

TEST(WriteExport, GoesIntoAWritableProgramDirectory) {
  TemporaryDirectory directory;
  const fs::path program = directory.path() / "程序";
  MakeDirectory(program);
  const ExportOutcome outcome = WriteExport(
      program.string(), (directory.path() / "Documents").string(), kStamp, Bytes("灯塔\n"));
  ASSERT_TRUE(outcome.ok()) << outcome.errorNumber;
  EXPECT_TRUE(outcome.inProgramDirectory);
  EXPECT_EQ(outcome.path, (program / "Lumerin导出数据2015年3月7日21时4分9秒.txt").string());
  EXPECT_EQ(FileBytes(outcome.path), "灯塔\n");
  // When the program directory takes the file, the documents folder is not even created.
  EXPECT_FALSE(fs::exists(directory.path() / "Documents"));
}

TEST(WriteExport, MakesAPrivateNewFileAndNeverOpensWhatStandsUnderItsName) {
  TemporaryDirectory directory;
  const fs::path program = directory.path() / "程序";
  // Mode 0755: others may read and enter but not write, so the directory still takes exports.
  MakeDirectory(program, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
  // A link planted under the coming name, to a file of the user's.
  const fs::path victim = directory.path() / ".profile";
  ASSERT_TRUE(WriteWholeFile(victim.string(), Bytes("precious")).ok());
  // The link stands under the copy-1 name, so the first export must go to copy 2 and the second,
  // with the same stamp, to copy 3.
  fs::create_symlink(victim, ExportFilePath(program.string(), kStamp));

  const ExportOutcome first = WriteExport(
      program.string(), (directory.path() / "Documents").string(), kStamp, Bytes("first"));
  const ExportOutcome second =
      WriteExport(program.string(), (directory.path() / "Documents").string(), kStamp,
                  Bytes("second, the same second"));
  ASSERT_TRUE(first.ok()) << first.errorNumber;
  ASSERT_TRUE(second.ok()) << second.errorNumber;
  EXPECT_TRUE(first.inProgramDirectory);
  EXPECT_EQ(first.path, ExportFilePath(program.string(), kStamp, 2));
  EXPECT_EQ(second.path, ExportFilePath(program.string(), kStamp, 3));
  EXPECT_EQ(FileBytes(first.path), "first");
  EXPECT_EQ(FileBytes(second.path), "second, the same second");
  EXPECT_EQ(FileBytes(victim), "precious") << "the planted link was not followed";
  // The planted link is still there as a link: it was neither replaced nor followed.
  EXPECT_TRUE(fs::is_symlink(ExportFilePath(program.string(), kStamp)));
  for (const std::string& path : {first.path, second.path}) {
    EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write)
        << path;
  }
}

TEST(WriteExport, LeavesFoldersOthersMayWriteOrOwnAndSystemFoldersAlone) {
  TemporaryDirectory directory;
  fs::permissions(directory.path(),
                  fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  const fs::path groupWritable = directory.path() / "group-writable";
  MakeDirectory(groupWritable, fs::perms::owner_all | fs::perms::group_all);
  const fs::path sticky = directory.path() / "sticky";
  // A world-writable folder with the sticky bit, like /tmp, is still refused, since only the group
  // and other write bits are looked at.
  MakeDirectory(sticky, fs::perms::all | fs::perms::sticky_bit);
  const fs::path othersOwn = directory.path() / "others-own";
  MakeDirectory(othersOwn, fs::perms::all);
  const bool root = geteuid() == 0;
  if (root) {
    // Only root may give a folder to another user, so the "another user's" case is added only
    // then.
    ASSERT_EQ(chown(othersOwn.c_str(), 65534, 65534), 0);
  }

  struct Case {
    const char* name;
    std::string program;
  };
  std::vector<Case> cases = {
      {"group-writable", groupWritable.string()},
      {"writable by all, sticky", sticky.string()},
      // Run as root from the package, the program's folder is root's own.
      {"a system folder", "/usr/bin"},
      {"the root", ""},
  };
  if (root) cases.push_back({"another user's", othersOwn.string()});
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh documents folder for each case keeps the plain name free, so every export lands at
    // copy 1.
    const fs::path documents = directory.path() / ("Documents" + std::to_string(++number));
    const ExportOutcome outcome = WriteExport(c.program, documents.string(), kStamp, Bytes("text"));
    ASSERT_TRUE(outcome.ok()) << outcome.errorNumber;
    EXPECT_FALSE(outcome.inProgramDirectory);
    EXPECT_EQ(outcome.path, ExportFilePath(documents.string(), kStamp));
    // symlink_status also finds a dangling link, so this proves that nothing at all landed under
    // the program-side name.
    EXPECT_FALSE(fs::exists(fs::symlink_status(ExportFilePath(c.program, kStamp))));
  }
}

TEST(WriteExport, RefusesADocumentsFolderOfAnotherUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another user";
  TemporaryDirectory directory;
  const fs::path program = directory.path() / "build";
  MakeDirectory(program);
  // The cache makes the program directory a build tree, so the export must turn to the documents
  // folder.
  WriteFileForTest(program / "CMakeCache.txt");
  const fs::path documents = directory.path() / "Documents";
  MakeDirectory(documents, fs::perms::all);
  // World-writable but owned by 65534, so the ownership check alone refuses it: EACCES, the folder
  // as the path, and nothing written in it.
  ASSERT_EQ(chown(documents.c_str(), 65534, 65534), 0);
  const ExportOutcome outcome =
      WriteExport(program.string(), documents.string(), kStamp, Bytes("text"));
  EXPECT_EQ(outcome.errorNumber, EACCES);
  EXPECT_EQ(outcome.path, documents.string());
  EXPECT_TRUE(fs::is_empty(documents));
}

TEST(WriteExport, GoesIntoTheDocumentsFolderFromABuildTree) {
  TemporaryDirectory directory;
  const fs::path program = directory.path() / "build" / "app";
  MakeDirectory(program);
  WriteFileForTest(directory.path() / "build" / "CMakeCache.txt");
  // Both missing levels, home and 文档, are made by WriteExport.
  const fs::path documents = directory.path() / "home" / "文档";  // made on the way
  const ExportOutcome outcome =
      WriteExport(program.string(), documents.string(), kStamp, Bytes("text"));
  ASSERT_TRUE(outcome.ok()) << outcome.errorNumber;
  EXPECT_FALSE(outcome.inProgramDirectory);
  EXPECT_EQ(outcome.path, ExportFilePath(documents.string(), kStamp));
  EXPECT_EQ(FileBytes(outcome.path), "text");
  EXPECT_TRUE(fs::is_empty(program));
}

// The checks of a read-only program directory, for a user whom permissions
// bind; false when one fails.
bool ReadOnlyProgramDirectoryGoesToDocuments(const fs::path& directory) {
  // bin is read-only for everyone and home is writable by all, so an unprivileged user can only
  // succeed by making Documents under home.
  const fs::path program = directory / "bin";
  const fs::path documents = directory / "home" / "Documents";
  const ExportOutcome outcome =
      WriteExport(program.string(), documents.string(), kStamp, Bytes("text"));
  return outcome.ok() && !outcome.inProgramDirectory &&
         outcome.path == ExportFilePath(documents.string(), kStamp) &&
         FileBytes(outcome.path) == "text" && fs::is_empty(program);
}

TEST(WriteExport, GoesIntoTheDocumentsFolderWhenTheProgramDirectoryIsReadOnly) {
  TemporaryDirectory directory;
  // The top folder is opened to all so that the child, once it is nobody, can still reach bin and
  // home.
  fs::permissions(directory.path(), fs::perms::all);
  MakeDirectory(directory.path() / "bin", fs::perms::owner_read | fs::perms::owner_exec |
                                              fs::perms::group_read | fs::perms::group_exec |
                                              fs::perms::others_read | fs::perms::others_exec);
  MakeDirectory(directory.path() / "home", fs::perms::all);
  if (geteuid() != 0) {
    EXPECT_TRUE(ReadOnlyProgramDirectoryGoesToDocuments(directory.path()));
    return;
  }
  // Permissions do not bind root: check as the unprivileged user nobody.
  const pid_t child = ForkChild([&directory] {
    constexpr uid_t kNobody = 65534;
    if (setresgid(kNobody, kNobody, kNobody) != 0 || setresuid(kNobody, kNobody, kNobody) != 0) {
      // _exit ends the child without the parent's exit handlers and buffered output; exit code 2
      // tells a failed switch of user apart from a failed check (1).
      _exit(2);
    }
    _exit(ReadOnlyProgramDirectoryGoesToDocuments(directory.path()) ? 0 : 1);
  });
  ASSERT_GT(child, 0);
  // An empty result means the child did not end within 30 seconds, which fails the test.
  const std::optional<int> status = WaitForChild(child, std::chrono::seconds(30));
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 0) << "1: a check failed; 2: cannot become nobody";
}

TEST(WriteExport, SaysWhyNeitherPlaceTookTheFile) {
  TemporaryDirectory directory;
  const fs::path program = directory.path() / "build";
  MakeDirectory(program);
  WriteFileForTest(program / "CMakeCache.txt");
  // A regular file named home makes creating home/Documents fail with ENOTDIR, and the outcome
  // names the folder, not a file.
  WriteFileForTest(directory.path() / "home");  // a file where a folder should be
  const fs::path documents = directory.path() / "home" / "Documents";
  const ExportOutcome outcome =
      WriteExport(program.string(), documents.string(), kStamp, Bytes("text"));
  EXPECT_EQ(outcome.errorNumber, ENOTDIR);
  EXPECT_EQ(outcome.path, documents.string());
  EXPECT_FALSE(outcome.inProgramDirectory);
}

}  // namespace
}  // namespace lumerin
