// Slugs an adapter asks a shortener for, drawn from the kernel's
// cryptographically secure generator: a code must not be guessable, since it
// is all that stands between a stranger and a stored record.
#ifndef LUMERIN_LINKSTORE_ADAPTERS_SLUG_DRAWING_H_
#define LUMERIN_LINKSTORE_ADAPTERS_SLUG_DRAWING_H_

#include <string_view>

#include "base/readable_code_alphabet.h"
#include "base/status.h"
#include "text/text_types.h"

namespace lumerin {

// The slugs of every shortener: codes a person can read out
// (base/readable_code_alphabet.h), which every shortener here keeps as they
// are, also one that folds keywords to lower case.
inline constexpr std::string_view kReadableSlugAlphabet = kReadableCodeAlphabet;
// Both cases and every digit, for an installation the user has said keeps
// them and wants the larger code space (62^5 against 31^5) more than codes
// that read out well.
inline constexpr std::string_view kMixedCaseSlugAlphabet =
    "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// The length of a drawn slug: the shortest code Lumerin keeps.
inline constexpr int kSlugLength = 5;

// How many slugs one store draws before it gives up on clashes: with
// 31^5 slugs a clash is rare, and eight in a row mean something else is wrong.
inline constexpr int kMaxSlugDraws = 8;

// kSlugLength characters of `alphabet` (2 to 256 characters), each drawn
// uniformly from getrandom(2); kInternal when the generator fails.
[[nodiscard]] StatusOr<Text> DrawSlug(std::string_view alphabet);

}  // namespace lumerin

#endif  // LUMERIN_LINKSTORE_ADAPTERS_SLUG_DRAWING_H_
