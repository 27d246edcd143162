// The strong record format: texts sealed with a password-derived key and
// AES-256-GCM, stored at a link service beside the compatible (RC4 and
// hexadecimal) records, and told apart from them by marker.
//
// Every strong record is a long URL: a marker, then the base64url form
// (RFC 4648 section 5, "-" and "_", no padding) of the record's bytes. Its
// bytes end with a check, the first kCheckSize bytes of SHA-256 over all the
// bytes before it, which tells accidental damage (a cut, a changed character)
// apart from a wrong key before any key is tried. Integers are big-endian.
//
//   key K = PBKDF2-HMAC-SHA256(password = the key's bytes, salt,
//                              iterations, kKeySize bytes)
//     The key's bytes are those of the key text as given (GB18030 for a
//     typed key; the kRandomKeyChars characters of a random key), and the
//     text's bytes are sealed as they are.
//
//   header (kHeaderSize bytes, at the start of a whole-text or index record):
//     type        1 byte   kWholeTextType or kIndexType
//     iterations  4 bytes  kMinIterations to kMaxIterations
//     salt        16 bytes fresh for every text
//     nonce       12 bytes fresh for every text, the text's GCM nonce
//
//   sealed text = AES-256-GCM(K, nonce, text bytes, aad = header):
//                 the ciphertext (as long as the text) then the 16-byte tag
//
//   whole-text record = kPartMarker + b64u(header | sealed text | check)
//     with type kWholeTextType; used when it fits in kMaxRecordBytes, that
//     is, for texts of at most kMaxWholeTextBytes bytes.
//
//   part record       = kPartMarker + b64u(kPartType | slice | check)
//     A longer text's sealed text is cut into slices of kPartSliceBytes
//     bytes from its start (the last one 1 to kPartSliceBytes), one part
//     record each, at most kMaxParts.
//
//   index record      = kIndexMarker + b64u(header | list nonce |
//                         sealed list | check)
//     with type kIndexType; list nonce is 12 further fresh bytes, and
//     sealed list = AES-256-GCM(K, list nonce, code list,
//                               aad = header | list nonce),
//     the code list being the part records' codes in slice order joined
//     with kCodeListSeparator. The index record's code is the text's code.
//
// What this guarantees: the header of a text binds its salt, iterations and
// nonce to its sealed text; the single tag at the end of the sealed text
// covers every slice at its place, so a part that is altered, missing,
// repeated, out of order or taken from another text (whose key or nonce
// differs) fails it; the sealed list covers the codes, their order and count
// and the header. Opening an intact index or whole-text record with another
// key fails its tag, which is reported as a wrong key; once the index has
// opened, the key is known to be right and a failing text tag means damage.
// A record whose check was forged along with its content is still refused,
// though then it may be reported as a wrong key.
//
// Records already stored at a service are read back with these values, so
// none may change; a new layout gets new type values.
#ifndef LUMERIN_CODEC_STRONG_STRONG_RECORD_FORMAT_H_
#define LUMERIN_CODEC_STRONG_STRONG_RECORD_FORMAT_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace lumerin::strong {

// Opens every whole-text and part record. Twelve characters of the
// "http://XXXX?" form like the compatible markers, with other host parts, so
// that neither format's marker occurs in the other's records (base64url and
// hexadecimal hold no ":" or "/").
inline constexpr std::string_view kPartMarker = "http://txs1?";

// Opens every index record; as long as kPartMarker and different.
inline constexpr std::string_view kIndexMarker = "http://ixs1?";

// Characters after the marker: the long URL stays within 1812 characters.
inline constexpr std::size_t kMaxRecordChars = 1800;

// The bytes that kMaxRecordChars base64url characters hold (1800 / 4 * 3).
inline constexpr std::size_t kMaxRecordBytes = 1350;

// Record types, the first byte of a record's bytes.
inline constexpr std::uint8_t kWholeTextType = 0x01;
inline constexpr std::uint8_t kPartType = 0x02;
inline constexpr std::uint8_t kIndexType = 0x03;

inline constexpr std::size_t kTypeSize = 1;
inline constexpr std::size_t kIterationsSize = 4;
inline constexpr std::size_t kSaltSize = 16;
inline constexpr std::size_t kNonceSize = 12;  // 96 bits, for GCM
inline constexpr std::size_t kTagSize = 16;    // 128 bits, GCM's full tag
inline constexpr std::size_t kKeySize = 32;    // AES-256
inline constexpr std::size_t kCheckSize = 8;

// Offsets of the header's fields.
inline constexpr std::size_t kIterationsOffset = kTypeSize;
inline constexpr std::size_t kSaltOffset = kIterationsOffset + kIterationsSize;
inline constexpr std::size_t kNonceOffset = kSaltOffset + kSaltSize;
inline constexpr std::size_t kHeaderSize = kNonceOffset + kNonceSize;  // 33

// An index record's list nonce follows its header; the list's aad is both.
inline constexpr std::size_t kListNonceOffset = kHeaderSize;
inline constexpr std::size_t kIndexPrefixSize = kListNonceOffset + kNonceSize;  // 45

// Sealed-text bytes per part record.
inline constexpr std::size_t kPartSliceBytes = kMaxRecordBytes - kTypeSize - kCheckSize;  // 1341

// The most part records one text may have.
inline constexpr std::size_t kMaxParts = 150;

// The longest text in one whole-text record, in bytes.
inline constexpr std::size_t kMaxWholeTextBytes =
    kMaxRecordBytes - kHeaderSize - kTagSize - kCheckSize;  // 1293

// The longest text the format carries, in bytes: kMaxParts full slices.
inline constexpr std::size_t kMaxTextBytes = kMaxParts * kPartSliceBytes - kTagSize;  // 201134

// The longest code list an index record holds, in bytes: codes of up to 7
// characters for kMaxParts parts.
inline constexpr std::size_t kMaxCodeListBytes =
    kMaxRecordBytes - kIndexPrefixSize - kTagSize - kCheckSize;  // 1281

// Joins the part codes in the code list; a code never contains it.
inline constexpr std::string_view kCodeListSeparator = "-";

// Iterations sealing uses unless told otherwise: each guess at a key costs an
// attacker this much PBKDF2 work.
inline constexpr std::uint32_t kDefaultIterations = 600000;

// The range of iterations a record may state. The upper bound keeps a record
// from stalling its reader for minutes.
inline constexpr std::uint32_t kMinIterations = 1;
inline constexpr std::uint32_t kMaxIterations = 10000000;

// The iterations of a text sealed under a random key (MakeRandomStrongKey):
// 128 random bits cannot be guessed, so stretching them buys nothing, and a
// single step keeps a keyless transfer as quick as a compatible one.
inline constexpr std::uint32_t kRandomKeyIterations = 1;

// The random key of a text shortened without a typed key, in bytes (128 bits);
// it travels as kRandomKeyChars base64url characters.
inline constexpr std::size_t kRandomKeyBytes = 16;
inline constexpr std::size_t kRandomKeyChars = 22;

}  // namespace lumerin::strong

#endif  // LUMERIN_CODEC_STRONG_STRONG_RECORD_FORMAT_H_
