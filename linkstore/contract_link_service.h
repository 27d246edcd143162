// Lumerin's own link service contract (lumerin-linkd, and any service that
// speaks the same create/query endpoints and answer shapes) behind the
// LinkService interface: the first kind of link service the client knows.
//
// Example:
//   const ContractLinkService service(ServiceAddressFromEnvironment());
//   TransferOutcome outcome = ShortenText(service, text, key, TransferOptions{});
#ifndef LUMERIN_LINKSTORE_CONTRACT_LINK_SERVICE_H_
#define LUMERIN_LINKSTORE_CONTRACT_LINK_SERVICE_H_

#include <optional>
#include <string_view>

#include "linkstore/link_service.h"
#include "linkstore/service_address.h"
#include "text/text_types.h"

namespace lumerin {

class ContractLinkService final : public LinkService {
 public:
  // The service at `address`; nothing is sent before the first request.
  explicit ContractLinkService(ServiceAddress address);

  // CreateShortLink (short_link_client.h) under `control`.
  [[nodiscard]] LinkAnswer Store(std::string_view longUrl,
                                 const RequestControl& control) const override;
  // LookupShortLink (short_link_client.h) under `control`.
  [[nodiscard]] LinkAnswer Look(std::string_view code,
                                const RequestControl& control) const override;
  // ShortLinkPrefix(address) + code.
  [[nodiscard]] Text ShortLink(std::string_view code) const override;
  // The rest of `link` after ShortLinkPrefix(address), when `link` begins
  // with it and the rest is not empty and holds no "/", "?", "#" or blank.
  [[nodiscard]] std::optional<Text> CodeOfLink(std::string_view link) const override;

 private:
  const ServiceAddress address_;
};

}  // namespace lumerin

#endif  // LUMERIN_LINKSTORE_CONTRACT_LINK_SERVICE_H_
