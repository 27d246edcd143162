// Shortening and restoring with the caller in control: parts sent and looked
// up several at a time, progress reported, a stop and a deadline honoured,
// and the reason of a failure given as a value beside the result text.
//
// In the compatible format (the default) what is stored does not depend on
// any other option: the same long URLs byte for byte, the code list in slice
// order, and the index record stored last, only once every part has its
// code. The strong format stores its records the same way, in the same
// order, with fresh random values in each. With parallelism 1 the requests
// go out strictly one after another in slice order. The two-argument ShortenText
// and RestoreText (shortening.h, restoring.h) are these with the default
// options and parallelism 1, reduced to their result text.
//
// Example:
//   TransferOptions options;
//   options.onProgress = [](int done, int total) { ShowProgress(done, total); };
//   TransferOutcome outcome = ShortenText(service, text, key, options);  // any LinkService
//   if (outcome.failure != TransferFailure::kNone) Tell(DescribeTransferFailure(outcome));
#ifndef LUMERIN_LINKSTORE_TRANSFER_H_
#define LUMERIN_LINKSTORE_TRANSFER_H_

#include <chrono>
#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>

#include "base/status.h"
#include "codec/strong/strong_record_format.h"
#include "linkstore/link_service.h"
#include "linkstore/record_format.h"
#include "linkstore/seal_format.h"
#include "linkstore/service_address.h"
#include "text/text_types.h"

