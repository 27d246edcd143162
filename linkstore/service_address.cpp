/*
 * Reads the link service's address from the environment and builds its endpoint URLs by joining
 * scheme, "://", host and a fixed path; unixSocket and caFile play no part in those URLs.
 */
#include "linkstore/service_address.h"

#include <cstdlib>

#include "base/default_service.h"
#include "base/runtime_directory.h"
#include "text/text_basic.h"

namespace lumerin {

ServiceAddress ServiceAddressFromEnvironment() {
  const char* host = std::getenv(kServiceVariable);
  // Only an unset or empty value falls back to the per-user socket; a blank value is taken as the
  // host as it stands.
  if (host != nullptr && *host != '\0') return ServiceAddress{Text(host), Text()};
  return ServiceAddress{Text(kLocalServiceHost), LocalServiceSocketFromEnvironment()};
}

Text CreateEndpoint(const ServiceAddress& service) {
  return ConcatText({service.scheme, "://", service.host, "/create.php"});
}

Text QueryEndpoint(const ServiceAddress& service) {
  return ConcatText({service.scheme, "://", service.host, "/query.php"});
}

Text ShortLinkPrefix(const ServiceAddress& service) {
  return ConcatText({service.scheme, "://", service.host, "/"});
}

}  // namespace lumerin
