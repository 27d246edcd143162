// lumerin-cli on a terminal: the key prompt without echo and the progress
// line. The program runs on a pseudo-terminal that becomes its controlling
// terminal and its standard error; standard input and output stay pipes, as
// in `lumerin-cli shorten < note.txt > code.txt` typed at a shell.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "testsupport/linkd/linkd_fixture.h"

namespace lumerin {
namespace {

using testsupport::LinkdFixture;

struct TerminalRun {
  // Stays -1 unless the program exited normally.
  int exitStatus = -1;
  std::string terminal;  // everything the program wrote to the terminal
  std::string output;    // its standard output
};

// Runs lumerin-cli with `arguments` on a new pseudo-terminal, `input` on its
// standard input. Each time the terminal shows the next prompt of
// `dialogue`, the answer after it is typed.
TerminalRun RunOnTerminal(const std::vector<std::string>& arguments, const std::string& input,
                          const std::string& service,
                          const std::vector<std::pair<std::string, std::string>>& dialogue) {
  int master = -1;
  int terminal = -1;
  int in[2];
  int out[2];
  if (openpty(&master, &terminal, nullptr, nullptr, nullptr) != 0 || pipe(in) != 0 ||
      pipe(out) != 0) {
    ADD_FAILURE() << "no pseudo-terminal";
    return {};
  }
  const pid_t child = fork();
  if (child == 0) {
    // A new session has no controlling terminal, which lets TIOCSCTTY make the pseudo-terminal its
    // controlling terminal.
    setsid();
    ioctl(terminal, TIOCSCTTY, 0);
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    // Only standard error is the terminal; input and output stay pipes.
    dup2(terminal, STDERR_FILENO);
    // The child keeps only standard input, output and error. Because of this, the parent's reads
    // reach the end once the program exits.
    for (const int fd : {master, terminal, in[0], in[1], out[0], out[1]}) close(fd);
    std::vector<char*> argv = {const_cast<char*>(LUMERIN_CLI_PATH)};
    for (const std::string& argument : arguments)
      argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // The service is set for the child alone, and no LUMERIN_KEY from the test's environment is
    // inherited.
    setenv("LUMERIN_SERVICE", service.c_str(), 1);
    unsetenv("LUMERIN_KEY");
    execv(LUMERIN_CLI_PATH, argv.data());
    // Reached only when execv fails.
    _exit(127);
  }
  // The parent closes its copies of the child's ends. Otherwise out[0] would never reach end of
  // file.
  close(terminal);
  close(in[0]);
  close(out[1]);
  if (write(in[1], input.data(), input.size()) != static_cast<ssize_t>(input.size())) {
    ADD_FAILURE() << "input not written";
  }
  // Closing the pipe gives the program end of file right after input.
  close(in[1]);

  TerminalRun run;
  std::size_t answered = 0;
  std::size_t searchFrom = 0;
  // The loop ends once both streams are closed or after 30 s.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  pollfd fds[2] = {{master, POLLIN, 0}, {out[0], POLLIN, 0}};
  int open = 2;
  while (open > 0 && std::chrono::steady_clock::now() < deadline) {
    // The 100 ms poll timeout lets the deadline be checked even while nothing is written.
    if (poll(fds, 2, 100) <= 0) continue;
    for (int k = 0; k < 2; ++k) {
      if (fds[k].fd < 0 || fds[k].revents == 0) continue;
      char buffer[4096];
      const ssize_t got = read(fds[k].fd, buffer, sizeof buffer);
      if (got <= 0) {  // the terminal gives EIO once the program has gone
        close(fds[k].fd);
        fds[k].fd = -1;
        --open;
        continue;
      }
      (k == 0 ? run.terminal : run.output).append(buffer, static_cast<std::size_t>(got));
    }
    if (answered < dialogue.size()) {
      // Prompts are answered in order, each searched for from searchFrom, just past the last
      // prompt found. That way a prompt already answered is not answered again. Since "Key again:
      // " does not contain "Key: ", the second answer waits for its own prompt.
      const std::size_t prompt = run.terminal.find(dialogue[answered].first, searchFrom);
      if (prompt != std::string::npos) {
        const std::string answer = dialogue[answered].second + "\n";
        if (write(master, answer.data(), answer.size()) != static_cast<ssize_t>(answer.size())) {
          ADD_FAILURE() << "answer not typed";
        }
        searchFrom = prompt + dialogue[answered].first.size();
        ++answered;
      }
    }
  }
  // Closes any stream still open when the deadline passed.
  for (const pollfd& fd : fds) {
    if (fd.fd >= 0) close(fd.fd);
  }
  int status = 0;
  // Waited for only after reading ends, so the status belongs to this run.
  waitpid(child, &status, 0);
  if (WIFEXITED(status)) run.exitStatus = WEXITSTATUS(status);
  return run;
}

class LumerinCliOnATerminal : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(linkd_.Start()) << linkd_.ServiceLog(); }
  LinkdFixture linkd_;
};

