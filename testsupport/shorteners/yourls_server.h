// A YOURLS installation for tests, on loopback, following the public
// documentation of yourls-api.php: action=shorturl and action=expand, by GET
// or form POST, with format=json; authentication by the signature token, its
// time-limited form (timestamp, md5(timestamp + token), valid 12 hours) or
// username and password; keywords normalised to lower-case letters and
// digits; one keyword per long URL (error:url with the existing keyword);
// error:keyword for a keyword in use; a sequential keyword when none is
// asked for; 301 redirects from /<keyword>. Its "bad credentials" answer
// echoes what it was given, as a careless plugin might, so tests can check
// that the client never passes such words on.
//
//   YourlsServer yourls;
//   YourlsLinkService service({.baseUrl = yourls.BaseUrl(), .signatureToken = "test-key-7a1f"});
#ifndef LUMERIN_TESTSUPPORT_SHORTENERS_YOURLS_SERVER_H_
#define LUMERIN_TESTSUPPORT_SHORTENERS_YOURLS_SERVER_H_

#include <string>

#include "testsupport/http/httplib_server.h"
#include "testsupport/shorteners/shortener_records.h"

namespace lumerin::testsupport {

class YourlsServer {
 public:
  // Serves on 127.0.0.1 and a free port until destroyed.
  explicit YourlsServer(ShortenerBehaviour behaviour = {});

  // "http://127.0.0.1:PORT".
  [[nodiscard]] std::string BaseUrl() const { return server_.BaseUrl(); }
  // The links it keeps and what it counted.
  [[nodiscard]] ShortenerRecords& records() { return records_; }

 private:
  void Serve(const httplib::Request& request, httplib::Response& answer);
  [[nodiscard]] bool Authenticated(const httplib::Request& request) const;
  void Shorten(const httplib::Request& request, httplib::Response& answer);
  void Expand(const httplib::Request& request, httplib::Response& answer);

  ShortenerRecords records_;
  HttplibServer server_;
};

}  // namespace lumerin::testsupport

#endif  // LUMERIN_TESTSUPPORT_SHORTENERS_YOURLS_SERVER_H_
