// Shortening and restoring in the strong record format (inside linkstore/
// only): ShortenText and RestoreText (transfer.h) hand over to these, which
// send their requests through the same RunRequests as the compatible format.
#ifndef LUMERIN_LINKSTORE_STRONG_TRANSFER_H_
#define LUMERIN_LINKSTORE_STRONG_TRANSFER_H_

#include <string_view>

#include "linkstore/link_service.h"
#include "linkstore/parallel_requests.h"
#include "linkstore/transfer.h"

namespace lumerin {

// ShortenText for options.seal == SealFormat::kStrong, as transfer.h
// describes it: the records of SealStrong stored in order, at most
// options.parallelism at a time, then the index record over their codes.
[[nodiscard]] TransferOutcome ShortenStrong(const LinkService& service, std::string_view text,
                                            std::string_view key, const TransferOptions& options);

// The rest of RestoreText once `record`, the long URL under the code (already
// looked up and counted in `progress`), is known to be a strong record
// (IsStrongRecord): the text, or kWrongKey, kDamagedRecord, kCancelled or
// the failure of a part's look-up.
[[nodiscard]] TransferOutcome RestoreStrong(const LinkService& service, std::string_view record,
                                            std::string_view key, const TransferOptions& options,
                                            ProgressReport& progress);

}  // namespace lumerin

#endif  // LUMERIN_LINKSTORE_STRONG_TRANSFER_H_
