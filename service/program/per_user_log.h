// The per-user service's own log: the client programs start lumerin-linkd
// detached with stdout and stderr appended to lumerin-linkd.log in the
// user's data folder, which nothing else rotates.
#ifndef LUMERIN_SERVICE_PROGRAM_PER_USER_LOG_H_
#define LUMERIN_SERVICE_PROGRAM_PER_USER_LOG_H_

#include <cstdint>
#include <string>

namespace lumerin {

// The size at which the per-user log is rotated; one earlier file is kept.
inline constexpr std::uint64_t kPerUserLogMaxBytes = 10 * 1024 * 1024;

// The path of the file `fd` writes to, when it is a regular file named
// lumerin-linkd.log (the per-user log); "" otherwise (a terminal, a pipe,
// the journal, a file of another name).
[[nodiscard]] std::string PerUserLogPathOf(int fd);

}  // namespace lumerin

#endif  // LUMERIN_SERVICE_PROGRAM_PER_USER_LOG_H_
