// The two operations of the service, from request body to answer, without
// any HTTP: what a fuzz target or a unit test can drive directly.
//
// Create: form fields url (required), alias (optional; empty means "draw a
// code") and access_type (ignored). Query: form fields tinyurl (required: a
// short link "http://HOST/CODE" or "https://HOST/CODE" with any HOST, or a
// bare code) and
// access_type (ignored). Unknown fields are ignored; malformed bodies and
// values are refused.
//
// Answers (bodies as in json_answers.h):
//   200  create stored / query found
//   400  malformed form, missing field, unacceptable url, alias or short link
//   404  query of a code that stands for nothing
//   409  alias that stands for another URL
//   503  the store failed; nothing was stored, the client may try again
//
// Short links are written as "SCHEME://HOST/CODE" with the origin
// "SCHEME://HOST" the caller names for each request (the HTTP layer picks
// --public-host, or the request's own Host header when it is acceptable, and
// the scheme the request came by unless --public-host fixes it).
//
// Aliases: an alias that is free is stored for the URL, also when the URL
// already has a code (the URL then has several codes, and a create without
// alias keeps answering with its first one). An alias that already stands for
// the same URL is answered as stored.
#ifndef LUMERIN_SERVICE_HTTP_LINK_SERVICE_H_
#define LUMERIN_SERVICE_HTTP_LINK_SERVICE_H_

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "service/http/json_answers.h"
#include "service/store/link_cache.h"
#include "service/store/link_store.h"

namespace lumerin {

// What a create came to: a refusal decided before the store was asked, or
// the store's result for the long URL. The store's thread only moves it
// along; LinkService::AnswerCreate turns it into the answer.
struct CreateCompletion {
  std::optional<Answer> refusal;
  CreateResult result;
  std::string url;
};

class LinkService {
 public:
  // Serves creates and queries from `store`, with `cache` in front of its
  // lookups: a query asks the cache first, and a link the store finds or
  // commits is remembered in it. Both must outlive the service. Failed
  // lookups are reported to `failureLog` when set.
  LinkService(LinkStore& store, LinkCache& cache, FailureLog failureLog = nullptr);

  // Handles a create body: refuses a malformed one at once, else queues it
  // with the store. Calls `completed` exactly once, either before returning
  // (a refusal) or later on a thread of the store, once the batch holding
  // the create is durable. That thread answers every batch of the store in
  // turn, so it only hands the completion over: the answer (a JSON copy of
  // the long URL) and the cache entry are made by AnswerCreate, on the
  // caller's thread. Thread-safe.
  void Create(std::string_view body, std::function<void(CreateCompletion)> completed);

  // The answer to a completed create, with short links under
  // `shortLinkOrigin` ("http://host" or "https://host:port"); a stored link
  // is remembered in the cache.
  // Thread-safe.
  [[nodiscard]] Answer AnswerCreate(CreateCompletion completion, std::string_view shortLinkOrigin);

  // Handles a query body, answering short links under `shortLinkOrigin`.
  // Thread-safe.
  [[nodiscard]] Answer Query(std::string_view body, std::string_view shortLinkOrigin);

  // False while creates cannot be stored (LinkStore::healthy). Thread-safe.
  [[nodiscard]] bool healthy() const { return store_.healthy(); }

 private:
  LinkStore& store_;
  LinkCache& cache_;
  const FailureLog failureLog_;
};

}  // namespace lumerin

#endif  // LUMERIN_SERVICE_HTTP_LINK_SERVICE_H_
