// Starting a program that outlives the one that started it: in a session of
// its own (setsid), not a child of the caller (it is handed to init), with
// its standard input from /dev/null and its output appended to a log file.
// Closing the window or the terminal that started it does not stop it.
#ifndef LUMERIN_LOCALSERVICE_DETACHED_PROCESS_H_
#define LUMERIN_LOCALSERVICE_DETACHED_PROCESS_H_

#include <sys/types.h>

#include <string>
#include <vector>

#include "base/status.h"

namespace lumerin {

// Runs `arguments` (the program's path first) detached, in "/" as its
// working directory, with exactly the variables of `environment` ("NAME=VALUE"
// entries; none of the caller's others), default signal handling and an
// empty signal mask, and no descriptor of the caller but standard input,
// output and error. Both output streams are appended to `logPath`, created
// with mode 0600 when missing. Gives the new process's pid once the program
// is running; fails with the reason when the log cannot be opened or the
// program cannot be run. Safe to call from a program with other threads.
[[nodiscard]] StatusOr<pid_t> StartDetached(const std::vector<std::string>& arguments,
                                            const std::vector<std::string>& environment,
                                            const std::string& logPath);

}  // namespace lumerin

#endif  // LUMERIN_LOCALSERVICE_DETACHED_PROCESS_H_
