// Runs the built lumerin-cli as a child process against a link service.
#include "cli/link_commands.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "testsupport/http/scripted_server.h"
#include "testsupport/linkd/linkd_fixture.h"
#include "testsupport/linkstore/fake_link_service.h"
#include "testsupport/process/run_child_process.h"

namespace lumerin {
namespace {

using testsupport::ChildResult;
using testsupport::FakeLinkBehaviour;
using testsupport::FakeLinkService;
using testsupport::LinkdFixture;

ChildResult RunCli(const std::string& host, const std::vector<std::string>& arguments,
                   std::string_view input = {}) {
  return testsupport::RunChildProcess(LUMERIN_CLI_PATH, arguments, input,
                                      {"LUMERIN_SERVICE=" + host});
}

bool Contains(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

// About 100 KB of Chinese UTF-8 text in lines, each a little different.
std::string ChineseText() {
  const std::string line = "第一章 春眠不觉晓，处处闻啼鸟。夜来风雨声，花落知多少。";
  std::string text;
  for (int k = 0; text.size() < 100 * 1024; ++k) text += line + std::to_string(k) + "\n";
  return text;
}

// The command line against the real service.
class LumerinCliLinks : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(linkd_.Start()) << linkd_.ServiceLog(); }

  ChildResult Run(const std::vector<std::string>& arguments, std::string_view input = {}) {
    return RunCli(linkd_.host(), arguments, input);
  }

  // Shortens `text` with `options` and gives the code; fails the test when
  // shortening does not succeed.
  std::string Shorten(std::string_view text, std::vector<std::string> options) {
    options.insert(options.begin(), "shorten");
    const ChildResult result = Run(options, text);
    EXPECT_EQ(result.exitStatus, 0) << result.errors;
    EXPECT_TRUE(result.output.ends_with("\n")) << result.output;
    return result.output.substr(0, result.output.find('\n'));
  }

  LinkdFixture linkd_;
};

TEST_F(LumerinCliLinks, RestoresWhatItShortenedByteForByte) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> options;
  };
  const Case cases[] = {
      {"hello", "hello", {"--key", "k"}},
      {"100 KB of Chinese", ChineseText(), {"--key", "密钥"}},
      {"verified", ChineseText() + "末行", {"--key", "k", "--verify"}},
      {"raw bytes", "\xB0\xA1\r\n\xFF", {"--raw", "--key=k"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string code = Shorten(c.text, c.options);
    std::vector<std::string> restore = {"restore", code};
    for (const std::string& option : c.options) {
      if (option != "--verify") restore.push_back(option);
    }
    const ChildResult restored = Run(restore);
    EXPECT_EQ(restored.exitStatus, 0) << restored.errors;
    EXPECT_EQ(restored.output, c.text);
    EXPECT_EQ(restored.errors, "");
  }
}

TEST_F(LumerinCliLinks, ReportsFailuresWithExitStatusOne) {
  const std::string code = Shorten("secret note", {"--key", "right"});
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string input;
    const char* messagePart;
  };
  const Case cases[] = {
      {"too long", {"shorten"}, std::string(135002, 'a'), "3 bytes too long (at most 134999"},
      {"empty text", {"shorten"}, "", "the text is empty"},
      {"unknown code", {"restore", "ZZZZZ"}, "", "no record under that code"},
      {"code too short", {"restore", "Ab3"}, "", "no record under that code"},
      {"text not UTF-8", {"shorten"}, "caf\xE9", "not valid UTF-8"},
      {"unreadable key file",
       {"restore", code, "--key-file", "/nonexistent/key"},
       "",
       "cannot read the key file /nonexistent/key"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ChildResult result = Run(c.arguments, c.input);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.output, "");
    EXPECT_TRUE(Contains(result.errors, c.messagePart)) << result.errors;
  }
  EXPECT_EQ(linkd_.StoredRecordCount(), 1);
}

TEST_F(LumerinCliLinks, WarnsWhenTheRestoredBytesAreNoText) {
  const std::string text(200, 'x');
  const std::string code = Shorten(text, {"--key", "right"});
  const ChildResult result = Run({"restore", code, "--key", "wrong"});
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_FALSE(result.output.empty());
  EXPECT_NE(result.output, text);
  EXPECT_TRUE(Contains(result.errors, "warning: the bytes are not valid text: wrong key"))
      << result.errors;
}

