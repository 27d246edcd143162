/*
 * Decides whether short links are written with "https" or "http". RequestScheme answers at once
 * for a TLS listener or an untrusted peer. Otherwise it gathers every X-Forwarded-Proto value of
 * the connection, in the order libmicrohttpd reports them, and SchemeFromForwardedProto looks only
 * at the final entry of the final value. Both return string literals, so the returned views
 * outlive the call.
 */
#include "service/http/forwarded_proto.h"

#include <microhttpd.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <vector>

namespace lumerin {
namespace {

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

constexpr const char* kForwardedProto = "X-Forwarded-Proto";

MHD_Result CollectForwardedProto(void* cls, MHD_ValueKind /*kind*/, const char* key,
                                 const char* value) {
  if (key != nullptr && value != nullptr && strcasecmp(key, kForwardedProto) == 0) {
    static_cast<std::vector<std::string_view>*>(cls)->emplace_back(value);
  }
  return MHD_YES;
}

}  // namespace

std::string_view SchemeFromForwardedProto(std::span<const std::string_view> headerValues) {
  if (headerValues.empty()) return "http";
  const std::string_view last = headerValues.back();
  // For {"https", "http, https "} the last value splits after its comma into " https ", which
  // trims to "https". "https," leaves an empty entry and so gives "http".
  const std::size_t comma = last.rfind(',');
  const std::string_view value =
      Trim(comma == std::string_view::npos ? last : last.substr(comma + 1));
  return EqualsIgnoringCase(value, "https") ? "https" : "http";
}

std::string_view RequestScheme(MHD_Connection* connection, bool servesTls, bool fromTrustedProxy) {
  if (servesTls) return "https";
  if (!fromTrustedProxy) return "http";
  std::vector<std::string_view> values;
  MHD_get_connection_values(connection, MHD_HEADER_KIND, &CollectForwardedProto, &values);
  return SchemeFromForwardedProto(values);
}

}  // namespace lumerin
