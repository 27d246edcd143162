// The service's web pages: which paths they answer and with what headers.
//
//   GET /          the home page: what the service is, the restore form and
//                  the shorten form
//   GET /CODE      the restore page, for any path that has a code's form
//                  (5 to 32 of 0-9A-Za-z and "_"); its script reads the code
//   GET /assets/…  a script, style or image, under its content-hashed name
//
// HEAD is answered like GET (libmicrohttpd sends no body); any other method
// on these paths is 405. Every page and asset is compiled into the program.
// Pages are never cached; assets are cached for a year, since their names
// change with their content. Every answer forbids framing, inline script and
// style, requests to other origins and sending a referrer, so that a code in
// the address cannot leak to another site.
#ifndef LUMERIN_SERVICE_HTTP_PAGE_ROUTES_H_
#define LUMERIN_SERVICE_HTTP_PAGE_ROUTES_H_

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumerin {

// What to answer a request for a page path.
struct PageAnswer {
  int httpStatus = 0;
  std::string body;
  const char* contentType = nullptr;
  const char* allow = nullptr;  // the Allow header of a 405, or none
  // Every further header (security and caching), name and value.
  std::vector<std::pair<std::string, std::string>> headers;
};

// The answer for `method` on `path` when it is a page path (the home page, a
// code's form, an embedded asset); nullopt for every other path, which the
// caller routes on.
//   AnswerPage("GET", "/Ab3dE")->httpStatus == 200   (the restore page)
//   AnswerPage("POST", "/")->httpStatus == 405
//   AnswerPage("GET", "/create.php") == std::nullopt
[[nodiscard]] std::optional<PageAnswer> AnswerPage(std::string_view method, std::string_view path);

}  // namespace lumerin

#endif  // LUMERIN_SERVICE_HTTP_PAGE_ROUTES_H_
