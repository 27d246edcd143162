// The command line of lumerin-linkd.
#ifndef LUMERIN_SERVICE_PROGRAM_SERVICE_OPTIONS_H_
#define LUMERIN_SERVICE_PROGRAM_SERVICE_OPTIONS_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "service/http/client_address.h"
#include "service/http/rate_limiter.h"

namespace lumerin {

struct ServiceOptions {
  // --listen ADDR:PORT: an IPv4 address, or an IPv6 address in brackets.
  // Port 0 lets the system pick a free port.
  std::string listenAddress = "127.0.0.1";
  std::uint16_t listenPort = 7312;
  bool listenIpv6 = false;
  // --db PATH or URI: the SQLite file, created when missing, or a
  // postgresql:// URI (link_store.h). Empty: the default location of the
  // SQLite file (database_location.h).
  std::string databasePath;
  // --read-db URI (repeatable): PostgreSQL hot standbys for lookups.
  std::vector<std::string> readDatabases;
  // --public-host HOST: written into short links; empty means the request's
  // Host header when it is acceptable (host_name.h), else the listen
  // address with the port actually bound.
  std::string publicHost;
  // The scheme of --public-host given as a URL (http:// or https://HOST),
  // "http" or "https"; empty: the scheme the request came by.
  std::string publicScheme;
  // --tls-cert FILE and --tls-key FILE (both or neither): serve HTTPS with
  // this PEM certificate (chain) and private key.
  std::string tlsCertificatePath;
  std::string tlsKeyPath;
  // --pid-file PATH: a pid file held while the service runs (pid_file.h).
  std::string pidFilePath;
  // --max-connections-per-address N: open connections from one address.
  unsigned maxConnectionsPerAddress = 1024;
  // --request-rate, --request-burst, --miss-rate, --miss-burst: the
  // per-address limits of rate_limiter.h (rates per second; 0 turns off).
  RateLimits rates;
  // --trusted-proxy ADDR (repeatable): peers whose X-Forwarded-For names
  // the client.
  TrustedProxies trustedProxies;
  // --cache-mib N: the bound of the code-to-URL cache (link_cache.h).
  std::size_t cacheBytes = 64 * 1024 * 1024;
  // --access-log WHERE: "stderr", "off", or the path of a file.
  std::string accessLog = "stderr";
  // --help: print the usage and exit.
  bool help = false;
  // --version: print the version and exit.
  bool version = false;
  // --stop-local: stop the per-user service the client programs started,
  // and exit.
  bool stopLocal = false;
};

// Parses the arguments after the program name into `*options`. On failure
// says which argument is wrong; `*options` is then unspecified.
[[nodiscard]] Status ParseServiceOptions(std::span<const char* const> args,
                                         ServiceOptions* options);

// The text --help prints.
[[nodiscard]] std::string_view ServiceUsage();

}  // namespace lumerin

#endif  // LUMERIN_SERVICE_PROGRAM_SERVICE_OPTIONS_H_
