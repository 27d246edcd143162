// Where the per-user link service listens: a Unix socket in a folder only
// its user can enter, so no other user of the machine can reach the service
// or stand in for it.
//
// The folder is $XDG_RUNTIME_DIR/lumerin when the session has a runtime
// directory (a tmpfs of the user's own, mode 0700, removed at logout).
// Without one it is /tmp/lumerin-UID. That is still private: the folder is
// made with mode 0700 and used only when it is a real directory (not a
// symbolic link) owned by the user with no access for group or others;
// /tmp is sticky, so once made nobody else can remove or replace it. A
// folder another user made under that name first is refused, never used.
#ifndef LUMERIN_BASE_RUNTIME_DIRECTORY_H_
#define LUMERIN_BASE_RUNTIME_DIRECTORY_H_

#include <sys/types.h>

#include <string>

#include "base/status.h"

namespace lumerin {

// The socket file of the per-user service inside the runtime folder.
inline constexpr const char* kServiceSocketFileName = "lumerin-linkd.sock";

// `xdgRuntimeDir` + "/lumerin" when it is an absolute path, else
// "/tmp/lumerin-" + `uid` in decimal. `xdgRuntimeDir` may be null.
//   UserRuntimeDirectory("/run/user/1000", 1000) == "/run/user/1000/lumerin"
//   UserRuntimeDirectory(nullptr, 1000) == "/tmp/lumerin-1000"
[[nodiscard]] std::string UserRuntimeDirectory(const char* xdgRuntimeDir, uid_t uid);

// The per-user service's socket path: UserRuntimeDirectory() from
// XDG_RUNTIME_DIR and the effective user + "/" + kServiceSocketFileName.
[[nodiscard]] std::string LocalServiceSocketFromEnvironment();

// Makes `path` a directory of mode 0700 when it is missing (its parent must
// exist), then checks that it is a directory, not a symbolic link, owned by
// the effective user, with no permission for group or others. Fails with
// the reason when any of that does not hold; the folder is then left as it
// was (in particular, another user's folder is never changed).
[[nodiscard]] Status MakePrivateDirectory(const std::string& path);

}  // namespace lumerin

#endif  // LUMERIN_BASE_RUNTIME_DIRECTORY_H_
