/*
 * Puts the service contract behind LinkService: Store and Look forward to the short-link client at
 * the same address, while ShortLink and CodeOfLink build and take apart links around one prefix,
 * so CodeOfLink(ShortLink(code)) gives code back for any code holding none of the refused bytes.
 */
#include "linkstore/contract_link_service.h"

#include <algorithm>
#include <utility>

#include "linkstore/short_link_client.h"
#include "text/text_basic.h"

namespace lumerin {

ContractLinkService::ContractLinkService(ServiceAddress address) : address_(std::move(address)) {}

LinkAnswer ContractLinkService::Store(std::string_view longUrl,
                                      const RequestControl& control) const {
  return CreateShortLink(address_, longUrl, control);
}

LinkAnswer ContractLinkService::Look(std::string_view code, const RequestControl& control) const {
  return LookupShortLink(address_, code, control);
}

Text ContractLinkService::ShortLink(std::string_view code) const {
  return ConcatText({ShortLinkPrefix(address_), code});
}

std::optional<Text> ContractLinkService::CodeOfLink(std::string_view link) const {
  const Text prefix = ShortLinkPrefix(address_);
  if (!link.starts_with(prefix)) return std::nullopt;
  const std::string_view code = link.substr(prefix.size());
  const bool plain = std::none_of(code.begin(), code.end(), [](char c) {
    return c == '/' || c == '?' || c == '#' || static_cast<unsigned char>(c) <= 0x20;
  });
  if (code.empty() || !plain) return std::nullopt;
  return Text(code);
}

}  // namespace lumerin
