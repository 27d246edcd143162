/*
 * Compares RunDirectory with the canonical parent of /proc/self/exe and checks that it has no
 * trailing slash.
 */
#include "base/run_directory.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace lumerin {
namespace {

TEST(RunDirectory, IsTheDirectoryOfThisExecutable) {
  const std::string directory = RunDirectory();
  EXPECT_EQ(std::filesystem::path(directory),
            std::filesystem::canonical("/proc/self/exe").parent_path());
  EXPECT_NE(directory.back(), '/');
}

}  // namespace
}  // namespace lumerin
