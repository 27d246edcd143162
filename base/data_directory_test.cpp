/*
 * Tests the choice among XDG_DATA_HOME, HOME and the passwd entry. It also checks that
 * MakeDirectories builds private parents, accepts an existing directory and refuses files.
 */
#include "base/data_directory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "testsupport/files/temporary_directory.h"

namespace lumerin {
namespace {

TEST(UserDataDirectory, PrefersAbsoluteXdgDataHomeThenHome) {
  struct Case {
    const char* xdgDataHome;
    const char* home;
    const char* expected;
  };
  // Empty and relative XDG_DATA_HOME values are ignored, so HOME decides.
  const Case cases[] = {
      {"/data", "/home/ann", "/data/lumerin"},
      {nullptr, "/home/ann", "/home/ann/.local/share/lumerin"},
      {"", "/home/ann", "/home/ann/.local/share/lumerin"},
      {"relative/data", "/home/ann", "/home/ann/.local/share/lumerin"},
  };
  for (const Case& c : cases) {
    const StatusOr<std::string> directory = UserDataDirectory(c.xdgDataHome, c.home);
    ASSERT_TRUE(directory.ok()) << directory.status().message();
    EXPECT_EQ(*directory, c.expected) << (c.xdgDataHome ? c.xdgDataHome : "(null)");
  }
}

// The passwd home depends on the account running the test, so only its shape is checked.
TEST(UserDataDirectory, FallsBackToThePasswdHomeForARelativeHome) {
  const StatusOr<std::string> directory = UserDataDirectory(nullptr, "relative");
  ASSERT_TRUE(directory.ok()) << directory.status().message();
  EXPECT_EQ(directory->front(), '/');
  EXPECT_TRUE(directory->ends_with("/.local/share/lumerin")) << *directory;
}

TEST(MakeDirectories, CreatesMissingParentsPrivatelyAndAcceptsExisting) {
  const testsupport::TemporaryDirectory directory;
  const std::filesystem::path root = directory.path();
  const std::string deep = (root / "a" / "b").string();
  ASSERT_TRUE(MakeDirectories(deep).ok());
  struct stat info {};
  ASSERT_EQ(stat(deep.c_str(), &info), 0);
  // Only the permission bits are compared; 0700 is the mode mkdir was asked for.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_TRUE(MakeDirectories(deep).ok());

  // A file where the directory should be fails at the final stat. A path below a file fails when
  // mkdir cannot create "file/below".
  std::ofstream(root / "file") << "x";
  EXPECT_FALSE(MakeDirectories((root / "file").string()).ok());
  EXPECT_FALSE(MakeDirectories((root / "file" / "below").string()).ok());
}

}  // namespace
}  // namespace lumerin
