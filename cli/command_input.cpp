#include "cli/command_input.h"

#include <fstream>
#include <iterator>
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

// The bytes of the file at `path` less one final LF or CR LF.
StatusOr<std::string> ReadKeyFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return Status::Error("cannot read the key file " + path);
  std::string key{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  if (file.bad()) return Status::Error("cannot read the key file " + path);
  if (key.ends_with('\n')) key.pop_back();
  if (key.ends_with('\r')) key.pop_back();
  return key;
}

// The key as typed, wherever it comes from; nullopt when none is given.
StatusOr<std::optional<std::string>> TypedKey(const CommandContext& context, bool confirm) {
  const CommandOptions& options = context.options;
  if (options.key) return std::optional<std::string>(*options.key);
  if (options.keyFile) {
    StatusOr<std::string> key = ReadKeyFile(*options.keyFile);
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

StatusOr<Text> ReadCommandInput(bool raw, std::string_view what) {
  const std::optional<std::string> input = ReadStandardInput();
  if (!input) return Status::Error("cannot read standard input");
  return Converted(*input, raw, what);
}

}  // namespace lumerin
