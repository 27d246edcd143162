// What a command of lumerin-cli runs with: its parsed options, and what main
// learned once from the process's environment.
#ifndef LUMERIN_CLI_COMMAND_CONTEXT_H_
#define LUMERIN_CLI_COMMAND_CONTEXT_H_

#include <functional>
#include <optional>
#include <string>

#include "base/status.h"
#include "cli/command_options.h"
#include "linkstore/service_address.h"

namespace lumerin {

// Read by main alone; the commands never look at the environment themselves.
struct ProgramEnvironment {
  // LUMERIN_SERVICE, or the default.
  ServiceAddress service;
  // LUMERIN_KEY, when set (also when empty).
  std::optional<std::string> key;
  // Standard error is a terminal, so a progress line may be shown on it.
  bool errorsToTerminal = false;
  // Run once before a command talks to the service: main starts the embedded
  // default service here when no service is named. Empty: nothing to do.
  std::function<Status()> prepareService;
};

struct CommandContext {
  const CommandOptions& options;
  const ProgramEnvironment& environment;
};

}  // namespace lumerin

#endif  // LUMERIN_CLI_COMMAND_CONTEXT_H_
