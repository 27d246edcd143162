/*
 * Thin wrappers over the C standard streams. Input is read in 64 KiB blocks until its end or one
 * byte past the limit. Output and error text are written whole and flushed at once. Error lines
 * carry the program name, and a failure to write them is dropped.
 */
#include "cli/standard_streams.h"

#include <algorithm>
#include <cstdio>

namespace lumerin {
namespace {

constexpr std::string_view kProgramName = "lumerin-cli";

bool WriteAll(std::FILE* stream, std::string_view bytes) {
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), stream) != bytes.size()) {
    return false;
  }
  return std::fflush(stream) == 0;
}

}  // namespace

std::optional<std::string> ReadStandardInput(std::size_t maxBytes) {
  std::string input;
  char block[1 << 16];
  while (input.size() <= maxBytes) {
    // Reads at most maxBytes + 1 bytes in all. For example, with maxBytes 10 the loop stops after
    // 11 bytes, so the caller can see the input is over its limit.
    const std::size_t wanted = std::min(sizeof block, maxBytes + 1 - input.size());
    const std::size_t got = std::fread(block, 1, wanted, stdin);
    if (got == 0) break;
    input.append(block, got);
  }
  if (std::ferror(stdin)) return std::nullopt;
  return input;
}

bool WriteStandardOutput(std::string_view bytes) { return WriteAll(stdout, bytes); }

void PrintError(std::string_view message) {
  std::string line(kProgramName);
  line += ": ";
  line += message;
  line += '\n';
  WriteStandardError(line);
}

void WriteStandardError(std::string_view text) {
  // Nothing sensible is left to do when standard error itself fails.
  static_cast<void>(WriteAll(stderr, text));
}

}  // namespace lumerin
