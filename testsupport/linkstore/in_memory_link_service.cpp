/*
 * Keeps an in-memory map of codes to long URLs and serves Store and Look from it. Each request
 * first goes through Receive, which logs its argument per kind under the mutex and copies the
 * fault hook, then calls the hook outside the lock. If the hook gives an answer, that answer
 * replaces the request. Otherwise a requested stop gives kCancelled, and the request is served
 * from records_ under the lock. ShortLink and CodeOfLink convert between codes and links with one
 * fixed prefix and touch no state.
 */
#include "testsupport/linkstore/in_memory_link_service.h"

#include <utility>

namespace lumerin::testsupport {

namespace {

// ShortLink builds links with this prefix and CodeOfLink strips it, so a link made by one is
// always parsed back by the other.
constexpr std::string_view kLinkPrefix = "http://links.test/";

}  // namespace

LinkAnswer UnreachableAnswer() {
  return LinkAnswer{UnavailableError("no connection to the service")};
}

LinkAnswer BusyAnswer(std::chrono::seconds retryAfter) {
  return LinkAnswer{ResourceExhaustedError("busy"), retryAfter};
}

LinkAnswer RefusedAnswer() { return LinkAnswer{UnknownError("refused")}; }

InMemoryLinkService::InMemoryLinkService(int codeLength) : codeLength_(codeLength) {}

std::optional<LinkAnswer> InMemoryLinkService::Receive(bool store,
                                                       std::string_view argument) const {
  MemoryRequest request;
  request.store = store;
  request.argument = std::string(argument);
  // The hook is copied under the lock and called after releasing it. A concurrent SetFault cannot
  // swap it mid-call, and the hook may wait or call back into the service without deadlocking.
  Fault fault;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string>& log = store ? stored_ : lookedUp_;
    log.push_back(request.argument);
    // The size after the push gives a 1-based count per kind, so the first Store and the first
    // Look are both number 1.
    request.number = static_cast<int>(log.size());
    fault = fault_;
  }
  if (!fault) return std::nullopt;
  return fault(request);
}

LinkAnswer InMemoryLinkService::Store(std::string_view longUrl,
                                      const RequestControl& control) const {
  if (std::optional<LinkAnswer> answer = Receive(true, longUrl)) return std::move(*answer);
  // The stop is checked only after the hook declines, so a faulted request is logged and answered
  // even when a stop was requested.
  if (control.stop.stop_requested()) return LinkAnswer{CancelledError("stopped")};
  std::lock_guard<std::mutex> lock(mutex_);
  // The counter advances only for stores that are served, not for faulted or cancelled ones. With
  // codeLength_ 5, the third such store gives "3", padded to "00003"; a counter wider than
  // codeLength_ is kept whole, not cut.
  std::string code = std::to_string(++codesHandedOut_);
  if (static_cast<int>(code.size()) < codeLength_) {
    code.insert(0, static_cast<std::size_t>(codeLength_) - code.size(), '0');
  }
  // A code placed earlier by Put is overwritten once the counter reaches it.
  records_[code] = std::string(longUrl);
  return LinkAnswer{Text(code)};
}

LinkAnswer InMemoryLinkService::Look(std::string_view code, const RequestControl& control) const {
  if (std::optional<LinkAnswer> answer = Receive(false, code)) return std::move(*answer);
  if (control.stop.stop_requested()) return LinkAnswer{CancelledError("stopped")};
  std::lock_guard<std::mutex> lock(mutex_);
  const auto record = records_.find(std::string(code));
  if (record == records_.end()) return LinkAnswer{NotFoundError("no such code")};
  return LinkAnswer{Text(record->second)};
}

Text InMemoryLinkService::ShortLink(std::string_view code) const {
  return std::string(kLinkPrefix) + std::string(code);
}

std::optional<Text> InMemoryLinkService::CodeOfLink(std::string_view link) const {
  if (!link.starts_with(kLinkPrefix)) return std::nullopt;
  const std::string_view code = link.substr(kLinkPrefix.size());
  if (code.empty() || code.find('/') != std::string_view::npos) return std::nullopt;
  return Text(code);
}

void InMemoryLinkService::SetFault(Fault fault) {
  std::lock_guard<std::mutex> lock(mutex_);
  fault_ = std::move(fault);
}

void InMemoryLinkService::Put(const std::string& code, const std::string& longUrl) {
  std::lock_guard<std::mutex> lock(mutex_);
  records_[code] = longUrl;
}

void InMemoryLinkService::Erase(const std::string& code) {
  std::lock_guard<std::mutex> lock(mutex_);
  records_.erase(code);
}

std::vector<std::string> InMemoryLinkService::StoredLongUrls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Returns a copy, so callers can read it while other threads keep logging.
  return stored_;
}

std::vector<std::string> InMemoryLinkService::LookedUpCodes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lookedUp_;
}

}  // namespace lumerin::testsupport
