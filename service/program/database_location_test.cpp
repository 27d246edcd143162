/*
 * Checks the choice of database folder across state directory, XDG and home inputs, that the
 * folder is made, and that an uncreatable folder is reported as an error.
 */
#include "service/program/database_location.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "testsupport/files/temporary_directory.h"

namespace lumerin {
namespace {

TEST(DefaultDatabasePath, StateDirectoryFirstThenTheUsersDataDirectory) {
  const testsupport::TemporaryDirectory directory;
  const std::string state = directory.File("state");
  const std::string twoStates = state + ":" + directory.File("other");
  const std::string data = directory.File("data");
  const std::string home = directory.File("home");
  struct Case {
    const char* stateDirectory;
    const char* xdgDataHome;
    std::string expected;
  };
  // A relative or empty state directory counts as unset; with no XDG data home either, the path
  // falls back to home's ".local/share/lumerin".
  const Case cases[] = {
      {state.c_str(), data.c_str(), state + "/lumerin-links.db"},
      {twoStates.c_str(), nullptr, state + "/lumerin-links.db"},
      {nullptr, data.c_str(), data + "/lumerin/lumerin-links.db"},
      {"relative", data.c_str(), data + "/lumerin/lumerin-links.db"},
      {"", nullptr, home + "/.local/share/lumerin/lumerin-links.db"},
  };
  for (const Case& c : cases) {
    const StatusOr<std::string> path =
        DefaultDatabasePath(c.stateDirectory, c.xdgDataHome, home.c_str());
    ASSERT_TRUE(path.ok()) << path.status().message();
    EXPECT_EQ(*path, c.expected);
    // The parent folder must exist after the call, not just appear in the returned path.
    EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(*path).parent_path())) << *path;
  }
}

TEST(DefaultDatabasePath, FailsWhenTheDirectoryCannotBeMade) {
  const testsupport::TemporaryDirectory directory;
  const std::string blocker = directory.File("file");
  { std::ofstream(blocker) << "x"; }
  // The XDG data home is a regular file, so no folder can be made beneath it.
  const StatusOr<std::string> path = DefaultDatabasePath(nullptr, blocker.c_str(), nullptr);
  EXPECT_FALSE(path.ok());
}

}  // namespace
}  // namespace lumerin
