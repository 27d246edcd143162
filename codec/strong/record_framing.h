// The framing every strong record shares: a marker, then the base64url form
// of the record's bytes followed by their check (strong_record_format.h).
#ifndef LUMERIN_CODEC_STRONG_RECORD_FRAMING_H_
#define LUMERIN_CODEC_STRONG_RECORD_FRAMING_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "text/text_types.h"

namespace lumerin::strong {

// `marker` + base64url(`bytes` | RecordCheck(`bytes`)). `bytes` must leave
// room for the check within kMaxRecordBytes.
[[nodiscard]] std::string FrameRecord(std::string_view marker, ByteView bytes);

// The bytes `record` frames after `marker`, without their check; nothing
// when `record` does not begin with `marker`, is over kMaxRecordChars after
// it, is not exact base64url, is too short to hold a type and a check, or
// its check does not match.
[[nodiscard]] std::optional<ByteArray> UnframeRecord(std::string_view record,
                                                     std::string_view marker);

// A header of `type` with the given fields (sizes kSaltSize, kNonceSize).
[[nodiscard]] ByteArray MakeHeader(std::uint8_t type, std::uint32_t iterations, ByteView salt,
                                   ByteView nonce);

// The iterations field of a header that `header` begins with (at least
// kHeaderSize bytes).
[[nodiscard]] std::uint32_t HeaderIterations(ByteView header);

}  // namespace lumerin::strong

#endif  // LUMERIN_CODEC_STRONG_RECORD_FRAMING_H_
