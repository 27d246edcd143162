// The cryptographic steps of the strong format, each one call into OpenSSL's
// libcrypto: key derivation, AES-256-GCM both ways, random bytes and the
// record check. No cipher or hash of our own. All functions are pure apart
// from the random source and may run on any thread.
#ifndef LUMERIN_CODEC_STRONG_STRONG_PRIMITIVES_H_
#define LUMERIN_CODEC_STRONG_STRONG_PRIMITIVES_H_

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/status.h"
#include "codec/strong/strong_record_format.h"
#include "text/text_types.h"

namespace lumerin::strong {

// The AES-256 key of one text. Its bytes are wiped when the object goes.
class DerivedKey {
 public:
  DerivedKey() = default;
  DerivedKey(const DerivedKey&) = default;
  DerivedKey& operator=(const DerivedKey&) = default;
  ~DerivedKey();

  // The key's bytes; all zero until written.
  [[nodiscard]] const std::array<std::uint8_t, kKeySize>& bytes() const { return bytes_; }
  [[nodiscard]] std::array<std::uint8_t, kKeySize>& bytes() { return bytes_; }

 private:
  std::array<std::uint8_t, kKeySize> bytes_{};
};

// PBKDF2-HMAC-SHA256 of the password's bytes with `salt` and `iterations`,
// kKeySize bytes. Fails only when libcrypto does (or iterations is 0).
[[nodiscard]] StatusOr<DerivedKey> DeriveKey(std::string_view password, ByteView salt,
                                             std::uint32_t iterations);

// AES-256-GCM of `plain` under `key` and the kNonceSize-byte `nonce`, with
// `aad` authenticated: the ciphertext (as long as `plain`) then the kTagSize
// tag, as WebCrypto's encrypt gives it. Fails only when libcrypto does.
[[nodiscard]] StatusOr<ByteArray> SealGcm(const DerivedKey& key, ByteView nonce, ByteView plain,
                                          ByteView aad);

// The plain bytes of SealGcm's output `sealed`, or nothing when its tag does
// not match this key, nonce, ciphertext and `aad` (or `sealed` is shorter
// than a tag). No byte of an unauthenticated text is ever given out.
[[nodiscard]] std::optional<ByteArray> OpenGcm(const DerivedKey& key, ByteView nonce,
                                               ByteView sealed, ByteView aad);

// `count` bytes from the system's cryptographically secure random source.
[[nodiscard]] StatusOr<ByteArray> RandomBytes(std::size_t count);

// The first kCheckSize bytes of SHA-256 of `bytes`.
[[nodiscard]] std::array<std::uint8_t, kCheckSize> RecordCheck(ByteView bytes);

}  // namespace lumerin::strong

#endif  // LUMERIN_CODEC_STRONG_STRONG_PRIMITIVES_H_
