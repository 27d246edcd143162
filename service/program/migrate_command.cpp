/*
 * Parses the arguments after "migrate", checks them, and puts a password read from a file into any
 * PostgreSQL URI. It then opens the source as an export and the target as an import and hands both
 * to CopyLinks. Progress goes to stderr, while the totals, conflicts and skip reasons go to
 * stdout. With --verify, a second export of the source is compared against the target. The exit
 * status is 2 for a wrong command line, 1 for a failed step, a conflict or a verify mismatch, and
 * 0 otherwise.
 */
#include "service/program/migrate_command.h"

#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include "service/program/password_file.h"
#include "service/store/database_uri_secrets.h"
#include "service/store/link_migration.h"
#include "service/store/open_link_store.h"

namespace lumerin {
namespace {

// Printed whole after every command-line complaint and for --help; as a string_view over a literal
// it ends in a zero byte, which is what lets Usage pass its data() to %s.
constexpr std::string_view kUsage =
    "usage: lumerin-linkd migrate --from STORE --to STORE [--db-password-file FILE]\n"
    "                     [--batch N] [--verify]\n"
    "\n"
    "Copies every link of one store into another, N links per transaction\n"
    "(default 1000). A STORE is the path of a SQLite database or a\n"
    "postgresql:// URI; the target is created when missing, so a PostgreSQL\n"
    "database can be backed up into a SQLite file. Links already there are\n"
    "left alone, so the copy can run again. Rows the service would not store\n"
    "(a malformed code or long URL) are skipped and counted by reason.\n"
    "--verify then looks every link up in the target. Stop a service writing\n"
    "a SQLite source or target first; a PostgreSQL source is read as one\n"
    "snapshot and may stay in service. A PostgreSQL password comes from\n"
    "~/.pgpass, PGPASSFILE, PGPASSWORD or the one line of FILE (mode 0600 or\n"
    "0400), never from a URI: one holding it is refused.\n";

// Upper bound ParseBatch accepts for --batch; a number above it is a usage error and is not
// clamped.
constexpr int kMaxBatch = 100000;
// A progress line on stderr each time this many more links have been read.
constexpr int kProgressEvery = 100000;

// Filled in by the argument loop of RunMigrateCommand; a repeated option keeps its last value, and
// batch stays kDefaultMigrationBatch unless --batch parses.
struct MigrateOptions {
  std::string from;
  std::string to;
  std::string passwordFile;
  int batch = kDefaultMigrationBatch;
  bool verify = false;
};

// Every command-line mistake ends here: the problem, then the whole usage text, on stderr, with
// exit status 2.
int Usage(const std::string& problem) {
  std::fprintf(stderr, "lumerin-linkd migrate: %s\n%s", problem.c_str(), kUsage.data());
  return 2;
}

// Exit status 1, for a step that failed after the command line was accepted.
int Failed(const Status& status) {
  std::fprintf(stderr, "lumerin-linkd migrate: %s\n", status.message().c_str());
  return 1;
}

// Accepts only a whole decimal number from 1 to kMaxBatch: "12x" stops from_chars at the x and is
// refused, "0" and "-5" fail the range, a value past int gives result_out_of_range, and from_chars
// takes no leading plus sign or space.
bool ParseBatch(std::string_view value, int* batch) {
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), *batch);
  return !value.empty() && error == std::errc() && end == value.data() + value.size() &&
         *batch >= 1 && *batch <= kMaxBatch;
}

