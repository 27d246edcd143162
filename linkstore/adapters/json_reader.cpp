/*
 * Parses one JSON text into a JsonValue tree by recursive descent. A single Reader holds the
 * cursor position_ and the last error_. ReadValue looks at one byte to choose ReadObject,
 * ReadArray, ReadString, TakeWord or ReadNumber, and each container calls ReadValue back for every
 * member or item. Each step returns false after Fail records a reason, and ReadDocument turns that
 * into one kInvalidArgument naming the reason and the offset where reading stopped.
 */
#include "linkstore/adapters/json_reader.h"

#include <cstdint>

namespace lumerin {

namespace {

class Reader {
 public:
  explicit Reader(std::string_view json) : json_(json) {}

  StatusOr<JsonValue> ReadDocument() {
    JsonValue value;
    // Depth starts at 0, so the outermost container gets depth 1. kMaxJsonDepth nested brackets
    // pass and one more fails.
    if (!ReadValue(value, 0)) return Failure();
    SkipBlanks();
    // Blanks after the value are allowed, but any other leftover byte is refused, as in "{"a":1}
    // x".
    if (position_ != json_.size()) {
      error_ = "bytes after the value";
      return Failure();
    }
    return value;
  }

 private:
  Status Failure() const {
    // position_ is where reading stopped, which for some errors is past the offending byte, for
    // example just after a bad hex digit.
    return InvalidArgumentError("not JSON: " + error_ + " at byte " + std::to_string(position_));
  }

  bool Fail(const char* what) {
    error_ = what;
    return false;
  }

  void SkipBlanks() {
    while (position_ < json_.size()) {
      const char c = json_[position_];
      // Only these four whitespace bytes are skipped. A form feed here is not a blank, so it later
      // fails as an unexpected character.
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
      ++position_;
    }
  }

  // Consumes nothing on a mismatch, so callers can try alternatives in turn, as ReadNumber does
  // with 'e' then 'E'.
  bool Take(char expected) {
    if (position_ < json_.size() && json_[position_] == expected) {
      ++position_;
      return true;
    }
    return false;
  }

  bool TakeWord(std::string_view word) {
    // substr clips at the end of the text, so a cut word such as "tru" compares unequal instead of
    // reading past the end.
    if (json_.substr(position_, word.size()) != word) return Fail("an unknown word");
    position_ += word.size();
    return true;
  }

  bool ReadValue(JsonValue& value, int depth) {
    SkipBlanks();
    if (position_ >= json_.size()) return Fail("the text ends where a value should be");
    switch (json_[position_]) {
      case '{':
        value.kind = JsonValue::Kind::kObject;
        return ReadObject(value, depth + 1);
      case '[':
        value.kind = JsonValue::Kind::kArray;
        return ReadArray(value, depth + 1);
      case '"':
        value.kind = JsonValue::Kind::kString;
        return ReadString(value.text);
      case 't':
        value.kind = JsonValue::Kind::kBool;
        value.boolean = true;
        // Only the first byte was checked; TakeWord matches the whole word. The 'f' case leaves
        // boolean at its default false.
        return TakeWord("true");
      case 'f':
        value.kind = JsonValue::Kind::kBool;
        return TakeWord("false");
      case 'n':
        value.kind = JsonValue::Kind::kNull;
        return TakeWord("null");
      default:
        value.kind = JsonValue::Kind::kNumber;
        return ReadNumber(value.text);
    }
  }

  bool ReadObject(JsonValue& value, int depth) {
    // ReadValue already raised depth. Members reuse the same depth, so only nested containers add
    // one.
    if (depth > kMaxJsonDepth) return Fail("nesting too deep");
    ++position_;  // the brace
    SkipBlanks();
    if (Take('}')) return true;
    while (true) {
      SkipBlanks();
      // A name must follow every comma, so a trailing comma as in {"a":1,} fails here.
      if (position_ >= json_.size() || json_[position_] != '"')
        return Fail("a member name expected");
      std::string name;
      if (!ReadString(name)) return false;
      SkipBlanks();
      if (!Take(':')) return Fail("\":\" expected");
      JsonValue member;
      if (!ReadValue(member, depth)) return false;
      // Duplicate names are all kept in written order, and Member finds the first.
      value.members.emplace_back(std::move(name), std::move(member));
      SkipBlanks();
      if (Take('}')) return true;
      if (!Take(',')) return Fail("\",\" or \"}\" expected");
    }
  }

  bool ReadArray(JsonValue& value, int depth) {
    if (depth > kMaxJsonDepth) return Fail("nesting too deep");
    ++position_;  // the bracket
    SkipBlanks();
    if (Take(']')) return true;
    while (true) {
      JsonValue item;
      // An item must follow every comma, so [1,] fails inside ReadValue on the ']'.
      if (!ReadValue(item, depth)) return false;
      value.items.push_back(std::move(item));
      SkipBlanks();
      if (Take(']')) return true;
      if (!Take(',')) return Fail("\",\" or \"]\" expected");
    }
  }