TEST_F(LumerinCliOnATerminal, AsksForTheKeyWithoutEchoAndTwiceWhenShortening) {
  const TerminalRun shortened =
      RunOnTerminal({"shorten"}, "a note", linkd_.host(),
                    {{"Key: ", "hidden key"}, {"Key again: ", "hidden key"}});
  ASSERT_EQ(shortened.exitStatus, 0) << shortened.terminal;
  // The typed key never shows on the terminal, so echo was off while it was typed.
  EXPECT_EQ(shortened.terminal.find("hidden key"), std::string::npos) << shortened.terminal;
  EXPECT_EQ(shortened.terminal.find("warning"), std::string::npos) << shortened.terminal;
  const std::string code = shortened.output.substr(0, shortened.output.find('\n'));

  const TerminalRun restored =
      RunOnTerminal({"restore", code}, "", linkd_.host(), {{"Key: ", "hidden key"}});
  EXPECT_EQ(restored.exitStatus, 0) << restored.terminal;
  EXPECT_EQ(restored.output, "a note");
  // Restoring asks for the key once and never repeats it.
  EXPECT_EQ(restored.terminal.find("Key again"), std::string::npos);
  EXPECT_EQ(restored.terminal.find("hidden key"), std::string::npos);
}

TEST_F(LumerinCliOnATerminal, RefusesTwoDifferentKeys) {
  const TerminalRun run = RunOnTerminal({"shorten"}, "a note", linkd_.host(),
                                        {{"Key: ", "one"}, {"Key again: ", "two"}});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.output, "");
  EXPECT_NE(run.terminal.find("the two keys typed differ"), std::string::npos) << run.terminal;
  // The mismatch is caught before any request reaches the service.
  EXPECT_EQ(linkd_.RequestCount(), 0);
}

TEST_F(LumerinCliOnATerminal, ShowsProgressUnlessQuiet) {
  // 60 000 bytes need many parts. 68 is the count the program reports for this text.
  const std::string text(60'000, 'x');
  const TerminalRun shown = RunOnTerminal({"shorten", "--key", "k"}, text, linkd_.host(), {});
  EXPECT_EQ(shown.exitStatus, 0) << shown.terminal;
  EXPECT_NE(shown.terminal.find("parts 68 of 68, "), std::string::npos) << shown.terminal;

  const TerminalRun quiet =
      RunOnTerminal({"shorten", "--key", "k", "--quiet"}, text, linkd_.host(), {});
  EXPECT_EQ(quiet.exitStatus, 0);
  EXPECT_EQ(quiet.terminal.find("parts"), std::string::npos) << quiet.terminal;
  // --quiet changes only the terminal; the printed code is the same.
  EXPECT_EQ(quiet.output, shown.output);
}

}  // namespace
}  // namespace lumerin