// The totals line comes first, then one line per conflicting code, one per skip reason with its
// count, and one per skipped code; the tests match these lines word for word.
void PrintCounts(const MigrationCounts& counts) {
  std::printf("read %lld, copied %lld, already present %lld, conflicting %lld, skipped %lld\n",
              static_cast<long long>(counts.read), static_cast<long long>(counts.copied),
              static_cast<long long>(counts.present), static_cast<long long>(counts.conflicts),
              static_cast<long long>(counts.skipped));
  for (const std::string& code : counts.conflictingCodes) {
    std::printf("conflict: code %s stands for another URL in the target\n", code.c_str());
  }
  for (const auto& [reason, count] : counts.skipReasons) {
    std::printf("skipped %lld: %s\n", static_cast<long long>(count), reason.c_str());
  }
  for (const std::string& code : counts.skippedCodes) {
    std::printf("skipped: code %s\n", code.c_str());
  }
}

}  // namespace

int RunMigrateCommand(std::span<const char* const> args) {
  MigrateOptions options;
  // Arguments are read in order, so the first problem met decides the message, and --help returns
  // 0 only when no earlier argument was refused.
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
    // The next argument is taken as the value whatever it looks like, so "--from --to" sets from
    // to the text "--to".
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
  if (options.from.empty()) return Usage("--from needs a SQLite path or a postgresql:// URI");
  if (options.to.empty()) return Usage("--to needs a SQLite path or a postgresql:// URI");
  if (options.from == options.to) return Usage("--from and --to name the same store");
  for (const auto& [store, option] : {std::pair{&options.from, "--from"}, {&options.to, "--to"}}) {
    if (!IsPostgresUri(*store)) continue;
    if (Status status = RefuseUriPassword(*store, option); !status.ok()) {
      return Usage(status.message());
    }
  }
  if (!options.passwordFile.empty()) {
    const StatusOr<std::string> password = ReadPasswordFile(options.passwordFile);
    if (!password.ok()) {
      std::fprintf(stderr, "lumerin-linkd migrate: %s\n", password.status().message().c_str());
      return 1;
    }
    // Only PostgreSQL stores take the password; a SQLite path in the same run is left as it is.
    for (std::string* store : {&options.from, &options.to}) {
      if (IsPostgresUri(*store)) *store = UriWithPassword(*store, *password);
    }
  }

  // Both stores are opened before anything is copied; if either fails to open, the command ends
  // with status 1 and prints nothing on stdout.
  StatusOr<std::unique_ptr<LinkExport>> from = OpenLinkExport(options.from);
  if (!from.ok()) return Failed(from.status());
  StatusOr<std::unique_ptr<LinkImport>> to = OpenLinkImport(options.to);
  if (!to.ok()) return Failed(to.status());
  MigrationCounts soFar;
  StatusOr<MigrationCounts> copied =
      CopyLinks(**from, **to, options.batch, [&soFar](const MigrationCounts& counts) {
        if (counts.read / kProgressEvery != soFar.read / kProgressEvery) {
          std::fprintf(stderr, "read %lld links\n", static_cast<long long>(counts.read));
        }
        soFar = counts;
      });
  // After a failure, what the batches committed before it came to.
  PrintCounts(copied.ok() ? *copied : soFar);
  if (!copied.ok()) return Failed(copied.status());
  // Skipped rows never make the command fail; only conflicts here and, with --verify, missing or
  // different links do.
  bool clean = copied->conflicts == 0;
  if (options.verify) {
    // A fresh export of the source, opened again instead of reusing the one the copy went through,
    // is compared with the target in batches of the same size.
    StatusOr<std::unique_ptr<LinkExport>> again = OpenLinkExport(options.from);
    if (!again.ok()) return Failed(again.status());
    StatusOr<VerifyCounts> verified = VerifyLinks(**again, **to, options.batch);
    if (!verified.ok()) return Failed(verified.status());
    std::printf(
        "verified %lld: missing %lld, different %lld; the target holds %lld links\n",
        static_cast<long long>(verified->checked), static_cast<long long>(verified->missing),
        static_cast<long long>(verified->different), static_cast<long long>(verified->targetTotal));
    clean = clean && verified->missing == 0 && verified->different == 0;
  }
  std::fflush(stdout);
  return clean ? 0 : 1;
}

}  // namespace lumerin
