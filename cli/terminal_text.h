// Conversion at the command line's edge, between what a terminal or script
// hands over and the Text the logic works on.
//
// A terminal speaks UTF-8 with LF line breaks; a Text is GB18030 with CR LF,
// as in the window, so a text sealed here unseals to the same text there and
// the reverse. With `raw` the bytes pass unchanged both ways.
#ifndef LUMERIN_CLI_TERMINAL_TEXT_H_
#define LUMERIN_CLI_TERMINAL_TEXT_H_

#include <string>
#include <string_view>

#include "base/status.h"
#include "text/text_types.h"

namespace lumerin {

// The Text form of `input`: unchanged with `raw`; otherwise converted from
// UTF-8 to GB18030 with every LF turned into CR LF. Refuses input that holds a
// zero byte, which no Text can hold, and (without `raw`) input that is not
// valid UTF-8, since converting it would replace some of its bytes: nothing is
// ever silently dropped or replaced. A refusal's message says why, for a
// message of the form "<what> cannot be used: <why>".
//   TextFromTerminal("中\n", false).value() == "\xD6\xD0\r\n"
[[nodiscard]] StatusOr<Text> TextFromTerminal(std::string_view input, bool raw);

// The terminal form of `text`: unchanged with `raw`; otherwise every CR LF
// turned back into LF and the result converted from GB18030 to UTF-8, each
// invalid GB18030 sequence becoming U+FFFD.
[[nodiscard]] std::string TerminalFromText(std::string_view text, bool raw);

}  // namespace lumerin

#endif  // LUMERIN_CLI_TERMINAL_TEXT_H_
