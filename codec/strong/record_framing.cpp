/*
 * Frames strong records as a marker followed by the base64url form of the record's bytes plus a
 * truncated hash check, and lays out and reads the fixed header those bytes begin with.
 * UnframeRecord inverts FrameRecord: it refuses anything FrameRecord would not produce and returns
 * the bytes without their check. MakeHeader writes the type byte, the iterations big-endian, then
 * salt and nonce, and HeaderIterations reads that field back.
 */
#include "codec/strong/record_framing.h"

#include <algorithm>
#include <cassert>

#include "codec/strong/base64url.h"
#include "codec/strong/strong_primitives.h"
#include "codec/strong/strong_record_format.h"

namespace lumerin::strong {

std::string FrameRecord(std::string_view marker, ByteView bytes) {
  // An assert only, so builds with NDEBUG frame an oversized record without complaint.
  assert(bytes.size() + kCheckSize <= kMaxRecordBytes);
  ByteArray framed(bytes.begin(), bytes.end());
  const auto check = RecordCheck(bytes);
  framed.insert(framed.end(), check.begin(), check.end());
  return std::string(marker) + Base64UrlEncode(framed);
}

std::optional<ByteArray> UnframeRecord(std::string_view record, std::string_view marker) {
  if (!record.starts_with(marker)) return std::nullopt;
  record.remove_prefix(marker.size());
  // The length is bounded before decoding, so oversized input is neither decoded nor hashed.
  if (record.size() > kMaxRecordChars) return std::nullopt;
  std::optional<ByteArray> framed = Base64UrlDecode(record);
  // Anything shorter than a type byte plus a check is refused here, so every caller may read the
  // first byte without testing for emptiness.
  if (!framed || framed->size() < kTypeSize + kCheckSize) return std::nullopt;
  const std::size_t size = framed->size() - kCheckSize;
  const auto check = RecordCheck(ByteView(framed->data(), size));
  if (!std::equal(check.begin(), check.end(),
                  framed->begin() + static_cast<std::ptrdiff_t>(size))) {
    return std::nullopt;
  }
  framed->resize(size);
  return framed;
}

ByteArray MakeHeader(std::uint8_t type, std::uint32_t iterations, ByteView salt, ByteView nonce) {
  ByteArray header;
  header.reserve(kHeaderSize);
  header.push_back(type);
  for (int shift = 24; shift >= 0; shift -= 8) {
    // Big-endian: 1000 (0x000003E8) is written as 00 00 03 E8.
    header.push_back(static_cast<std::uint8_t>(iterations >> shift));
  }
  header.insert(header.end(), salt.begin(), salt.end());
  header.insert(header.end(), nonce.begin(), nonce.end());
  return header;
}

std::uint32_t HeaderIterations(ByteView header) {
  std::uint32_t iterations = 0;
  for (std::size_t i = 0; i < kIterationsSize; ++i) {
    iterations = (iterations << 8) | header[kIterationsOffset + i];
  }
  return iterations;
}

}  // namespace lumerin::strong
