// lumerin-linkd migrate: the command line of the copy from SQLite to
// PostgreSQL (link_migration.h).
//
//   lumerin-linkd migrate --from PATH.db --to postgresql://... [--batch N] [--verify]
//
// Prints the counts on stdout; with --verify, then looks every copied link
// up in PostgreSQL and prints what it found.
#ifndef LUMERIN_SERVICE_PROGRAM_MIGRATE_COMMAND_H_
#define LUMERIN_SERVICE_PROGRAM_MIGRATE_COMMAND_H_

#include <span>

namespace lumerin {

// Runs the command with the arguments after "migrate". Returns the exit
// status: 0 when everything was copied (and, with --verify, compared
// clean), 1 when a link conflicts or differs or the copy failed, 2 for a
// wrong command line.
[[nodiscard]] int RunMigrateCommand(std::span<const char* const> args);

}  // namespace lumerin

#endif  // LUMERIN_SERVICE_PROGRAM_MIGRATE_COMMAND_H_
