// The commands of lumerin-cli and the one dispatcher from a command line to
// them.
//
// Each command is one entry in a table: its name, what it is for, the
// options it takes, its operands, an example, and the routine that runs it
// with a CommandContext. Adding a command means adding a file with its
// routine and one entry to the table; the usage and help texts follow.
#ifndef LUMERIN_CLI_COMMANDS_H_
#define LUMERIN_CLI_COMMANDS_H_

#include <span>
#include <string>
#include <string_view>

#include "cli/command_context.h"

namespace lumerin {

// The usage text: one line per command, each ending in LF.
[[nodiscard]] std::string UsageText();

// The help of the program: the usage, each command's purpose, the
// environment and the exit statuses.
[[nodiscard]] std::string ProgramHelpText();

// The help of one command: purpose, usage, options, environment, exit
// statuses and an example. Empty for an unknown command.
[[nodiscard]] std::string CommandHelpText(std::string_view command);

// Runs the command line `arguments` (the program's arguments after its own
// name) and gives the exit status (exit_status.h). "--help", "-h" or "help"
// alone print the program's help, "help COMMAND" and "COMMAND --help" the
// command's, "--version" the version, all on standard output. An unknown
// command, an option the command does not take, an invalid option or the
// wrong number of operands prints a message and the usage on standard error
// and gives kExitUsage.
[[nodiscard]] int RunCommandLine(std::span<const std::string_view> arguments,
                                 const ProgramEnvironment& environment);

}  // namespace lumerin

#endif  // LUMERIN_CLI_COMMANDS_H_
