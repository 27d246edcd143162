#include "linkstore/service_address.h"

#include <cstdlib>

#include "base/default_service.h"
#include "text/text_basic.h"

namespace lumerin {

ServiceAddress ServiceAddressFromEnvironment() {
  for (const char* variable : {kServiceVariable, kDefaultServiceVariable}) {
    const char* host = std::getenv(variable);
    if (host != nullptr && *host != '\0') return ServiceAddress{Text(host)};
  }
  return ServiceAddress{Text(kDefaultServiceHost)};
}

Text CreateEndpoint(const ServiceAddress& service) {
  return ConcatText({"http://", service.host, "/create.php"});
}

Text QueryEndpoint(const ServiceAddress& service) {
  return ConcatText({"http://", service.host, "/query.php"});
}

Text ShortLinkPrefix(const ServiceAddress& service) {
  return ConcatText({"http://", service.host, "/"});
}

}  // namespace lumerin
