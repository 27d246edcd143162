/*
 * Turns a command's arguments into CommandOptions. Each argument is an operand, the "--" that
 * makes every later argument an operand, a help flag, or an option looked up by its spelling in
 * kOptions. An option's value comes after "=" in the same argument or, when it takes one, from the
 * next argument. Apply then checks and stores that value. The `given` bits let each option appear
 * once, and OptionName reads the same table to spell an option in messages.
 */
#include "cli/command_options.h"

#include <charconv>
#include <utility>

namespace lumerin {
namespace {

// One table row: the option, how it is spelled, and whether it needs a value.
struct OptionSpelling {
  CommandOption option;
  std::string_view name;
  bool takesValue;
};

// Parsing keeps the last row whose name matches, while OptionName returns the first row holding
// the option.
constexpr OptionSpelling kOptions[] = {
    {kOptionKey, "--key", true},           {kOptionKeyFile, "--key-file", true},
    {kOptionRaw, "--raw", false},          {kOptionVerify, "--verify", false},
    {kOptionParallel, "--parallel", true}, {kOptionTimeout, "--timeout", true},
    {kOptionQuiet, "--quiet", false},      {kOptionService, "--service", true},
    {kOptionLink, "--link", false},        {kOptionSeal, "--seal", true},
    {kOptionKind, "--kind", true},
};

constexpr std::string_view kEndOfOptions = "--";

// `text` as a whole number from `low` to `high`; nullopt otherwise.
std::optional<int> NumberIn(std::string_view text, int low, int high) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be consumed, so "12x" and " 5" fail, and "0" fails a range starting at 1.
  if (error != std::errc() || end != text.data() + text.size() || value < low || value > high) {
    return std::nullopt;
  }
  return value;
}

// Stores `value` for `option` in `options`.
Status Apply(CommandOption option, std::string_view value, CommandOptions& options) {
  // Spelled once here for the error messages below.
  const std::string name(OptionName(option));
  switch (option) {
    case kOptionKey:
      options.key = std::string(value);
      break;
    case kOptionKeyFile:
      options.keyFile = std::string(value);
      break;
    case kOptionService:
      options.service = std::string(value);
      break;
    case kOptionKind:
      options.kind = std::string(value);
      break;
    case kOptionRaw:
      options.raw = true;
      break;
    case kOptionVerify:
      options.verify = true;
      break;
    case kOptionQuiet:
      options.quiet = true;
      break;
    case kOptionLink:
      options.link = true;
      break;
    case kOptionSeal:
      // Compared with SealName, so the accepted words are those names.
      if (value == SealName(SealFormat::kCompatible)) {
        options.seal = SealFormat::kCompatible;
      } else if (value == SealName(SealFormat::kStrong)) {
        options.seal = SealFormat::kStrong;
      } else {
        return Status::Error(name + " needs compatible or strong");
      }
      break;
    case kOptionParallel: {
      const std::optional<int> parallel = NumberIn(value, 1, kMaxParallelSetting);
      if (!parallel) {
        return Status::Error(name + " needs a number from 1 to " +
                             std::to_string(kMaxParallelSetting));
      }
      options.parallel = *parallel;
      break;
    }
    case kOptionTimeout: {
      const std::optional<int> seconds = NumberIn(value, 1, kMaxTimeoutSeconds);
      if (!seconds) {
        return Status::Error(name + " needs a number of seconds from 1 to " +
                             std::to_string(kMaxTimeoutSeconds));
      }
      options.timeoutSeconds = *seconds;
      break;
    }
  }
  return Status();
}

}  // namespace

std::string_view OptionName(CommandOption option) {
  for (const OptionSpelling& spelling : kOptions) {
    if (spelling.option == option) return spelling.name;
  }
  // An empty view for an option with no row.
  return {};
}

StatusOr<CommandOptions> ParseCommandOptions(std::span<const std::string_view> arguments) {
  CommandOptions options;
  bool optionsEnded = false;
  for (std::size_t k = 0; k < arguments.size(); ++k) {
    const std::string_view argument = arguments[k];
    // A lone "-", anything not starting with '-', and everything after "--" become operands in
    // order.
    if (optionsEnded || argument == "-" || !argument.starts_with('-')) {
      options.operands.emplace_back(argument);
      continue;
    }
    if (argument == kEndOfOptions) {
      optionsEnded = true;
      continue;
    }
    if (argument == "--help" || argument == "-h") {
      options.help = true;
      continue;
    }
    // Without '=', find gives npos and the name is the whole argument, so "--key=abc" yields
    // "--key".
    const std::string_view name = argument.substr(0, argument.find('='));
    const OptionSpelling* spelling = nullptr;
    for (const OptionSpelling& candidate : kOptions) {
      if (candidate.name == name) spelling = &candidate;
    }
    if (spelling == nullptr) {
      // Only the name: a value after "=" may be a secret typed in the wrong place.
      return Status::Error("unknown option '" + std::string(name) + "'");
    }
    const std::string spelled(spelling->name);
    // Checked before any value is read, so even a repeated flag such as "--quiet --quiet" fails.
    if ((options.given & spelling->option) != 0) return Status::Error(spelled + " given twice");
    options.given |= spelling->option;
    std::string_view value;
    // A shorter name means '=' was present, and the value may be empty, as in "--key=".
    if (name.size() < argument.size()) {
      if (!spelling->takesValue) return Status::Error(spelled + " takes no value");
      value = argument.substr(name.size() + 1);
    } else if (spelling->takesValue) {
      if (k + 1 == arguments.size()) return Status::Error(spelled + " needs a value");
      // The next argument is taken even if it starts with '-', so "--key -x" gives the key "-x".
      value = arguments[++k];
    }
    // The first failing value ends parsing, and the partly filled options are dropped.
    if (Status applied = Apply(spelling->option, value, options); !applied.ok()) return applied;
  }
  return options;
}

}  // namespace lumerin
