/*
 * Works out the database path: the state directory's first ":"-separated entry when the value
 * starts with "/", otherwise the user's data directory, and makes that folder before adding the
 * file name.
 */
#include "service/program/database_location.h"

#include <string_view>

#include "base/data_directory.h"

namespace lumerin {

StatusOr<std::string> DefaultDatabasePath(const char* stateDirectory, const char* xdgDataHome,
                                          const char* home) {
  std::string directory;
  if (stateDirectory != nullptr && stateDirectory[0] == '/') {
    const std::string_view all(stateDirectory);
    // With no ":" the find gives npos and the whole value is kept; "/a:/b" yields "/a".
    directory = all.substr(0, all.find(':'));
  } else {
    StatusOr<std::string> user = UserDataDirectory(xdgDataHome, home);
    if (!user.ok()) return user.status();
    directory = std::move(user).value();
  }
  if (Status made = MakeDirectories(directory); !made.ok()) return made;
  return directory + "/" + kDatabaseFileName;
}

}  // namespace lumerin