  bool Digits() {
    const std::size_t start = position_;
    while (position_ < json_.size() && json_[position_] >= '0' && json_[position_] <= '9') {
      ++position_;
    }
    return position_ > start;
  }

  bool ReadNumber(std::string& text) {
    const std::size_t start = position_;
    Take('-');
    // A leading 0 may not be followed by another digit, so 01 fails while 0.5 and -0 pass.
    if (Take('0')) {
      if (position_ < json_.size() && json_[position_] >= '0' && json_[position_] <= '9') {
        return Fail("a number with a leading zero");
      }
    } else if (!Digits()) {
      return Fail("an unexpected character");
    }
    if (Take('.') && !Digits()) return Fail("a fraction without digits");
    if (Take('e') || Take('E')) {
      // At most one sign is taken: '+' is tried first, otherwise '-'.
      if (!Take('+')) Take('-');
      if (!Digits()) return Fail("an exponent without digits");
    }
    // The number is kept as its exact text, for example "-1.5e+3", with no conversion.
    text.assign(json_.substr(start, position_ - start));
    return true;
  }

  // Four hexadecimal digits after "\u".
  bool ReadHex4(std::uint32_t& unit) {
    // position_ never exceeds the size, so this subtraction cannot wrap. A text cut inside the
    // escape fails before any byte is read.
    if (json_.size() - position_ < 4) return Fail("a short \\u escape");
    unit = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = json_[position_++];
      std::uint32_t digit = 0;
      if (c >= '0' && c <= '9') {
        digit = static_cast<std::uint32_t>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        digit = static_cast<std::uint32_t>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        digit = static_cast<std::uint32_t>(c - 'A' + 10);
      } else {
        return Fail("a bad \\u escape");
      }
      unit = unit * 16 + digit;
    }
    return true;
  }

  // Encodes a code point of at most 0x10FFFF, the largest ReadUnicodeEscape can produce, in one to
  // four bytes. For example 0xE9 becomes C3 A9.
  static void AppendUtf8(std::string& out, std::uint32_t point) {
    if (point < 0x80) {
      out += static_cast<char>(point);
    } else if (point < 0x800) {
      out += static_cast<char>(0xC0 | (point >> 6));
      out += static_cast<char>(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
      out += static_cast<char>(0xE0 | (point >> 12));
      out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (point & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (point >> 18));
      out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (point & 0x3F));
    }
  }

  bool ReadUnicodeEscape(std::string& out) {
    std::uint32_t unit = 0;
    if (!ReadHex4(unit)) return false;
    if (unit >= 0xDC00 && unit <= 0xDFFF) return Fail("a lone low surrogate");
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      std::uint32_t low = 0;
      if (!Take('\\') || !Take('u') || !ReadHex4(low) || low < 0xDC00 || low > 0xDFFF) {
        return Fail("a lone high surrogate");
      }
      unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
    }
    AppendUtf8(out, unit);
    return true;
  }

  bool ReadString(std::string& out) {
    ++position_;  // the opening quote
    while (true) {
      if (position_ >= json_.size()) return Fail("an unterminated string");
      const char c = json_[position_++];
      if (c == '"') return true;
      // Bytes 0x80 and above are copied as they stand. Only bytes below 0x20 are refused when they
      // are not escaped.
      if (static_cast<unsigned char>(c) < 0x20) return Fail("a control byte in a string");
      if (c != '\\') {
        out += c;
        continue;
      }
      // A backslash as the last byte counts as an unterminated string rather than a read past the
      // end.
      if (position_ >= json_.size()) return Fail("an unterminated string");
      switch (json_[position_++]) {
        case '"':
          out += '"';
          break;
        case '\\':
          out += '\\';
          break;
        case '/':
          out += '/';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u':
          if (!ReadUnicodeEscape(out)) return false;
          break;
        default:
          return Fail("an unknown escape");
      }
    }
  }

  // Only a view, which is fine because ReadJson's Reader is a temporary that ends before the call
  // returns.
  std::string_view json_;
  std::size_t position_ = 0;
  std::string error_;
};

}  // namespace

const JsonValue* JsonValue::Member(std::string_view name) const {
  if (kind != Kind::kObject) return nullptr;
  // Linear search, where the first member with the name wins.
  for (const auto& [memberName, value] : members) {
    if (memberName == name) return &value;
  }
  return nullptr;
}

std::optional<std::string> JsonValue::StringMember(std::string_view name) const {
  const JsonValue* value = Member(name);
  // Kind is checked, so a number member such as statusCode gives nullopt rather than its text.
  if (value == nullptr || value->kind != Kind::kString) return std::nullopt;
  return value->text;
}

StatusOr<JsonValue> ReadJson(std::string_view json) {
  // Length is checked before parsing: 1 << 20 = 1048576 bytes at most.
  if (json.size() > kMaxJsonBytes) {
    return InvalidArgumentError("not JSON: longer than " + std::to_string(kMaxJsonBytes) +
                                " bytes");
  }
  return Reader(json).ReadDocument();
}

}  // namespace lumerin
