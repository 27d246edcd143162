// What a command reads: its key and the text on standard input, both turned
// into Text at the edge (see terminal_text.h).
//
// A failure's message is a whole sentence for standard error, such as "the
// key cannot be used: it is not valid UTF-8 (...)"; printing it is the
// command's business.
#ifndef LUMERIN_CLI_COMMAND_INPUT_H_
#define LUMERIN_CLI_COMMAND_INPUT_H_

#include <string_view>

#include "base/status.h"
#include "cli/command_options.h"
#include "text/text_types.h"

namespace lumerin {

// The key of `options` as a Text, converted as any text is; an error when it
// cannot be one (not valid UTF-8 without --raw).
[[nodiscard]] StatusOr<Text> ReadCommandKey(const CommandOptions& options);

// All of standard input as a Text, converted unless `raw`; an error when it
// cannot be read or cannot be a Text. `what` names the input in messages
// ("the text", "the sealed text").
[[nodiscard]] StatusOr<Text> ReadCommandInput(bool raw, std::string_view what);

}  // namespace lumerin

#endif  // LUMERIN_CLI_COMMAND_INPUT_H_
