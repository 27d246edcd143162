// A link service inside the test process, behind the LinkService interface:
// records in a map, no network, every failure on request. For unit tests of
// shortening and restoring whose subject is the logic above the service
// (record formats, code lists, ordering, reasons, retries, stops); tests of
// the real client and the real service use those instead.
//
// Codes are decimal counters zero-padded to the code length ("00001",
// "00002", ...), handed out in the order the stores arrive; a long URL stored
// twice gets two codes. Safe to use from several threads at once.
//
// Example:
//   InMemoryLinkService service;
//   service.SetFault([](const MemoryRequest& request) -> std::optional<LinkAnswer> {
//     if (request.store && request.argument.starts_with(kIndexMarker)) return RefusedAnswer();
//     return std::nullopt;
//   });
//   EXPECT_EQ(ShortenText(service, longText, "k"), "");
#ifndef LUMERIN_TESTSUPPORT_LINKSTORE_IN_MEMORY_LINK_SERVICE_H_
#define LUMERIN_TESTSUPPORT_LINKSTORE_IN_MEMORY_LINK_SERVICE_H_

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "linkstore/link_service.h"

namespace lumerin::testsupport {

// One request as the fault hook sees it.
struct MemoryRequest {
  // Store (true) or Look (false).
  bool store = false;
  // The long URL to store, or the code to look up.
  std::string argument;
  // Its 1-based number among all requests of its kind so far.
  int number = 0;
};

// Failures a fault may answer with, as a service would give them.
// kUnavailable: the service cannot be reached.
[[nodiscard]] LinkAnswer UnreachableAnswer();
// kResourceExhausted, asking for `retryAfter` (0: no wait named).
[[nodiscard]] LinkAnswer BusyAnswer(std::chrono::seconds retryAfter);
// kUnknown with the service's words "refused".
[[nodiscard]] LinkAnswer RefusedAnswer();

class InMemoryLinkService final : public LinkService {
 public:
  // Decides how to answer `request` instead of serving it; nullopt serves it.
  // Called for every request, outside the service's lock, so it may wait.
  using Fault = std::function<std::optional<LinkAnswer>(const MemoryRequest& request)>;

  // A service handing out codes of `codeLength` digits.
  explicit InMemoryLinkService(int codeLength = 5);

  InMemoryLinkService(const InMemoryLinkService&) = delete;
  InMemoryLinkService& operator=(const InMemoryLinkService&) = delete;

  // Unless the fault answers or control.stop is requested (kCancelled):
  // stores `longUrl` under the next code.
  [[nodiscard]] LinkAnswer Store(std::string_view longUrl,
                                 const RequestControl& control) const override;
  // Unless the fault answers or control.stop is requested (kCancelled): the
  // long URL under `code`, kNotFound ("no such code") when there is none.
  [[nodiscard]] LinkAnswer Look(std::string_view code,
                                const RequestControl& control) const override;
  // "http://links.test/" + code.
  [[nodiscard]] Text ShortLink(std::string_view code) const override;
  // The rest of `link` after "http://links.test/" when it is not empty and
  // holds no "/"; nullopt otherwise.
  [[nodiscard]] std::optional<Text> CodeOfLink(std::string_view link) const override;

  // Replaces the fault hook (empty: every request served).
  void SetFault(Fault fault);
  // Stores `longUrl` under `code`, replacing what stood there.
  void Put(const std::string& code, const std::string& longUrl);
  // Forgets the record under `code`, as a service that lost it.
  void Erase(const std::string& code);

  // The long URL of every store received, in order, failed ones included.
  [[nodiscard]] std::vector<std::string> StoredLongUrls() const;
  // The code of every look-up received, in order, failed ones included.
  [[nodiscard]] std::vector<std::string> LookedUpCodes() const;

 private:
  // Notes the request and gives the fault's answer for it, if any.
  std::optional<LinkAnswer> Receive(bool store, std::string_view argument) const;

  const int codeLength_;
  mutable std::mutex mutex_;
  Fault fault_;                                         // guarded by mutex_
  mutable std::map<std::string, std::string> records_;  // guarded by mutex_
  mutable std::vector<std::string> stored_;             // guarded by mutex_
  mutable std::vector<std::string> lookedUp_;           // guarded by mutex_
  mutable int codesHandedOut_ = 0;                      // guarded by mutex_
};

}  // namespace lumerin::testsupport

#endif  // LUMERIN_TESTSUPPORT_LINKSTORE_IN_MEMORY_LINK_SERVICE_H_
