// Where the client programs look for the link service when the user names
// none, and the environment variable that names one. Shared by the address
// the clients talk to (linkstore/) and the embedded default service they start
// (localservice/), so both always mean the same place.
//
// The default is the per-user service on its Unix socket
// (runtime_directory.h), never a TCP port: a port on the machine can be
// taken by any of its users.
#ifndef LUMERIN_BASE_DEFAULT_SERVICE_H_
#define LUMERIN_BASE_DEFAULT_SERVICE_H_

#include <string_view>

namespace lumerin {

// The host the clients name in requests to the per-user service on its
// socket, and so the host of the short links it hands out.
inline constexpr std::string_view kLocalServiceHost = "localhost";

// "host" or "host:port" of a service the user chose; when set, the programs
// use it as it stands and never start a service of their own.
inline constexpr const char* kServiceVariable = "LUMERIN_SERVICE";

}  // namespace lumerin

#endif  // LUMERIN_BASE_DEFAULT_SERVICE_H_
