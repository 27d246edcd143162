// Sealing a text in the strong record format (strong_record_format.h): the
// records to store at a link service, and the index record over their codes.
// Pure apart from the random source: nothing is sent or kept anywhere.
//
// Example (the storing is the caller's):
//   StatusOr<StrongSealedText> sealed = SealStrong(text, key);
//   if (!sealed.ok()) return sealed.status();
//   std::vector<std::string> codes = StoreInOrder(sealed->records());
//   if (!sealed->NeedsIndex()) return codes[0];
//   StatusOr<std::string> index = sealed->MakeIndexRecord(codes);
//   if (!index.ok()) return index.status();
//   return Store(*index);  // the text's code
#ifndef LUMERIN_CODEC_STRONG_STRONG_SEAL_H_
#define LUMERIN_CODEC_STRONG_STRONG_SEAL_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "codec/strong/strong_primitives.h"
#include "codec/strong/strong_record_format.h"
#include "text/text_types.h"

namespace lumerin {

struct StrongSealOptions {
  // PBKDF2 iterations, strong::kMinIterations to strong::kMaxIterations.
  std::uint32_t iterations = strong::kDefaultIterations;
  // Known-answer tests only: fixed values in place of fresh random ones (salt
  // 16 bytes, nonces 12 bytes each). Two texts sealed with the same values
  // and key share key material, which the format exists to prevent.
  std::optional<ByteArray> salt;
  std::optional<ByteArray> nonce;
  std::optional<ByteArray> listNonce;
};

// One text sealed: its records, and what it takes to seal its code list once
// the records' codes are known. Holds the text's derived key (wiped on
// destruction), so the index record costs no second derivation.
class StrongSealedText {
 public:
  // The long URLs to store, in order: one whole-text record, whose code is
  // the text's code, or 1 to strong::kMaxParts part records, each at most
  // 1812 characters.
  [[nodiscard]] const std::vector<std::string>& records() const { return records_; }

  // True when records() are part records, which MakeIndexRecord joins.
  [[nodiscard]] bool NeedsIndex() const { return needsIndex_; }

  // The index record over `codes`, the codes records() were stored under, in
  // the same order; at most 1812 characters, fresh list nonce each call. A
  // failure when no index is needed, the count differs from records(), a
  // code is empty or holds "-" or a character outside 0x21-0x7E, or the code
  // list is over strong::kMaxCodeListBytes (codes of 7 characters always fit).
  [[nodiscard]] StatusOr<std::string> MakeIndexRecord(const std::vector<std::string>& codes) const;

 private:
  friend StatusOr<StrongSealedText> SealStrong(std::string_view, std::string_view,
                                               const StrongSealOptions&);
  // Only SealStrong makes one.
  StrongSealedText() = default;

  strong::DerivedKey key_;
  ByteArray header_;
  std::optional<ByteArray> listNonce_;
  std::vector<std::string> records_;
  bool needsIndex_ = false;
};

// `text` sealed under `key` with a fresh salt and nonce (unless `options`
// fixes them). Both are taken as the bytes they are (a Text: GB18030); a
// reader must derive from the same key bytes. Errors: an empty key ("an empty
// key protects nothing": a keyless text gets MakeRandomStrongKey's key), a
// text holding a zero byte or over strong::kMaxTextBytes bytes, iterations
// out of range, a fixed value of the wrong size, or a failure of libcrypto
// or of the random source.
[[nodiscard]] StatusOr<StrongSealedText> SealStrong(std::string_view text, std::string_view key,
                                                    const StrongSealOptions& options = {});

// A fresh random key of strong::kRandomKeyBytes bytes in base64url
// (strong::kRandomKeyChars characters), for a text shortened without a typed
// key; it is used as a typed key is and travels in a link's fragment. Fails
// only when the random source does.
[[nodiscard]] StatusOr<std::string> MakeRandomStrongKey();

}  // namespace lumerin

#endif  // LUMERIN_CODEC_STRONG_STRONG_SEAL_H_
