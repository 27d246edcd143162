// Where the window's 项目说明 link finds the README, which travels with the
// program rather than with the tree it was built from.
#ifndef LUMERIN_APP_README_PATH_H_
#define LUMERIN_APP_README_PATH_H_

#include <string>
#include <string_view>

namespace lumerin {

// The README for a program in `programDirectory` (see RunDirectory()): the
// first existing file of
//   programDirectory + "/README.md"                    a program run where it
//                                                      was built or unpacked
//   programDirectory + "/../share/doc/lumerin/README.md"  an installed program
//                                                      (PREFIX/bin beside
//                                                      PREFIX/share/doc)
// and the first of them when neither exists, so that the link still names a
// sensible place and opening it fails visibly instead of opening something
// else. Never a path of the machine the program was built on.
[[nodiscard]] std::string ReadmePath(std::string_view programDirectory);

}  // namespace lumerin

#endif  // LUMERIN_APP_README_PATH_H_
