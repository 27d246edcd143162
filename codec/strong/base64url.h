// The base64url text form of bytes (RFC 4648 section 5) without padding, as
// strong records and random keys carry them: only A-Z, a-z, 0-9, "-" and "_",
// so it stands in a URL's query or fragment without escaping.
#ifndef LUMERIN_CODEC_STRONG_BASE64URL_H_
#define LUMERIN_CODEC_STRONG_BASE64URL_H_

#include <optional>
#include <string>
#include <string_view>

#include "text/text_types.h"

namespace lumerin::strong {

// The base64url form of `bytes`, without "=" padding: ceil(4n / 3)
// characters for n bytes.
//   Base64UrlEncode({0xFB, 0xFF}) == "-_8"
[[nodiscard]] std::string Base64UrlEncode(ByteView bytes);

// The bytes written in `text`, or nothing when `text` is not the exact output
// of Base64UrlEncode for some bytes: a character outside the alphabet (padding
// included), a length of 4k + 1, or unused low bits of the last character that
// are not zero. Every byte string therefore has exactly one accepted form.
[[nodiscard]] std::optional<ByteArray> Base64UrlDecode(std::string_view text);

}  // namespace lumerin::strong

#endif  // LUMERIN_CODEC_STRONG_BASE64URL_H_
