// The form of short codes, and how a code is found in what a client sends.
//
// A code is what follows "http://HOST/" in a short link. Codes drawn by the
// service are 5 (rarely more) characters of kCodeAlphabet, which a person can
// read out and copy by hand; a client may ask for its own code, an alias, of 5
// to 32 characters of 0-9A-Za-z and "_". Neither ever holds "-", which
// clients use to join codes into lists. Codes are case-sensitive, and every
// code of that form is looked up as it stands, also those drawn before the
// alphabet left out upper case and look-alikes ("PYll9", "Y0zJc").
#ifndef LUMERIN_SERVICE_STORE_SHORT_CODE_H_
#define LUMERIN_SERVICE_STORE_SHORT_CODE_H_

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "base/readable_code_alphabet.h"

namespace lumerin {

// The characters of a drawn code: 31, without upper case and look-alikes.
inline constexpr std::string_view kCodeAlphabet = kReadableCodeAlphabet;

// The length of a drawn code: 31^5, about 28.6 million codes.
inline constexpr std::size_t kDrawnCodeLength = 5;

// Names the service answers at "/NAME" itself (the health check, the folder of
// the pages' assets) or keeps for routes to come. "/CODE" opens the restore
// page of CODE, so a code with one of these names could not be opened there:
// none is ever drawn or accepted as an alias. (The API's paths, create.php and
// query.php, hold a "." and so never have a code's form.)
inline constexpr std::array<std::string_view, 11> kReservedNames = {
    "healthz", "assets", "readyz",  "livez", "metrics", "status",
    "static",  "robots", "favicon", "about", "index"};

inline constexpr std::size_t kMinCodeLength = 5;
inline constexpr std::size_t kMaxCodeLength = 32;

// True when `code` has the form of a code this service can hand out (drawn
// or alias): 5 to 32 of 0-9A-Za-z and "_".
[[nodiscard]] bool IsWellFormedCode(std::string_view code);

// True when `name` is one of kReservedNames, matched as paths are: with regard
// to case ("Healthz" is free).
[[nodiscard]] bool IsReservedName(std::string_view name);

// Why `alias` may not be asked for as a code, in words; nullopt when it may:
// a well-formed code (above) that is not a reserved name.
[[nodiscard]] std::optional<std::string_view> AliasRefusal(std::string_view alias);

// The code named by `shortLink`: either a bare code, or a short link
// "http://HOST/CODE" or "https://HOST/CODE" with any non-empty HOST (scheme
// matched without regard to case). Nothing may follow the code. Returns
// nullopt when no well-formed code is found. The result points into
// `shortLink`.
//
//   CodeFromShortLink("http://127.0.0.1:7312/Ab3dE") == "Ab3dE"
//   CodeFromShortLink("Ab3dE") == "Ab3dE"
//   CodeFromShortLink("http://host/Ab3dE?x") == nullopt
[[nodiscard]] std::optional<std::string_view> CodeFromShortLink(std::string_view shortLink);

}  // namespace lumerin

#endif  // LUMERIN_SERVICE_STORE_SHORT_CODE_H_
