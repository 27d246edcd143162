/*
 * Returns the first readable of two README candidates, or else the first candidate.
 */
#include "app/readme_path.h"

#include <unistd.h>

namespace lumerin {

std::string ReadmePath(std::string_view programDirectory) {
  const std::string directory(programDirectory);
  const std::string besideProgram = directory + "/README.md";
  const std::string installed = directory + "/../share/doc/lumerin/README.md";
  for (const std::string& candidate : {besideProgram, installed}) {
    // R_OK tests readability for the real user id, not mere existence.
    if (access(candidate.c_str(), R_OK) == 0) return candidate;
  }
  return besideProgram;
}

}  // namespace lumerin
