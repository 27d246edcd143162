// A link service as shortening and restoring see it: a place that keeps long
// URLs under short codes. Whatever protocol a service speaks (our own
// create/query contract, another shortener's API, an in-process store for
// tests), its client implements this interface, and the transfer routines
// (shortening.h, restoring.h, transfer.h) work through it alone.
//
// Every answer is a value: the code or the long URL, or a Status whose code
// says what kind of failure it was, in the canonical meanings below, so that
// retrying, timing out and the words shown to users work the same for every
// kind of service.
#ifndef LUMERIN_LINKSTORE_LINK_SERVICE_H_
#define LUMERIN_LINKSTORE_LINK_SERVICE_H_

#include <chrono>
#include <optional>
#include <stop_token>
#include <string_view>

#include "base/status.h"
#include "text/text_types.h"

namespace lumerin {

// How long one request may take, and the token that abandons it.
struct RequestControl {
  std::chrono::milliseconds deadline{std::chrono::seconds(60)};
  std::stop_token stop;
};

// What one request to a link service brought.
struct LinkAnswer {
  // The code (Store) or the long URL (Look); never empty when ok. Otherwise
  // the failure, by code:
  //   kUnavailable        the service could not be reached
  //   kDeadlineExceeded   the request outlasted control.deadline
  //   kCancelled          control.stop was requested
  //   kResourceExhausted  the service is busy; retryAfter may say how long
  //                       it asks the client to wait
  //   kNotFound           Look: the service has no record under the code
  //   kFailedPrecondition Store: the service handed out something that is
  //                       not a code (record_format.h), say because it is
  //                       configured to write links another way; the
  //                       message is what it handed out
  //   kUnauthenticated    the service refused the credential (a shortener's
  //                       API key, signature token or login); the message
  //                       says which setting to check
  //   kInvalidArgument    Store: the service refused the long URL (URL
  //                       validation, a blocked host, a length limit); the
  //                       message says what to change in its settings.
  //                       Look: what the code leads to is not a record
  //   kPermissionDenied   no secure connection: the message says why (an
  //                       https certificate not trusted, say)
  //   kUnknown            any other error answer, or an answer that could
  //                       not be read; the message is the service's own
  //                       words when it gave some, else what was wrong
  StatusOr<Text> value;
  // With kResourceExhausted: the wait the service asked for, 0 when it named
  // none. Otherwise 0.
  std::chrono::seconds retryAfter{0};
};

// A link service. Implementations keep no state that one request changes for
// the next beyond the service's own records, and every member may be called
// from several threads at once.
class LinkService {
 public:
  virtual ~LinkService() = default;

  // Stores `longUrl` (a record of record_format.h, at most 1812 bytes of
  // printable ASCII) and gives the code the service keeps it under: at least
  // kMinCodeLength bytes, none of them "/", ":", "-", a blank or a control
  // byte. A service may give a long URL it already holds its earlier code.
  [[nodiscard]] virtual LinkAnswer Store(std::string_view longUrl,
                                         const RequestControl& control) const = 0;

  // The long URL the service keeps under `code` (passed as it comes), byte
  // for byte as it was stored.
  [[nodiscard]] virtual LinkAnswer Look(std::string_view code,
                                        const RequestControl& control) const = 0;

  // The short link a person is given for `code`: this service's link prefix
  // followed by the code.
  [[nodiscard]] virtual Text ShortLink(std::string_view code) const = 0;

  // The code inside `link` when it is one of this service's short links (as
  // ShortLink writes them), nullopt for any other text.
  [[nodiscard]] virtual std::optional<Text> CodeOfLink(std::string_view link) const = 0;
};

}  // namespace lumerin

#endif  // LUMERIN_LINKSTORE_LINK_SERVICE_H_
