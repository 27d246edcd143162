// The settings a command that talks to the link service runs with.
//
// The service, the parallel parts and the time bound come from the first of
// the command's options, the environment, the user's file and the site's
// file that gives them (settings/settings.h); an option given on the command
// line always wins.
#ifndef LUMERIN_CLI_COMMAND_SETTINGS_H_
#define LUMERIN_CLI_COMMAND_SETTINGS_H_

#include <string>
#include <vector>

#include "base/status.h"
#include "cli/command_context.h"
#include "cli/command_options.h"

namespace lumerin {

// What a service command runs with once the settings are applied.
struct SettledCommand {
  CommandOptions options;
  ProgramEnvironment environment;
  // The link service of the settings (kind, service, credential).
  ConfiguredService service;
  // "FILE:LINE: unknown setting ..." for each unknown key, to be shown.
  std::vector<std::string> warnings;
};

// Applies the settings (environment.loadSettings with the options' values) to
// `options` and `environment`. For the per-user service `environment` keeps
// its address and preparation; any other service replaces the address and
// needs no preparation. --parallel, --seal and --timeout, when not given, take the
// settings' values (a time bound only when one is set, so that by default a
// command has none and each request its own). Fails, sending nothing, with
// where a bad value came from and why. An https service is reached over
// TLS only, trusting ca-file's authorities when it is set. `service` is
// OpenConfiguredService of the settings with the per-user service of
// `environment`; a shortener's credential comes from the settings files or
// the environment only, never from the command line.
[[nodiscard]] StatusOr<SettledCommand> SettleCommand(const CommandOptions& options,
                                                     const ProgramEnvironment& environment);

}  // namespace lumerin

#endif  // LUMERIN_CLI_COMMAND_SETTINGS_H_
