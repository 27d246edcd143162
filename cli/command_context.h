// What a command of lumerin-cli runs with: its parsed options, and what main
// learned once from the process's environment.
#ifndef LUMERIN_CLI_COMMAND_CONTEXT_H_
#define LUMERIN_CLI_COMMAND_CONTEXT_H_

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "base/status.h"
#include "cli/command_options.h"
#include "linkstore/service_address.h"
#include "localservice/configured_service.h"
#include "settings/settings.h"

namespace lumerin {

// Read by main alone; the commands never look at the environment themselves.
struct ProgramEnvironment {
  // The per-user service's address; a command whose settings name another
  // service runs with that one instead (cli/command_settings.h).
  ServiceAddress service;
  // LUMERIN_KEY, when set (also when empty).
  std::optional<std::string> key;
  // Standard error is a terminal, so a progress line may be shown on it.
  bool errorsToTerminal = false;
  // Run once before a command talks to the service: main starts the embedded
  // default service here when no service is named. Empty: nothing to do.
  std::function<Status()> prepareService;
  // Resolves the settings from the command line's values by key ("service", "kind",
  // "parallel", "timeout"), the environment and the settings files. Empty:
  // the command's options and the fields above stand as they are.
  std::function<StatusOr<LoadedSettings>(std::map<std::string, std::string>)> loadSettings;
};

struct CommandContext {
  const CommandOptions& options;
  const ProgramEnvironment& environment;
  // The link service the settings name; set for every command that talks to
  // one (cli/command_settings.h), null for the others.
  const ConfiguredService* service = nullptr;
};

}  // namespace lumerin

#endif  // LUMERIN_CLI_COMMAND_CONTEXT_H_