// The key from --key-file or LUMERIN_KEY; --key before LUMERIN_KEY; a code
// given as a whole short link or with blanks around it.
TEST_F(LumerinCliLinks, TakesTheKeyFromAFileOrTheEnvironmentAndTheCodeFromALink) {
  const std::string keyFile = linkd_.directory() + "/key.txt";
  {
    std::ofstream file(keyFile);
    file << "file key\n";
  }
  const std::string text = ChineseText();
  const ChildResult shortened = RunCli(linkd_.host(), {"shorten", "--key-file", keyFile}, text);
  ASSERT_EQ(shortened.exitStatus, 0) << shortened.errors;
  EXPECT_EQ(shortened.errors, "");
  const std::string code = shortened.output.substr(0, shortened.output.find('\n'));
  const std::string link = "http://" + linkd_.host() + "/" + code;
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
  };
  const Case cases[] = {
      {"the key typed", {"restore", code, "--key", "file key"}, {}},
      {"the key file", {"restore", code, "--key-file", keyFile}, {}},
      {"LUMERIN_KEY", {"restore", code}, {"LUMERIN_KEY=file key"}},
      {"--key over LUMERIN_KEY", {"restore", code, "--key=file key"}, {"LUMERIN_KEY=other"}},
      {"a whole short link", {"restore", link, "--key-file", keyFile}, {}},
      {"blanks around", {"restore", "  " + code + "\n", "--key-file", keyFile}, {}},
      {"one request at a time", {"restore", code, "--key-file", keyFile, "--parallel", "1"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> environment = c.environment;
    environment.push_back("LUMERIN_SERVICE=" + linkd_.host());
    const ChildResult restored =
        testsupport::RunChildProcess(LUMERIN_CLI_PATH, c.arguments, "", environment);
    EXPECT_EQ(restored.exitStatus, 0) << restored.errors;
    EXPECT_TRUE(restored.output == text);
  }
}

// Parts sent one at a time or sixteen at a time store the same records, so
// the service hands back the same code.
TEST_F(LumerinCliLinks, GivesTheSameCodeWhateverTheParallelism) {
  const std::string text = ChineseText();
  const std::string sequential = Shorten(text, {"--key", "k", "--parallel", "1"});
  const std::int64_t stored = linkd_.StoredRecordCount();
  EXPECT_EQ(Shorten(text, {"--key", "k", "--parallel=16", "--quiet"}), sequential);
  EXPECT_EQ(linkd_.StoredRecordCount(), stored);
}

TEST_F(LumerinCliLinks, WarnsWhenShorteningWithoutAKey) {
  const ChildResult result = Run({"shorten"}, "note");
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_TRUE(Contains(result.errors, "warning: no key given; anyone with the code can read"))
      << result.errors;
}

TEST_F(LumerinCliLinks, RejectsWrongCommandLinesWithExitStatusTwo) {
  const std::vector<std::string> lines[] = {
      {"shorten", "extra"},          {"restore"},
      {"restore", "Ab3dE", "Xy9zW"}, {"restore", "Ab3dE", "--verify"},
      {"shorten", "--key"},          {"shorten", "--verbose"},
      {"shorten", "--", "--verify"},
  };
  for (const std::vector<std::string>& line : lines) {
    SCOPED_TRACE(line.back());
    const ChildResult result = Run(line);
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_TRUE(Contains(result.errors, "usage:")) << result.errors;
  }
  EXPECT_EQ(linkd_.RequestCount(), 0);
}

TEST_F(LumerinCliLinks, TakesAKeyThatLooksLikeTheVerifyOption) {
  const std::string code = Shorten("note", {"--key", "--verify"});
  EXPECT_EQ(Run({"restore", code, "--key=--verify"}).output, "note");
}

// The strong format without a key: a random key made for the text, and the
// link printed with it as its fragment, which restores the text read from
// standard input or from the command line without asking for any key; the
// link without its key does not open. Neither key nor text reaches the
// service's log.
TEST_F(LumerinCliLinks, StrongWithoutAKeyPrintsTheLinkWithItsKeyWhichRestoresTheText) {
  const std::string text = ChineseText();
  const ChildResult shortened = Run({"shorten", "--seal", "strong", "--verify"}, text);
  ASSERT_EQ(shortened.exitStatus, 0) << shortened.errors;
  EXPECT_TRUE(Contains(shortened.errors, "warning: no key given; the text is sealed with a random"))
      << shortened.errors;
  const std::string prefix = "http://" + linkd_.host() + "/";
  ASSERT_TRUE(shortened.output.starts_with(prefix)) << shortened.output;
  ASSERT_TRUE(shortened.output.ends_with("\n"));
  const std::string link = shortened.output.substr(0, shortened.output.size() - 1);
  const std::size_t hash = link.find('#');
  ASSERT_NE(hash, std::string::npos) << link;
  const std::string key = link.substr(hash + 1);
  EXPECT_EQ(key.size(), 22u);
  EXPECT_EQ(
      key.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
      std::string::npos)
      << key;

  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string input;
  };
  const Case cases[] = {
      {"the link on standard input", {"restore", "-"}, link + "\n"},
      {"the link as the operand", {"restore", link}, ""},
      {"one request at a time", {"restore", "-", "--parallel", "1"}, "  " + link},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A key the environment offers is not asked for: the link has its own.
    const ChildResult restored = testsupport::RunChildProcess(
        LUMERIN_CLI_PATH, c.arguments, c.input,
        {"LUMERIN_SERVICE=" + linkd_.host(), "LUMERIN_KEY=not this one"});
    EXPECT_EQ(restored.exitStatus, 0) << restored.errors;
    EXPECT_TRUE(restored.output == text);
    EXPECT_EQ(restored.errors, "");
  }

  const ChildResult withoutKey = Run({"restore", link.substr(0, hash)});
  EXPECT_EQ(withoutKey.exitStatus, 1);
  EXPECT_EQ(withoutKey.output, "");
  EXPECT_EQ(withoutKey.errors, "lumerin-cli: wrong key\n");
  const ChildResult twoKeys = Run({"restore", link, "--key", key});
  EXPECT_EQ(twoKeys.exitStatus, 2);
  EXPECT_TRUE(Contains(twoKeys.errors, "the link carries its key")) << twoKeys.errors;

  EXPECT_GT(linkd_.RequestCount(), 0);
  EXPECT_FALSE(Contains(linkd_.ServiceLog(), key));
  EXPECT_FALSE(Contains(linkd_.ServiceLog(), "春眠不觉晓"));
}

