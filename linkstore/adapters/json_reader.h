// A small strict JSON reader for the answers of other shorteners' APIs.
//
// It reads one JSON text (RFC 8259) whole and refuses anything else: trailing
// bytes, comments, single quotes, bare control bytes in strings, lone
// surrogate escapes, leading zeros. It is bounded, so a hostile answer cannot
// exhaust the client: at most kMaxJsonBytes of input and kMaxJsonDepth nested
// arrays and objects. Numbers are kept as their text (the adapters only ever
// compare or print them); strings are decoded to UTF-8.
//
// Example:
//   StatusOr<JsonValue> answer = ReadJson(R"({"status":"success","url":{"keyword":"ab3de"}})");
//   const JsonValue* url = answer->Member("url");
//   std::optional<std::string> keyword = url ? url->StringMember("keyword") : std::nullopt;
#ifndef LUMERIN_LINKSTORE_ADAPTERS_JSON_READER_H_
#define LUMERIN_LINKSTORE_ADAPTERS_JSON_READER_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/status.h"

namespace lumerin {

// The longest JSON text ReadJson takes; a shortener's answer is a few KiB.
inline constexpr std::size_t kMaxJsonBytes = std::size_t{1} << 20;

// The deepest nesting of arrays and objects ReadJson takes.
inline constexpr int kMaxJsonDepth = 32;

// One JSON value: its kind and, by kind, its text (string: the decoded
// characters; number: the number as written; true/false/null: empty), its
// items (array) or its members in the order written (object).
struct JsonValue {
  enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };
  Kind kind = Kind::kNull;
  bool boolean = false;
  std::string text;
  std::vector<JsonValue> items;
  std::vector<std::pair<std::string, JsonValue>> members;

  // The first member called `name` of an object; null when this is not an
  // object or has no such member.
  [[nodiscard]] const JsonValue* Member(std::string_view name) const;

  // The text of the member `name` when it is a string; nullopt otherwise.
  [[nodiscard]] std::optional<std::string> StringMember(std::string_view name) const;
};

// The value of the JSON text `json`, or kInvalidArgument saying what is wrong
// and at which byte offset.
[[nodiscard]] StatusOr<JsonValue> ReadJson(std::string_view json);

}  // namespace lumerin

#endif  // LUMERIN_LINKSTORE_ADAPTERS_JSON_READER_H_
