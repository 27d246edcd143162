// lumerin-cli: the sealing and link-storage logic for scripts and terminals.
// Run with --help for the list of commands. The only place that reads the
// process's environment and the settings files. Before shorten or restore
// talk to the per-user service, it is found or started
// (localservice/local_service.h).
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/default_service.h"
#include "base/runtime_directory.h"
#include "cli/command_context.h"
#include "cli/commands.h"
#include "linkstore/service_address.h"
#include "localservice/local_service.h"
#include "settings/settings.h"

int main(int argc, char** argv) {
  lumerin::ProgramEnvironment environment;
  environment.service = lumerin::ServiceAddress{lumerin::Text(lumerin::kLocalServiceHost),
                                                lumerin::LocalServiceSocketFromEnvironment()};
  if (const char* key = std::getenv("LUMERIN_KEY")) environment.key = key;
  environment.errorsToTerminal = isatty(STDERR_FILENO) == 1;
  environment.prepareService = lumerin::EnsurePerUserServiceFromEnvironment;
  environment.loadSettings = [](std::map<std::string, std::string> options) {
    return lumerin::LoadSettings(lumerin::SettingsSourcesFromEnvironment(std::move(options)));
  };
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  return lumerin::RunCommandLine(arguments, environment);
}
