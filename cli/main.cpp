// lumerin-cli: the sealing and link-storage logic for scripts and terminals.
// Run without arguments, or with --help, for the list of commands. Before a
// command that talks to the link service, the embedded default service is
// found or started (localservice/local_service.h).
#include <cstdio>
#include <string_view>
#include <vector>

#include "base/version.h"
#include "cli/exit_status.h"
#include "cli/link_commands.h"
#include "linkstore/service_address.h"
#include "localservice/local_service.h"

int main(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  if (arguments.size() == 1 && arguments[0] == "--version") {
    std::printf("lumerin-cli %.*s\n", static_cast<int>(lumerin::kLumerinVersion.size()),
                lumerin::kLumerinVersion.data());
    return lumerin::kExitSuccess;
  }
  if (!arguments.empty() && lumerin::IsLinkCommand(arguments[0])) {
    if (const lumerin::Status status = lumerin::EnsureDefaultServiceFromEnvironment();
        !status.ok()) {
      std::fprintf(stderr, "lumerin-cli: %s\n", status.message().c_str());
      return lumerin::kExitFailure;
    }
  }
  return lumerin::RunCommandLineWithLinks(arguments, lumerin::ServiceAddressFromEnvironment());
}
