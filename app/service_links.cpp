/*
 * Builds share links from a code and an optional key, and reads pasted text as either a bare code
 * or a share link. For a link, ServiceOfPastedLink works out the service and the code. Both paths
 * first trim the same set of blanks. A link's scheme is lowercased and its fragment split off as
 * the key before its service is looked up. ServiceHomePage falls back to the health address under
 * linkBase when the service sets no home page.
 */
#include "app/service_links.h"

#include "app/control_text.h"
#include "linkstore/adapters/redirect_link_service.h"
#include "linkstore/record_format.h"
#include "text/text_basic.h"

namespace lumerin {

namespace {

constexpr std::string_view kBlanks = " \t\r\n\v\f";

bool IsCode(std::string_view code) {
  // The failure result is refused along with the empty code, so it never becomes a link.
  if (code.empty() || code == kFailureResult) return false;
  for (const char c : code) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes up to space, DEL and above, and the delimiters / ? # would change how the link parses,
    // so any one of them refuses the code.
    if (byte <= 0x20 || byte >= 0x7F || c == '/' || c == '?' || c == '#') return false;
  }
  return true;
}

// `lower` must already be lowercase; only ASCII letters of `text` are folded.
bool EqualsIgnoringCase(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != lower[i]) return false;
  }
  return true;
}

}  // namespace

std::optional<Text> ShareLinkOf(std::string_view linkBase, std::string_view code,
                                std::string_view key) {
  const std::size_t first = code.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return std::nullopt;
  // find_first_not_of found a non-blank, so find_last_not_of cannot be npos here; " Ab3dE " gives
  // first 1, last 5, length 5.
  code = code.substr(first, code.find_last_not_of(kBlanks) - first + 1);
  if (!IsCode(code)) return std::nullopt;
  if (key.empty()) return ConcatText({linkBase, code});
  return ConcatText({linkBase, code, "#", key});
}

StatusOr<PastedCode> ReadPastedCode(std::string_view pasted, const ConfiguredService& configured,
                                    const std::string& caFile) {
  const std::size_t first = pasted.find_first_not_of(kBlanks);
  // Empty or all-blank text gives an empty bare code, not an error.
  if (first == std::string_view::npos) return PastedCode{};
  std::string text(pasted.substr(first, pasted.find_last_not_of(kBlanks) - first + 1));
  const std::size_t schemeEnd = text.find("://");
  const std::string_view scheme = std::string_view(text).substr(0, schemeEnd);
  if (!EqualsIgnoringCase(scheme, "http") && !EqualsIgnoringCase(scheme, "https")) {
    // Text that does not start with an http or https scheme is a bare code, kept as trimmed, with
    // no link and no key.
    return PastedCode{std::nullopt, Text(text), std::nullopt};
  }
  // Only the scheme is lowercased; the host, code and key keep their case.
  for (std::size_t i = 0; i < schemeEnd; ++i) {
    if (text[i] >= 'A' && text[i] <= 'Z') text[i] = static_cast<char>(text[i] - 'A' + 'a');
  }
  // The fragment (the key) stays out of every message.
  const LinkAndKey split = SplitLinkKey(text);
  StatusOr<std::optional<PastedLinkService>> link =
      ServiceOfPastedLink(split.link, configured, caFile);
  // ServiceOfPastedLink sees only the link part, so none of its failure messages can carry the
  // key.
  if (!link.ok()) return link.status();
  PastedCode read{std::move(**link), Text(), std::nullopt};
  // The code is copied out of the link's service, so callers find it in `code` for both links and
  // bare codes.
  read.code = read.link->code;
  // An empty fragment, as in "…/Ab3dE#", leaves the key as nullopt.
  if (!split.key.empty()) read.key = Text(split.key);
  return read;
}

QUrl ServiceHomePage(const ConfiguredService& service) {
  // With no home page set, the health path is appended to linkBase.
  if (service.homePage.empty()) {
    return QUrl(ControlFromText(ConcatText({service.linkBase, "healthz"})));
  }
  return QUrl(ControlFromText(service.homePage));
}

}  // namespace lumerin
