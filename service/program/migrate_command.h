// lumerin-linkd migrate: the command line of the copy from one store to
// another (link_migration.h), each a SQLite path or a postgresql:// URI.
//
//   lumerin-linkd migrate --from STORE --to STORE [--batch N] [--verify]
//
// Prints the counts on stdout, with the rows skipped and why; with
// --verify, then looks every copied link up in the target and prints what
// it found.
#ifndef LUMERIN_SERVICE_PROGRAM_MIGRATE_COMMAND_H_
#define LUMERIN_SERVICE_PROGRAM_MIGRATE_COMMAND_H_

#include <span>

namespace lumerin {

// Runs the command with the arguments after "migrate". Returns the exit
// status: 0 when every acceptable link was copied (and, with --verify,
// compared clean), 1 when a link conflicts or differs or the copy failed,
// 2 for a wrong command line. Skipped rows alone do not fail the command.
[[nodiscard]] int RunMigrateCommand(std::span<const char* const> args);

}  // namespace lumerin

#endif  // LUMERIN_SERVICE_PROGRAM_MIGRATE_COMMAND_H_
