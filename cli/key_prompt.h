// Asking the person at the terminal for a key, without echoing it.
//
// The prompt and the answer go through /dev/tty, not the standard streams,
// so `lumerin-cli shorten < file > code` still asks when run from a terminal,
// and the key never shows on the screen, in a pipe or in a log.
#ifndef LUMERIN_CLI_KEY_PROMPT_H_
#define LUMERIN_CLI_KEY_PROMPT_H_

#include <optional>
#include <string>

#include "base/status.h"

namespace lumerin {

// True when the process has a controlling terminal to ask on.
[[nodiscard]] bool HasTerminal();

// Writes "Key: " to the terminal, reads one line with echo off (echo is put
// back also when reading fails), and gives the line without its line break.
// With `confirm`, asks "Key again: " too and fails unless both lines are
// equal. Fails when there is no terminal or it cannot be read.
[[nodiscard]] StatusOr<std::string> PromptForKey(bool confirm);

}  // namespace lumerin

#endif  // LUMERIN_CLI_KEY_PROMPT_H_
