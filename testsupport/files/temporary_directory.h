// A fresh directory under the system's temporary directory ($TMPDIR, else
// /tmp) for one test, removed with all it holds when the test ends.
//
// Example:
//   TemporaryDirectory directory("lumerin-export");
//   WriteSomething(directory.File("out.txt"));
//   EXPECT_EQ(FileBytes(directory.path() / "out.txt"), "...");
#ifndef LUMERIN_TESTSUPPORT_FILES_TEMPORARY_DIRECTORY_H_
#define LUMERIN_TESTSUPPORT_FILES_TEMPORARY_DIRECTORY_H_

#include <filesystem>
#include <string>

namespace lumerin::testsupport {

class TemporaryDirectory {
 public:
  // Makes the directory "<name>-XXXXXX" (a unique suffix); `name` may hold any
  // UTF-8 characters. Ends the program with a message on stderr when it
  // cannot be made, as no test can go on without it.
  explicit TemporaryDirectory(const std::string& name = "lumerin-test");
  // Removes the directory and everything in it; errors are ignored.
  ~TemporaryDirectory();

  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  // The path of `name` inside the directory.
  [[nodiscard]] std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// The whole content of the file at `path`; empty when it cannot be read.
[[nodiscard]] std::string FileBytes(const std::filesystem::path& path);

}  // namespace lumerin::testsupport

#endif  // LUMERIN_TESTSUPPORT_FILES_TEMPORARY_DIRECTORY_H_
