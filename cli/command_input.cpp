#include "cli/command_input.h"

#include <optional>
#include <string>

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

}  // namespace

StatusOr<Text> ReadCommandKey(const CommandOptions& options) {
  return Converted(options.key, options.raw, "the key");
}

StatusOr<Text> ReadCommandInput(bool raw, std::string_view what) {
  const std::optional<std::string> input = ReadStandardInput();
  if (!input) return Status::Error("cannot read standard input");
  return Converted(*input, raw, what);
}

}  // namespace lumerin
