#include "service/store/database_uri_secrets.h"

#include <algorithm>
#include <vector>

namespace lumerin {
namespace {

constexpr std::string_view kMask = "****";

struct UriSecrets {
  bool hasPassword = false;
  std::vector<std::string> texts;  // as written, non-empty
};

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// `text` with each valid "%XY" decoded; anything else is kept as it is.
std::string PercentDecoded(std::string_view text) {
  std::string decoded;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
        HexValue(text[i + 2]) >= 0) {
      decoded.push_back(static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
      i += 2;
    } else {
      decoded.push_back(text[i]);
    }
  }
  return decoded;
}

// Reads the password of "scheme://[USER[:PASSWORD]@]HOST.../DB?K=V&..." as a
// reader that errs towards finding one: the user part ends at the last "@"
// before the parameters, so a password holding "/" or "@" is found whole.
UriSecrets SecretsOf(std::string_view uri) {
  UriSecrets secrets;
  const std::size_t schemeEnd = uri.find("://");
  if (schemeEnd == std::string_view::npos) return secrets;
  const std::string_view rest = uri.substr(schemeEnd + 3);
  const std::size_t queryStart = rest.find('?');
  const std::string_view head = rest.substr(0, queryStart);
  if (const std::size_t at = head.rfind('@'); at != std::string_view::npos) {
    const std::string_view user = head.substr(0, at);
    if (const std::size_t colon = user.find(':'); colon != std::string_view::npos) {
      secrets.hasPassword = true;
      if (colon + 1 < user.size()) secrets.texts.emplace_back(user.substr(colon + 1));
    }
  }
  if (queryStart == std::string_view::npos) return secrets;
  std::string_view query = rest.substr(queryStart + 1);
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    const std::size_t equals = pair.find('=');
    const std::string key = PercentDecoded(pair.substr(0, equals));
    if (key != "password" && key != "sslpassword") continue;
    secrets.hasPassword = true;
    if (equals != std::string_view::npos && equals + 1 < pair.size()) {
      secrets.texts.emplace_back(pair.substr(equals + 1));
    }
  }
  return secrets;
}

void ReplaceAll(std::string* text, std::string_view secret) {
  for (std::size_t at = text->find(secret); at != std::string::npos;
       at = text->find(secret, at + kMask.size())) {
    text->replace(at, secret.size(), kMask);
  }
}

}  // namespace

Status RefuseUriPassword(std::string_view uri, std::string_view option) {
  if (!SecretsOf(uri).hasPassword) return Status();
  return Status::Error(std::string(option) +
                       ": the URI holds a password, which every local user could read in the "
                       "process list; give it in ~/.pgpass, PGPASSFILE or --db-password-file "
                       "instead");
}

std::string UriWithPassword(std::string_view uri, std::string_view password) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string result(uri);
  result += uri.find('?') == std::string_view::npos ? "?password=" : "&password=";
  for (const char c : password) {
    const auto byte = static_cast<unsigned char>(c);
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' ||
        c == '_' || c == '.' || c == '~') {
      result.push_back(c);
    } else {
      result.push_back('%');
      result.push_back(kHex[byte >> 4]);
      result.push_back(kHex[byte & 0x0F]);
    }
  }
  return result;
}

std::string ScrubUriSecrets(std::string message, std::string_view uri) {
  std::vector<std::string> secrets = SecretsOf(uri).texts;
  const std::size_t written = secrets.size();
  for (std::size_t i = 0; i < written; ++i) {
    std::string decoded = PercentDecoded(secrets[i]);
    if (!decoded.empty() && decoded != secrets[i]) secrets.push_back(std::move(decoded));
  }
  // The longest first, so that a secret inside another is not left in part.
  std::sort(secrets.begin(), secrets.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  for (const std::string& secret : secrets) ReplaceAll(&message, secret);
  return message;
}

}  // namespace lumerin
