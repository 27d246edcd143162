#include "app/service_links.h"

#include "app/control_text.h"
#include "linkstore/record_format.h"
#include "text/text_basic.h"

namespace lumerin {

namespace {

constexpr std::string_view kBlanks = " \t\r\n\v\f";

bool IsCode(std::string_view code) {
  if (code.empty() || code == kFailureResult) return false;
  for (const char c : code) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte >= 0x7F || c == '/' || c == '?' || c == '#') return false;
  }
  return true;
}

}  // namespace

std::optional<Text> ShareLinkOf(const ServiceAddress& service, std::string_view code) {
  if (!service.unixSocket.empty()) return std::nullopt;
  const std::size_t first = code.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return std::nullopt;
  code = code.substr(first, code.find_last_not_of(kBlanks) - first + 1);
  if (!IsCode(code)) return std::nullopt;
  return ConcatText({ShortLinkPrefix(service), code});
}

ServiceAddress LinkedService(const ServiceLocation& location, const ServiceAddress& configured) {
  return ServiceAddress{location.Authority(), Text(), location.scheme, configured.caFile};
}

QUrl ServiceHomePage(const ServiceAddress& service) {
  if (!service.unixSocket.empty()) {
    return QUrl(ControlFromText(ConcatText({"http://", service.host, "/healthz"})));
  }
  return QUrl(ControlFromText(ShortLinkPrefix(service)));
}

}  // namespace lumerin