// The strong format with a key: nothing of the key in what is printed, the
// text back with the key, and with another key exit status 1 and "wrong
// key", not a garbled text as the compatible format gives.
TEST_F(LumerinCliLinks, StrongWithAKeyRefusesAnotherKey) {
  const std::string keyFile = linkd_.directory() + "/key.txt";
  std::ofstream(keyFile) << "strong key\n";
  const std::string text = "secret note, strongly sealed";
  const std::string code = Shorten(text, {"--seal=strong", "--key-file", keyFile});
  EXPECT_EQ(code.find('#'), std::string::npos) << code;
  const ChildResult linked =
      Run({"shorten", "--seal", "strong", "--key-file", keyFile, "--link"}, text);
  EXPECT_EQ(linked.exitStatus, 0) << linked.errors;
  EXPECT_EQ(linked.output.find('#'), std::string::npos) << linked.output;
  EXPECT_EQ(linked.errors, "");

  const ChildResult restored = Run({"restore", code, "--key-file", keyFile});
  EXPECT_EQ(restored.exitStatus, 0) << restored.errors;
  EXPECT_EQ(restored.output, text);
  const ChildResult wrong = Run({"restore", code, "--key", "strong key!"});
  EXPECT_EQ(wrong.exitStatus, 1);
  EXPECT_EQ(wrong.output, "");
  EXPECT_EQ(wrong.errors, "lumerin-cli: wrong key\n");
  EXPECT_FALSE(Contains(linkd_.ServiceLog(), "strong key"));
}

