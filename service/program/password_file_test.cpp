/*
 * Writes each case's content to a fresh file and sets its mode. It then checks that
 * ReadPasswordFile either returns the expected password or refuses with the path and the reason,
 * but never with the secret text.
 */
#include "service/program/password_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "testsupport/files/temporary_directory.h"

namespace lumerin {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testsupport::TemporaryDirectory;

TEST(PasswordFile, ReadsTheOneLineOfAPrivateFile) {
  struct Case {
    std::string content;
    mode_t mode;
    const char* password;  // nullptr: refused
    const char* reason;
  };
  // A password exactly kMaxPasswordBytes long is accepted with its newline; the case with one more
  // byte and no newline is refused.
  const std::string longest(kMaxPasswordBytes, 'p');
  const Case cases[] = {
      {"Zq9%zzS3cret\n", 0600, "Zq9%zzS3cret", ""},
      {"Zq9%zzS3cret", 0400, "Zq9%zzS3cret", ""},
      {"with space\r\n", 0600, "with space", ""},
      {longest + "\n", 0600, longest.c_str(), ""},
      {"Zq9%zzS3cret\n", 0640, nullptr, "mode 0640"},
      {"Zq9%zzS3cret\n", 0604, nullptr, "mode 0604"},
      {"Zq9%zzS3cret\n", 0620, nullptr, "make it 0600"},
      {"\n", 0600, nullptr, "empty"},
      {"", 0600, nullptr, "empty"},
      {"Zq9%zzS3cret\nsecond line\n", 0600, nullptr, "more than one line"},
      {std::string("Zq9\0S3cret", 10), 0600, nullptr, "zero byte"},
      {longest + "q", 0600, nullptr, "longer than"},
  };
  for (const Case& c : cases) {
    TemporaryDirectory directory;
    const std::string path = directory.File("db-password");
    // The temporary stream is flushed and closed at the end of this statement, before chmod sets
    // the exact mode regardless of the umask.
    std::ofstream(path) << c.content;
    ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
    const StatusOr<std::string> read = ReadPasswordFile(path);
    if (c.password != nullptr) {
      ASSERT_TRUE(read.ok()) << c.reason << read.status().message();
      EXPECT_EQ(*read, c.password);
      continue;
    }
    ASSERT_FALSE(read.ok()) << c.content;
    EXPECT_THAT(read.status().message(), HasSubstr(path));
    EXPECT_THAT(read.status().message(), HasSubstr(c.reason));
    // Every refusal must keep the password out of its message.
    EXPECT_THAT(read.status().message(), Not(HasSubstr("S3cret")));
  }
}

// Without O_NONBLOCK, opening the FIFO for reading would wait for a writer and hang the test; a
// directory and a missing path are refused as well, the missing one with the strerror text.
TEST(PasswordFile, RefusesWhatIsNoRegularFileWithoutWaiting) {
  TemporaryDirectory directory;
  const std::string fifo = directory.File("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_THAT(ReadPasswordFile(fifo).status().message(), HasSubstr("not a regular file"));
  EXPECT_THAT(ReadPasswordFile(directory.path().string()).status().message(),
              HasSubstr("not a regular file"));
  EXPECT_THAT(ReadPasswordFile(directory.File("missing")).status().message(),
              HasSubstr("No such file"));
}

}  // namespace
}  // namespace lumerin
