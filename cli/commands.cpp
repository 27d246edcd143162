/*
 * Dispatches a command line to one of the commands in a table and builds the usage and help texts
 * from that table and the option descriptions. RunCommandLine first handles the program-wide help
 * and version. It then finds the command, parses its options and checks them against the command's
 * option bits and operand count. For commands that take --service it applies the settings before
 * calling the command's routine. Each usage mistake prints a message and the usage on standard
 * error and gives kExitUsage, and option order in every synopsis and help follows kOptionHelp, not
 * the bit values.
 */
#include "cli/commands.h"

#include <cstddef>
#include <vector>

#include "base/version.h"
#include "cli/command_options.h"
#include "cli/command_settings.h"
#include "cli/exit_status.h"
#include "cli/link_commands.h"
#include "cli/seal_commands.h"
#include "cli/standard_streams.h"

namespace lumerin {
namespace {

// One row of kCommands; its routine receives the parsed options, settled first for commands that
// take --service.
struct Command {
  std::string_view name;
  std::string_view purpose;
  // What follows the name and the options in the usage, e.g. "CODE".
  std::string_view operandSynopsis;
  // The exact number of operands the command takes.
  std::size_t operandCount;
  // The CommandOption bits it takes.
  unsigned options;
  // Shown after "example:" in the command's help; a second line carries its own indent.
  std::string_view example;
  int (*run)(const CommandContext& context);
};

// Every command takes these; RunCommandLine applies settings to exactly the commands whose bits
// include kOptionService, which kTransferOptions brings.
constexpr unsigned kKeyOptions = kOptionKey | kOptionKeyFile | kOptionRaw;
constexpr unsigned kTransferOptions =
    kOptionService | kOptionKind | kOptionParallel | kOptionTimeout | kOptionQuiet;

// Lookup is by exact name, and this order is the order of the usage lines and of the command list
// in the program help.
constexpr Command kCommands[] = {
    {"shorten", "store the text on standard input at the link service and print its code", "", 0,
     kKeyOptions | kTransferOptions | kOptionVerify | kOptionLink | kOptionSeal,
     "printf 'hello' | lumerin-cli shorten --key-file ~/.lumerin-key", RunShortenCommand},
    {"restore", "print the text behind a code (or a whole short link, from its own service)",
     "CODE|LINK|-", 1, kKeyOptions | kTransferOptions,
     "lumerin-cli restore Ab3dE --key-file ~/.lumerin-key\n"
     "  echo 'https://links.example/Ab3dE#KEY' | lumerin-cli restore -",
     RunRestoreCommand},
    {"seal", "print the sealed form of the text on standard input (no service)", "", 0, kKeyOptions,
     "printf abc | lumerin-cli seal", RunSealCommand},
    {"unseal", "print the text of the sealed text on standard input (no service)", "", 0,
     kKeyOptions, "printf 636764 | lumerin-cli unseal", RunUnsealCommand},
};

constexpr std::string_view kProgramName = "lumerin-cli";

struct OptionHelp {
  CommandOption option;
  std::string_view synopsis;
  std::string_view help;
};

// Continuation lines of each help start with 21 spaces: the 19 columns CommandHelpText pads a
// synopsis to, plus its two-space indent.
constexpr OptionHelp kOptionHelp[] = {
    {kOptionKey, "--key KEY",
     "the key; other users can see it in ps and it stays in shell history, so\n"
     "                     prefer --key-file, LUMERIN_KEY or the prompt"},
    {kOptionKeyFile, "--key-file FILE",
     "read the key from FILE (one final line break is dropped; at most\n"
     "                     64 KiB, and a FIFO must deliver it within --timeout or 10 s)"},
    {kOptionService, "--service SERVICE",
     "the link service: local (your own, the default), http://HOST[:PORT],\n"
     "                     https://HOST[:PORT] or HOST[:PORT]; over LUMERIN_SERVICE\n"
     "                     and the settings files"},
    {kOptionKind, "--kind KIND",
     "what the service is: lumerin (ours, the default), yourls, shlink or kutt\n"
     "                     (a shortener you run, named by --service https://HOST);\n"
     "                     its credential comes from the settings or LUMERIN_API_KEY"},
    {kOptionParallel, "--parallel N",
     "send up to N parts at once (1 to 16, default 6; 1: one after another)"},
    {kOptionTimeout, "--timeout SECONDS",
     "give up after SECONDS, waits for a busy service included\n"
     "                     (default: no bound on the command, 60 s for each request)"},
    {kOptionVerify, "--verify", "read the new code back and compare it with the text"},
    {kOptionLink, "--link",
     "print the whole short link (http(s)://HOST[:PORT]/CODE), the form to\n"
     "                     share: restore takes it on any machine, whatever its settings"},
    {kOptionSeal, "--seal FORMAT",
     "compatible (the default: RC4, read by every older reader, easily broken)\n"
     "                     or strong (AES-256-GCM, a key derived with PBKDF2; a wrong\n"
     "                     key or any damage is detected); without a key, strong makes\n"
     "                     a random one and prints the link with it after '#'"},
    {kOptionQuiet, "--quiet", "show no progress line"},
    {kOptionRaw, "--raw", "pass text and key as bytes, without UTF-8/GB18030 conversion"},
};

constexpr std::string_view kEnvironmentHelp =
    "environment:\n"
    "  LUMERIN_SERVICE    the link service, as for --service (default: the settings\n"
    "                     files, else local: your own service on its socket in\n"
    "                     $XDG_RUNTIME_DIR/lumerin/)\n"
    "  LUMERIN_SERVICE_KIND  the kind of service, as for --kind\n"
    "  LUMERIN_API_KEY    a shortener's API key (YOURLS: its signature token), over\n"
    "                     api-key and api-key-file in the settings files\n"
    "  LUMERIN_KEY        the key, when neither --key nor --key-file is given\n"
    "  Without any of them the key is asked for on the terminal, without echo;\n"
    "  with no terminal the empty key is used, and anyone with the code can read\n"
    "  the text.\n";

// Only the help of commands taking --service includes this text.
constexpr std::string_view kSettingsHelp =
    "settings files (key = value lines, # comments; the user's over the site's):\n"
    "  $XDG_CONFIG_HOME/lumerin/lumerin.conf (default ~/.config/lumerin/lumerin.conf)\n"
    "  lumerin/lumerin.conf in $XDG_CONFIG_DIRS (default /etc/xdg)\n"
    "  keys: service, kind, ca-file (the PEM file of the authorities an https\n"
    "  service's certificate must come from; else the system's), parallel, timeout,\n"
    "  seal (compatible or strong), and a shortener's credential: api-key (YOURLS:\n"
    "  the signature token), or api-key-file (an absolute path; the key is its first\n"
    "  line), or username and password (YOURLS). A file holding api-key or\n"
    "  password, and the api-key-file, must be your own with mode 0600. An option or\n"
    "  the environment wins over them; a bad value is refused (exit status 2) before\n"
    "  anything is sent. An https certificate that is not trusted or not for the\n"
    "  host is refused too;\n"
    "  nothing ever falls back to plain HTTP.\n";

// The numbers match the constants of exit_status.h.
constexpr std::string_view kExitStatusHelp =
    "exit status:\n"
    "  0  success\n"
    "  1  the operation failed; the reason is on standard error\n"
    "  2  the command line is wrong\n"
    "  3  the link service could not be reached or did not answer in time\n";

// Linear scan; nullptr when no name matches, which callers turn into a usage error or an empty
// help.
const Command* FindCommand(std::string_view name) {
  for (const Command& command : kCommands) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

std::string Synopsis(const Command& command) {
  // Built by appending to one string: each piece is copied once, and there
  // are no temporaries whose concatenation GCC 12 misjudges at -O3.
  std::string synopsis(kProgramName);
  synopsis.append(" ").append(command.name);
  if (!command.operandSynopsis.empty()) synopsis.append(" ").append(command.operandSynopsis);
  // For seal, whose bits are kKeyOptions, this gives "lumerin-cli seal [--key KEY] [--key-file
  // FILE] [--raw]".
  for (const OptionHelp& option : kOptionHelp) {
    if ((command.options & option.option) != 0)
      synopsis.append(" [").append(option.synopsis).append("]");
  }
  return synopsis;
}

// The message comes before the usage, so it is the first line on standard error.
int UsageError(std::string_view message) {
  PrintError(message);
  WriteStandardError(UsageText());
  return kExitUsage;
}

// A failed write to standard output makes the result status 1 instead of success.
int Print(std::string_view text) {
  if (WriteStandardOutput(text)) return kExitSuccess;
  PrintError("cannot write standard output");
  return kExitFailure;
}

// The option of `given` that `command` does not take; 0 when there is none.
unsigned ForeignOption(const Command& command, unsigned given) {
  const unsigned foreign = given & ~command.options;
  // In two's complement x & (~x + 1) keeps the lowest set bit: for seal given --parallel and
  // --timeout, foreign is 16 | 32 = 48 and the result is 16, so only --parallel is named.
  return foreign & (~foreign + 1);
}

}  // namespace

std::string UsageText() {
  std::string usage;
  // The first line starts with "usage: " and each later one with seven spaces, so the synopses
  // line up.
  std::string_view lead = "usage: ";
  for (const Command& command : kCommands) {
    usage.append(lead).append(Synopsis(command)).append("\n");
    lead = "       ";
  }
  usage.append(lead).append(kProgramName).append(" help [COMMAND] | --help | --version\n");
  return usage;
}

std::string ProgramHelpText() {
  std::string help = std::string(kProgramName) +
                     ": keep a text of any length at a link service under one short code\n\n" +
                     UsageText() + "\ncommands:\n";
  for (const Command& command : kCommands) {
    std::string name(command.name);
    // Pads each name to 10 columns so the purposes start in one column.
    name.resize(10, ' ');
    help += "  " + name + std::string(command.purpose) + "\n";
  }
  help += "\n" + std::string(kEnvironmentHelp) + "\n" + std::string(kSettingsHelp) + "\n" +
          std::string(kExitStatusHelp);
  help += "\nRun '" + std::string(kProgramName) + " help COMMAND' for a command's options.\n";
  return help;
}

std::string CommandHelpText(std::string_view name) {
  const Command* command = FindCommand(name);
  // The empty string is how callers detect an unknown command.
  if (command == nullptr) return std::string();
  std::string help = std::string(kProgramName) + " " + std::string(command->name) + ": " +
                     std::string(command->purpose) + "\n\nusage: " + Synopsis(*command) +
                     "\n\noptions:\n";
  for (const OptionHelp& option : kOptionHelp) {
    if ((command->options & option.option) == 0) continue;
    std::string synopsis(option.synopsis);
    // Nineteen columns plus the two-space indent put each help text at column 21, where its
    // continuation lines also start.
    synopsis.resize(19, ' ');
    help += "  " + synopsis + std::string(option.help) + "\n";
  }
  // Padded by hand to the same column; --help is not in kOptionHelp because every command takes
  // it.
  help += "  --help, -h         show this help\n\n" + std::string(kEnvironmentHelp) + "\n";
  if ((command->options & kOptionService) != 0) help += std::string(kSettingsHelp) + "\n";
  help += std::string(kExitStatusHelp) + "\nexample:\n  " + std::string(command->example) + "\n";
  return help;
}

int RunCommandLine(std::span<const std::string_view> arguments,
                   const ProgramEnvironment& environment) {
  if (arguments.empty()) return UsageError("no command given");
  const std::string_view first = arguments[0];
  // Only when alone: "help" followed by a command falls to the branch below, and "--help" after a
  // command reaches the option parser.
  if (arguments.size() == 1 && (first == "--help" || first == "-h" || first == "help")) {
    return Print(ProgramHelpText());
  }
  if (arguments.size() == 1 && first == "--version") {
    return Print(std::string(kProgramName) + " " + std::string(kLumerinVersion) + "\n");
  }
  if (first == "help") {
    // Here size is 2, since "help" alone returned above, so arguments[1] exists.
    if (arguments.size() > 2) return UsageError("help: give one command");
    const std::string help = CommandHelpText(arguments[1]);
    if (help.empty())
      return UsageError("help: unknown command '" + std::string(arguments[1]) + "'");
    return Print(help);
  }
  const Command* command = FindCommand(first);
  if (command == nullptr) return UsageError("unknown command '" + std::string(first) + "'");
  const std::string name(command->name);
  // Options and operands may be mixed; everything after the command name goes to the parser.
  const StatusOr<CommandOptions> parsed = ParseCommandOptions(arguments.subspan(1));
  if (!parsed.ok()) return UsageError(name + ": " + parsed.status().message());
  // Help is checked before the option and operand checks, so "shorten -h --key k" prints the help
  // instead of failing.
  if (parsed->help) return Print(CommandHelpText(name));
  // The parser accepts every command's options; this is where the command's table entry restricts
  // them, naming one offending option.
  if (const unsigned foreign = ForeignOption(*command, parsed->given); foreign != 0) {
    return UsageError(name + ": " + std::string(OptionName(static_cast<CommandOption>(foreign))) +
                      " does not apply to this command");
  }
  if ((parsed->given & kOptionKey) != 0 && (parsed->given & kOptionKeyFile) != 0) {
    return UsageError(name + ": give either --key or --key-file");
  }
  const std::vector<std::string>& operands = parsed->operands;
  // Names the first operand beyond the count: seal takes none, so "seal extra" reports 'extra'.
  if (operands.size() > command->operandCount) {
    return UsageError(name + ": unexpected operand '" + operands[command->operandCount] + "'");
  }
  if (operands.size() < command->operandCount) return UsageError(name + ": missing operand");
  // Commands without --service run with the environment as given and no configured service.
  if ((command->options & kOptionService) == 0) {
    return command->run(CommandContext{*parsed, environment});
  }
  const StatusOr<SettledCommand> settled = SettleCommand(*parsed, environment);
  // A settings error ends with kExitUsage, as a bad command line does, but prints no usage text.
  if (!settled.ok()) {
    PrintError(name + ": " + settled.status().message());
    return kExitUsage;
  }
  // Unknown-setting warnings go to standard error before the command runs and do not stop it.
  for (const std::string& warning : settled->warnings) PrintError("warning: " + warning);
  // The context points at settled->service, which stays valid for the call because settled lives
  // until this function returns.
  return command->run(CommandContext{settled->options, settled->environment, &settled->service});
}

}  // namespace lumerin
