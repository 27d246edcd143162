/*
 * Turns the service's command line into a ServiceOptions and holds the text --help prints.
 * ParseServiceOptions starts from a default ServiceOptions and hands it to ParseInto, which walks
 * the arguments left to right. Flags set booleans. Any other argument must be listed in
 * kValueOptions, takes the next argument as its value and goes to a branch or helper (ParseListen,
 * ParsePublicHost, ParseNumber) that checks it and writes its field. A later option overwrites an
 * earlier one, except --read-db, which appends. Checks that join two options run only after the
 * loop, so the order in which options are given does not matter.
 */
#include "service/program/service_options.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>

#include "service/http/host_name.h"
#include "service/store/database_uri_secrets.h"
#include "service/store/open_link_store.h"

namespace lumerin {
namespace {

// The upper bound of every rate and burst, in requests a second or at once; a value above it fails
// ParseNumber.
constexpr double kMaxRate = 1e6;

// The options that take a value.
constexpr std::array<std::string_view, 16> kValueOptions = {"--listen",
                                                            "--db",
                                                            "--read-db",
                                                            "--db-password-file",
                                                            "--public-host",
                                                            "--trusted-proxy",
                                                            "--request-rate",
                                                            "--request-burst",
                                                            "--miss-rate",
                                                            "--miss-burst",
                                                            "--max-connections-per-address",
                                                            "--pid-file",
                                                            "--cache-mib",
                                                            "--access-log",
                                                            "--tls-cert",
                                                            "--tls-key"};

// The largest --cache-mib: far more than the links of any one service.
constexpr double kMaxCacheMib = 65536;

// A decimal number from `min` to `max` (a rate or a burst).
Status ParseNumber(std::string_view option, std::string_view value, double min, double max,
                   double* number) {
  // Stays 0 when from_chars parses nothing; the checks below then reject the value.
  double parsed = 0;
  // The fixed format takes digits with an optional fraction but no exponent, so for "1e3" parsing
  // stops at 'e' and the end check below rejects it. For "-1" with min 0, the minus is parsed and
  // the range check rejects it.
  const auto [end, error] =
      std::from_chars(value.data(), value.data() + value.size(), parsed, std::chars_format::fixed);
  // The range test is written negated so that NaN also fails, since every comparison with NaN is
  // false. A value with trailing text, such as "5x", leaves end short of the value's end.
  if (value.empty() || error != std::errc() || end != value.data() + value.size() ||
      !(parsed >= min && parsed <= max)) {
    // The bounds are printed as whole numbers, e.g. "--request-burst expects a number from 1 to
    // 1000000".
    return Status::Error(std::string(option) + " expects a number from " +
                         std::to_string(static_cast<long>(min)) + " to " +
                         std::to_string(static_cast<long>(max)));
  }
  *number = parsed;
  // On failure *number is left as the caller set it.
  return Status();
}

// --public-host HOST, or a URL http://HOST or https://HOST (scheme in any
// case, an optional "/" after the host) that also fixes the scheme.
Status ParsePublicHost(std::string_view value, ServiceOptions* options) {
  // Stays empty for a bare host, which means the scheme follows the request.
  std::string scheme;
  for (const std::string_view prefix :
       {std::string_view("http://"), std::string_view("https://")}) {
    if (value.size() >= prefix.size() &&
        std::equal(prefix.begin(), prefix.end(), value.begin(), [](char a, char b) {
          // The cast to unsigned char keeps tolower defined for bytes above 127.
          return a == std::tolower(static_cast<unsigned char>(b));
        })) {
      // Cutting the three characters "://" leaves "http" or "https".
      scheme = prefix.substr(0, prefix.size() - 3);
      value.remove_prefix(prefix.size());
      if (value.ends_with('/')) value.remove_suffix(1);
      break;
    }
  }
  if (!IsAcceptableHost(value)) {
    return Status::Error(
        "--public-host must be a host name or address with an optional :PORT, or a URL "
        "http://HOST or https://HOST without a path");
  }
  options->publicHost = value;
  // Written even when empty, so a later bare --public-host drops the scheme an earlier URL set.
  options->publicScheme = scheme;
  return Status();
}

// Reads either unix:PATH or ADDR:PORT; the port must be decimal, and the address must be numeric.
Status ParseListen(std::string_view value, ServiceOptions* options) {
  constexpr std::string_view kUnixPrefix = "unix:";
  // Tested first, so the colon of "unix:" is never taken for the port separator.
  if (value.starts_with(kUnixPrefix)) {
    const std::string_view path = value.substr(kUnixPrefix.size());
    // "unix:" alone leaves an empty path, which this check refuses along with relative paths.
    if (!path.starts_with('/')) return Status::Error("--listen unix: expects an absolute path");
    options->listenUnixPath = path;
    return Status();
  }
  // Clears the socket path set by an earlier --listen unix:, so the last --listen decides between
  // TCP and a Unix socket.
  options->listenUnixPath.clear();
  // The last colon separates the port, so "[::1]:0" splits into "[::1]" and "0". "::1:80" splits
  // into "::1" and "80", and "::1", having no brackets, is then refused as IPv4.
  const std::size_t colon = value.rfind(':');
  if (colon == std::string_view::npos) return Status::Error("--listen expects ADDR:PORT");
  std::string_view address = value.substr(0, colon);
  const std::string_view port = value.substr(colon + 1);
  unsigned number = 0;
  // from_chars into an unsigned accepts no sign, so "-1" fails here. "80x" stops before the end,
  // and 65536 still parses but is refused by the bound that follows.
  const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), number);
  if (port.empty() || error != std::errc() || end != port.data() + port.size() || number > 65535) {
    return Status::Error("--listen: port must be a number from 0 to 65535");
  }
  // The brackets alone mark IPv6; they are cut off before inet_pton sees the address.
  options->listenIpv6 = address.size() >= 2 && address.front() == '[' && address.back() == ']';
  if (options->listenIpv6) address = address.substr(1, address.size() - 2);
  // Sixteen bytes hold an IPv6 address; an IPv4 one uses four.
  unsigned char parsed[16];
  // inet_pton needs a NUL-terminated string, which a string_view slice does not give.
  const std::string text(address);
  // inet_pton gives 1 only for numeric text in the chosen family, with no name lookup, so
  // "localhost:80" is refused.
  if (inet_pton(options->listenIpv6 ? AF_INET6 : AF_INET, text.c_str(), parsed) != 1) {
    return Status::Error("--listen: address must be IPv4 (127.0.0.1) or IPv6 in brackets ([::1])");
  }
  // Stored without brackets, e.g. "::1" for "[::1]:0".
  options->listenAddress = text;
  // The bound checked above keeps the number within 16 bits.
  options->listenPort = static_cast<std::uint16_t>(number);
  return Status();
}

