/*
 * Makes a uniquely named directory with mkdtemp under the system temporary directory and removes
 * it recursively on destruction. FileBytes reads a whole file as raw bytes.
 */
#include "testsupport/files/temporary_directory.h"

#include <stdlib.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <system_error>

namespace lumerin::testsupport {

namespace fs = std::filesystem;

TemporaryDirectory::TemporaryDirectory(const std::string& name) {
  std::error_code error;
  fs::path base = fs::temp_directory_path(error);
  // Falls back to "/tmp" when the system gives no temporary directory.
  if (error) base = "/tmp";
  std::string pattern = (base / (name + "-XXXXXX")).string();
  // mkdtemp replaces the trailing six X's in the buffer, so pattern then holds the created path.
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror(("cannot make the temporary directory " + pattern).c_str());
    std::abort();
  }
  path_ = pattern;
}

TemporaryDirectory::~TemporaryDirectory() {
  std::error_code ignored;
  if (!path_.empty()) fs::remove_all(path_, ignored);
}

std::string FileBytes(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace lumerin::testsupport
