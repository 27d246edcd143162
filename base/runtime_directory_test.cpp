/*
 * Tests the runtime folder chosen for absolute, null, empty and relative XDG_RUNTIME_DIR values.
 * It also checks that MakePrivateDirectory accepts only a private directory of the user and leaves
 * any refused path untouched.
 */
#include "base/runtime_directory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "testsupport/files/temporary_directory.h"

namespace lumerin {
namespace {

TEST(UserRuntimeDirectory, TheSessionsRuntimeDirectoryElseAFolderOfTheUserInTmp) {
  struct Case {
    const char* xdgRuntimeDir;
    const char* expected;
  };
  const Case cases[] = {
      {"/run/user/1000", "/run/user/1000/lumerin"},
      {nullptr, "/tmp/lumerin-1000"},
      {"", "/tmp/lumerin-1000"},
      {"relative/run", "/tmp/lumerin-1000"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UserRuntimeDirectory(c.xdgRuntimeDir, 1000), c.expected)
        << (c.xdgRuntimeDir ? c.xdgRuntimeDir : "(null)");
  }
}

TEST(MakePrivateDirectory, MakesAFolderOnlyItsUserCanEnterAndRefusesAnyOther) {
  const testsupport::TemporaryDirectory directory;
  const std::string made = directory.File("made");
  ASSERT_TRUE(MakePrivateDirectory(made).ok());
  struct stat info {};
  ASSERT_EQ(lstat(made.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0700u);
  // A second call goes down the EEXIST path and must pass the same checks.
  EXPECT_TRUE(MakePrivateDirectory(made).ok()) << "an existing private folder is used";

  const std::string open = directory.File("open");
  std::filesystem::create_directory(open);
  // create_directory's mode depends on the umask, so the open mode is set explicitly.
  chmod(open.c_str(), 0755);
  const std::string link = directory.File("link");
  // The link points at the private folder made above, so it is refused only because lstat does not
  // follow it.
  std::filesystem::create_directory_symlink(made, link);
  const std::string file = directory.File("file");
  std::ofstream(file) << "x";
  // Its parent is missing, so mkdir fails and the message starts with "cannot create".
  const std::string noParent = directory.File("none/lumerin");

  struct Case {
    std::string path;
    const char* reason;
  };
  const Case cases[] = {
      {open, "mode 0755"},
      {link, "is not a directory"},
      {file, "is not a directory"},
      {noParent, "cannot create"},
  };
  for (const Case& c : cases) {
    const Status status = MakePrivateDirectory(c.path);
    ASSERT_FALSE(status.ok()) << c.path;
    // Each case is matched by a fragment of its message, so the test shows which check refused the
    // path.
    EXPECT_NE(status.message().find(c.reason), std::string::npos) << status.message();
  }
  ASSERT_EQ(lstat(open.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0755u) << "a refused folder is left as it was";
}

TEST(MakePrivateDirectory, RefusesAFolderOfAnotherUser) {
  // Handing a folder to another user needs chown, which needs root; other runs skip.
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a folder to another user";
  const testsupport::TemporaryDirectory directory;
  const std::string planted = directory.File("planted");
  ASSERT_EQ(mkdir(planted.c_str(), 0700), 0);
  // Any owner but root works here, since the test runs as root.
  ASSERT_EQ(chown(planted.c_str(), 65534, 65534), 0);
  const Status status = MakePrivateDirectory(planted);
  ASSERT_FALSE(status.ok());
  EXPECT_NE(status.message().find("belongs to another user"), std::string::npos)
      << status.message();
}

}  // namespace
}  // namespace lumerin
