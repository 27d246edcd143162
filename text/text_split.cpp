/*
 * Cuts a text into the pieces between separators found at character starts. Adjacent separators
 * give empty pieces, but a separator at the very end adds no trailing empty piece.
 */
#include "text/text_split.h"

#include "text/char_step.h"

namespace lumerin {

using text_internal::FindAtCharStart;

TextArray SplitText(std::string_view text, std::string_view separator,
                    std::optional<int> maxCount) {
  TextArray pieces;
  if (text.empty() || (maxCount && *maxCount <= 0)) return pieces;
  if (separator.empty()) {
    pieces.emplace_back(text);
    return pieces;
  }
  std::size_t pieceStart = 0;
  for (;;) {
    const std::size_t match = FindAtCharStart(text, pieceStart, separator);
    if (match == std::string_view::npos) break;
    pieces.emplace_back(text.substr(pieceStart, match - pieceStart));
    pieceStart = match + separator.size();
    // Reaching maxCount drops the rest of the text: "a,b,c" with maxCount 1 gives only "a".
    if (maxCount && ArrayCount(pieces) == *maxCount) return pieces;
  }
  if (pieceStart < text.size()) pieces.emplace_back(text.substr(pieceStart));
  return pieces;
}

}  // namespace lumerin
