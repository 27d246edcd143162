// Opening a text stored in the strong record format (strong_record_format.h).
// Pure: the part records come from a function the caller gives, which may
// look them up however it likes (several at a time, say).
//
// Example:
//   if (IsStrongRecord(longUrl)) {
//     StatusOr<Text> text = OpenStrong(longUrl, key, [&](const auto& codes) {
//       return LookUpInOrder(codes);
//     });
//   }
#ifndef LUMERIN_CODEC_STRONG_STRONG_OPEN_H_
#define LUMERIN_CODEC_STRONG_STRONG_OPEN_H_

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "text/text_types.h"

namespace lumerin {

// The long URLs stored under `codes`, in the same order, or why they cannot be
// had. A code the service has no record of is a missing part: its error
// should begin "damaged record".
using StrongPartFetcher =
    std::function<StatusOr<std::vector<std::string>>(const std::vector<std::string>& codes)>;

// True when `longUrl` begins with a marker of the strong format. No
// compatible record does, and no strong record holds a compatible marker.
[[nodiscard]] bool IsStrongRecord(std::string_view longUrl);

// The text sealed in `record`, a whole-text or index record of the strong
// format, under `key` (the bytes SealStrong was given). For an index record,
// `fetchParts` is called once with its code list (it may be empty for other
// records) and the text is given out only when every part is authentic and
// in place. Otherwise the reason, the message beginning with:
//   "wrong key"       `record` is intact but does not open with this key;
//   "damaged record"  a record is cut, altered or not of this format, or a
//                     part is altered, missing, repeated, out of order or of
//                     another text;
//   "not a text"      `record` is one part of a longer text, whose own code
//                     is the one to restore;
// or the error of `fetchParts` unchanged. Never any byte of a text that did
// not authenticate.
[[nodiscard]] StatusOr<Text> OpenStrong(std::string_view record, std::string_view key,
                                        const StrongPartFetcher& fetchParts);

}  // namespace lumerin

#endif  // LUMERIN_CODEC_STRONG_STRONG_OPEN_H_
