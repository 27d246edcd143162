/*
 * Parses a form body by splitting it on "&" into fields. Each name is checked against a fixed byte
 * class, duplicates and more than kMaxFormFields fields are refused, and each value is decoded
 * into the field's string. Values are decoded by copying runs of plain bytes whole and handling
 * "+" and "%XX" one at a time. The first error ends decoding, and its message names the field.
 * Form::Find then scans the decoded fields in order for an exact name.
 */
#include "service/http/form_decoder.h"

#include <string>

#include "service/store/byte_class.h"

namespace lumerin {
namespace {

// The bytes a field name may hold. "%" is not among them, so names are never unescaped and "u%72l"
// is refused.
constexpr ByteClass kNameBytes = ByteClass::Of([](unsigned char b) {
  return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b == '_' ||
         b == '-' || b == '.';
});

// Returns -1 for any byte that is not a hexadecimal digit; callers test for a negative result.
int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool IsControlByte(unsigned char b) { return b < 0x20 || b == 0x7F; }

Status CheckName(std::string_view name) {
  if (name.empty()) return Status::Error("form field without a name");
  if (name.size() > kMaxFieldNameLength) return Status::Error("form field name too long");
  if (!kNameBytes.ContainsAll(name)) {
    return Status::Error("form field name with a character other than 0-9A-Za-z_-.");
  }
  return Status();
}

// Plain bytes stand for themselves: printable ASCII other than "+" and "%".
constexpr ByteClass kPlainBytes =
    ByteClass::Of([](unsigned char b) { return b > 0x20 && b < 0x7F && b != '+' && b != '%'; });

// Decodes one raw value; `name` only serves the error messages.
Status DecodeValue(std::string_view name, std::string_view raw, std::string* value) {
  value->clear();
  // Decoding never lengthens a value: a three-byte escape yields one byte, so raw.size() bounds
  // the result.
  value->reserve(raw.size());
  std::size_t i = 0;
  while (i < raw.size()) {
    // Runs of plain bytes, the whole of a typical value, are copied at once.
    const std::size_t runEnd = kPlainBytes.FirstNonMember(raw, i);
    value->append(raw.substr(i, runEnd - i));
    i = runEnd;
    if (i == raw.size()) break;
    if (raw[i] == '+') {
      value->push_back(' ');
      ++i;
      continue;
    }
    // Past a run, the byte is "+", "%" or one outside the plain class: a control byte, space, DEL
    // or a non-ASCII byte.
    if (raw[i] != '%') {
      return Status::Error("field " + std::string(name) +
                           ": raw byte that is not printable ASCII (use + or %XX)");
    }
    // Each index is checked before it is read, so "a=%" and "a=%4" give -1 instead of reading past
    // the value.
    const int high = i + 1 < raw.size() ? HexDigitValue(raw[i + 1]) : -1;
    const int low = i + 2 < raw.size() ? HexDigitValue(raw[i + 2]) : -1;
    if (high < 0 || low < 0) {
      return Status::Error("field " + std::string(name) +
                           ": \"%\" not followed by two hexadecimal digits");
    }
    // For "%2f", high is 2 and low is 15, so 2 * 16 + 15 = 47, the byte "/".
    const auto decoded = static_cast<unsigned char>(high * 16 + low);
    // Escapes above 0x7F pass, so escaped UTF-8 such as "%C3%A9" decodes to its two bytes.
    if (IsControlByte(decoded)) {
      return Status::Error("field " + std::string(name) + ": escape of a control character");
    }
    value->push_back(static_cast<char>(decoded));
    i += 3;
  }
  return Status();
}

}  // namespace

std::optional<std::string_view> Form::Find(std::string_view name) const {
  for (const FormField& field : fields_) {
    if (field.name == name) return std::string_view(field.value);
  }
  return std::nullopt;
}

StatusOr<Form> DecodeForm(std::string_view body) {
  Form form;
  // Without this check the empty body would split into one empty pair and be refused.
  if (body.empty()) return form;
  std::vector<FormField>& fields = form.fields_;
  std::size_t start = 0;
  while (true) {
    // find gives npos when no "&" is left, and min clamps that to the end of the body.
    const std::size_t end = std::min(body.find('&', start), body.size());
    const std::string_view pair = body.substr(start, end - start);
    if (pair.empty()) return Status::Error("empty form field (\"&&\" or \"&\" at an end)");
    const std::size_t equals = pair.find('=');
    if (equals == std::string_view::npos) return Status::Error("form field without \"=\"");
    const std::string_view name = pair.substr(0, equals);
    if (Status status = CheckName(name); !status.ok()) return status;
    // A linear scan is enough, as at most kMaxFormFields fields are ever stored.
    for (const FormField& field : fields) {
      if (field.name == name) return Status::Error("field " + std::string(name) + " given twice");
    }
    // Checked before the value is decoded, so the field past the bound is refused without its
    // value being decoded.
    if (fields.size() == kMaxFormFields) return Status::Error("too many form fields");
    FormField field{std::string(name), {}};
    if (Status status = DecodeValue(name, pair.substr(equals + 1), &field.value); !status.ok()) {
      return status;
    }
    fields.push_back(std::move(field));
    // A body ending in "&" goes round once more with start at body.size(), and that empty pair is
    // refused.
    if (end == body.size()) break;
    start = end + 1;
  }
  return form;
}

}  // namespace lumerin
