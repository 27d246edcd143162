// What lumerin-cli reads is bounded: the text on standard input, the key
// file in size and in time. Endless or silent inputs end the command with
// their reason instead of filling the memory or hanging; the real service
// never sees a request for an input refused.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "linkstore/record_format.h"
#include "testsupport/files/temporary_directory.h"
#include "testsupport/linkd/linkd_fixture.h"
#include "testsupport/process/run_child_process.h"

namespace lumerin {
namespace {

using testsupport::ChildResult;

// `text` repeated until it is `bytes` long (cut to fit).
std::string Filled(std::string_view text, std::size_t bytes) {
  std::string filled;
  while (filled.size() < bytes) filled += text;
  // The last copy of `text` may overshoot, so the string is cut back: Filled("ab", 3) is "aba".
  filled.resize(bytes);
  return filled;
}

class CliInputBounds : public testing::Test {
 protected:
  // The FIFO and the empty key file exist before any case; nothing writes to the FIFO unless a
  // case starts its own writer.
  void SetUp() override {
    ASSERT_TRUE(linkd_.Start()) << linkd_.ServiceLog();
    ASSERT_EQ(mkfifo(fifo_.c_str(), 0600), 0);
    std::ofstream(emptyKey_) << "";
  }

  // Runs `shell` (a command line for /bin/sh, in which $CLI is the
  // program) against the test's service.
  ChildResult Shell(const std::string& shell, std::string_view input = {},
                    const std::vector<std::string>& environment = {}) const {
    // LUMERIN_SERVICE points every run at the test's service; the caller's variables are appended
    // after these two.
    std::vector<std::string> variables = {"LUMERIN_SERVICE=" + linkd_.host(),
                                          std::string("CLI=") + LUMERIN_CLI_PATH};
    variables.insert(variables.end(), environment.begin(), environment.end());
    return testsupport::RunChildProcess("/bin/sh", {"-c", shell}, input, variables);
  }

  testsupport::LinkdFixture linkd_;
  testsupport::TemporaryDirectory directory_;
  std::string fifo_ = directory_.File("key.fifo");
  std::string emptyKey_ = directory_.File("empty.key");
};

TEST_F(CliInputBounds, EndlessSilentOrOverlongInputsEndWithTheirReason) {
  const std::size_t limit = static_cast<std::size_t>(kMaxTextBytes);
  struct Case {
    const char* name;
    std::string shell;
    std::string input;
    const char* reason;
  };
  // With the limit of 134999 bytes: "one byte over" sends 135000 a's. "over once converted" sends
  // 67500 LFs, which become 135000 bytes as CR LF. "certainly over" sends 67499 * 3 + 4 = 202501
  // bytes, one more than the 202500 the message reports.
  const Case cases[] = {
      {"endless text", "exec $CLI shorten --key k < /dev/zero", "", "the text is too long"},
      {"endless text to seal", "exec $CLI seal --key k < /dev/zero", "", "the text is too long"},
      {"endless sealed text", "exec $CLI unseal --key k < /dev/zero", "",
       "the sealed text is too long"},
      {"one byte over", "exec $CLI shorten --key k", Filled("a", limit + 1),
       "the text is 1 byte too long (at most 134999 bytes"},
      // Short enough in UTF-8, too long once every LF is CR LF.
      {"over once converted", "exec $CLI shorten --key k", Filled("\n", limit / 2 + 1),
       "the text is 1 byte too long (at most 134999 bytes"},
      {"certainly over", "exec $CLI shorten --key k", Filled("a", limit / 2 * 3 + 4),
       "the text is too long: more than 202500 bytes given"},
      {"endless key file", "exec $CLI shorten --key-file /dev/zero", "x", "holds more than 64 KiB"},
      {"silent FIFO", "exec $CLI shorten --timeout 1 --key-file " + fifo_, "x",
       "gave no end of its key within 1 s"},
      {"silent FIFO, default wait", "exec $CLI seal --key-file " + fifo_, "x",
       "gave no end of its key within 10 s"},
      {"missing key file", "exec $CLI shorten --key-file " + directory_.File("none"), "x",
       "cannot read the key file"},
  };
  // Each refused input must end on its own before the child runs out of time, with status 1, its
  // reason on standard error and no output.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ChildResult result = Shell(c.shell, c.input);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_NE(result.errors.find(c.reason), std::string::npos) << result.errors;
    EXPECT_EQ(result.output, "");
  }
  // No case may reach the service, which counts every request it receives.
  EXPECT_EQ(linkd_.RequestCount(), 0);
}

TEST_F(CliInputBounds, TakesEverythingUpToTheLimitAndAKeyFromAFifo) {
  const std::size_t limit = static_cast<std::size_t>(kMaxTextBytes);
  const std::string longest = Filled("0123456789", limit);
  // Two thirds of its UTF-8 bytes in GB18030: within the limit.
  const std::string chinese = Filled("汉", (limit / 2) * 3);
  // A background subshell writes the key and a line break into the FIFO while the CLI opens it;
  // shorten and restore each get their own writer.
  const std::string fed = "(printf 'fifo key\\n' > " + fifo_ + " &); exec $CLI ";
  struct Case {
    const char* name;
    std::string shorten;
    std::string restore;
    std::string text;
  };
  const Case cases[] = {
      {"the longest text", "exec $CLI shorten --key k", "exec $CLI restore --key k ", longest},
      {"Chinese at the limit", "exec $CLI shorten --key k", "exec $CLI restore --key k ", chinese},
      {"a key from a FIFO", fed + "shorten --key-file " + fifo_,
       fed + "restore --key-file " + fifo_ + " ", "sealed with the FIFO's key"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ChildResult shortened = Shell(c.shorten, c.text);
    ASSERT_EQ(shortened.exitStatus, 0) << shortened.errors;
    EXPECT_EQ(shortened.errors.find("warning"), std::string::npos) << shortened.errors;
    // The code is the first line of what shorten prints.
    const std::string code = shortened.output.substr(0, shortened.output.find('\n'));
    const ChildResult restored = Shell(c.restore + code);
    EXPECT_EQ(restored.exitStatus, 0) << restored.errors;
    // Comparing outside EXPECT_EQ keeps a failure from printing the whole text; only its size is
    // shown.
    EXPECT_TRUE(restored.output == c.text) << restored.output.size() << " bytes";
  }
}

TEST_F(CliInputBounds, AnEmptyKeyWarnsAsAMissingOneDoes) {
  struct Case {
    const char* name;
    std::string shell;
    std::vector<std::string> environment;
  };
  // Three ways to give an empty key; each must still shorten with status 0 and print the warning.
  const Case cases[] = {
      {"empty LUMERIN_KEY", "exec $CLI shorten", {"LUMERIN_KEY="}},
      {"empty key file", "exec $CLI shorten --key-file " + emptyKey_, {}},
      {"empty --key", "exec $CLI shorten --key ''", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ChildResult result = Shell(c.shell, "public anyway", c.environment);
    EXPECT_EQ(result.exitStatus, 0) << result.errors;
    EXPECT_NE(result.errors.find("warning: the key is empty; anyone with the code can read"),
              std::string::npos)
        << result.errors;
  }
  // A non-empty key must give no warning at all.
  const ChildResult keyed = Shell("exec $CLI shorten --key k", "private");
  EXPECT_EQ(keyed.errors.find("warning"), std::string::npos) << keyed.errors;
}

}  // namespace
}  // namespace lumerin
