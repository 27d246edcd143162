#include "app/service_links.h"

#include "app/control_text.h"
#include "linkstore/adapters/redirect_link_service.h"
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

bool EqualsIgnoringCase(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != lower[i]) return false;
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

StatusOr<PastedCode> ReadPastedCode(std::string_view pasted) {
  const std::size_t first = pasted.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return PastedCode{};
  const std::string_view text = pasted.substr(first, pasted.find_last_not_of(kBlanks) - first + 1);
  const std::string_view scheme = text.substr(0, text.find("://"));
  if (!EqualsIgnoringCase(scheme, "http") && !EqualsIgnoringCase(scheme, "https")) {
    return PastedCode{std::nullopt, Text(text), std::nullopt};
  }
  // No host, port or code holds a "#": the first one starts the fragment.
  const std::size_t hash = text.find('#');
  // Named without its fragment: the key it may carry is in no message.
  const std::string named = "the link " + std::string(text.substr(0, hash));
  const StatusOr<PastedLink> link = ReadPastedLink(text.substr(0, hash));
  if (!link.ok()) return Status::Error(named + ": " + link.status().message());
  const StatusOr<ServiceLocation> location = ParseServiceLocation(link->base + "/");
  if (!location.ok()) {
    return Status::Error(named + " names no usable service: " + location.status().message());
  }
  PastedCode read{*location, link->code, std::nullopt};
  if (hash != std::string_view::npos && hash + 1 < text.size()) {
    read.key = Text(text.substr(hash + 1));
  }
  return read;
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
