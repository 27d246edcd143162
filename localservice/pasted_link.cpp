/*
 * Turns pasted text into the services that can restore it. SplitLinkKey cuts a web link's fragment
 * off as the key. ServiceOfPastedLink uses the configured service for its own links, or builds a
 * contract service and a redirect service for the link's host. RestorePastedLink takes that
 * result, asks the first service, and falls back to the redirect.
 */
#include "localservice/pasted_link.h"

#include <utility>

#include "linkstore/adapters/redirect_link_service.h"
#include "linkstore/contract_link_service.h"
#include "linkstore/service_address.h"
#include "settings/service_location.h"

namespace lumerin {
namespace {

bool IsWebLink(std::string_view text) {
  return text.starts_with("http://") || text.starts_with("https://");
}

// True when `failure` means the host answered, but not with our record.
bool HoldsNoRecordOfOurs(TransferFailure failure) {
  return failure == TransferFailure::kNoRecord || failure == TransferFailure::kServiceError ||
         failure == TransferFailure::kNotACode;
}

}  // namespace

LinkAndKey SplitLinkKey(std::string_view text) {
  const std::size_t hash = text.find('#');
  // For text that is not a web link or has no "#", all of it is the link and the key is empty, so
  // "Ab#3dE" stays whole.
  if (!IsWebLink(text) || hash == std::string_view::npos) return LinkAndKey{text, {}};
  return LinkAndKey{text.substr(0, hash), text.substr(hash + 1)};
}

StatusOr<std::optional<PastedLinkService>> ServiceOfPastedLink(std::string_view text,
                                                               const ConfiguredService& configured,
                                                               const std::string& caFile) {
  if (!IsWebLink(text)) return std::optional<PastedLinkService>();
  const std::size_t lastSlash = text.rfind('/');
  if (const std::optional<Text> own = configured.service->CodeOfLink(text)) {
    // A shared service's own link is still followed when the service holds
    // no such record (a shortener configured with the wrong kind, say); the
    // per-user service's are not, as they name no reachable host.
    std::shared_ptr<const LinkService> redirect;
    if (!configured.label.empty()) {
      redirect = std::make_shared<const RedirectLinkService>(Text(text.substr(0, lastSlash)),
                                                             Text(caFile));
    }
    return std::optional<PastedLinkService>(PastedLinkService{
        *own, std::string(), configured.service, std::move(redirect), configured.prepare});
  }
  const StatusOr<ServiceLocation> location = ParseServiceLocation(text.substr(0, lastSlash + 1));
  if (!location.ok()) {
    return Status::Error("the link " + std::string(text) +
                         " names no usable service: " + location.status().message());
  }
  const StatusOr<PastedLink> pasted = ReadPastedLink(text);
  if (!pasted.ok()) {
    return Status::Error("the link " + std::string(text) + " is " + pasted.status().message());
  }
  const std::string host = ReadableAuthority(*location);
  const ServiceAddress address{Text(host), Text(), Text(location->scheme), Text(caFile)};
  return std::optional<PastedLinkService>(PastedLinkService{
      pasted->code, host, std::make_shared<const ContractLinkService>(address),
      std::make_shared<const RedirectLinkService>(location->scheme + "://" + host, Text(caFile)),
      nullptr});
}

TransferOutcome RestorePastedLink(const PastedLinkService& link, std::string_view key,
                                  const TransferOptions& options) {
  TransferOutcome outcome = RestoreText(*link.service, link.code, key, options);
  // Without a redirect, or on success or any failure other than the three no-record kinds, the
  // first outcome stands.
  if (link.redirect == nullptr || !HoldsNoRecordOfOurs(outcome.failure)) return outcome;
  TransferOutcome redirected = RestoreText(*link.redirect, link.code, key, options);
  // When the redirect finds no record either, the first outcome is kept, so the answer reported is
  // the Lumerin-style service's.
  if (redirected.failure == TransferFailure::kNoRecord) return outcome;
  return redirected;
}

}  // namespace lumerin
