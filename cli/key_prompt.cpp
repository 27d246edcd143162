#include "cli/key_prompt.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <string_view>

namespace lumerin {

namespace {

constexpr char kTerminalPath[] = "/dev/tty";

// An open /dev/tty, closed on destruction.
class Terminal {
 public:
  Terminal() : fd_(open(kTerminalPath, O_RDWR | O_NOCTTY | O_CLOEXEC)) {}
  ~Terminal() {
    if (fd_ >= 0) close(fd_);
  }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  [[nodiscard]] bool IsOpen() const { return fd_ >= 0; }

  bool Write(std::string_view text) const {
    while (!text.empty()) {
      const ssize_t written = write(fd_, text.data(), text.size());
      if (written < 0) return false;
      text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
  }

  // Writes `prompt` and reads one line without its LF (and a CR before
  // it), with echo off while it is typed; nullopt at the end of input or on
  // an error. Echo goes off before the prompt shows, so that nothing typed
  // in answer to it can be echoed or discarded.
  [[nodiscard]] std::optional<std::string> AskHidden(std::string_view prompt) const {
    termios saved{};
    const bool isTerminal = tcgetattr(fd_, &saved) == 0;
    if (isTerminal) {
      termios hidden = saved;
      hidden.c_lflag &= ~static_cast<tcflag_t>(ECHO);
      hidden.c_lflag |= ECHONL;
      tcsetattr(fd_, TCSAFLUSH, &hidden);
    }
    std::optional<std::string> line = Write(prompt) ? ReadLine() : std::nullopt;
    if (isTerminal) tcsetattr(fd_, TCSANOW, &saved);
    return line;
  }

 private:
  [[nodiscard]] std::optional<std::string> ReadLine() const {
    std::string line;
    char c = 0;
    while (true) {
      const ssize_t got = read(fd_, &c, 1);
      if (got <= 0) return line.empty() ? std::nullopt : std::optional<std::string>(line);
      if (c == '\n') break;
      line += c;
    }
    if (line.ends_with('\r')) line.pop_back();
    return line;
  }

  int fd_;
};

}  // namespace

bool HasTerminal() { return Terminal().IsOpen(); }

StatusOr<std::string> PromptForKey(bool confirm) {
  const Terminal terminal;
  if (!terminal.IsOpen()) return Status::Error("no key given and no terminal to ask for one");
  std::optional<std::string> key = terminal.AskHidden("Key: ");
  if (!key) return Status::Error("no key was typed");
  if (confirm) {
    const std::optional<std::string> again = terminal.AskHidden("Key again: ");
    if (!again || *again != *key) return Status::Error("the two keys typed differ");
  }
  return std::move(*key);
}

}  // namespace lumerin
