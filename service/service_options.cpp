/*
 * Parses the service's command line into ServiceOptions and supplies its usage text.
 * ParseServiceOptions walks the arguments once. The three flags set booleans, and each of the four
 * value options consumes the argument after it. The first unknown argument, missing value or
 * invalid value ends the walk with an error naming it. --listen goes through ParseListen, which
 * checks port and address with from_chars and inet_pton. Fields are written as each option is
 * accepted, so options parsed before an error stay set, and a repeated option overwrites the
 * earlier value.
 */
#include "service/service_options.h"

#include <arpa/inet.h>

#include <algorithm>
#include <charconv>

namespace lumerin {
namespace {

// The longest --public-host value accepted, in bytes, counting any :PORT suffix.
constexpr std::size_t kMaxPublicHostLength = 255;

// Only the byte set is checked, not the shape. Colon and brackets let a port or a bracketed IPv6
// address through, but "a:b:c" passes too.
bool IsHostByte(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.' ||
         c == '-' || c == '_' || c == ':' || c == '[' || c == ']';
}

Status ParseListen(std::string_view value, ServiceOptions* options) {
  // The last colon, so "[::1]:8080" splits into "[::1]" and "8080". An unbracketed "::1:80" splits
  // into "::1" and "80", and then fails the IPv4 parse below.
  const std::size_t colon = value.rfind(':');
  if (colon == std::string_view::npos) return Status::Error("--listen expects ADDR:PORT");
  std::string_view address = value.substr(0, colon);
  const std::string_view port = value.substr(colon + 1);
  unsigned number = 0;
  const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), number);
  // The end check rejects trailing bytes such as "80x". from_chars rejects a sign or leading
  // space, and an overflow shows as an error. Port 0 is accepted.
  if (port.empty() || error != std::errc() || end != port.data() + port.size() || number > 65535) {
    return Status::Error("--listen: port must be a number from 0 to 65535");
  }
  // Brackets are the only IPv6 marker. This field is written before the address is checked, so it
  // already holds this value when an error is returned.
  options->listenIpv6 = address.size() >= 2 && address.front() == '[' && address.back() == ']';
  if (options->listenIpv6) address = address.substr(1, address.size() - 2);
  // 16 bytes is room for an IPv6 address; an IPv4 address fills 4. The parsed bytes serve only as
  // the validity check.
  unsigned char parsed[16];
  // inet_pton needs a NUL-terminated string, which a string_view does not promise.
  const std::string text(address);
  if (inet_pton(options->listenIpv6 ? AF_INET6 : AF_INET, text.c_str(), parsed) != 1) {
    return Status::Error("--listen: address must be IPv4 (127.0.0.1) or IPv6 in brackets ([::1])");
  }
  // Stored without brackets: "[::1]:80" leaves "::1" and port 80.
  options->listenAddress = text;
  options->listenPort = static_cast<std::uint16_t>(number);
  return Status();
}

}  // namespace

Status ParseServiceOptions(std::span<const char* const> args, ServiceOptions* options) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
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
    // Anything else, including a stray value with no option before it, is an error.
    if (arg != "--listen" && arg != "--db" && arg != "--public-host" && arg != "--pid-file") {
      return Status::Error("unknown argument " + std::string(arg) + " (see --help)");
    }
    // A value option given as the last argument.
    if (i + 1 == args.size()) return Status::Error(std::string(arg) + " needs a value");
    // The ++i consumes the value so the loop skips it. The value is taken as it stands, so "--db
    // --help" sets the path to "--help".
    const std::string_view value = args[++i];
    if (arg == "--listen") {
      if (Status status = ParseListen(value, options); !status.ok()) return status;
    } else if (arg == "--db") {
      if (value.empty()) return Status::Error("--db needs a path");
      options->databasePath = value;
    } else if (arg == "--pid-file") {
      if (value.empty()) return Status::Error("--pid-file needs a path");
      options->pidFilePath = value;
    } else {
      if (value.empty() || value.size() > kMaxPublicHostLength ||
          !std::all_of(value.begin(), value.end(), IsHostByte)) {
        return Status::Error(
            "--public-host must be a host name or address, with an optional :PORT");
      }
      options->publicHost = value;
    }
  }
  return Status();
}

// A string_view over a literal, so the text lives for the whole program.
std::string_view ServiceUsage() {
  return "usage: lumerin-linkd [--listen ADDR:PORT] [--db PATH] [--public-host HOST]\n"
         "                     [--pid-file PATH]\n"
         "       lumerin-linkd --stop-local | --version | --help\n"
         "\n"
         "Serves short links: POST /create.php stores a long URL and answers its short\n"
         "link, POST /query.php answers the long URL behind a short link, GET /healthz\n"
         "answers 200 while the service runs. One access-log line per request on stderr,\n"
         "starting with an RFC 3339 time, or with a priority prefix when stderr is the\n"
         "systemd journal.\n"
         "\n"
         "  --listen ADDR:PORT  where to listen (default 127.0.0.1:7312); port 0 picks a\n"
         "                      free port. The address and port bound are printed as\n"
         "                      \"listening on ADDR:PORT\" on stdout.\n"
         "  --db PATH           the SQLite database, created when missing\n"
         "                      (default $STATE_DIRECTORY/lumerin-links.db under\n"
         "                      systemd, else ${XDG_DATA_HOME:-~/.local/share}/lumerin/\n"
         "                      lumerin-links.db)\n"
         "  --public-host HOST  the host written into short links, e.g. example.org or\n"
         "                      example.org:8080 (default the listen address and port)\n"
         "  --pid-file PATH     write the pid into PATH and hold it locked while running;\n"
         "                      a second service given the same file refuses to start\n"
         "  --stop-local        stop the per-user service that lumerin and lumerin-cli\n"
         "                      start on their own, and exit\n"
         "  --version           print the version\n"
         "  --help              print this text\n"
         "\n"
         "SIGTERM or SIGINT stops the service after the pending creates are stored.\n";
}

}  // namespace lumerin
