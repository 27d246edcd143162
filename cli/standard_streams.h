// The program's three standard streams, as whole byte strings.
//
// Input and output are binary: no byte is added, dropped or translated.
#ifndef LUMERIN_CLI_STANDARD_STREAMS_H_
#define LUMERIN_CLI_STANDARD_STREAMS_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace lumerin {

// The bytes of standard input up to its end, but never more than
// `maxBytes` + 1 of them: a longer result tells the caller the input is over
// its limit without reading (or holding) the rest. nullopt when reading
// fails.
[[nodiscard]] std::optional<std::string> ReadStandardInput(std::size_t maxBytes);

// Writes `bytes` to standard output and flushes it; false when that fails
// (a closed pipe, a full disk).
[[nodiscard]] bool WriteStandardOutput(std::string_view bytes);

// Writes "lumerin-cli: " + `message` + LF to standard error.
void PrintError(std::string_view message);

// Writes `text` to standard error unchanged.
void WriteStandardError(std::string_view text);

}  // namespace lumerin

#endif  // LUMERIN_CLI_STANDARD_STREAMS_H_
