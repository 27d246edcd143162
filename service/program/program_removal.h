// Whether the program file of this process has been removed from its path,
// as `apt-get remove` or `purge` does: a service the client programs started
// on their own should not outlive its package.
#ifndef LUMERIN_SERVICE_PROGRAM_PROGRAM_REMOVAL_H_
#define LUMERIN_SERVICE_PROGRAM_PROGRAM_REMOVAL_H_

#include <string>
#include <string_view>

namespace lumerin {

// The path the running program was started from, when it has been removed
// and nothing stands at that path any more; "" while it is there, or when
// a new file took its place (an upgrade: the service goes on), or when it
// cannot be told. `exeLink` is what /proc/self/exe reads: the path, ending
// in " (deleted)" once the file is gone.
[[nodiscard]] std::string RemovedProgramPath(std::string_view exeLink);

// What /proc/self/exe reads ("" when it cannot be read).
[[nodiscard]] std::string OwnProgramLink();

}  // namespace lumerin

#endif  // LUMERIN_SERVICE_PROGRAM_PROGRAM_REMOVAL_H_
