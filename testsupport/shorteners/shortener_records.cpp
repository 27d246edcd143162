/*
 * Keeps the link map and counters that the fake shorteners' handlers share. Methods touching
 * links_ or the counters lock mutex_ for their whole body, while RefusalOf() reads only the
 * constant behaviour_ and takes no lock. A handler calls RateLimited() first, then RefusalOf(),
 * then either MaybeTakenByOthers() followed by Add(), or AddSequential(). ServeRedirects() adds
 * the GET route that every server shares.
 */
#include "testsupport/shorteners/shortener_records.h"

namespace lumerin::testsupport {

bool ShortenerRecords::RateLimited() {
  const std::lock_guard lock(mutex_);
  ++requests_;
  // Refused calls count too: with rateLimitEvery 3, calls 3, 6, 9 and so on are refused, whatever
  // they were for.
  const bool limited = behaviour_.rateLimitEvery > 0 && requests_ % behaviour_.rateLimitEvery == 0;
  if (limited) ++rateLimited_;
  return limited;
}

void ShortenerRecords::MaybeTakenByOthers(const std::string& slug) {
  const std::lock_guard lock(mutex_);
  // The counter advances even when the slug is already stored, since emplace then keeps the old
  // URL.
  if (takenByOthers_ >= behaviour_.slugsTakenByOthers) return;
  ++takenByOthers_;
  links_.emplace(slug, "https://example.org/someone-else");
}

bool ShortenerRecords::Add(const std::string& slug, const std::string& longUrl) {
  const std::lock_guard lock(mutex_);
  // emplace never overwrites, so a clash keeps the old URL and is only counted.
  if (!links_.emplace(slug, longUrl).second) {
    ++clashes_;
    return false;
  }
  return true;
}

std::string ShortenerRecords::AddSequential(const std::string& longUrl) {
  const std::lock_guard lock(mutex_);
  std::string slug;
  // Skips codes already taken: with a custom "2" kept, the code after "1" is "3", and sequence_
  // stays past the skipped one.
  do {
    slug = std::to_string(++sequence_);
  } while (links_.contains(slug));
  links_.emplace(slug, longUrl);
  return slug;
}

std::optional<std::string> ShortenerRecords::Find(const std::string& slug) const {
  const std::lock_guard lock(mutex_);
  const auto found = links_.find(slug);
  if (found == links_.end()) return std::nullopt;
  return found->second;
}

std::optional<std::string> ShortenerRecords::SlugOf(const std::string& longUrl) const {
  const std::lock_guard lock(mutex_);
  // The map runs in key order, so "first" means the smallest slug as text: "10" comes before "2".
  for (const auto& [slug, url] : links_) {
    if (url == longUrl) return slug;
  }
  return std::nullopt;
}

std::optional<std::string> ShortenerRecords::RefusalOf(const std::string& longUrl) const {
  // The length limit applies whether or not validation is on.
  if (behaviour_.maxLongUrl > 0 && longUrl.size() > behaviour_.maxLongUrl) {
    return "the URL is longer than " + std::to_string(behaviour_.maxLongUrl) + " characters";
  }
  if (!behaviour_.validateUrls) return std::nullopt;
  const std::size_t scheme = longUrl.find("://");
  if (scheme == std::string::npos) return "the URL has no scheme";
  const std::string host =
      longUrl.substr(scheme + 3, longUrl.find_first_of("/?#", scheme + 3) - (scheme + 3));
  if (host.find('.') == std::string::npos) return "the host " + host + " does not resolve";
  return std::nullopt;
}

std::vector<std::string> ShortenerRecords::Slugs() const {
  const std::lock_guard lock(mutex_);
  std::vector<std::string> slugs;
  for (const auto& link : links_) slugs.push_back(link.first);
  return slugs;
}

int ShortenerRecords::LinkCount() const {
  const std::lock_guard lock(mutex_);
  return static_cast<int>(links_.size());
}

int ShortenerRecords::RateLimitedCount() const {
  const std::lock_guard lock(mutex_);
  return rateLimited_;
}

int ShortenerRecords::ClashCount() const {
  const std::lock_guard lock(mutex_);
  return clashes_;
}

void ShortenerRecords::ServeRedirects(httplib::Server& routes, int redirectStatus) {
  routes.Get(R"(/([^/]+))",
             [this, redirectStatus](const httplib::Request& request, httplib::Response& answer) {
               // The pattern matches a single segment, so deeper paths are not routed here.
               const std::optional<std::string> longUrl = Find(request.matches[1]);
               if (!longUrl) {
                 answer.status = 404;
                 answer.set_content("<html><body>Not found</body></html>", "text/html");
                 return;
               }
               answer.status = redirectStatus;
               // A redirect carries only the Location header and no body.
               answer.set_header("Location", *longUrl);
             });
}

void ServeLikeAWebServer(httplib::Server& routes) {
  routes.set_tcp_nodelay(true);
  routes.set_keep_alive_max_count(1000);
}

std::string JsonLiteral(std::string_view value) {
  std::string out = "\"";
  for (const char c : value) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '/':
        out += "\\/";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          static constexpr char kHex[] = "0123456789abcdef";
          out += "\\u00";
          out += kHex[(c >> 4) & 0x0F];
          out += kHex[c & 0x0F];
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

}  // namespace lumerin::testsupport
