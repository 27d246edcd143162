// A Kutt installation for tests, on loopback, following the public
// documentation of its API v2: POST /api/v2/links (target, customurl, reuse)
// with the key in X-API-KEY, answering 201 with the link (address, link,
// target); errors as {"error": "..."}: 401 for a wrong key (echoing it), 400
// "Custom URL is already in use." and "URL is not valid." (URL validation
// on); a sequential address when no customurl is given; no look-up by
// address, so short links are read by their 302 redirect from /<address>.
#ifndef LUMERIN_TESTSUPPORT_SHORTENERS_KUTT_SERVER_H_
#define LUMERIN_TESTSUPPORT_SHORTENERS_KUTT_SERVER_H_

#include <string>

#include "testsupport/http/httplib_server.h"
#include "testsupport/shorteners/shortener_records.h"

namespace lumerin::testsupport {

class KuttServer {
 public:
  // Serves on 127.0.0.1 and a free port until destroyed.
  explicit KuttServer(ShortenerBehaviour behaviour = {});

  // "http://127.0.0.1:PORT".
  [[nodiscard]] std::string BaseUrl() const { return server_.BaseUrl(); }
  // The links it keeps and what it counted.
  [[nodiscard]] ShortenerRecords& records() { return records_; }

 private:
  void Create(const httplib::Request& request, httplib::Response& answer);

  ShortenerRecords records_;
  HttplibServer server_;
};

}  // namespace lumerin::testsupport

#endif  // LUMERIN_TESTSUPPORT_SHORTENERS_KUTT_SERVER_H_
