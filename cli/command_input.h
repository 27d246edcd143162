// What a command reads: its key and the text on standard input, both turned
// into Text at the edge (see terminal_text.h).
//
// A failure's message is a whole sentence for standard error, such as "the
// key cannot be used: it is not valid UTF-8 (...)"; printing it is the
// command's business.
#ifndef LUMERIN_CLI_COMMAND_INPUT_H_
#define LUMERIN_CLI_COMMAND_INPUT_H_

#include <chrono>
#include <cstddef>
#include <string_view>

#include "base/status.h"
#include "cli/command_context.h"
#include "text/text_types.h"

namespace lumerin {

struct CommandKey {
  Text key;
  // False when no key came from anywhere and the empty key is used.
  bool given = false;
};

// The most bytes a key file may hold: far more than any key.
inline constexpr std::size_t kMaxKeyFileBytes = 64 * 1024;

// How long a key file may take to deliver its key (a FIFO that nobody
// writes to, say) when --timeout does not say.
inline constexpr std::chrono::seconds kDefaultKeyFileWait{10};

// The key of the command, converted as any text is, from the first place
// that has one: --key, --key-file (the file's bytes less one final line
// break), LUMERIN_KEY, or, when a terminal is at hand, a prompt on it
// without echo (asked twice when `confirm`). With none of them the key is
// empty and not `given`. An error, with its reason: an unreadable key file,
// one holding more than kMaxKeyFileBytes (such as /dev/zero), one that has
// not come to its end within --timeout (else kDefaultKeyFileWait; such as a
// FIFO nobody writes to), a failed prompt, or a key that cannot be a Text.
// (The dispatcher refuses --key together with --key-file.)
[[nodiscard]] StatusOr<CommandKey> ReadCommandKey(const CommandContext& context, bool confirm);

// All of standard input as a Text, converted unless `raw`; an error when it
// cannot be read or cannot be a Text, and as soon as it is certain to be
// longer than `maxBytes` once converted, without reading the rest (an
// endless input such as /dev/zero ends at once). A converted text may still
// be up to a third longer than `maxBytes`; the command checks its exact
// length. `what` names the input in messages ("the text", "the sealed
// text").
[[nodiscard]] StatusOr<Text> ReadCommandInput(bool raw, std::string_view what,
                                              std::size_t maxBytes);

}  // namespace lumerin

#endif  // LUMERIN_CLI_COMMAND_INPUT_H_
