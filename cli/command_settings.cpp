/*
 * Turns parsed options into what a service command runs with. The options' given values go to the
 * environment's settings loader as overrides, and the loaded settings open the configured service.
 * The parallel count, seal format, time bound and service address are then copied back into a copy
 * of the options and environment.
 */
#include "cli/command_settings.h"

#include <map>
#include <utility>

namespace lumerin {

StatusOr<SettledCommand> SettleCommand(const CommandOptions& options,
                                       const ProgramEnvironment& environment) {
  SettledCommand settled{options, environment, {}, {}};
  const PerUserService perUser{environment.service, environment.prepareService};
  // Without a loader, the defaults of Settings open the service, and the options and environment
  // stay as given.
  if (!environment.loadSettings) {
    StatusOr<ConfiguredService> local = OpenConfiguredService(Settings{}, perUser);
    if (!local.ok()) return local.status();
    settled.service = std::move(*local);
    return settled;
  }
  // Only options actually given go in, under their settings names, so the files and environment
  // fill in the rest.
  std::map<std::string, std::string> given;
  if (options.service) given["service"] = *options.service;
  if (options.kind) given["kind"] = *options.kind;
  if ((options.given & kOptionParallel) != 0) given["parallel"] = std::to_string(options.parallel);
  if (options.timeoutSeconds) given["timeout"] = std::to_string(*options.timeoutSeconds);
  if ((options.given & kOptionSeal) != 0) given["seal"] = SealName(options.seal);
  StatusOr<LoadedSettings> loaded = environment.loadSettings(std::move(given));
  if (!loaded.ok()) return loaded.status();
  const Settings& settings = loaded->settings;
  settled.warnings = std::move(loaded->warnings);
  StatusOr<ConfiguredService> configured = OpenConfiguredService(settings, perUser);
  if (!configured.ok()) return configured.status();
  settled.service = std::move(*configured);
  // A non-local service replaces the per-user address and drops its preparation step.
  if (!settings.service.local) {
    settled.environment.service = ServiceAddress{settings.service.Authority(), Text(),
                                                 settings.service.scheme, settings.caFile};
    settled.environment.prepareService = nullptr;
  }
  // Also for `local`: a short link restored from its own service trusts it.
  settled.environment.service.caFile = settings.caFile;
  settled.options.parallel = settings.parallel;
  settled.options.seal = settings.seal;
  // A bound equal to the default stays unset, so the command keeps no overall bound.
  if (!options.timeoutSeconds && settings.timeoutSeconds != kDefaultTimeoutSeconds) {
    settled.options.timeoutSeconds = settings.timeoutSeconds;
  }
  return settled;
}

}  // namespace lumerin
