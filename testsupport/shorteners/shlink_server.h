// A Shlink installation for tests, on loopback, following the public
// documentation of its REST API v3: POST /rest/v3/short-urls (longUrl,
// customSlug, findIfExists) and GET /rest/v3/short-urls/{shortCode}, the key
// in X-Api-Key, errors as problem+json (invalid-api-key 401, non-unique-slug
// 400, invalid-url 400 with URL validation on, short-url-not-found 404), a
// sequential short code when no slug is asked for, 302 redirects from
// /<shortCode>. With `looseSlugs`, slugs are folded to lower case and matched
// in any case, as in Shlink's loose short-URL mode. Its invalid-api-key
// answer echoes the key it was given.
#ifndef LUMERIN_TESTSUPPORT_SHORTENERS_SHLINK_SERVER_H_
#define LUMERIN_TESTSUPPORT_SHORTENERS_SHLINK_SERVER_H_

#include <string>

#include "testsupport/http/httplib_server.h"
#include "testsupport/shorteners/shortener_records.h"

namespace lumerin::testsupport {

class ShlinkServer {
 public:
  // Serves on 127.0.0.1 and a free port until destroyed.
  explicit ShlinkServer(ShortenerBehaviour behaviour = {}, bool looseSlugs = false);

  // "http://127.0.0.1:PORT".
  [[nodiscard]] std::string BaseUrl() const { return server_.BaseUrl(); }
  // The links it keeps and what it counted.
  [[nodiscard]] ShortenerRecords& records() { return records_; }

 private:
  // False, with the problem answered, when the request may not be served.
  [[nodiscard]] bool Admit(const httplib::Request& request, httplib::Response& answer);
  void Create(const httplib::Request& request, httplib::Response& answer);
  void Get(const httplib::Request& request, httplib::Response& answer);
  [[nodiscard]] std::string ShortUrlJson(const std::string& code, const std::string& longUrl) const;

  const bool looseSlugs_;
  ShortenerRecords records_;
  HttplibServer server_;
};

}  // namespace lumerin::testsupport

#endif  // LUMERIN_TESTSUPPORT_SHORTENERS_SHLINK_SERVER_H_
