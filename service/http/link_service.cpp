/*
 * Turns form bodies into store calls and JSON answers. A create is checked in order (form, url,
 * long URL, alias) and refused at the first failure, else submitted to the store; the store's
 * callback only packs the result, and AnswerCreate later builds the answer and fills the cache. A
 * query tries the cache first, then the store, and remembers only links that were found.
 */
#include "service/http/link_service.h"

#include "service/http/form_decoder.h"
#include "service/store/long_url.h"
#include "service/store/short_code.h"

namespace lumerin {

LinkService::LinkService(LinkStore& store, LinkCache& cache, FailureLog failureLog)
    : store_(store), cache_(cache), failureLog_(std::move(failureLog)) {}

void LinkService::Create(std::string_view body, std::function<void(CreateCompletion)> completed) {
  // Every refusal reaches `completed` synchronously, with an empty result and url, so AnswerCreate
  // hands the refusal back unchanged.
  const auto refuse = [&completed](int httpStatus, std::string_view reason) {
    completed(CreateCompletion{ErrorAnswer(httpStatus, reason), {}, {}});
  };
  const StatusOr<Form> form = DecodeForm(body);
  if (!form.ok()) {
    refuse(400, form.status().message());
    return;
  }
  const std::optional<std::string_view> url = form->Find("url");
  if (!url.has_value()) {
    refuse(400, "missing field url");
    return;
  }
  if (Status status = CheckLongUrl(*url); !status.ok()) {
    refuse(400, status.message());
    return;
  }
  const std::string_view alias = form->Find("alias").value_or("");
  // An empty alias means "draw a code", so whatever AliasRefusal says about it is ignored.
  if (const std::optional<std::string_view> refusal = AliasRefusal(alias);
      !alias.empty() && refusal.has_value()) {
    refuse(400, *refusal);
    return;
  }
  // `url` is a view tied to this call's decoded form, so the callback keeps its own copy for
  // AnswerCreate to use later.
  store_.Submit(
      CreateRequest{std::string(*url), std::string(alias)},
      [url = std::string(*url), completed = std::move(completed)](CreateResult result) mutable {
        completed(CreateCompletion{std::nullopt, std::move(result), std::move(url)});
      });
}

Answer LinkService::AnswerCreate(CreateCompletion completion, std::string_view shortLinkOrigin) {
  if (completion.refusal.has_value()) return std::move(*completion.refusal);
  // Only kStored fills the cache; kUnavailable, like any outcome not handled in the switch, falls
  // through to the 503 answer.
  switch (completion.result.outcome) {
    case CreateOutcome::kStored:
      cache_.Remember(completion.result.code, completion.url);
      return CreatedAnswer(shortLinkOrigin, completion.result.code, completion.url);
    case CreateOutcome::kAliasTaken:
      return ErrorAnswer(409, "alias already stands for another url");
    case CreateOutcome::kUnavailable:
      break;
  }
  return ErrorAnswer(503, "storage unavailable, nothing stored; try again");
}

Answer LinkService::Query(std::string_view body, std::string_view shortLinkOrigin) {
  const StatusOr<Form> form = DecodeForm(body);
  if (!form.ok()) return ErrorAnswer(400, form.status().message());
  const std::optional<std::string_view> shortLink = form->Find("tinyurl");
  if (!shortLink.has_value()) return ErrorAnswer(400, "missing field tinyurl");
  const std::optional<std::string_view> code = CodeFromShortLink(*shortLink);
  if (!code.has_value()) return ErrorAnswer(400, "tinyurl is neither a short link nor a code");
  if (std::optional<std::string> cached = cache_.Find(*code)) {
    return FoundAnswer(shortLinkOrigin, *code, *cached);
  }
  // On a cache miss the store is asked; its error goes to the failure log, while the client gets
  // only a generic 503.
  const StatusOr<std::optional<std::string>> url = store_.FindUrl(*code);
  if (!url.ok()) {
    if (failureLog_) failureLog_("query not answered: " + url.status().message());
    return ErrorAnswer(503, "storage unavailable; try again");
  }
  // "No such code" is not remembered: the code may be created a moment later.
  if (!url->has_value()) return ErrorAnswer(404, "no such short link");
  cache_.Remember(*code, **url);
  return FoundAnswer(shortLinkOrigin, *code, **url);
}

}  // namespace lumerin
