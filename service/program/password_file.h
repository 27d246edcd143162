// The database password, read from a file of its own (--db-password-file),
// e.g. a systemd credential: never from the command line, which every local
// user can read in the process list.
#ifndef LUMERIN_SERVICE_PROGRAM_PASSWORD_FILE_H_
#define LUMERIN_SERVICE_PROGRAM_PASSWORD_FILE_H_

#include <cstddef>
#include <string>

#include "base/status.h"

namespace lumerin {

// The longest password accepted.
inline constexpr std::size_t kMaxPasswordBytes = 4096;

// The password in the regular file at `path`: its one line, without the line
// break that ends it. Refused, with the reason and the path but never the
// content: a file others may read or write (any permission for group or
// others: it must be 0600 or 0400), no regular file (a FIFO is not waited
// for), an empty password, more than one line, a zero byte, or more than
// kMaxPasswordBytes.
[[nodiscard]] StatusOr<std::string> ReadPasswordFile(const std::string& path);

}  // namespace lumerin

#endif  // LUMERIN_SERVICE_PROGRAM_PASSWORD_FILE_H_
