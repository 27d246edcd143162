/*
 * Implements the create rules shared by every backend. DrawnCodeLength maps an attempt number to a
 * code length. DrawCode draws and tries codes until one is stored, the attempts run out, or the
 * generator or store fails. AliasAnswer decides an alias create from the URL that currently holds
 * the alias.
 */
#include "service/store/code_rules.h"

#include "service/store/short_code.h"

namespace lumerin {

std::optional<std::size_t> DrawnCodeLength(int draw) {
  if (draw < 0 || draw >= kMaxDraws) return std::nullopt;
  // Integer division raises the length once per kDrawsPerLength attempts. With the first length 5,
  // draw 9 gives 5 + 9/4 = 7.
  return kDrawnCodeLength + static_cast<std::size_t>(draw / kDrawsPerLength);
}

StatusOr<std::optional<std::string>> DrawCode(CodeGenerator& codes, const TryCode& tryCode) {
  for (int draw = 0;; ++draw) {
    const std::optional<std::size_t> length = DrawnCodeLength(draw);
    // Running out of attempts is a success with no code, not an error; the caller answers it.
    if (!length.has_value()) return std::optional<std::string>();
    StatusOr<std::string> code = codes.Draw(*length);
    if (!code.ok()) return code.status();
    StatusOr<bool> stored = tryCode(*code);
    if (!stored.ok()) return stored.status();
    // A taken code (false) goes round for the next draw.
    if (*stored) return std::optional<std::string>(std::move(code).value());
  }
}

std::optional<CreateResult> AliasAnswer(std::string_view url, std::string_view alias,
                                        const std::optional<std::string>& holder) {
  if (!holder.has_value()) return std::nullopt;
  if (*holder == url) return CreateResult{CreateOutcome::kStored, std::string(alias)};
  return CreateResult{CreateOutcome::kAliasTaken, {}};
}

}  // namespace lumerin
