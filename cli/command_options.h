// The options and operands that follow a command's name on the command line.
//
// One parser knows every option of every command; which options a command
// takes is the command's entry in the table of commands.h. An option's value
// follows it as the next argument (`--key KEY`, taken whatever it looks
// like) or after "=" (`--key=KEY`). Anything else that begins with "-" is a
// usage error; "-" alone and everything after "--" are operands.
#ifndef LUMERIN_CLI_COMMAND_OPTIONS_H_
#define LUMERIN_CLI_COMMAND_OPTIONS_H_

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "settings/settings.h"

namespace lumerin {

// The options, as bits of CommandOptions::given and of a command's entry.
enum CommandOption : unsigned {
  kOptionKey = 1u << 0,
  kOptionKeyFile = 1u << 1,
  kOptionRaw = 1u << 2,
  kOptionVerify = 1u << 3,
  kOptionParallel = 1u << 4,
  kOptionTimeout = 1u << 5,
  kOptionQuiet = 1u << 6,
  kOptionService = 1u << 7,
  kOptionLink = 1u << 8,
  kOptionKind = 1u << 10,
  kOptionSeal = 1u << 9,
};

// The bounds of --parallel and --timeout are those of the settings
// (settings/settings.h).

struct CommandOptions {
  // --key: exactly as typed (UTF-8 unless raw).
  std::optional<std::string> key;
  // --key-file: the path of a file holding the key.
  std::optional<std::string> keyFile;
  // --raw: the text and the key pass as bytes, without any conversion.
  bool raw = false;
  // --verify: read the new code back and compare.
  bool verify = false;
  // --parallel N: requests in flight at once, 1 to kMaxParallelSetting.
  int parallel = kDefaultParallelSetting;
  // --timeout SECONDS: the most the command may take once it has its inputs
  // (every request and every wait for a busy service included), 1 to
  // kMaxTimeoutSeconds.
  std::optional<int> timeoutSeconds;
  // --service VALUE: the link service, as written (checked with the other
  // settings, cli/command_settings.h).
  std::optional<std::string> service;
  // --kind KIND: the kind of link service, as written (checked with the
  // other settings).
  std::optional<std::string> kind;
  // --link: print the whole short link instead of the bare code.
  bool link = false;
  // --seal FORMAT: the record format of a shortening, "compatible" or
  // "strong" (SealName); once the settings are applied, the format to use.
  SealFormat seal = SealFormat::kCompatible;
  // --quiet: no progress line.
  bool quiet = false;
  // --help or -h: show the command's help instead of running it.
  bool help = false;
  // The CommandOption bits of the options given.
  unsigned given = 0;
  // The arguments that are not options, in order.
  std::vector<std::string> operands;
};

// The spelling of `option` on the command line ("--key-file").
[[nodiscard]] std::string_view OptionName(CommandOption option);

// Parses the arguments after the command name. An unknown option, a missing
// or invalid value, or an option given twice gives an error naming it.
//   ParseCommandOptions({"--key", "k", "--raw"})->key == "k"
[[nodiscard]] StatusOr<CommandOptions> ParseCommandOptions(
    std::span<const std::string_view> arguments);

}  // namespace lumerin

#endif  // LUMERIN_CLI_COMMAND_OPTIONS_H_
