#include "text/text_search.h"

#include <algorithm>

#include "text/char_step.h"

namespace lumerin {

using text_internal::CharWidthAt;
using text_internal::FindAtCharStart;
using text_internal::IsLeadByte;
using text_internal::MatchesAt;
using text_internal::StepToCharStart;

namespace {

constexpr std::size_t kNone = std::string_view::npos;

// Converts a 0-based offset found in a text to its 1-based position.
int PositionOf(std::size_t offset) { return static_cast<int>(offset + 1); }

// The first character start at or after the character start `cursor` where
// the non-empty `search` matches (after folding with `fold`), or kNone.
std::size_t NextMatch(std::string_view text, std::size_t cursor, std::string_view search,
                      bool fold) {
  if (!fold) return FindAtCharStart(text, cursor, search);
  while (text.size() - cursor >= search.size()) {
    if (MatchesAt(text, cursor, search, /*fold=*/true)) return cursor;
    const std::size_t width = CharWidthAt(text, cursor);
    if (width == 0) break;
    cursor += width;
  }
  return kNone;
}

// True when a scan from the character start `cursor` for a search of
// `searchSize` bytes that matched nothing stopped on a lone lead byte: only
// a one-byte search steps onto the last byte.
bool ScanEndedOnLoneLead(std::string_view text, std::size_t cursor, std::size_t searchSize) {
  const std::size_t last = text.size() - 1;
  return searchSize == 1 && cursor <= last && IsLeadByte(text[last]) &&
         StepToCharStart(text, cursor, last) == last;
}

}  // namespace

int FindText(std::string_view text, std::string_view search, int start, bool ignoreCase) {
  // The region runs from 0-based `begin` to the end of the text.
  const std::size_t begin = start <= 1 ? 0 : static_cast<std::size_t>(start) - 1;
  if (begin >= text.size()) return -1;
  if (search.empty()) return 1;
  const std::size_t match = NextMatch(text, begin, search, ignoreCase);
  return match == kNone ? -1 : PositionOf(match);
}

int FindTextReverse(std::string_view text, std::string_view search, int start, bool ignoreCase) {
  if (start <= 1) return -1;
  // The region runs from the first byte up to 0-based `end` (exclusive).
  const std::size_t end = std::min(static_cast<std::size_t>(start) - 1, text.size());
  if (end == 0) return -1;
  if (search.empty()) return 1;
  int found = -1;
  std::size_t cursor = 0;
  while (cursor < end && end - cursor >= search.size()) {
    if (MatchesAt(text, cursor, search, ignoreCase)) found = PositionOf(cursor);
    const std::size_t width = CharWidthAt(text, cursor);
    if (width == 0) break;
    cursor += width;
  }
  return found;
}

Text ReplaceText(std::string_view text, std::string_view search, std::string_view replacement,
                 int start, int count, bool caseSensitive) {
  const std::size_t begin = start <= 1 ? 0 : static_cast<std::size_t>(start) - 1;
  if (text.empty() || search.empty() || count == 0 || begin >= text.size()) return Text(text);
  Text result;
  result.reserve(text.size());
  result.append(text.substr(0, begin));
  int left = count;            // Replacements still allowed; negative means no limit.
  std::size_t copied = begin;  // Bytes from here on are still to be appended.
  while (left != 0) {
    const std::size_t match = NextMatch(text, copied, search, !caseSensitive);
    if (match == kNone) {
      if (ScanEndedOnLoneLead(text, copied, search.size())) {
        result.append(text.substr(copied, text.size() - 1 - copied));
        return result;
      }
      break;
    }
    result.append(text.substr(copied, match - copied));
    result.append(replacement);
    copied = match + search.size();
    if (left > 0) --left;
  }
  result.append(text.substr(copied));
  return result;
}

}  // namespace lumerin
