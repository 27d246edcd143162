/*
 * Turns a TransferOutcome into words and status codes. DescribeTransferFailure writes an English
 * sentence for each failure, adding the detail where one is carried. TransferStatusCode maps each
 * failure to one canonical StatusCode. TransferStatus combines the two and returns success only
 * for kNone. A new TransferFailure needs a case in both switches, or it ends in the empty text and
 * kUnknown after them.
 */
#include <string>

#include "linkstore/transfer.h"

namespace lumerin {

namespace {

// `words`, then ": " and `detail` when there is one.
std::string WithDetail(std::string words, const std::string& detail) {
  // An empty detail gives the words alone, with no trailing ": ".
  return detail.empty() ? words : words + ": " + detail;
}

}  // namespace

std::string DescribeTransferFailure(const TransferOutcome& outcome) {
  const std::string& detail = outcome.detail;
  switch (outcome.failure) {
    case TransferFailure::kNone:
      // notValidText under kNone is a warning beside a restored text, not a failure;
      // TransferStatus still returns success for it, as it looks only at failure.
      return outcome.notValidText ? "the bytes are not valid text: wrong key or damaged record"
                                  : std::string();
    case TransferFailure::kTooLong:
      // detail holds the byte excess as decimal text, and only "1" takes the singular: detail "3"
      // with maxTextBytes 134999 gives "the text is 3 bytes too long (at most 134999 bytes can be
      // shortened)".
      return "the text is " + detail + (detail == "1" ? " byte" : " bytes") +
             " too long (at most " + std::to_string(outcome.maxTextBytes) +
             " bytes can be shortened)";
    case TransferFailure::kServiceUnreachable:
      return "the service could not be reached";
    case TransferFailure::kTimedOut:
      return "the service timed out";
    case TransferFailure::kServiceBusy:
      return "the service is busy; try again later";
    case TransferFailure::kServiceError:
      // For an untrusted connection the detail already is the whole reason, so it stands without
      // the "answered an error" prefix.
      if (outcome.notTrusted) return detail;
      return WithDetail("the service answered an error", detail);
    case TransferFailure::kNoRecord:
      return "the service has no record under that code";
    case TransferFailure::kNotOurRecord:
      return "the record under that code was not made by Lumerin";
    case TransferFailure::kPartMissing:
      // With notValidText set, the missing parts are put down to a wrong key or a damaged record
      // and the detail is dropped; otherwise the detail, if any, is appended.
      return WithDetail(outcome.notValidText
                            ? "the parts cannot be found: wrong key or damaged record"
                            : "a part of the text is missing at the service",
                        outcome.notValidText ? std::string() : detail);
    case TransferFailure::kPartNotStored:
      return WithDetail("a part of the text was not stored", detail);
    case TransferFailure::kCodeListTooLong:
      return "the text has too many parts for this service's code length";
    case TransferFailure::kNotACode:
      return WithDetail("the service answered a link that is not a code", detail);
    case TransferFailure::kCancelled:
      return "cancelled";
    case TransferFailure::kDamagedRecord:
      return WithDetail("the record under that code is damaged", detail);
    case TransferFailure::kAuthenticationRefused:
      return WithDetail("authentication refused", detail);
    case TransferFailure::kLongUrlRefused:
      return WithDetail("long URL refused", detail);
    case TransferFailure::kWrongKey:
      return "wrong key";
  }
  // Reached only for a value outside the enumerators, since every case returns.
  return std::string();
}

StatusCode TransferStatusCode(TransferFailure failure) {
  // Several failures share a code, so a caller branching on the code cannot tell, say, kTooLong
  // from kNotOurRecord; only the TransferFailure keeps them apart.
  switch (failure) {
    case TransferFailure::kNone:
      return StatusCode::kOk;
    case TransferFailure::kTooLong:
    case TransferFailure::kNotOurRecord:
    case TransferFailure::kLongUrlRefused:
      return StatusCode::kInvalidArgument;
    case TransferFailure::kAuthenticationRefused:
      return StatusCode::kUnauthenticated;
    case TransferFailure::kServiceUnreachable:
      return StatusCode::kUnavailable;
    case TransferFailure::kTimedOut:
      return StatusCode::kDeadlineExceeded;
    case TransferFailure::kServiceBusy:
      return StatusCode::kResourceExhausted;
    case TransferFailure::kNoRecord:
    case TransferFailure::kPartMissing:
      return StatusCode::kNotFound;
    case TransferFailure::kCodeListTooLong:
    case TransferFailure::kNotACode:
      return StatusCode::kFailedPrecondition;
    case TransferFailure::kCancelled:
      return StatusCode::kCancelled;
    case TransferFailure::kDamagedRecord:
      return StatusCode::kDataLoss;
    case TransferFailure::kWrongKey:
      return StatusCode::kPermissionDenied;
    case TransferFailure::kServiceError:
    case TransferFailure::kPartNotStored:
      return StatusCode::kUnknown;
  }
  // The same fallback for values outside the enumerators.
  return StatusCode::kUnknown;
}

Status TransferStatus(const TransferOutcome& outcome) {
  // On success, detail and notValidText are not looked at.
  if (outcome.failure == TransferFailure::kNone) return Status();
  return Status(TransferStatusCode(outcome.failure), DescribeTransferFailure(outcome));
}

}  // namespace lumerin
