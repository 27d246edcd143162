// The characters of every code Lumerin draws: by its own link service, and as
// the slugs it asks other shorteners for.
//
// A code travels by hand: read aloud over the phone, copied from a screen
// onto paper, typed on another machine. So it holds only digits and
// lower-case letters, never upper case (a code read aloud would need
// "capital" before every letter, and c C, k K, p P, s S, u U, v V, w W, x X,
// z Z look alike when written), and none of the characters that pass for one
// another: 0 and o, 1 and i and l. Every shortener Lumerin talks to keeps
// such codes as they are, also those that fold keywords to lower case.
#ifndef LUMERIN_BASE_READABLE_CODE_ALPHABET_H_
#define LUMERIN_BASE_READABLE_CODE_ALPHABET_H_

#include <string_view>

namespace lumerin {

// 31 characters: 2-9 and a-z without i, l and o. Five of them make
// 31^5 = 28,629,151 codes.
inline constexpr std::string_view kReadableCodeAlphabet = "23456789abcdefghjkmnpqrstuvwxyz";

}  // namespace lumerin

#endif  // LUMERIN_BASE_READABLE_CODE_ALPHABET_H_
