/*
 * Builds a fresh PREFIX/bin layout for each case, placing the README beside the program, in the
 * installed docs, in both places or nowhere, and checks which path ReadmePath gives.
 */
#include "app/readme_path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "testsupport/files/temporary_directory.h"

namespace lumerin {
namespace {

namespace fs = std::filesystem;
using testsupport::TemporaryDirectory;

void MakeFile(const fs::path& path) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "readme";
}

TEST(ReadmePath, PrefersTheProgramsDirectoryThenTheInstalledDocs) {
  const struct {
    const char* name;
    bool beside;
    bool installed;
    const char* expected;  // relative to PREFIX/bin
  } cases[] = {
      {"beside the program", true, false, "README.md"},
      {"both: beside wins", true, true, "README.md"},
      {"installed docs", false, true, "../share/doc/lumerin/README.md"},
      {"neither: beside, to fail visibly", false, false, "README.md"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new temporary prefix per case keeps one case's files from deciding the next case.
    const TemporaryDirectory prefix("lumerin-readme");
    const fs::path bin = prefix.path() / "bin";
    fs::create_directories(bin);
    if (c.beside) MakeFile(bin / "README.md");
    if (c.installed) MakeFile(prefix.path() / "share/doc/lumerin/README.md");
    // The expected path is joined the same way and keeps its "..", because ReadmePath does not
    // normalize the path.
    EXPECT_EQ(ReadmePath(bin.string()), (bin / c.expected).string());
  }
}

}  // namespace
}  // namespace lumerin