namespace lumerin {

// Why a shortening or a restoring gave no usable result: the reasons the
// window and the CLI tell apart in their words. Each belongs to one canonical
// status code (TransferStatusCode), which is what callers branch on.
enum class TransferFailure {
  kNone,
  kTooLong,  // detail: how many bytes over the limit
  kServiceUnreachable,
  kTimedOut,         // a request or the whole transfer outlasted its deadline
  kServiceBusy,      // the service stayed busy (after the bounded retries)
  kServiceError,     // detail: the service's err_msg
  kNoRecord,         // no record under that code
  kNotOurRecord,     // neither marker
  kPartMissing,      // restoring: a part of an index record is missing
  kPartNotStored,    // shortening: a part record was not stored
  kCodeListTooLong,  // the code list is too long for this service's code length
  kNotACode,         // the service answered a link that is not a code
  kCancelled,
  kDamagedRecord,          // restoring: a record holds what no sealing writes; detail: what
  kWrongKey,               // restoring, strong format only: the record does not open with this key
  kAuthenticationRefused,  // the shortener refused the credential; detail: which setting to check
  kLongUrlRefused,  // shortening: the shortener refused a record; detail: what to change there
};

// The canonical code of each reason: kOk for kNone; kInvalidArgument for
// kTooLong; kUnavailable, kDeadlineExceeded, kResourceExhausted and
// kCancelled for the service unreachable, timed out, busy and a stop;
// kNotFound for kNoRecord and kPartMissing; kInvalidArgument for
// kNotOurRecord (the code names a record Lumerin did not make); kDataLoss for
// kDamagedRecord; kPermissionDenied for kWrongKey (the key is the credential
// the record asks for, and another one may open it); kFailedPrecondition for
// kCodeListTooLong and kNotACode (the service's codes do not suit Lumerin);
// kUnknown for kServiceError and kPartNotStored; kUnauthenticated for
// kAuthenticationRefused; kInvalidArgument for kLongUrlRefused (the
// shortener's settings refuse our records).
[[nodiscard]] StatusCode TransferStatusCode(TransferFailure failure);

// The most requests one transfer keeps in flight; a larger parallelism is
// taken as this.
inline constexpr int kMaxParallelism = 16;

struct TransferOptions {
  // The most requests in flight at once; 1 (or less) sends strictly one
  // request after another.
  int parallelism = 6;
  // Told (requests done, requests in all) once at the start and after every
  // request that succeeded. Never called concurrently; done rises and ends at
  // total on success. A restoring learns the total from the index record, so
  // its total grows once, from 1. May be empty.
  std::function<void(int done, int total)> onProgress;
  // Checked before every new request; a request in flight is abandoned
  // within about a second. A stopped shortening stores no index record.
  std::stop_token stop;
  // The most one request may take, its answer included.
  std::chrono::milliseconds requestDeadline{std::chrono::seconds(60)};
  // When the whole transfer must have ended, pauses for a busy service
  // included: no request starts after it, none runs past it, and a pause
  // that would end after it is not taken (the transfer fails as busy at
  // once). A transfer that runs out of time fails as kTimedOut. The default
  // sets no bound beyond requestDeadline.
  std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
  // The record format a shortening seals in; restoring reads the format from
  // the record's marker and ignores this.
  SealFormat seal = SealFormat::kCompatible;
  // The PBKDF2 iterations of a strong shortening (strong::kMinIterations to
  // strong::kMaxIterations): what each guess at the key costs an attacker.
  // Anything below the default weakens the record; only tests and
  // benchmarks that are about something else lower it. A text shortened
  // without a key is sealed under a random key with
  // strong::kRandomKeyIterations instead.
  std::uint32_t strongIterations = strong::kDefaultIterations;
};

struct TransferOutcome {
  // Exactly what the two-argument form returns ("0", empty, the code, the text).
  Text text;
  TransferFailure failure = TransferFailure::kNone;
  // The service's err_msg, or the byte excess; else empty.
  std::string detail;
  // Restore only: the bytes are not valid text (wrong key or damaged record).
  bool notValidText = false;
  // kServiceError only: no exchange took place because the connection was
  // not secure (an untrusted certificate, no TLS); `detail` says why.
  bool notTrusted = false;
  // kTooLong only: the longest text the chosen format takes, in bytes.
  int maxTextBytes = kMaxTextBytes;
  // A strong shortening without a key only: the random key the text was
  // sealed with (strong::kRandomKeyChars base64url characters), which the
  // caller must hand on with the code, as nothing else can open the text.
  // Empty otherwise.
  std::string linkKey;
};

// The outcome as a Status: success for kNone, else the failure's canonical
// code (TransferStatusCode) with DescribeTransferFailure's words.
[[nodiscard]] Status TransferStatus(const TransferOutcome& outcome);

// The failure in English words, for the CLI (the window translates the kind
// itself); for kNone the warning about the bytes when notValidText is set,
// else the empty text.
//   DescribeTransferFailure({"0", TransferFailure::kTooLong, "1"})
//     == "the text is 1 byte too long (at most 134999 bytes can be shortened)"
[[nodiscard]] std::string DescribeTransferFailure(const TransferOutcome& outcome);

// ShortenText (shortening.h) at `service` under `options`. text is its
// result, and failure says why it is "0" or empty: kTooLong (no request
// made), kPartNotStored (a part record refused by the service; detail its
// err_msg), kCodeListTooLong, kNotACode, kCancelled, or what went wrong with
// the service (unreachable, timed out, busy, an error answer). The first
// failing part stops new requests; those in flight finish or are abandoned;
// no index record follows.
//
// With options.seal == kStrong the text is sealed by SealStrong
// (codec/strong/strong_seal.h) with options.strongIterations: its records
// are stored as the compatible parts are, the index record last. An empty
// key means a fresh random key, given back in linkKey. The text may be up to
// strong::kMaxTextBytes long; the key derivation runs on the calling thread
// (a stop is honoured before and after it). kServiceError with a detail
// when the random source or libcrypto fails.
[[nodiscard]] TransferOutcome ShortenText(const LinkService& service, std::string_view text,
                                          std::string_view key, const TransferOptions& options);
// The same at the contract service at `service` (ContractLinkService).
[[nodiscard]] TransferOutcome ShortenText(const ServiceAddress& service, std::string_view text,
                                          std::string_view key, const TransferOptions& options);

// RestoreText (restoring.h) at `service` under `options`. failure says why
// text is "0": kNoRecord (also for a code shorter than 5 bytes),
// kNotOurRecord, kDamagedRecord, kPartMissing, kCancelled, or what went wrong
// with the service. With failure kNone, notValidText warns that the unsealed
// bytes held a zero byte or are not GB18030 text: most likely a wrong key.
//
// A record with a strong marker (IsStrongRecord) is opened by OpenStrong,
// its parts looked up as the compatible ones are. Its failures: kWrongKey;
// kDamagedRecord for any part or record altered, cut, missing, repeated, out
// of place or of another text, and for the code of one part of a longer
// text (detail: which); never any byte of a text that did not authenticate,
// and notValidText is never set.
[[nodiscard]] TransferOutcome RestoreText(const LinkService& service, std::string_view code,
                                          std::string_view key, const TransferOptions& options);
// The same at the contract service at `service` (ContractLinkService).
[[nodiscard]] TransferOutcome RestoreText(const ServiceAddress& service, std::string_view code,
                                          std::string_view key, const TransferOptions& options);

}  // namespace lumerin

#endif  // LUMERIN_LINKSTORE_TRANSFER_H_