// Sets the fields of `*options` that `args` name; on failure says which
// argument is wrong.
Status ParseInto(std::span<const char* const> args, ServiceOptions* options) {
  // i also moves forward inside the body when an option consumes its value.
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // Flags do not end the parse, so an unknown argument after --help still fails it.
    if (arg == "--help" || arg == "-h") {
      options->help = true;
      continue;
    }
    if (arg == "--version") {
      options->version = true;
      continue;
    }
    if (arg == "--stop-local") {
      options->stopLocal = true;
      continue;
    }
    // A bare word such as "extra" or an unlisted option such as "--port" ends the parse here.
    if (std::find(kValueOptions.begin(), kValueOptions.end(), arg) == kValueOptions.end()) {
      return Status::Error("unknown argument " + std::string(arg) + " (see --help)");
    }
    // A value option given as the last argument has nothing to take.
    if (i + 1 == args.size()) return Status::Error(std::string(arg) + " needs a value");
    // The next argument is taken as the value even when it looks like an option: "--db --help"
    // sets databasePath to "--help".
    const std::string_view value = args[++i];
    // Stays OK for branches that only store the value; it is checked once, after the branches.
    Status status;
    double number = 0;
    if (arg == "--listen") {
      status = ParseListen(value, options);
    } else if (arg == "--db") {
      if (value.empty()) return Status::Error("--db needs a path or a postgresql:// URI");
      // The path is stored even when RefuseUriPassword fails, but that status ends the parse
      // below.
      if (IsPostgresUri(value)) status = RefuseUriPassword(value, "--db");
      options->databasePath = value;
    } else if (arg == "--read-db") {
      // Unlike --db, a standby must be PostgreSQL; each one is appended, in the order given.
      if (!IsPostgresUri(value)) return Status::Error("--read-db needs a postgresql:// URI");
      status = RefuseUriPassword(value, "--read-db");
      options->readDatabases.emplace_back(value);
    } else if (arg == "--db-password-file") {
      if (value.empty()) return Status::Error("--db-password-file needs a path");
      options->databasePasswordFile = value;
    } else if (arg == "--pid-file") {
      if (value.empty()) return Status::Error("--pid-file needs a path");
      options->pidFilePath = value;
    } else if (arg == "--public-host") {
      status = ParsePublicHost(value, options);
    } else if (arg == "--tls-cert" || arg == "--tls-key") {
      // An empty path is refused here; a missing partner is caught after the loop.
      if (value.empty()) return Status::Error(std::string(arg) + " needs a file");
      (arg == "--tls-cert" ? options->tlsCertificatePath : options->tlsKeyPath) = value;
    } else if (arg == "--trusted-proxy") {
      // Whatever Add refuses, such as a host name, ends the parse through this status.
      status = options->trustedProxies.Add(value);
    } else if (arg == "--max-connections-per-address") {
      // ParseNumber accepts fractions, so the '.' test below is what refuses "1.5", and also
      // "16.".
      status = ParseNumber(arg, value, 1, 65535, &number);
      if (status.ok() && value.find('.') != std::string_view::npos) {
        status = Status::Error("--max-connections-per-address expects a whole number");
      }
      // Assigned even on failure, but the parse then returns the error.
      options->maxConnectionsPerAddress = static_cast<unsigned>(number);
    } else if (arg == "--cache-mib") {
      status = ParseNumber(arg, value, 0, kMaxCacheMib, &number);
      if (status.ok() && value.find('.') != std::string_view::npos) {
        status = Status::Error("--cache-mib expects a whole number");
      }
      // N MiB in bytes, e.g. 64 gives 67108864; 0 gives 0, which the usage text calls cache off.
      options->cacheBytes = static_cast<std::size_t>(number) * 1024 * 1024;
    } else if (arg == "--access-log") {
      if (value.empty()) return Status::Error("--access-log needs stderr, off or a path");
      // Stored as given; the words stderr and off, and any path, are all accepted here.
      options->accessLog = value;
    } else if (arg == "--request-rate" || arg == "--miss-rate") {
      // A rate may be 0 or a fraction such as 0.25.
      status = ParseNumber(arg, value, 0, kMaxRate, &number);
      (arg == "--request-rate" ? options->rates.requests : options->rates.misses).perSecond =
          number;
    } else {
      // Of kValueOptions, only --request-burst and --miss-burst reach this branch. A burst starts
      // at 1, so "0" is refused.
      status = ParseNumber(arg, value, 1, kMaxRate, &number);
      (arg == "--request-burst" ? options->rates.requests : options->rates.misses).burst = number;
    }
    if (!status.ok()) return status;
  }
  // Checked after the loop, so --db-password-file may come before --db. An empty databasePath, the
  // default SQLite file, is refused here as well.
  if (!options->databasePasswordFile.empty() && !IsPostgresUri(options->databasePath)) {
    return Status::Error("--db-password-file needs a PostgreSQL database (--db postgresql://...)");
  }
  // Both paths set or both empty; an empty one was already refused in the loop, so only a missing
  // partner fails here.
  if (options->tlsCertificatePath.empty() != options->tlsKeyPath.empty()) {
    return Status::Error("--tls-cert and --tls-key go together: give both to serve HTTPS");
  }
  return Status();
}

}  // namespace

