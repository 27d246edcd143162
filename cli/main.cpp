// lumerin-cli: the sealing and link-storage logic for scripts and terminals.
// Run with --help for the list of commands. The only place that reads the
// process's environment. Before shorten or restore talk to the service, the
// embedded default service is found or started (localservice/local_service.h).
#include <unistd.h>

#include <cstdlib>
#include <string_view>
#include <vector>

#include "cli/command_context.h"
#include "cli/commands.h"
#include "linkstore/service_address.h"
#include "localservice/local_service.h"

int main(int argc, char** argv) {
  lumerin::ProgramEnvironment environment;
  environment.service = lumerin::ServiceAddressFromEnvironment();
  if (const char* key = std::getenv("LUMERIN_KEY")) environment.key = key;
  environment.errorsToTerminal = isatty(STDERR_FILENO) == 1;
  environment.prepareService = lumerin::EnsureDefaultServiceFromEnvironment;
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  return lumerin::RunCommandLine(arguments, environment);
}
