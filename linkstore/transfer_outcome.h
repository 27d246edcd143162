// Building the results of the transfer routines (inside linkstore/ only).
#ifndef LUMERIN_LINKSTORE_TRANSFER_OUTCOME_H_
#define LUMERIN_LINKSTORE_TRANSFER_OUTCOME_H_

#include <string>
#include <utility>

#include "base/status.h"
#include "linkstore/transfer.h"

namespace lumerin {

[[nodiscard]] inline TransferOutcome MakeOutcome(Text text,
                                                 TransferFailure failure = TransferFailure::kNone,
                                                 std::string detail = {}) {
  TransferOutcome outcome;
  outcome.text = std::move(text);
  outcome.failure = failure;
  outcome.detail = std::move(detail);
  return outcome;
}

// The outcome `text` for a link service's failure `status` (link_service.h):
// its reason by code, and as detail the service's own words where the code
// carries them (not found, not a code, credentials or a long URL refused,
// any other error answer). kInvalidArgument is a Store's refusal; a Look's
// is mapped by its caller.
[[nodiscard]] inline TransferOutcome OutcomeOfFailure(Text text, const Status& status) {
  switch (status.code()) {
    case StatusCode::kUnavailable:
      return MakeOutcome(std::move(text), TransferFailure::kServiceUnreachable);
    case StatusCode::kDeadlineExceeded:
      return MakeOutcome(std::move(text), TransferFailure::kTimedOut);
    case StatusCode::kCancelled:
      return MakeOutcome(std::move(text), TransferFailure::kCancelled);
    case StatusCode::kResourceExhausted:
      return MakeOutcome(std::move(text), TransferFailure::kServiceBusy);
    case StatusCode::kNotFound:
      return MakeOutcome(std::move(text), TransferFailure::kNoRecord, status.message());
    case StatusCode::kFailedPrecondition:
      return MakeOutcome(std::move(text), TransferFailure::kNotACode, status.message());
    case StatusCode::kUnauthenticated:
      return MakeOutcome(std::move(text), TransferFailure::kAuthenticationRefused,
                         status.message());
    case StatusCode::kInvalidArgument:
      return MakeOutcome(std::move(text), TransferFailure::kLongUrlRefused, status.message());
    case StatusCode::kPermissionDenied: {
      TransferOutcome outcome =
          MakeOutcome(std::move(text), TransferFailure::kServiceError, status.message());
      outcome.notTrusted = true;
      return outcome;
    }
    default:
      return MakeOutcome(std::move(text), TransferFailure::kServiceError, status.message());
  }
}

}  // namespace lumerin

#endif  // LUMERIN_LINKSTORE_TRANSFER_OUTCOME_H_
