#include "cli/command_input.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "cli/key_prompt.h"
#include "cli/standard_streams.h"
#include "cli/terminal_text.h"

namespace lumerin {
namespace {

StatusOr<Text> Converted(std::string_view input, bool raw, std::string_view what) {
  StatusOr<Text> converted = TextFromTerminal(input, raw);
  if (!converted.ok()) {
    return Status::Error(std::string(what) + " cannot be used: " + converted.status().message());
  }
  return converted;
}

// The poll events of `fd` within `timeout`; 0 when none came.
short PollInput(int fd, std::chrono::milliseconds timeout) {
  pollfd entry{fd, POLLIN, 0};
  const int ready = poll(&entry, 1, static_cast<int>(std::max<long long>(timeout.count(), 0)));
  return ready > 0 ? entry.revents : 0;
}

// The bytes of the file at `path` less one final LF or CR LF, read within
// `wait`. The file is opened without blocking, so that a FIFO without a
// writer cannot hold the open. A FIFO reads as empty while no writer has
// come (which must not pass for an empty key), so for a FIFO that has given
// nothing yet the end counts only once poll reports a writer gone.
StatusOr<std::string> ReadKeyFile(const std::string& path, std::chrono::seconds wait) {
  using Clock = std::chrono::steady_clock;
  // How often a FIFO without a writer is looked at again.
  constexpr std::chrono::milliseconds kWriterPoll(50);
  const Clock::time_point deadline = Clock::now() + wait;
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0)
    return Status::Error("cannot read the key file " + path + ": " + std::strerror(errno));
  struct stat info {};
  const bool fifo = fstat(fd, &info) == 0 && S_ISFIFO(info.st_mode);
  const auto fail = [fd](std::string message) {
    close(fd);
    return Status::Error(std::move(message));
  };
  std::string key;
  char block[4096];
  for (;;) {
    const ssize_t got = read(fd, block, sizeof block);
    if (got > 0) {
      key.append(block, static_cast<std::size_t>(got));
      if (key.size() > kMaxKeyFileBytes) {
        return fail("the key file " + path + " holds more than " +
                    std::to_string(kMaxKeyFileBytes / 1024) + " KiB; it cannot be a key file");
      }
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno != EAGAIN) {
      return fail("cannot read the key file " + path + ": " + std::strerror(errno));
    }
    if (got == 0 && (!fifo || !key.empty())) break;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      return fail("the key file " + path + " gave no end of its key within " +
                  std::to_string(wait.count()) + " s (a FIFO nobody writes to?); see --timeout");
    }
    const short events = PollInput(fd, got == 0 ? std::min(left, kWriterPoll) : left);
    // A writer that came and went without writing: the key is empty.
    if (got == 0 && (events & POLLHUP) != 0 && (events & POLLIN) == 0) break;
  }
  close(fd);
  if (key.ends_with('\n')) key.pop_back();
  if (key.ends_with('\r')) key.pop_back();
  return key;
}

// The key as typed, wherever it comes from; nullopt when none is given.
StatusOr<std::optional<std::string>> TypedKey(const CommandContext& context, bool confirm) {
  const CommandOptions& options = context.options;
  if (options.key) return std::optional<std::string>(*options.key);
  if (options.keyFile) {
    const std::chrono::seconds wait = options.timeoutSeconds
                                          ? std::chrono::seconds(*options.timeoutSeconds)
                                          : kDefaultKeyFileWait;
    StatusOr<std::string> key = ReadKeyFile(*options.keyFile, wait);
    if (!key.ok()) return key.status();
    return std::optional<std::string>(std::move(key).value());
  }
  if (context.environment.key) return std::optional<std::string>(*context.environment.key);
  if (!HasTerminal()) return std::optional<std::string>();
  StatusOr<std::string> typed = PromptForKey(confirm);
  if (!typed.ok()) return typed.status();
  return std::optional<std::string>(std::move(typed).value());
}

}  // namespace

StatusOr<CommandKey> ReadCommandKey(const CommandContext& context, bool confirm) {
  StatusOr<std::optional<std::string>> typed = TypedKey(context, confirm);
  if (!typed.ok()) return typed.status();
  if (!typed->has_value()) return CommandKey{};
  StatusOr<Text> key = Converted(**typed, context.options.raw, "the key");
  if (!key.ok()) return key.status();
  return CommandKey{std::move(key).value(), true};
}

StatusOr<Text> ReadCommandInput(bool raw, std::string_view what, std::size_t maxBytes) {
  // Converting from UTF-8 makes no text shorter than two thirds of its
  // bytes, so any input longer than this is too long once converted.
  const std::size_t inputLimit = raw ? maxBytes : maxBytes / 2 * 3 + 3;
  const std::optional<std::string> input = ReadStandardInput(inputLimit);
  if (!input) return Status::Error("cannot read standard input");
  if (input->size() > inputLimit) {
    return Status::Error(std::string(what) + " is too long: more than " +
                         std::to_string(inputLimit) + " bytes given (at most " +
                         std::to_string(maxBytes) + " bytes once converted)");
  }
  return Converted(*input, raw, what);
}

}  // namespace lumerin
