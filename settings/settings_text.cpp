/*
 * Parses settings text line by line into key/value records and rewrites one key's line in place.
 * Both paths split the text with ForEachLine and trim with TrimBlanks. ReplaceSetting finds a
 * key's line with KeyOf, which takes the key the way the parser does but does not validate it.
 * Parsing stops at the first failing line and reports it with the file name and line number.
 */
#include "settings/settings_text.h"

namespace lumerin {
namespace {

std::string_view TrimBlanks(std::string_view text) {
  // '\r' counts as a blank, so a "\r\n" line, split at '\n', loses its '\r' here.
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// Upper-case letters are refused, so "Service" fails as a name.
bool IsKeyCharacter(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; }

// Calls `visit(lineText, lineNumber)` for every line of `text`, without its
// line break.
template <typename Visit>
void ForEachLine(std::string_view text, Visit visit) {
  int number = 0;
  // A final line break adds no extra empty line: "a\n" gives one call. An empty text gives none.
  while (!text.empty()) {
    const size_t end = text.find('\n');
    visit(text.substr(0, end), ++number);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
}

// The key of a "key = value" line, or empty for any other line.
std::string_view KeyOf(std::string_view line) {
  const std::string_view content = TrimBlanks(line);
  if (content.empty() || content.front() == '#') return {};
  const size_t equals = content.find('=');
  if (equals == std::string_view::npos) return {};
  return TrimBlanks(content.substr(0, equals));
}

}  // namespace

StatusOr<SettingsText> ParseSettingsText(std::string_view text, std::string_view fileName) {
  // Checked before any line is read, so an oversized text fails as a whole, without a line number.
  if (text.size() > kMaxSettingsFileBytes) {
    return Status::Error(std::string(fileName) + ": longer than " +
                         std::to_string(kMaxSettingsFileBytes / 1024) + " KiB");
  }
  SettingsText settings;
  Status failure;
  ForEachLine(text, [&](std::string_view line, int number) {
    // Once a line has failed, later lines are skipped, so the first failure is the one returned.
    if (!failure.ok()) return;
    const auto fail = [&](const std::string& reason) {
      failure = Status::Error(std::string(fileName) + ":" + std::to_string(number) + ": " + reason);
    };
    if (line.find('\0') != std::string_view::npos) return fail("a NUL byte");
    const std::string_view content = TrimBlanks(line);
    if (content.empty() || content.front() == '#') return;
    const size_t equals = content.find('=');
    // Only the first '=' splits the line, so "api-key=ab#cd = ef" gives the value "ab#cd = ef".
    if (equals == std::string_view::npos) return fail("expected \"key = value\"");
    const std::string_view key = TrimBlanks(content.substr(0, equals));
    const std::string_view value = TrimBlanks(content.substr(equals + 1));
    if (key.empty()) return fail("a value without a key");
    for (char c : key) {
      if (!IsKeyCharacter(c)) return fail("\"" + std::string(key) + "\" is not a setting's name");
    }
    if (value.empty()) return fail("\"" + std::string(key) + "\" has no value");
    // Repeated keys are all kept, in file order, so a later value follows an earlier one.
    settings.lines.push_back({std::string(key), std::string(value), number});
  });
  if (!failure.ok()) return failure;
  return settings;
}

std::string ReplaceSetting(std::string_view text, std::string_view key, std::string_view value) {
  const std::string replacement = std::string(key) + " = " + std::string(value) + "\n";
  std::string result;
  bool written = false;
  ForEachLine(text, [&](std::string_view line, int) {
    if (KeyOf(line) == key) {
      // Only the first line of `key` is replaced. Later lines of it are dropped by the return
      // below.
      if (!written) result += replacement;
      written = true;
      return;
    }
    // Each kept line is written back with '\n', so a text without a final line break gains one.
    result.append(line);
    result += '\n';
  });
  // With no line of `key`, the new line goes at the end.
  if (!written) result += replacement;
  return result;
}

}  // namespace lumerin
