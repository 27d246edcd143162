// Where the client programs look for the link service when the user names
// none, and the environment variables that move it. Shared by the address
// the clients talk to (linkstore/) and the embedded default service they start
// there (localservice/), so both always mean the same place.
#ifndef LUMERIN_BASE_DEFAULT_SERVICE_H_
#define LUMERIN_BASE_DEFAULT_SERVICE_H_

#include <string_view>

namespace lumerin {

// The address a per-user lumerin-linkd listens on when the programs start it.
inline constexpr std::string_view kDefaultServiceHost = "127.0.0.1:7312";

// "host" or "host:port" of a service the user chose; when set, the programs
// use it as it stands and never start a service of their own.
inline constexpr const char* kServiceVariable = "LUMERIN_SERVICE";

// Moves the default address (tests run the embedded default on a free port).
inline constexpr const char* kDefaultServiceVariable = "LUMERIN_DEFAULT_SERVICE";

}  // namespace lumerin

#endif  // LUMERIN_BASE_DEFAULT_SERVICE_H_
