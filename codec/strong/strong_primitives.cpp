/*
 * Wraps libcrypto for the strong format: PBKDF2-HMAC-SHA256 derivation into a DerivedKey wiped on
 * destruction, AES-256-GCM sealing and opening with the tag appended to the ciphertext, random
 * bytes, and a SHA-256 check cut to kCheckSize bytes. StartGcm holds the setup shared by SealGcm
 * and OpenGcm, where the nonce length is set before key and nonce, and associated data is fed
 * before any text.
 */
#include "codec/strong/strong_primitives.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <limits>
#include <memory>

namespace lumerin::strong {
namespace {

struct CipherContextFree {
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

// A context set up for AES-256-GCM with `key`, `nonce` and `aad` in the
// given direction; empty when libcrypto fails.
CipherContext StartGcm(bool encrypt, const DerivedKey& key, ByteView nonce, ByteView aad) {
  CipherContext context(EVP_CIPHER_CTX_new());
  // Only kNonceSize nonces are accepted; an empty context is how every failure here reaches the
  // caller.
  if (!context || nonce.size() != kNonceSize) return nullptr;
  const int direction = encrypt ? 1 : 0;
  int written = 0;
  // The cipher is chosen first with no key so the nonce length can be set before the key and nonce
  // are supplied.
  if (EVP_CipherInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr, direction) !=
          1 ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceSize),
                          nullptr) != 1 ||
      EVP_CipherInit_ex(context.get(), nullptr, nullptr, key.bytes().data(), nonce.data(),
                        direction) != 1 ||
      (!aad.empty() && EVP_CipherUpdate(context.get(), nullptr, &written, aad.data(),
                                        static_cast<int>(aad.size())) != 1)) {
    // Each step must return 1; the unique_ptr frees the context on every early return.
    return nullptr;
  }
  return context;
}

// Lengths libcrypto takes as int; every record is far below this.
bool FitsInt(std::size_t size) {
  // Half of INT_MAX leaves room for lengths derived from these sizes, such as text plus tag, to
  // stay within int.
  return size <= static_cast<std::size_t>(std::numeric_limits<int>::max() / 2);
}

}  // namespace

// Wipes the key bytes whenever a DerivedKey is destroyed, including temporaries.
DerivedKey::~DerivedKey() { OPENSSL_cleanse(bytes_.data(), bytes_.size()); }

StatusOr<DerivedKey> DeriveKey(std::string_view password, ByteView salt, std::uint32_t iterations) {
  // PBKDF2 takes the count as an int, so 0 and anything above INT_MAX are refused before the cast.
  if (iterations == 0 || iterations > static_cast<std::uint32_t>(std::numeric_limits<int>::max()) ||
      !FitsInt(password.size()) || !FitsInt(salt.size())) {
    return Status::Error("key derivation: parameters out of range");
  }
  DerivedKey key;
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                        static_cast<int>(salt.size()), static_cast<int>(iterations), EVP_sha256(),
                        static_cast<int>(kKeySize), key.bytes().data()) != 1) {
    return Status::Error("key derivation failed in libcrypto");
  }
  return key;
}

StatusOr<ByteArray> SealGcm(const DerivedKey& key, ByteView nonce, ByteView plain, ByteView aad) {
  if (!FitsInt(plain.size()) || !FitsInt(aad.size())) {
    return Status::Error("sealing: the text is too long");
  }
  const CipherContext context = StartGcm(true, key, nonce, aad);
  // Output layout is ciphertext of the text's length followed by the kTagSize tag.
  ByteArray sealed(plain.size() + kTagSize);
  int written = 0;
  int finalWritten = 0;
  if (!context ||
      (!plain.empty() && EVP_EncryptUpdate(context.get(), sealed.data(), &written, plain.data(),
                                           static_cast<int>(plain.size())) != 1) ||
      EVP_EncryptFinal_ex(context.get(), sealed.data() + written, &finalWritten) != 1 ||
      static_cast<std::size_t>(written + finalWritten) != plain.size() ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize),
                          sealed.data() + plain.size()) != 1) {
    return Status::Error("sealing failed in libcrypto");
  }
  return sealed;
}

std::optional<ByteArray> OpenGcm(const DerivedKey& key, ByteView nonce, ByteView sealed,
                                 ByteView aad) {
  if (sealed.size() < kTagSize || !FitsInt(sealed.size()) || !FitsInt(aad.size())) {
    return std::nullopt;
  }
  const std::size_t plainSize = sealed.size() - kTagSize;
  std::array<std::uint8_t, kTagSize> tag{};
  // The tag is the last kTagSize bytes; everything before it is ciphertext.
  std::copy(sealed.end() - static_cast<std::ptrdiff_t>(kTagSize), sealed.end(), tag.begin());
  const CipherContext context = StartGcm(false, key, nonce, aad);
  // One byte more than the text, so that data() is valid for an empty one.
  ByteArray plain(plainSize + 1);
  int written = 0;
  int finalWritten = 0;
  if (!context ||
      (plainSize > 0 && EVP_DecryptUpdate(context.get(), plain.data(), &written, sealed.data(),
                                          static_cast<int>(plainSize)) != 1) ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize),
                          tag.data()) != 1 ||
      EVP_DecryptFinal_ex(context.get(), plain.data() + written, &finalWritten) != 1 ||
      static_cast<std::size_t>(written + finalWritten) != plainSize) {
    // Bytes decrypted before a failed check are wiped so no unauthenticated text survives in
    // memory.
    OPENSSL_cleanse(plain.data(), plain.size());
    return std::nullopt;
  }
  // Drops the spare byte, leaving exactly the authenticated text.
  plain.resize(plainSize);
  return plain;
}

StatusOr<ByteArray> RandomBytes(std::size_t count) {
  ByteArray bytes(count);
  // A count of 0 returns an empty array without calling RAND_bytes.
  if (!FitsInt(count) || (count > 0 && RAND_bytes(bytes.data(), static_cast<int>(count)) != 1)) {
    return Status::Error("the system's random source failed");
  }
  return bytes;
}

std::array<std::uint8_t, kCheckSize> RecordCheck(ByteView bytes) {
  std::array<std::uint8_t, EVP_MAX_MD_SIZE> digest{};
  unsigned int digestSize = 0;
  std::array<std::uint8_t, kCheckSize> check{};
  // SHA-256 of a memory buffer fails only when memory runs out; the check is
  // then all zeros, and a record written or read with it is refused as damaged.
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &digestSize, EVP_sha256(), nullptr) ==
      1) {
    // Only the first kCheckSize bytes of the SHA-256 digest are kept.
    std::copy(digest.begin(), digest.begin() + kCheckSize, check.begin());
  }
  return check;
}

}  // namespace lumerin::strong
