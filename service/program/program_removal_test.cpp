/*
 * Runs RemovedProgramPath on a path that never existed, a path where a new file stands, paths
 * without the suffix, the bare suffix and this test binary's own link.
 */
#include "service/program/program_removal.h"

#include <gtest/gtest.h>

#include <fstream>

#include "testsupport/files/temporary_directory.h"

namespace lumerin {
namespace {

TEST(ProgramRemoval, OnlyAProgramGoneFromItsPathCounts) {
  testsupport::TemporaryDirectory directory;
  const std::string replaced = directory.File("lumerin-linkd");
  std::ofstream(replaced) << "a new version";
  const std::string gone = directory.File("gone/lumerin-linkd");
  // The gone directory is never created, so lstat fails with ENOENT and the path comes back with
  // its suffix cut.
  EXPECT_EQ(RemovedProgramPath(gone + " (deleted)"), gone);
  // An upgrade put a new file at the path: the service goes on.
  EXPECT_EQ(RemovedProgramPath(replaced + " (deleted)"), "");
  EXPECT_EQ(RemovedProgramPath(replaced), "");
  EXPECT_EQ(RemovedProgramPath(""), "");
  EXPECT_EQ(RemovedProgramPath(" (deleted)"), "");
  EXPECT_NE(OwnProgramLink(), "");
  EXPECT_EQ(RemovedProgramPath(OwnProgramLink()), "");
}

}  // namespace
}  // namespace lumerin
