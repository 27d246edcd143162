/*
 * Opens strong records: OpenStrong unframes the record under the index or the part marker and
 * dispatches on its type byte. A whole-text record is decrypted at once with a key derived from
 * its header. An index record first decrypts its code list under the list nonce, then fetches the
 * parts through the caller's function, joins their slices in order and decrypts the result under
 * the header's nonce, with the header as associated data. A failed first authentication reads as a
 * wrong key; every later failure reads as damage.
 */
#include "codec/strong/strong_open.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "codec/strong/record_framing.h"
#include "codec/strong/strong_primitives.h"
#include "codec/strong/strong_record_format.h"

namespace lumerin {
namespace {

namespace format = strong;

constexpr std::string_view kWrongKey = "wrong key: the record does not open with this key";

Status Damaged(std::string_view what) {
  return Status::Error("damaged record: " + std::string(what));
}

std::string PartName(std::size_t index, std::size_t count) {
  return "part " + std::to_string(index + 1) + " of " + std::to_string(count);
}

// The header's key, or why there is none. `header` holds at least
// kHeaderSize bytes.
StatusOr<format::DerivedKey> DeriveFromHeader(ByteView header, std::string_view key) {
  const std::uint32_t iterations = format::HeaderIterations(header);
  // The range is checked before deriving, so a forged header stating 0 or a huge count is refused
  // as damage instead of reaching PBKDF2.
  if (iterations < format::kMinIterations || iterations > format::kMaxIterations) {
    return Damaged("it states " + std::to_string(iterations) + " iterations, outside " +
                   std::to_string(format::kMinIterations) + " to " +
                   std::to_string(format::kMaxIterations));
  }
  return format::DeriveKey(key, header.subspan(format::kSaltOffset, format::kSaltSize), iterations);
}

// The text of authenticated bytes; a Text holds no zero byte, and a sealer
// of ours never puts one in.
StatusOr<Text> TextOf(const ByteArray& plain) {
  // Refused even after authentication, since a Text cannot hold a zero byte.
  if (std::find(plain.begin(), plain.end(), 0) != plain.end()) {
    return Damaged("the text holds a zero byte");
  }
  return Text(plain.begin(), plain.end());
}

StatusOr<Text> OpenWholeText(const ByteArray& record, std::string_view key) {
  // An empty text sealed alone is exactly a header and a tag, the least a whole-text record can
  // be.
  if (record.size() < format::kHeaderSize + format::kTagSize) return Damaged("it is too short");
  const ByteView bytes(record);
  StatusOr<format::DerivedKey> derived = DeriveFromHeader(bytes, key);
  if (!derived.ok()) return derived.status();
  const std::optional<ByteArray> plain =
      format::OpenGcm(*derived, bytes.subspan(format::kNonceOffset, format::kNonceSize),
                      bytes.subspan(format::kHeaderSize), bytes.first(format::kHeaderSize));
  if (!plain) return Status::Error(std::string(kWrongKey));
  return TextOf(*plain);
}

// The codes of an opened code list, or why it is not one.
StatusOr<std::vector<std::string>> SplitCodeList(const ByteArray& list) {
  std::vector<std::string> codes;
  std::string code;
  for (const std::uint8_t byte : list) {
    // Writing the separator as S, the bytes aSbc give the codes a and bc; a leading, trailing or
    // doubled separator yields an empty code, refused below.
    if (byte == static_cast<std::uint8_t>(format::kCodeListSeparator[0])) {
      codes.push_back(std::move(code));
      code.clear();
    } else if (byte < 0x21 || byte > 0x7E) {
      return Damaged("its code list holds a character outside 0x21-0x7E");
    } else {
      code += static_cast<char>(byte);
    }
  }
  // The last code has no separator after it, so it is pushed after the loop; an empty list
  // therefore gives one empty code and is refused.
  codes.push_back(std::move(code));
  const bool anyEmpty =
      std::any_of(codes.begin(), codes.end(), [](const std::string& c) { return c.empty(); });
  if (anyEmpty || codes.size() > format::kMaxParts) {
    return Damaged("its code list is not 1 to " + std::to_string(format::kMaxParts) + " codes");
  }
  return codes;
}

// The sealed text the part records hold, in order, or why they do not.
StatusOr<ByteArray> JoinParts(const std::vector<std::string>& parts) {
  ByteArray sealed;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::optional<ByteArray> part = format::UnframeRecord(parts[i], format::kPartMarker);
    // UnframeRecord leaves at least a type byte and the check, so the first byte always exists; a
    // whole-text or index record under this marker fails on its type.
    if (!part || (*part)[0] != format::kPartType) {
      return Damaged(PartName(i, parts.size()) + " is not an intact part record");
    }
    const std::size_t slice = part->size() - format::kTypeSize;
    const bool last = i + 1 == parts.size();
    // Every part but the last holds exactly kPartSliceBytes; the last may be shorter but not
    // empty. A shortened last part with a fresh check passes here and fails authentication below.
    if (slice == 0 || (!last && slice != format::kPartSliceBytes)) {
      return Damaged(PartName(i, parts.size()) + " has the wrong length");
    }
    sealed.insert(sealed.end(), part->begin() + format::kTypeSize, part->end());
  }
  return sealed;
}

StatusOr<Text> OpenIndex(const ByteArray& record, std::string_view key,
                         const StrongPartFetcher& fetchParts) {
  // At least one byte of code list must follow the prefix and tag, since an empty list is never
  // valid.
  if (record.size() <= format::kIndexPrefixSize + format::kTagSize) {
    return Damaged("it is too short");
  }
  const ByteView bytes(record);
  StatusOr<format::DerivedKey> derived = DeriveFromHeader(bytes, key);
  if (!derived.ok()) return derived.status();
  const std::optional<ByteArray> list = format::OpenGcm(
      *derived, bytes.subspan(format::kListNonceOffset, format::kNonceSize),
      bytes.subspan(format::kIndexPrefixSize), bytes.first(format::kIndexPrefixSize));
  if (!list) return Status::Error(std::string(kWrongKey));

  // From here on the key is known to be right: any failure is damage.
  StatusOr<std::vector<std::string>> codes = SplitCodeList(*list);
  if (!codes.ok()) return codes.status();
  if (!fetchParts) return Status::Error("internal: no way to look the parts up was given");
  StatusOr<std::vector<std::string>> parts = fetchParts(*codes);
  if (!parts.ok()) return parts.status();
  // The fetcher must return one record per code in order, or the join below would pair parts with
  // the wrong positions.
  if (parts->size() != codes->size()) {
    return Status::Error("internal: " + std::to_string(parts->size()) + " part records for " +
                         std::to_string(codes->size()) + " codes");
  }
  StatusOr<ByteArray> sealed = JoinParts(*parts);
  if (!sealed.ok()) return sealed.status();
  const std::optional<ByteArray> plain =
      format::OpenGcm(*derived, bytes.subspan(format::kNonceOffset, format::kNonceSize), *sealed,
                      bytes.first(format::kHeaderSize));
  if (!plain) {
    return Damaged(
        "the parts do not make up this text (one is altered, missing, repeated, out of order or "
        "of another text)");
  }
  return TextOf(*plain);
}

}  // namespace

