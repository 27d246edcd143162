// The program room: lumerin-linkd itself. Its command line (this file),
// where its database lives by default (database_location.h), its pid file
// (pid_file.h), the migrate command (migrate_command.h) and main.cpp, which
// opens the store, starts the HTTP front over it and stops both in order.
// A new option goes into ServiceOptions, its parser and ServiceUsage() here,
// and is handed to the room that uses it from main.cpp; a new subcommand
// gets a file of its own like migrate_command.h.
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
  // Port 0 lets the system pick a free port. Or --listen unix:PATH.
  std::string listenAddress = "127.0.0.1";
  std::uint16_t listenPort = 7312;
  bool listenIpv6 = false;
  // --listen unix:PATH: a Unix socket (listen_socket.h) instead of TCP; the
  // address and port above are then unused.
  std::string listenUnixPath;
  // --db PATH or URI: the SQLite file, created when missing, or a
  // postgresql:// URI (link_store.h). Empty: the default location of the
  // SQLite file (database_location.h).
  std::string databasePath;
  // --read-db URI (repeatable): PostgreSQL hot standbys for lookups.
  std::vector<std::string> readDatabases;
  // --db-password-file FILE: the PostgreSQL password for --db and every
  // --read-db (password_file.h); URIs holding a password are refused.
  std::string databasePasswordFile;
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

// The options the arguments after the program name give; on failure says
// which argument is wrong.
[[nodiscard]] StatusOr<ServiceOptions> ParseServiceOptions(std::span<const char* const> args);

// The text --help prints.
[[nodiscard]] std::string_view ServiceUsage();

}  // namespace lumerin

#endif  // LUMERIN_SERVICE_PROGRAM_SERVICE_OPTIONS_H_
