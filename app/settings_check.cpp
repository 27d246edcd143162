/*
 * Refuses a local service before opening anything, then opens the service the settings name and
 * probes it once, each request bounded by ten seconds and cut short by `stop`.
 */
#include "app/settings_check.h"

#include <chrono>
#include <string>
#include <utility>

#include "localservice/configured_service.h"

namespace lumerin {

namespace {

constexpr std::chrono::seconds kCheckRequestLimit{10};

}  // namespace

StatusOr<ServiceCheck> CheckServiceSettings(const Settings& settings, std::stop_token stop) {
  if (settings.service.local) {
    return InvalidArgumentError("service: the check is for a shared service's address");
  }
  StatusOr<ConfiguredService> opened = OpenConfiguredService(settings);
  if (!opened.ok()) return opened.status();
  const bool ours = settings.kind == LinkServiceKind::kLumerin;
  const ServiceProbe probe{settings.service.ToString() + (ours ? "/healthz" : "/"), settings.caFile,
                           ours};
  return CheckLinkService(*opened->service, probe,
                          RequestControl{kCheckRequestLimit, std::move(stop)});
}

}  // namespace lumerin
