// How a create gets its code, the same for every backend.
//
// Drawn codes: a URL's first draws are kDrawnCodeLength characters long.
// Codes collide only when the store is crowded at that length, so after
// kDrawsPerLength collisions in a row the next draws are one character
// longer, and after kMaxDraws collisions the create is refused (answered
// kUnavailable) rather than drawing for ever. A backend that draws for one
// URL at a time runs DrawCode(); one that draws for a whole batch in rounds
// asks DrawnCodeLength() for each round's length.
//
// Aliases: an alias free in the store is stored for the URL asked; an alias
// held by the same URL is answered as stored (asking twice is harmless); an
// alias held by another URL is refused with kAliasTaken (AliasAnswer()).
#ifndef LUMERIN_SERVICE_STORE_CODE_RULES_H_
#define LUMERIN_SERVICE_STORE_CODE_RULES_H_

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/status.h"
#include "service/store/code_generator.h"
#include "service/store/link_store.h"

namespace lumerin {

inline constexpr int kDrawsPerLength = 4;
inline constexpr int kMaxDraws = 16;

// The length of the code drawn at attempt `draw` (0 for a URL's first);
// nullopt once kMaxDraws attempts have been made.
[[nodiscard]] std::optional<std::size_t> DrawnCodeLength(int draw);

// Tries to store a code; true when it was stored, false when the code is
// taken, or the reason the store failed.
using TryCode = std::function<StatusOr<bool>(const std::string& code)>;

// Draws codes by the rules above until `tryCode` stores one, and gives it;
// nullopt when every draw collided. Fails when `tryCode` fails or the
// generator cannot draw.
[[nodiscard]] StatusOr<std::optional<std::string>> DrawCode(CodeGenerator& codes,
                                                            const TryCode& tryCode);

// What to answer a create of `url` with alias `alias`, given the URL that
// `holder` names as the alias's holder in the store: kStored with the alias
// when the holder is `url`, kAliasTaken when it is another URL; nullopt when
// the alias is free (the backend then stores it).
[[nodiscard]] std::optional<CreateResult> AliasAnswer(std::string_view url, std::string_view alias,
                                                      const std::optional<std::string>& holder);

}  // namespace lumerin

#endif  // LUMERIN_SERVICE_STORE_CODE_RULES_H_
