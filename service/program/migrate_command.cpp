#include "service/program/migrate_command.h"

#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>

#include "service/program/password_file.h"
#include "service/store/database_uri_secrets.h"
#include "service/store/link_migration.h"
#include "service/store/open_link_store.h"

namespace lumerin {
namespace {

constexpr std::string_view kUsage =
    "usage: lumerin-linkd migrate --from PATH.db --to postgresql://...\n"
    "                     [--db-password-file FILE] [--batch N] [--verify]\n"
    "\n"
    "Copies every link of a SQLite database into a PostgreSQL database (its\n"
    "tables created when missing), N links per transaction (default 1000). Links\n"
    "already there are left alone, so the copy can run again. --verify then looks\n"
    "every link up in PostgreSQL. Stop the service on the SQLite file first.\n"
    "The password comes from ~/.pgpass, PGPASSFILE, PGPASSWORD or the one line of\n"
    "FILE (mode 0600 or 0400), never from the URI: one holding it is refused.\n";

constexpr int kMaxBatch = 100000;
// A progress line on stderr each time this many more links have been read.
constexpr int kProgressEvery = 100000;

struct MigrateOptions {
  std::string from;
  std::string to;
  std::string passwordFile;
  int batch = kDefaultMigrationBatch;
  bool verify = false;
};

int Usage(const std::string& problem) {
  std::fprintf(stderr, "lumerin-linkd migrate: %s\n%s", problem.c_str(), kUsage.data());
  return 2;
}

bool ParseBatch(std::string_view value, int* batch) {
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), *batch);
  return !value.empty() && error == std::errc() && end == value.data() + value.size() &&
         *batch >= 1 && *batch <= kMaxBatch;
}

}  // namespace

int RunMigrateCommand(std::span<const char* const> args) {
  MigrateOptions options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--help" || arg == "-h") {
      std::fwrite(kUsage.data(), 1, kUsage.size(), stdout);
      return 0;
    }
    if (arg == "--verify") {
      options.verify = true;
      continue;
    }
    if (arg != "--from" && arg != "--to" && arg != "--batch" && arg != "--db-password-file") {
      return Usage("unknown argument " + std::string(arg));
    }
    if (i + 1 == args.size()) return Usage(std::string(arg) + " needs a value");
    const std::string_view value = args[++i];
    if (arg == "--from") {
      options.from = value;
    } else if (arg == "--to") {
      options.to = value;
    } else if (arg == "--db-password-file") {
      options.passwordFile = value;
    } else if (!ParseBatch(value, &options.batch)) {
      return Usage("--batch expects a number from 1 to " + std::to_string(kMaxBatch));
    }
  }
  if (options.from.empty() || IsPostgresUri(options.from)) {
    return Usage("--from needs the path of a SQLite database");
  }
  if (!IsPostgresUri(options.to)) return Usage("--to needs a postgresql:// URI");
  if (Status status = RefuseUriPassword(options.to, "--to"); !status.ok()) {
    return Usage(status.message());
  }
  if (!options.passwordFile.empty()) {
    const StatusOr<std::string> password = ReadPasswordFile(options.passwordFile);
    if (!password.ok()) {
      std::fprintf(stderr, "lumerin-linkd migrate: %s\n", password.status().message().c_str());
      return 1;
    }
    options.to = UriWithPassword(options.to, *password);
  }

  MigrationCounts counts;
  const Status copied = CopyLinks(
      options.from, options.to, options.batch,
      [&options](const MigrationCounts& soFar) {
        if (soFar.read / kProgressEvery != (soFar.read - options.batch) / kProgressEvery) {
          std::fprintf(stderr, "read %lld links\n", static_cast<long long>(soFar.read));
        }
      },
      &counts);
  std::printf("read %lld, copied %lld, already present %lld, conflicting %lld\n",
              static_cast<long long>(counts.read), static_cast<long long>(counts.copied),
              static_cast<long long>(counts.present), static_cast<long long>(counts.conflicts));
  for (const std::string& code : counts.conflictingCodes) {
    std::printf("conflict: code %s stands for another URL in PostgreSQL\n", code.c_str());
  }
  if (!copied.ok()) {
    std::fprintf(stderr, "lumerin-linkd migrate: %s\n", copied.message().c_str());
    return 1;
  }
  bool clean = counts.conflicts == 0;
  if (options.verify) {
    VerifyCounts verified;
    if (Status status = VerifyLinks(options.from, options.to, options.batch, &verified);
        !status.ok()) {
      std::fprintf(stderr, "lumerin-linkd migrate: %s\n", status.message().c_str());
      return 1;
    }
    std::printf("verified %lld: missing %lld, different %lld; PostgreSQL holds %lld links\n",
                static_cast<long long>(verified.checked), static_cast<long long>(verified.missing),
                static_cast<long long>(verified.different),
                static_cast<long long>(verified.postgresTotal));
    clean = clean && verified.missing == 0 && verified.different == 0;
  }
  std::fflush(stdout);
  return clean ? 0 : 1;
}

}  // namespace lumerin
