// The secrets a PostgreSQL URI can carry, kept out of command lines and
// messages.
//
// A password written into a "postgresql://" URI, as "USER:PASSWORD@" or as a
// "password" (or "sslpassword") parameter, is visible to every local user
// in the process list, so the service refuses such URIs; the password
// comes from ~/.pgpass, PGPASSFILE, PGPASSWORD or a password file instead.
// libpq's own messages may quote parts of a URI it cannot read, so every
// message that comes from a URI is scrubbed of its secrets first.
#ifndef LUMERIN_SERVICE_STORE_DATABASE_URI_SECRETS_H_
#define LUMERIN_SERVICE_STORE_DATABASE_URI_SECRETS_H_

#include <string>
#include <string_view>

#include "base/status.h"

namespace lumerin {

// Fails when `uri` carries a password; the message names `option` (e.g.
// "--db") and where a password belongs, but never quotes the URI.
[[nodiscard]] Status RefuseUriPassword(std::string_view uri, std::string_view option);

// `uri` with `password` added as its percent-encoded "password" parameter,
// for libpq; the result is a secret itself and is only ever handed to libpq.
[[nodiscard]] std::string UriWithPassword(std::string_view uri, std::string_view password);

// `message` with every secret of `uri` (as written and percent-decoded),
// wherever it appears, replaced by "****".
[[nodiscard]] std::string ScrubUriSecrets(std::string message, std::string_view uri);

}  // namespace lumerin

#endif  // LUMERIN_SERVICE_STORE_DATABASE_URI_SECRETS_H_
