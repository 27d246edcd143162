// What the test shorteners (YOURLS, Shlink and Kutt as their public API
// documentation describes them) share: the links they keep, the behaviours a
// test switches on (URL validation, rate limiting, slugs already taken by
// someone else), and counts a test checks afterwards. Safe to use from the
// servers' threads at once.
#ifndef LUMERIN_TESTSUPPORT_SHORTENERS_SHORTENER_RECORDS_H_
#define LUMERIN_TESTSUPPORT_SHORTENERS_SHORTENER_RECORDS_H_

#include <httplib.h>

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumerin::testsupport {

// How a test shortener behaves. The defaults: a well-run installation that
// accepts any http(s) URL.
struct ShortenerBehaviour {
  // The credential it accepts: an API key (Shlink, Kutt) or the signature
  // token (YOURLS).
  std::string apiKey = "test-key-7a1f";
  // YOURLS' login, accepted beside the token.
  std::string username = "ann";
  std::string password = "pw-93kd";
  // Refuses long URLs whose host has no dot, as a check that the target is a
  // real site would refuse Lumerin's records (http://txt1?...).
  bool validateUrls = false;
  // Answers every rateLimitEvery-th API request with HTTP 429 and
  // Retry-After: 1 (0: never).
  int rateLimitEvery = 0;
  // The first this many custom slugs asked for are taken just before the
  // request is served, as if someone else had made them, so they clash.
  int slugsTakenByOthers = 0;
  // Longest long URL accepted (0: any).
  std::size_t maxLongUrl = 0;
};

class ShortenerRecords {
 public:
  // No links yet; `behaviour` holds for the object's life.
  explicit ShortenerRecords(ShortenerBehaviour behaviour) : behaviour_(std::move(behaviour)) {}

  // How the shortener was asked to behave.
  [[nodiscard]] const ShortenerBehaviour& behaviour() const { return behaviour_; }

  // True when this API request is one the rate limit refuses.
  [[nodiscard]] bool RateLimited();

  // When someone else is to take `slug` first: stores it for another URL.
  void MaybeTakenByOthers(const std::string& slug);

  // Stores `longUrl` under `slug` unless the slug is in use; false then.
  [[nodiscard]] bool Add(const std::string& slug, const std::string& longUrl);

  // Stores `longUrl` under the next free sequential code ("1", "2", ...:
  // shorter than Lumerin's codes, as an installation hands them out when no
  // slug is asked for) and returns it.
  [[nodiscard]] std::string AddSequential(const std::string& longUrl);

  // The long URL under `slug`.
  [[nodiscard]] std::optional<std::string> Find(const std::string& slug) const;

  // The first slug holding `longUrl`.
  [[nodiscard]] std::optional<std::string> SlugOf(const std::string& longUrl) const;

  // Why `longUrl` is refused by validation or length, or nullopt.
  [[nodiscard]] std::optional<std::string> RefusalOf(const std::string& longUrl) const;

  // Every slug kept, other people's included.
  [[nodiscard]] std::vector<std::string> Slugs() const;

  // Links kept, and slugs that clashed with one already kept.
  [[nodiscard]] int LinkCount() const;
  [[nodiscard]] int ClashCount() const;
  // API requests refused by the rate limit.
  [[nodiscard]] int RateLimitedCount() const;

  // Serves GET /<slug> with a 302 to its long URL, 404 when unknown.
  void ServeRedirects(httplib::Server& routes, int redirectStatus = 302);

 private:
  const ShortenerBehaviour behaviour_;
  mutable std::mutex mutex_;
  std::map<std::string, std::string> links_;
  int requests_ = 0;
  int takenByOthers_ = 0;
  int clashes_ = 0;
  int rateLimited_ = 0;
  int sequence_ = 0;
};

// Sets `routes` to answer as the web server in front of a real shortener
// does: without Nagle's delay on small answers, and keeping a connection for
// many requests (cpp-httplib's defaults would otherwise cost every request a
// delayed acknowledgement and every fifth one a new connection).
void ServeLikeAWebServer(httplib::Server& routes);

// `value` as a JSON string literal, with "/" written as "\/" as PHP's
// encoder does by default.
[[nodiscard]] std::string JsonLiteral(std::string_view value);

}  // namespace lumerin::testsupport

#endif  // LUMERIN_TESTSUPPORT_SHORTENERS_SHORTENER_RECORDS_H_