// Each format takes texts up to its own limit; --seal takes only its two
// names. The empty text has a code in the strong format.
TEST_F(LumerinCliLinks, EachFormatHasItsOwnLimitAndOnlyKnownFormatsAreTaken) {
  const ChildResult tooLong =
      Run({"shorten", "--seal", "strong", "--key", "k"}, std::string(201'135, 'a'));
  EXPECT_EQ(tooLong.exitStatus, 1);
  EXPECT_TRUE(Contains(tooLong.errors, "1 byte too long (at most 201134")) << tooLong.errors;
  const std::int64_t before = linkd_.StoredRecordCount();
  EXPECT_EQ(before, 0);

  const std::string longest(201'134, 'a');
  const std::string code = Shorten(longest, {"--seal", "strong", "--key", "k", "--quiet"});
  EXPECT_EQ(Run({"restore", code, "--key", "k"}).output, longest);
  const std::string empty = Shorten("", {"--seal", "strong", "--key", "k"});
  const ChildResult restoredEmpty = Run({"restore", empty, "--key", "k"});
  EXPECT_EQ(restoredEmpty.exitStatus, 0) << restoredEmpty.errors;
  EXPECT_EQ(restoredEmpty.output, "");

  const ChildResult unknown = Run({"shorten", "--seal", "aes"}, "note");
  EXPECT_EQ(unknown.exitStatus, 2);
  EXPECT_TRUE(Contains(unknown.errors, "--seal needs compatible or strong")) << unknown.errors;
  const ChildResult onRestore = Run({"restore", code, "--seal", "strong"});
  EXPECT_EQ(onRestore.exitStatus, 2);
}

TEST(LumerinCliShorten, VerifyFailsWhenTheServiceCutsLongUrls) {
  FakeLinkBehaviour behaviour;
  behaviour.answerLongUrl = [](std::string_view longUrl) {
    return std::string(longUrl.substr(0, longUrl.size() - 2));
  };
  FakeLinkService service(behaviour);
  const ChildResult result = RunCli(service.Address().host, {"shorten", "--verify"}, "hello");
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.output, "");
  // The last byte is lost with the last two sealed characters.
  EXPECT_TRUE(Contains(result.errors, "byte offset 4")) << result.errors;
  EXPECT_TRUE(Contains(result.errors, "sent 5 bytes, read back 4")) << result.errors;
}

// A record that no sealing wrote (a character that is not a hexadecimal
// digit, an odd number of digits) is reported as damaged with exit status 1,
// and nothing is printed as if it were the text.
TEST(LumerinCliRestore, ReportsADamagedRecordWithExitStatusOne) {
  FakeLinkService service;
  service.Put("NOHEX", "http://txt1?4142G3");
  service.Put("ODDLY", "http://txt1?41424");
  for (const char* code : {"NOHEX", "ODDLY"}) {
    SCOPED_TRACE(code);
    const ChildResult result = RunCli(service.Address().host, {"restore", code, "--key", "k"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.output, "");
    EXPECT_TRUE(Contains(result.errors, "the record under that code is damaged")) << result.errors;
  }
}

// A service that is down or does not answer in time: exit status 3.
TEST(LumerinCliShorten, ExitsWithStatusThreeWhenTheServiceIsDownOrSlow) {
  testsupport::ScriptedServer silent(
      [](const testsupport::ReceivedRequest&) { return testsupport::Reply::Silence(); });
  struct Case {
    std::string host;
    std::vector<std::string> arguments;
    const char* messagePart;
  };
  const Case cases[] = {
      {"127.0.0.1:" + std::to_string(testsupport::ClosedLoopbackPort()),
       {"shorten", "--key", "k"},
       "could not be reached"},
      {silent.Address(), {"shorten", "--key", "k", "--timeout", "1"}, "timed out"},
      {silent.Address(), {"restore", "Ab3dE", "--timeout=1"}, "timed out"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.front() + " " + c.messagePart);
    const ChildResult result = RunCli(c.host, c.arguments, "hello");
    EXPECT_EQ(result.exitStatus, 3);
    EXPECT_EQ(result.output, "");
    EXPECT_TRUE(Contains(result.errors, c.messagePart)) << result.errors;
    EXPECT_TRUE(Contains(result.errors, c.host)) << result.errors;
  }
}

// --timeout bounds the whole command, waits for a busy service included: a
// service that asks for a wait longer than the time left ends the command at
// once as busy (exit status 1), not after the wait. Without the bound, five
// waits of 30 s would follow. The time limit only catches a hang.
TEST(LumerinCliShorten, EndsWithinItsTimeoutWhenTheServiceAsksForALongerWait) {
  testsupport::ScriptedServer asksForHalfAMinute([](const testsupport::ReceivedRequest&) {
    return testsupport::Reply::Answer(429, "{\"status\":-1,\"err_msg\":\"slow down\"}",
                                      {"Retry-After: 30"});
  });
  testsupport::ScriptedServer namesNoWait([](const testsupport::ReceivedRequest&) {
    return testsupport::Reply::Answer(429, "{\"status\":-1,\"err_msg\":\"slow down\"}");
  });
  struct Case {
    const char* name;
    std::string host;
    std::vector<std::string> arguments;
  };
  const Case cases[] = {
      {"shorten, Retry-After 30",
       asksForHalfAMinute.Address(),
       {"shorten", "--key", "k", "--timeout", "2"}},
      {"restore, Retry-After 30",
       asksForHalfAMinute.Address(),
       {"restore", "Ab3dE", "--timeout=2"}},
      {"shorten, growing pauses",
       namesNoWait.Address(),
       {"shorten", "--key", "k", "--timeout", "2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto start = std::chrono::steady_clock::now();
    const ChildResult result = RunCli(c.host, c.arguments, "hello");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(25));
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.output, "");
    EXPECT_TRUE(Contains(result.errors, "the service is busy")) << result.errors;
  }
}

}  // namespace
}  // namespace lumerin
