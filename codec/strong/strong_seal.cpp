/*
 * SealStrong checks its inputs, takes the salt and nonce from the options or the random source,
 * derives the key once and seals the whole text under it with the header as aad. A text of at most
 * kMaxWholeTextBytes becomes one whole-text record; a longer one has its sealed text cut into part
 * records. The returned object keeps the key, header and any fixed list nonce, so MakeIndexRecord,
 * called once the caller has stored the parts and knows their codes, can seal the code list under
 * the same key without a second derivation. MakeRandomStrongKey is independent of both.
 */
#include "codec/strong/strong_seal.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <utility>

#include "codec/strong/base64url.h"
#include "codec/strong/record_framing.h"

namespace lumerin {

using strong::DerivedKey;
using strong::kCodeListSeparator;
using strong::kIndexMarker;
using strong::kIndexType;
using strong::kMaxCodeListBytes;
using strong::kMaxIterations;
using strong::kMaxTextBytes;
using strong::kMaxWholeTextBytes;
using strong::kMinIterations;
using strong::kNonceSize;
using strong::kPartMarker;
using strong::kPartSliceBytes;
using strong::kPartType;
using strong::kRandomKeyBytes;
using strong::kSaltSize;
using strong::kTypeSize;
using strong::kWholeTextType;

namespace {

// Reinterprets the characters as bytes without copying, so the view is valid only while `text` is.
ByteView View(std::string_view text) {
  return ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// The fixed value when a test gives one (it must have `size` bytes), else
// fresh random bytes.
StatusOr<ByteArray> FixedOrRandom(const std::optional<ByteArray>& fixed, std::size_t size,
                                  std::string_view name) {
  // With no fixed value, random bytes of the needed size are returned; a fixed value of any other
  // size is an error naming the field, so a test's mistake never reaches the cipher.
  if (!fixed) return strong::RandomBytes(size);
  if (fixed->size() != size) {
    return Status::Error("invalid argument: the " + std::string(name) + " must have " +
                         std::to_string(size) + " bytes");
  }
  return *fixed;
}

// Why `code` cannot stand in a code list, or the empty text.
std::string CodeProblem(std::string_view code) {
  // An empty result means the code is acceptable; each nonempty result is worded to follow "the
  // code of part N".
  if (code.empty()) return "is empty";
  if (code.find(kCodeListSeparator) != std::string_view::npos) {
    return "holds \"" + std::string(kCodeListSeparator) + "\"";
  }
  // Only 0x21 to 0x7E pass, so a space (0x20), control bytes and any byte above 0x7E are refused.
  const bool printable = std::all_of(code.begin(), code.end(), [](char c) {
    return static_cast<unsigned char>(c) >= 0x21 && static_cast<unsigned char>(c) <= 0x7E;
  });
  return printable ? std::string() : "holds a character outside 0x21-0x7E";
}

}  // namespace

StatusOr<StrongSealedText> SealStrong(std::string_view text, std::string_view key,
                                      const StrongSealOptions& options) {
  // The checks run in this order and all come before any random bytes are drawn or any key is
  // derived, so a refused call costs no PBKDF2 work.
  if (key.empty()) {
    return Status::Error("invalid argument: an empty key protects nothing; use a random key");
  }
  if (text.find('\0') != std::string_view::npos) {
    return Status::Error("invalid argument: the text holds a zero byte");
  }
  if (text.size() > kMaxTextBytes) {
    return Status::Error("invalid argument: the text has " + std::to_string(text.size()) +
                         " bytes; the strong format holds at most " +
                         std::to_string(kMaxTextBytes));
  }
  if (options.iterations < kMinIterations || options.iterations > kMaxIterations) {
    return Status::Error("invalid argument: iterations must be " + std::to_string(kMinIterations) +
                         " to " + std::to_string(kMaxIterations));
  }
  StatusOr<ByteArray> salt = FixedOrRandom(options.salt, kSaltSize, "salt");
  if (!salt.ok()) return salt.status();
  StatusOr<ByteArray> nonce = FixedOrRandom(options.nonce, kNonceSize, "nonce");
  if (!nonce.ok()) return nonce.status();
  // The list nonce is not used until MakeIndexRecord, but its size is checked here so a wrong one
  // fails at sealing rather than after the parts are stored.
  if (options.listNonce && options.listNonce->size() != kNonceSize) {
    return Status::Error("invalid argument: the list nonce must have " +
                         std::to_string(kNonceSize) + " bytes");
  }
  StatusOr<DerivedKey> derived = strong::DeriveKey(key, *salt, options.iterations);
  if (!derived.ok()) return derived.status();

  StrongSealedText sealed;
  sealed.key_ = *derived;
  // A fixed list nonce is reused by every MakeIndexRecord call; without one, each call draws a
  // fresh nonce.
  sealed.listNonce_ = options.listNonce;
  // The choice goes by text length, not sealed length: a 1294-byte text seals to 1310 bytes, which
  // would fit one slice, yet it still gets one part record and an index.
  sealed.needsIndex_ = text.size() > kMaxWholeTextBytes;
  // A part text's header carries kIndexType because the same header later opens the index record;
  // the part records themselves carry only the kPartType byte. As aad, the header binds type,
  // iterations, salt and nonce to the sealed text.
  sealed.header_ = strong::MakeHeader(sealed.needsIndex_ ? kIndexType : kWholeTextType,
                                      options.iterations, *salt, *nonce);
  StatusOr<ByteArray> body = strong::SealGcm(sealed.key_, *nonce, View(text), sealed.header_);
  if (!body.ok()) return body.status();

  // 1293 bytes of text seal to 1309, plus the 33-byte header gives 1342 bytes, the most a
  // whole-text record takes here.
  if (!sealed.needsIndex_) {
    ByteArray record = sealed.header_;
    record.insert(record.end(), body->begin(), body->end());
    sealed.records_.push_back(strong::FrameRecord(kPartMarker, record));
    return sealed;
  }
  // Slices are taken from the sealed text's start. For a 3000-byte text the sealed 3016 bytes
  // become 0-1341, 1341-2682 and 2682-3016, three records, the last holding 334 bytes; the tag
  // always sits in the last slice.
  for (std::size_t start = 0; start < body->size(); start += kPartSliceBytes) {
    const std::size_t end = std::min(body->size(), start + kPartSliceBytes);
    ByteArray record;
    record.reserve(kTypeSize + end - start);
    record.push_back(kPartType);
    record.insert(record.end(), body->begin() + static_cast<std::ptrdiff_t>(start),
                  body->begin() + static_cast<std::ptrdiff_t>(end));
    sealed.records_.push_back(strong::FrameRecord(kPartMarker, record));
  }
  return sealed;
}

StatusOr<std::string> StrongSealedText::MakeIndexRecord(
    const std::vector<std::string>& codes) const {
  if (!needsIndex_) {
    return Status::Error("invalid argument: a text in one record needs no index record");
  }
  // The codes must pair one to one with records(), in the same order, since the list order is what
  // fixes slice order for the reader.
  if (codes.size() != records_.size()) {
    return Status::Error("invalid argument: " + std::to_string(codes.size()) + " codes for " +
                         std::to_string(records_.size()) + " part records");
  }
  std::string list;
  for (std::size_t i = 0; i < codes.size(); ++i) {
    const std::string problem = CodeProblem(codes[i]);
    if (!problem.empty()) {
      return Status::Error("invalid argument: the code of part " + std::to_string(i + 1) + " " +
                           problem);
    }
    if (i > 0) list += kCodeListSeparator;
    list += codes[i];
  }
  // 150 codes of 7 characters with 149 separators take 1199 bytes and fit; of 8 characters they
  // take 1349, over the 1281 limit.
  if (list.size() > kMaxCodeListBytes) {
    return Status::Error(
        "the part codes are too long for one index record: " + std::to_string(list.size()) +
        " bytes with separators, at most " + std::to_string(kMaxCodeListBytes));
  }
  StatusOr<ByteArray> listNonce = FixedOrRandom(listNonce_, kNonceSize, "list nonce");
  if (!listNonce.ok()) return listNonce.status();
  // The header and list nonce, 45 bytes, are both the start of the record and the aad of the list
  // seal; the sealed list is appended after them.
  ByteArray record = header_;
  record.insert(record.end(), listNonce->begin(), listNonce->end());
  StatusOr<ByteArray> sealedList = strong::SealGcm(key_, *listNonce, View(list), record);
  if (!sealedList.ok()) return sealedList.status();
  record.insert(record.end(), sealedList->begin(), sealedList->end());
  return strong::FrameRecord(kIndexMarker, record);
}

StatusOr<std::string> MakeRandomStrongKey() {
  StatusOr<ByteArray> bytes = strong::RandomBytes(kRandomKeyBytes);
  if (!bytes.ok()) return bytes.status();
  // 16 bytes become 22 base64url characters without padding; only the raw bytes are wiped after
  // encoding.
  std::string key = strong::Base64UrlEncode(*bytes);
  OPENSSL_cleanse(bytes->data(), bytes->size());
  return key;
}

}  // namespace lumerin
