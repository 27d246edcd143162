// The commands `shorten` and `restore`: link storage from the command line.
//
//   printf hello | lumerin-cli shorten --key-file k.txt   prints "Ab3dE\n"
//   lumerin-cli restore Ab3dE --key-file k.txt            prints "hello"
//
// Text, key and code are converted at the edge like every command's
// (terminal_text.h) unless --raw. The parts go to the service (the one main
// names) --parallel at a time; while they do, and standard error is a
// terminal, a progress line shows there unless --quiet.
#ifndef LUMERIN_CLI_LINK_COMMANDS_H_
#define LUMERIN_CLI_LINK_COMMANDS_H_

#include "cli/command_context.h"

namespace lumerin {

// Shortens all of standard input with the key, in the format --seal (or the
// seal setting) names, and prints the code (with --link the whole short link
// of the service) followed by one LF. Without a key, warns that anyone with
// the code can read the text; in the strong format a text without a key is
// sealed with a fresh random key and the whole short link is printed with
// that key as its fragment, "http(s)://HOST[:PORT]/CODE#KEY" (the key is
// nowhere else; with a key given nothing of it is in what is printed). In
// the compatible format the empty text is refused (its code could never be
// restored). With
// --verify, first restores the new code and compares the result byte for
// byte with the text sent; a mismatch names the first differing byte and
// both lengths. On failure standard output stays empty, the reason is on
// standard error, and the exit status is kExitUnreachable when the service
// could not be reached or timed out, else kExitFailure. --timeout bounds the
// whole command from the moment its inputs are read, the read-back of
// --verify and the waits for a busy service included: a service that asks
// for a wait longer than the time left ends the command at once as busy.
[[nodiscard]] int RunShortenCommand(const CommandContext& context);

// Restores the text behind the code (the one operand, or for "-" the first
// 4096 bytes of standard input, blanks around it dropped: a bare code,
// restored from the configured service, or a whole short link
// "http(s)://HOST[:PORT]/CODE", restored from that link's own service and
// scheme whatever is configured; a malformed link's service is a usage
// error) and prints it exactly, without a line break of its own. A link's
// fragment ("...CODE#KEY") is the key: no other is read or asked for, and
// --key or --key-file beside it is a usage error. Either record format is
// read, told apart by its record. A compatible result that is not valid
// text is still printed, with a warning on standard error (without --raw)
// that the key may be wrong or the record damaged; a strong record that does
// not open with the key fails with "wrong key", a damaged one as damaged,
// and nothing is printed. Failures as for shorten.
[[nodiscard]] int RunRestoreCommand(const CommandContext& context);

}  // namespace lumerin

#endif  // LUMERIN_CLI_LINK_COMMANDS_H_
