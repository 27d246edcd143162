/*
 * Turns Settings into a ConfiguredService along one of three paths: the per-user service and a
 * remote Lumerin service both go through OurServiceAt, while every other kind goes through
 * MakeLinkService with credentials from CredentialsOf. ReadableAuthority supplies both the label
 * and the base URL, so a scheme's own port never shows in either. Only the per-user path carries a
 * preparation.
 */
#include "localservice/configured_service.h"

#include <utility>

#include "base/default_service.h"
#include "base/runtime_directory.h"
#include "linkstore/adapters/link_service_factory.h"
#include "linkstore/contract_link_service.h"
#include "localservice/local_service.h"
#include "settings/api_key_file.h"

namespace lumerin {
namespace {

// The credentials of `settings`, the key read from api-key-file when api-key
// gives none.
StatusOr<LinkServiceCredentials> CredentialsOf(const Settings& settings) {
  LinkServiceCredentials credentials{settings.apiKey, settings.username, settings.password};
  // The file is read only when api-key is empty, so a set api-key wins even over a file that
  // cannot be read; a read failure is returned just as ReadApiKeyFile gave it.
  if (credentials.apiKey.empty() && !settings.apiKeyFile.empty()) {
    StatusOr<std::string> key = ReadApiKeyFile(settings.apiKeyFile);
    if (!key.ok()) return key.status();
    credentials.apiKey = std::move(*key);
  }
  return credentials;
}

}  // namespace

ConfiguredService OurServiceAt(const ServiceAddress& address, std::function<Status()> prepare) {
  const bool onSocket = !address.unixSocket.empty();
  std::string linkBase = ShortLinkPrefix(address);
  return ConfiguredService{std::make_shared<const ContractLinkService>(address), std::move(prepare),
                           onSocket ? std::string() : std::string(address.host),
                           onSocket ? std::string() : linkBase, linkBase};
}

std::string ReadableAuthority(const ServiceLocation& location) {
  if (location.local) return std::string();
  // Only the scheme's own port is dropped: https on 443 gives "kutt.example", while http on 8080
  // keeps "s.example:8080" through Authority().
  const bool schemePort = (location.scheme == "http" && location.port == 80) ||
                          (location.scheme == "https" && location.port == 443);
  return schemePort ? location.host : location.Authority();
}

PerUserService PerUserServiceFromEnvironment() {
  return PerUserService{
      ServiceAddress{Text(kLocalServiceHost), LocalServiceSocketFromEnvironment()},
      EnsurePerUserServiceFromEnvironment};
}

StatusOr<ConfiguredService> OpenConfiguredService(const Settings& settings,
                                                  const PerUserService& perUser) {
  const std::string kind = KindName(settings.kind);
  if (settings.service.local) {
    // "local" is accepted only for Lumerin; any other kind is refused here, before its credentials
    // are looked at.
    if (settings.kind != LinkServiceKind::kLumerin) {
      return InvalidArgumentError("service: a " + kind +
                                  " shortener is named by its address (service = "
                                  "https://host); \"local\" is Lumerin's own service on this "
                                  "machine");
    }
    return OurServiceAt(perUser.address, perUser.prepare);
  }
  const std::string label = ReadableAuthority(settings.service);
  const std::string base = settings.service.scheme + "://" + label;
  if (settings.kind == LinkServiceKind::kLumerin) {
    // The host field carries the label, with the port when it is not the scheme's own; there is no
    // socket, and there is no preparation because nothing is started for a remote service.
    const ServiceAddress address{Text(label), Text(), Text(settings.service.scheme),
                                 Text(settings.caFile)};
    return OurServiceAt(address, nullptr);
  }
  StatusOr<LinkServiceCredentials> credentials = CredentialsOf(settings);
  if (!credentials.ok()) return credentials.status();
  StatusOr<std::unique_ptr<LinkService>> made =
      MakeLinkService(kind, base, *credentials, settings.caFile);
  if (!made.ok()) return made.status();
  return ConfiguredService{std::shared_ptr<const LinkService>(std::move(*made)), nullptr, label,
                           base + "/", base + "/"};
}

StatusOr<ConfiguredService> OpenConfiguredService(const Settings& settings) {
  return OpenConfiguredService(settings, PerUserServiceFromEnvironment());
}

}  // namespace lumerin