// Each call starts from fresh defaults, so no state is kept between calls.
StatusOr<ServiceOptions> ParseServiceOptions(std::span<const char* const> args) {
  ServiceOptions options;
  // On failure the status alone is returned, and the partly filled options are dropped.
  if (Status status = ParseInto(args, &options); !status.ok()) return status;
  return options;
}

// The defaults this text quotes are the ones the options test checks on a parse with no arguments.
std::string_view ServiceUsage() {
  return "usage: lumerin-linkd [--listen ADDR:PORT|unix:PATH] [--db PATH|URI]\n"
         "                     [--read-db URI]... [--db-password-file FILE]\n"
         "                     [--public-host HOST|URL] [--tls-cert FILE --tls-key FILE]\n"
         "                     [--pid-file PATH] [LIMITS]\n"
         "       lumerin-linkd migrate --from STORE --to STORE [--db-password-file FILE]\n"
         "                     [--batch N] [--verify]\n"
         "       lumerin-linkd --stop-local | --version | --help\n"
         "\n"
         "Serves short links: POST /create.php stores a long URL and answers its short\n"
         "link, POST /query.php answers the long URL behind a short link, GET /healthz\n"
         "answers 200 while the service can store links (503 once its database file\n"
         "has gone, while its database refuses writes, or while its PostgreSQL\n"
         "database is unreachable). One access-log\n"
         "line per request on stderr, starting with an RFC 3339 time, or with a\n"
         "priority prefix when stderr is the systemd journal.\n"
         "\n"
         "  --listen ADDR:PORT  where to listen (default 127.0.0.1:7312); port 0 picks a\n"
         "                      free port. The address and port bound are printed as\n"
         "                      \"listening on ADDR:PORT\" on stdout.\n"
         "  --listen unix:PATH  listen on a Unix socket at PATH instead (mode 0600: only\n"
         "                      this user can connect); the per-user service the\n"
         "                      programs start listens so, in $XDG_RUNTIME_DIR/lumerin/\n"
         "  --db PATH           the SQLite database, created when missing\n"
         "                      (default $STATE_DIRECTORY/lumerin-links.db under\n"
         "                      systemd, else ${XDG_DATA_HOME:-~/.local/share}/lumerin/\n"
         "                      lumerin-links.db)\n"
         "  --db postgresql://[USER@]HOST[:PORT]/DBNAME[?OPTIONS]\n"
         "                      a PostgreSQL database shared by many instances (its\n"
         "                      tables are created or migrated at start); the password\n"
         "                      comes from ~/.pgpass, PGPASSFILE, PGPASSWORD or\n"
         "                      --db-password-file, never from the command line, which\n"
         "                      others can read: a URI holding one is refused\n"
         "  --db-password-file FILE\n"
         "                      the PostgreSQL password for --db and --read-db, the one\n"
         "                      line of FILE (mode 0600 or 0400), e.g. a systemd credential\n"
         "  --read-db URI       a PostgreSQL hot standby for queries (repeatable; used\n"
         "                      in turn); a code a standby does not know yet is looked\n"
         "                      up on the --db database\n"
         "  --public-host HOST  the host written into short links, e.g. example.org or\n"
         "                      example.org:8080 (default the Host the request was sent\n"
         "                      to when it is a plain host name or address, else the\n"
         "                      listen address and port); as a URL, e.g.\n"
         "                      https://example.org, it fixes the scheme too (default\n"
         "                      https when serving TLS or when a --trusted-proxy says\n"
         "                      X-Forwarded-Proto: https, else http)\n"
         "  --tls-cert FILE     serve HTTPS (only) with this PEM certificate, followed by\n"
         "                      any intermediate certificates; needs --tls-key\n"
         "  --tls-key FILE      the certificate's PEM private key, unencrypted, in a file\n"
         "                      other users cannot read (chmod o-rwx). SIGHUP reads both\n"
         "                      files again: new connections get a renewed certificate,\n"
         "                      nothing else is interrupted; a bad one is refused and the\n"
         "                      old one kept\n"
         "  --pid-file PATH     write the pid into PATH and hold it locked while running;\n"
         "                      a second service given the same file refuses to start\n"
         "  --cache-mib N       memory for links already looked up or created, in MiB\n"
         "                      (default 64; 0 turns the cache off)\n"
         "  --access-log WHERE  stderr (the default), off, or a file to append to, which\n"
         "                      is opened again on SIGHUP (after it was rotated); lines a\n"
         "                      full disk loses are counted in the log when it resumes.\n"
         "                      Started by lumerin or lumerin-cli, stderr is the per-user\n"
         "                      log lumerin-linkd.log, rotated at 10 MiB (one .1 kept)\n"
         "  --stop-local        stop the per-user service that lumerin and lumerin-cli\n"
         "                      start on their own, and exit\n"
         "  --version           print the version\n"
         "  --help              print this text\n"
         "\n"
         "Limits per client address (429 and Retry-After when spent; /healthz is never\n"
         "limited; a rate of 0 turns a limit off):\n"
         "  --request-rate N    requests a second, sustained (default 200)\n"
         "  --request-burst N   requests at once (default 1000)\n"
         "  --miss-rate N       queries a second that find no record (default 1); an\n"
         "                      address that has spent them cannot query until one refills\n"
         "  --miss-burst N      such queries at once (default 60)\n"
         "  --max-connections-per-address N\n"
         "                      open connections from one address (default 1024); many\n"
         "                      users behind one NAT or proxy share this limit\n"
         "  --trusted-proxy ADDR  a reverse proxy (numeric address; repeatable) whose\n"
         "                      X-Forwarded-For header names the client and whose\n"
         "                      X-Forwarded-Proto the scheme of short links; both are\n"
         "                      ignored from every other peer\n"
         "\n"
         "SIGTERM or SIGINT stops the service after the pending creates are stored.\n"
         "Outside systemd it also stops once its program file has been removed (the\n"
         "package was removed). Every file it creates is mode 0600.\n";
}

}  // namespace lumerin
