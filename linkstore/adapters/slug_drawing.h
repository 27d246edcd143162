// Slugs an adapter asks a shortener for, drawn from the kernel's
// cryptographically secure generator: a code must not be guessable, since it
// is all that stands between a stranger and a stored record.
#ifndef LUMERIN_LINKSTORE_ADAPTERS_SLUG_DRAWING_H_
#define LUMERIN_LINKSTORE_ADAPTERS_SLUG_DRAWING_H_

#include <string_view>

#include "base/status.h"
#include "text/text_types.h"

namespace lumerin {

// The characters every shortener here keeps as they are.
inline constexpr std::string_view kMixedCaseSlugAlphabet =
    "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
// What a shortener that folds keywords to lower case keeps.
inline constexpr std::string_view kLowerCaseSlugAlphabet = "0123456789abcdefghijklmnopqrstuvwxyz";

// The length of a drawn slug: the shortest code Lumerin keeps.
inline constexpr int kSlugLength = 5;

// How many slugs one store draws before it gives up on clashes: with
// 36^5 slugs a clash is rare, and eight in a row mean something else is wrong.
inline constexpr int kMaxSlugDraws = 8;

// kSlugLength characters of `alphabet` (2 to 256 characters), each drawn
// uniformly from getrandom(2); kInternal when the generator fails.
[[nodiscard]] StatusOr<Text> DrawSlug(std::string_view alphabet);

}  // namespace lumerin

#endif  // LUMERIN_LINKSTORE_ADAPTERS_SLUG_DRAWING_H_
