// The reason of a failed shortening or restoring, in the user's language, as
// the window shows it beside the job's result.
#ifndef LUMERIN_APP_TRANSFER_REASON_H_
#define LUMERIN_APP_TRANSFER_REASON_H_

#include <QString>
#include <string_view>

#include "linkstore/transfer.h"

namespace lumerin {

// Words for outcome.failure, with the service's message or the byte excess
// where the outcome carries one, and `host` (the service's "host[:port]",
// when given) after a service that could not be reached or timed out; a
// service whose certificate is not trusted, or that makes no secure
// connection, is told so with the TLS library's detail. For a success, the
// warning that the restored bytes are not valid text when
// outcome.notValidText is set, else the empty string. Safe to call on any
// thread (Qt's translation look-up is).
[[nodiscard]] QString TransferReason(const TransferOutcome& outcome, std::string_view host = {});

}  // namespace lumerin

#endif  // LUMERIN_APP_TRANSFER_REASON_H_
