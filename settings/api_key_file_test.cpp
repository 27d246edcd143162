/*
 * Checks ReadApiKeyFile against files written into a temporary directory. It covers which content
 * yields which key, that every refusal starts with the setting and path and never contains the
 * secret, and that a missing path or a directory is refused.
 */
#include "settings/api_key_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "testsupport/files/temporary_directory.h"

namespace lumerin {
namespace {

using testsupport::TemporaryDirectory;

// A marker that the refusal test searches for in every message.
constexpr const char* kSecret = "k3y-Zq81";

TEST(ApiKeyFile, TheFirstLineIsTheKey) {
  TemporaryDirectory directory("lumerin-keyfile");
  const struct {
    std::string content;
    std::string key;
  } cases[] = {
      {std::string(kSecret), kSecret},
      {std::string(kSecret) + "\n", kSecret},
      {std::string(kSecret) + "\r\n", kSecret},
      {std::string(kSecret) + "\nsecond line, a comment for people\n", kSecret},
      {"with # and = inside\n", "with # and = inside"},
  };
  const std::string path = directory.File("key");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    // The file is rewritten and its mode set for each case, since the stream creates it with a
    // mode set by the umask.
    std::ofstream(path, std::ios::trunc) << c.content;
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    StatusOr<std::string> key = ReadApiKeyFile(path);
    ASSERT_TRUE(key.ok()) << key.status().message();
    EXPECT_EQ(*key, c.key);
  }
}

TEST(ApiKeyFile, RefusalsNameTheFileAndNeverTheKey) {
  TemporaryDirectory directory("lumerin-keyfile");
  // Modes 0644, 0640 and 0606 each grant some group or other bit. The oversized case is the secret
  // plus 4096 bytes, over the limit by the secret's length, and the blank-first-line case puts the
  // key on the second line.
  const struct {
    std::string content;
    mode_t mode;
    std::string reason;
  } cases[] = {
      {std::string(kSecret) + "\n", 0644, "must be your own with mode 0600"},
      {std::string(kSecret) + "\n", 0640, "must be your own with mode 0600"},
      {std::string(kSecret) + "\n", 0606, "must be your own with mode 0600"},
      {"\n" + std::string(kSecret) + "\n", 0600, "holds no key on its first line"},
      {"", 0600, "holds no key on its first line"},
      {std::string(kSecret) + std::string(kMaxApiKeyFileBytes, 'x'), 0600,
       "is longer than 4096 bytes"},
      {std::string(kSecret) + std::string(1, '\0') + "\n", 0600, "holds a NUL byte"},
  };
  const std::string path = directory.File("key");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    std::ofstream(path, std::ios::trunc) << c.content;
    ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
    StatusOr<std::string> key = ReadApiKeyFile(path);
    ASSERT_FALSE(key.ok());
    const std::string message = key.status().message();
    // rfind at position 0 tests that the message starts with the prefix.
    EXPECT_EQ(message.rfind("api-key-file " + path + ": ", 0), 0u) << message;
    EXPECT_NE(message.find(c.reason), std::string::npos) << message;
    EXPECT_EQ(message.find(kSecret), std::string::npos) << message;
  }
}

TEST(ApiKeyFile, MissingFilesAndFoldersAreRefused) {
  TemporaryDirectory directory("lumerin-keyfile");
  // A missing file fails at open() and the directory fails the regular-file check; both still
  // carry the prefix.
  for (const std::string& path : {directory.File("none"), directory.path().string()}) {
    SCOPED_TRACE(path);
    StatusOr<std::string> key = ReadApiKeyFile(path);
    ASSERT_FALSE(key.ok());
    EXPECT_EQ(key.status().message().rfind("api-key-file " + path + ": ", 0), 0u)
        << key.status().message();
  }
}

}  // namespace
}  // namespace lumerin