bool IsStrongRecord(std::string_view longUrl) {
  return longUrl.starts_with(format::kPartMarker) || longUrl.starts_with(format::kIndexMarker);
}

StatusOr<Text> OpenStrong(std::string_view record, std::string_view key,
                          const StrongPartFetcher& fetchParts) {
  // Only an intact index-marked record is taken as an index; one that fails its check falls
  // through to the part marker below.
  if (std::optional<ByteArray> index = format::UnframeRecord(record, format::kIndexMarker)) {
    // The type byte must agree with the marker the record was framed under.
    if ((*index)[0] != format::kIndexType) return Damaged("it is not an index record");
    return OpenIndex(*index, key, fetchParts);
  }
  std::optional<ByteArray> single = format::UnframeRecord(record, format::kPartMarker);
  if (!single) {
    // A record under either marker that fails to unframe was cut or altered; anything else is not
    // of this format.
    return Damaged(IsStrongRecord(record) ? "it is cut short or altered"
                                          : "it is not a record of the strong format");
  }
  switch ((*single)[0]) {
    case format::kWholeTextType:
      return OpenWholeText(*single, key);
    case format::kPartType:
      return Status::Error(
          "not a text: this code names one part of a longer text; restore the code that text was "
          "shortened to");
    default:
      return Damaged("it is of an unknown type " + std::to_string((*single)[0]));
  }
}

}  // namespace lumerin
