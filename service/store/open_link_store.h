// Opening the store a database name stands for.
//
// The one place that knows every backend: a "postgresql://" or
// "postgres://" URI is PostgreSQL, anything else a SQLite file path. A new
// backend gets a folder of its own beside sqlite/ and postgres/ and one
// branch here.
#ifndef LUMERIN_SERVICE_STORE_OPEN_LINK_STORE_H_
#define LUMERIN_SERVICE_STORE_OPEN_LINK_STORE_H_

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "service/store/link_store.h"

namespace lumerin {

// Opens the store `database` names: a "postgresql://" or "postgres://" URI
// is PostgreSQL, anything else a SQLite file path. `readReplicas` are URIs
// of PostgreSQL hot standbys for lookups (none for SQLite). Failures are
// reported to `failureLog` while the store runs. On failure says why,
// without any password.
[[nodiscard]] Status OpenLinkStore(const std::string& database,
                                   const std::vector<std::string>& readReplicas,
                                   FailureLog failureLog, std::unique_ptr<LinkStore>* store);

// True when `database` names a PostgreSQL database rather than a file.
[[nodiscard]] bool IsPostgresUri(std::string_view database);

}  // namespace lumerin

#endif  // LUMERIN_SERVICE_STORE_OPEN_LINK_STORE_H_
