/*
 * Parses pasted text into a code, plus a service and key when it is a share link. Blanks are
 * trimmed, and text without an http(s) scheme is taken whole as a bare code. A link is split at
 * its first "#" into rest and key; the rest up to its last "/" goes to ParseServiceLocation, and
 * what follows is the code.
 */
#include "settings/pasted_code.h"

namespace lumerin {

namespace {

constexpr std::string_view kBlanks = " \t\r\n\v\f";

std::string_view Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// Whether `text` begins with `scheme` in any case ("HTTPS://" as "https://").
bool StartsWithScheme(std::string_view text, std::string_view scheme) {
  // Only the text is lowered, so `scheme` must be given in lower case.
  if (text.size() < scheme.size()) return false;
  for (std::size_t i = 0; i < scheme.size(); ++i) {
    const char c = text[i];
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c) != scheme[i]) return false;
  }
  return true;
}

}  // namespace

StatusOr<PastedCode> ReadPastedCode(std::string_view pasted) {
  const std::string_view text = Trimmed(pasted);
  if (!StartsWithScheme(text, "http://") && !StartsWithScheme(text, "https://")) {
    // Nothing is checked for a bare code: even all-blank input gives an empty code here.
    return PastedCode{std::nullopt, std::string(text), std::nullopt};
  }
  PastedCode read;
  // No host, port or code holds a "#": the first one starts the fragment.
  std::string_view link = text;
  if (const std::size_t hash = link.find('#'); hash != std::string_view::npos) {
    read.key = std::string(link.substr(hash + 1));
    link = link.substr(0, hash);
  }
  const std::size_t slash = link.rfind('/');
  const StatusOr<ServiceLocation> location = ParseServiceLocation(link.substr(0, slash + 1));
  const std::string named = "the link " + std::string(text);
  if (!location.ok()) {
    return Status::Error(named + " names no usable service: " + location.status().message());
  }
  read.code = std::string(link.substr(slash + 1));
  if (read.code.empty()) return Status::Error(named + " holds no code");
  if (read.code.find('?') != std::string::npos) {
    return Status::Error(named + " holds a query after its code");
  }
  read.service = *location;
  return read;
}

}  // namespace lumerin
