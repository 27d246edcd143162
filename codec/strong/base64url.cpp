/*
 * Converts bytes to and from unpadded base64url text. Encoding packs three bytes into a 24-bit
 * group and emits four 6-bit characters, with two or three characters for a short final group.
 * Decoding shifts 6 bits per character into a small buffer and emits a byte whenever 8 bits are
 * ready. A 256-entry table built at compile time maps each character back to its value.
 */
#include "codec/strong/base64url.h"

#include <array>
#include <cstdint>

namespace lumerin::strong {
namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

constexpr std::uint8_t kNotInAlphabet = 0xFF;

// The value of each character, kNotInAlphabet for the others.
constexpr std::array<std::uint8_t, 256> kValues = [] {
  std::array<std::uint8_t, 256> values{};
  values.fill(kNotInAlphabet);
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
    values[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::uint8_t>(i);
  }
  return values;
}();

}  // namespace

std::string Base64UrlEncode(ByteView bytes) {
  std::string text;
  // Reserves ceil(4n / 3) characters. For 2 bytes this is (8 + 2) / 3 = 3.
  text.reserve((bytes.size() * 4 + 2) / 3);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t group =
        (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    text += kAlphabet[(group >> 18) & 0x3F];
    text += kAlphabet[(group >> 12) & 0x3F];
    text += kAlphabet[(group >> 6) & 0x3F];
    text += kAlphabet[group & 0x3F];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest == 1) {
    const std::uint32_t group = std::uint32_t{bytes[i]} << 16;
    text += kAlphabet[(group >> 18) & 0x3F];
    text += kAlphabet[(group >> 12) & 0x3F];
  } else if (rest == 2) {
    const std::uint32_t group =
        (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8);
    text += kAlphabet[(group >> 18) & 0x3F];
    text += kAlphabet[(group >> 12) & 0x3F];
    text += kAlphabet[(group >> 6) & 0x3F];
  }
  return text;
}

std::optional<ByteArray> Base64UrlDecode(std::string_view text) {
  // A lone final character carries only 6 bits, too few for a byte.
  if (text.size() % 4 == 1) return std::nullopt;
  ByteArray bytes;
  bytes.reserve(text.size() / 4 * 3 + 2);
  std::uint32_t group = 0;
  int bits = 0;
  for (const char c : text) {
    const std::uint8_t value = kValues[static_cast<unsigned char>(c)];
    if (value == kNotInAlphabet) return std::nullopt;
    group = (group << 6) | value;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes.push_back(static_cast<std::uint8_t>(group >> bits));
      // Keeps only the bits not yet emitted, so group holds fewer than 14 bits at any step.
      group &= (1u << bits) - 1;
    }
  }
  // The 2 or 4 bits left over from a last short group must be zero.
  if (group != 0) return std::nullopt;
  return bytes;
}

}  // namespace lumerin::strong
