// Runs the built lumerin-cli as a child process.
#include "cli/commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/process/run_child_process.h"

namespace lumerin {
namespace {

using testsupport::ChildResult;

// Every run gets "abc" on standard input, so commands that read their text have something to work
// on.
ChildResult RunCli(const std::vector<std::string>& arguments) {
  return testsupport::RunChildProcess(LUMERIN_CLI_PATH, arguments, "abc");
}

TEST(LumerinCli, UsageErrorsExitWithStatus2) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    const char* messagePart;
  };
  // Each case must exit with 2, print nothing on standard output, and put both its message and the
  // usage on standard error.
  const Case cases[] = {
      {"NoCommand", {}, "no command"},
      {"UnknownCommand", {"frobnicate"}, "unknown command 'frobnicate'"},
      {"UnknownOption", {"seal", "--kye", "k"}, "unknown option '--kye'"},
      {"ShortOption", {"unseal", "-k"}, "unknown option '-k'"},
      {"MissingKeyValue", {"seal", "--key"}, "--key needs a value"},
      {"KeyTwice", {"seal", "--key", "a", "--key=b"}, "--key given twice"},
      {"UnexpectedOperand", {"seal", "extra"}, "unexpected operand 'extra'"},
      {"OperandAfterEndOfOptions", {"unseal", "--", "--raw"}, "unexpected operand '--raw'"},
      {"OptionOfAnotherCommand", {"seal", "--parallel", "2"}, "--parallel does not apply"},
      {"ParallelOutOfRange", {"shorten", "--parallel", "17"}, "--parallel needs a number"},
      {"TimeoutNotANumber", {"restore", "Ab3dE", "--timeout=soon"}, "--timeout needs a number"},
      {"ValueForAFlag", {"shorten", "--quiet=yes"}, "--quiet takes no value"},
      {"KeyAndKeyFile", {"seal", "--key", "k", "--key-file", "f"}, "either --key or --key-file"},
      {"HelpOfAnUnknownCommand", {"help", "frobnicate"}, "unknown command 'frobnicate'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ChildResult result = RunCli(c.arguments);
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_EQ(result.output, "");
    EXPECT_NE(result.errors.find(c.messagePart), std::string::npos) << result.errors;
    EXPECT_NE(result.errors.find("usage: lumerin-cli "), std::string::npos);
  }
}

TEST(LumerinCli, HelpAndVersionGoToStandardOutput) {
  struct Case {
    std::vector<std::string> arguments;
    std::string output;
  };
  // Expected texts come from the test's own linked copy of the help functions, so the child's
  // output must match them byte for byte.
  const Case cases[] = {
      {{"--help"}, ProgramHelpText()},
      {{"-h"}, ProgramHelpText()},
      {{"help"}, ProgramHelpText()},
      {{"help", "restore"}, CommandHelpText("restore")},
      {{"restore", "--help"}, CommandHelpText("restore")},
      {{"shorten", "-h", "--key", "k"}, CommandHelpText("shorten")},
      {{"--version"}, "lumerin-cli " LUMERIN_VERSION "\n"},
  };
  for (const Case& c : cases) {
    // The last argument names the case in a failure.
    SCOPED_TRACE(c.arguments.back());
    const ChildResult result = RunCli(c.arguments);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.output, c.output);
    EXPECT_EQ(result.errors, "");
  }
  // Every command's help tells its options, the environment, the exit
  // statuses and gives an example; the key option warns about ps.
  for (const char* command : {"shorten", "restore", "seal", "unseal"}) {
    SCOPED_TRACE(command);
    // Checked in-process, without a child.
    const std::string help = CommandHelpText(command);
    for (const char* part : {"usage: lumerin-cli ", "--key-file FILE", "LUMERIN_SERVICE",
                             "LUMERIN_KEY", "3  the link service", "example:\n", "in ps"}) {
      EXPECT_NE(help.find(part), std::string::npos) << part;
    }
  }
  // Only commands whose table entry has an option's bit list it: shorten takes --parallel, seal
  // does not.
  EXPECT_NE(CommandHelpText("shorten").find("--parallel N"), std::string::npos);
  EXPECT_EQ(CommandHelpText("seal").find("--parallel"), std::string::npos);
}

TEST(LumerinCli, KeyValueMayLookLikeAnOption) {
  // "--raw" right after --key is taken as the key's value, not as the flag, so the run succeeds.
  const ChildResult dashKey = RunCli({"seal", "--key", "--raw"});
  EXPECT_EQ(dashKey.exitStatus, 0);
  EXPECT_EQ(dashKey.output, RunCli({"seal", "--key=--raw"}).output);
  // Without a key the sealed output differs, which shows the dash value really served as the key.
  EXPECT_NE(dashKey.output, RunCli({"seal"}).output);
}

}  // namespace
}  // namespace lumerin
