/*
 * Implements the seal and unseal commands. Each reads the key, reads standard input up to a size
 * limit, runs the sealing codec and writes the result; any failure becomes one message on standard
 * error and the failure exit status. Unseal also drops trailing white space and checks that every
 * byte is a hexadecimal digit and that the count is even before unsealing. When the result does
 * not look like text sealed with this key, it is still printed, after a warning.
 */
#include "cli/seal_commands.h"

#include <string>
#include <string_view>

#include "cli/command_input.h"
#include "cli/exit_status.h"
#include "cli/standard_streams.h"
#include "cli/terminal_text.h"
#include "codec/seal.h"
#include "text/ansi_conversion.h"
#include "text/text_convert.h"

namespace lumerin {
namespace {

constexpr std::string_view kTrailingWhiteSpace = " \t\n\v\f\r";
constexpr std::string_view kHexDigits = "0123456789ABCDEFabcdef";

// The longest text seal reads, and the longest sealed text unseal reads (two
// digits a byte): far beyond any text a code holds, small enough to hold.
constexpr std::size_t kMaxSealInputBytes = std::size_t{16} << 20;
// Two hexadecimal digits per sealed byte, so 32 MiB of digits for the 16 MiB text limit.
constexpr std::size_t kMaxSealedInputBytes = 2 * kMaxSealInputBytes;

int Failure(std::string_view message) {
  PrintError(message);
  return kExitFailure;
}

int WriteResult(std::string_view bytes) {
  if (WriteStandardOutput(bytes)) return kExitSuccess;
  PrintError("cannot write standard output");
  return kExitFailure;
}

// Success when `sealed` is a sealed text; else why it is not one.
Status CheckSealedText(std::string_view sealed) {
  // Digits are checked before parity, so "6367G4" reports its first bad byte: index 4 plus 1 gives
  // "byte 5", counted from one.
  const std::size_t bad = sealed.find_first_not_of(kHexDigits);
  if (bad != std::string_view::npos) {
    return Status::Error("byte " + NumberToText(static_cast<long long>(bad) + 1) +
                         " is not a hexadecimal digit");
  }
  if (sealed.size() % 2 != 0) {
    return Status::Error("it has an odd number of digits, so it is cut short");
  }
  return Status();
}

}  // namespace

int RunSealCommand(const CommandContext& context) {
  const StatusOr<CommandKey> key = ReadCommandKey(context, /*confirm=*/true);
  if (!key.ok()) return Failure(key.status().message());
  const StatusOr<Text> text = ReadCommandInput(context.options.raw, "the text", kMaxSealInputBytes);
  if (!text.ok()) return Failure(text.status().message());
  return WriteResult(SealText(*text, key->key) + "\n");
}

int RunUnsealCommand(const CommandContext& context) {
  const CommandOptions& options = context.options;
  const StatusOr<CommandKey> key = ReadCommandKey(context, /*confirm=*/false);
  if (!key.ok()) return Failure(key.status().message());
  const StatusOr<Text> input =
      ReadCommandInput(options.raw, "the sealed text", kMaxSealedInputBytes);
  if (!input.ok()) return Failure(input.status().message());
  std::string_view sealed = *input;
  // Drops trailing white space only. For "636764 \r\n" the last other byte is at index 5, so 6
  // bytes are kept. Input that is all white space or empty gives npos + 1 == 0, so nothing is kept
  // and the empty text passes the check.
  sealed.remove_suffix(sealed.size() - (sealed.find_last_not_of(kTrailingWhiteSpace) + 1));
  if (const Status checked = CheckSealedText(sealed); !checked.ok()) {
    return Failure("the sealed text cannot be used: " + checked.message());
  }
  const Text text = UnsealText(sealed, key->key);
  // A result shorter than half the digits, or one that is not GB18030 when --raw is not given, is
  // still printed, but only after the warning.
  if (2 * text.size() != sealed.size() || (!options.raw && !IsValidGb18030(text))) {
    PrintError("warning: this is not a text sealed with this key (a wrong key?)");
  }
  return WriteResult(TerminalFromText(text, options.raw));
}

}  // namespace lumerin
