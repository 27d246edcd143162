/*
 * Builds the LinkService for a kind named in the settings, after checking its URL and credentials.
 * Kinds are matched by exact name. lumerin takes a host[:port], while yourls, shlink and kutt need
 * a web URL that IsWebUrl accepts. Each refusal is a kInvalidArgument whose message begins with
 * the setting to fix, such as "service:" or "api-key:". For the shorteners, the credentials and
 * caFile are placed in the settings of the service that is made.
 */
#include "linkstore/adapters/link_service_factory.h"

#include <algorithm>

#include "linkstore/adapters/kutt_link_service.h"
#include "linkstore/adapters/shlink_link_service.h"
#include "linkstore/adapters/yourls_link_service.h"
#include "linkstore/contract_link_service.h"

namespace lumerin {

namespace {

// True for "http(s)://" followed by a host and no blank or control byte.
bool IsWebUrl(std::string_view url) {
  std::string_view rest;
  if (url.starts_with("http://")) {
    rest = url.substr(7);
  } else if (url.starts_with("https://")) {
    rest = url.substr(8);
  } else {
    return false;
  }
  if (rest.empty() || rest.front() == '/') return false;
  // The whole URL is scanned, so a space or control byte anywhere refuses it.
  return std::none_of(url.begin(), url.end(),
                      [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F; });
}

Status NeedsWebUrl(std::string_view kind) {
  return InvalidArgumentError("service: a " + std::string(kind) +
                              " service is given as http(s)://host[:port][/path]");
}

}  // namespace

StatusOr<std::unique_ptr<LinkService>> MakeLinkService(std::string_view kind,
                                                       std::string_view serviceUrl,
                                                       const LinkServiceCredentials& credentials,
                                                       std::string_view caFile) {
  if (kind == "lumerin") {
    std::string_view host = serviceUrl;
    if (host.starts_with("https://")) {
      return InvalidArgumentError("service: this client reaches a lumerin service over http://");
    }
    if (host.starts_with("http://")) host.remove_prefix(7);
    while (host.ends_with('/')) host.remove_suffix(1);
    // A path, query, fragment or space left over means the text was not host[:port].
    if (host.empty() || host.find_first_of("/ ?#") != std::string_view::npos) {
      return InvalidArgumentError("service: a lumerin service is given as host[:port]");
    }
    return std::unique_ptr<LinkService>(
        std::make_unique<ContractLinkService>(ServiceAddress{Text(host)}));
  }
  if (kind == "yourls") {
    if (!IsWebUrl(serviceUrl)) return NeedsWebUrl(kind);
    // A username with no password is refused when no token is given, but a token alone or no
    // credentials at all are accepted.
    if (!credentials.username.empty() && credentials.password.empty() &&
        credentials.apiKey.empty()) {
      return InvalidArgumentError("password: a YOURLS username needs its password");
    }
    YourlsSettings settings;
    settings.baseUrl = Text(serviceUrl);
    settings.signatureToken = credentials.apiKey;
    settings.username = credentials.username;
    settings.password = credentials.password;
    settings.caFile = Text(caFile);
    return std::unique_ptr<LinkService>(std::make_unique<YourlsLinkService>(std::move(settings)));
  }
  if (kind == "shlink" || kind == "kutt") {
    if (!IsWebUrl(serviceUrl)) return NeedsWebUrl(kind);
    if (credentials.apiKey.empty()) {
      return InvalidArgumentError("api-key: a " + std::string(kind) +
                                  " service needs an API key (api-key, api-key-file or "
                                  "LUMERIN_API_KEY)");
    }
    if (kind == "shlink") {
      return std::unique_ptr<LinkService>(std::make_unique<ShlinkLinkService>(
          ShlinkSettings{Text(serviceUrl), credentials.apiKey, Text(caFile)}));
    }
    return std::unique_ptr<LinkService>(std::make_unique<KuttLinkService>(
        KuttSettings{Text(serviceUrl), credentials.apiKey, Text(caFile)}));
  }
  // At most the first 40 bytes of an unknown kind are echoed back.
  return InvalidArgumentError("kind: \"" + std::string(kind.substr(0, 40)) +
                              "\" is not a kind of link service (lumerin, yourls, shlink, kutt)");
}

}  // namespace lumerin
