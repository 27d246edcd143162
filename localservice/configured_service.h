// The link service the settings name, ready for shortening and restoring:
// the one place where the window and lumerin-cli turn the settings (service,
// kind, ca-file and a shortener's credential) into a LinkService, so both
// programs reach the same service the same way.
//
// Example:
//   StatusOr<ConfiguredService> configured = OpenConfiguredService(settings);
//   if (!configured.ok()) return Tell(configured.status().message());
//   if (configured->prepare) if (Status ready = configured->prepare(); !ready.ok()) ...
//   TransferOutcome outcome = ShortenText(*configured->service, text, key, options);
#ifndef LUMERIN_LOCALSERVICE_CONFIGURED_SERVICE_H_
#define LUMERIN_LOCALSERVICE_CONFIGURED_SERVICE_H_

#include <functional>
#include <memory>
#include <string>

#include "base/status.h"
#include "linkstore/link_service.h"
#include "linkstore/service_address.h"
#include "settings/settings.h"

namespace lumerin {

struct ConfiguredService {
  // Never null. Safe to share between threads and jobs.
  std::shared_ptr<const LinkService> service;
  // For the per-user service (`local`): finds or starts it; call it before
  // each job (cheap when it answers). Empty for every other service.
  std::function<Status()> prepare;
  // The host[:port] of a shared service as a person reads it (the port left
  // out when it is the scheme's own); empty for the service on this machine.
  std::string label;
  // The service's home page for a browser ("https://host/"); empty when a
  // browser cannot reach it (the per-user service listens on a Unix socket).
  std::string homePage;
  // "scheme://host[:port]/": what every short link of this service begins
  // with (ShortLink(code) == linkBase + code).
  std::string linkBase;
};

// Where the per-user service answers and how it is started when it does not.
struct PerUserService {
  // Host "localhost" on the user's Unix socket.
  ServiceAddress address;
  // Finds or starts the service (EnsureLocalService); may be empty (tests
  // that run their own service there).
  std::function<Status()> prepare;
};

// The per-user service of this process's user: the socket of
// LocalServiceSocketFromEnvironment(), started by
// EnsurePerUserServiceFromEnvironment(). For each program's main.
[[nodiscard]] PerUserService PerUserServiceFromEnvironment();

// The service `settings` name:
//   service = local          our own service on `perUser` (kind lumerin only)
//   kind lumerin             our own service at the URL, over http or https
//                            trusting ca-file's authorities when it is set
//   kind yourls/shlink/kutt  that shortener at the URL (over https trusting
//                            ca-file's authorities when it is set), with
//                            api-key (or,
//                            when it is empty, the first line of
//                            api-key-file, ReadApiKeyFile), or YOURLS'
//                            username and password
// Sends nothing. Fails with the setting to change and why: a shortener kind
// without a URL, a missing credential, an api-key-file that cannot be read or
// that others may read. No message holds a credential.
[[nodiscard]] StatusOr<ConfiguredService> OpenConfiguredService(const Settings& settings,
                                                                const PerUserService& perUser);

// Lumerin's own service at `address`, started by `prepare` (may be empty):
// for a Unix socket (the per-user service) without a label or home page.
[[nodiscard]] ConfiguredService OurServiceAt(const ServiceAddress& address,
                                             std::function<Status()> prepare);

// OpenConfiguredService(settings, PerUserServiceFromEnvironment()).
[[nodiscard]] StatusOr<ConfiguredService> OpenConfiguredService(const Settings& settings);

// "host" or "host:port" of `location` as a person reads it: the port left out
// when it is 80 for http or 443 for https; empty for the local service.
//   ReadableAuthority({false, "https", "links.example", 443}) == "links.example"
//   ReadableAuthority({false, "http", "10.0.0.5", 7312}) == "10.0.0.5:7312"
[[nodiscard]] std::string ReadableAuthority(const ServiceLocation& location);

}  // namespace lumerin

#endif  // LUMERIN_LOCALSERVICE_CONFIGURED_SERVICE_H_
