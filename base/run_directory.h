// Where the running program's executable is.
#ifndef LUMERIN_BASE_RUN_DIRECTORY_H_
#define LUMERIN_BASE_RUN_DIRECTORY_H_

#include <string>

namespace lumerin {

// The directory that holds the running executable: everything in the path of
// /proc/self/exe before its last "/", so "/opt/lumerin/lumerin" gives
// "/opt/lumerin" and "/lumerin" gives the empty string (the root, to which
// "/" + a file name is joined). The empty string also when the path cannot be
// read. A "/" byte never occurs inside a multi-byte UTF-8 character, so the
// last "/" is always a real separator.
[[nodiscard]] std::string RunDirectory();

}  // namespace lumerin

#endif  // LUMERIN_BASE_RUN_DIRECTORY_H_
