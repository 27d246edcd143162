// The layout of the link store in PostgreSQL, and its migrations.
//
// Tables:
//   lumerin_schema_version  one row: the version of the layout below.
//   lumerin_meta            settings; "url_key" holds the 32 secret bytes of
//                           the keyed URL hash, drawn once for the database
//                           and shared by every instance.
//   links                   one row per code (the primary key, so a code
//                           drawn twice by two instances is stored once: the
//                           second insert conflicts and draws again); url_key
//                           is the 128-bit keyed hash of the URL on the row
//                           of the URL's first code (NULL on later aliases),
//                           under a unique index, so two instances storing
//                           the same URL at once end with one code.
//
// Every instance calls MigratePostgresSchema at start. It runs in one
// transaction under an advisory lock, so of several instances starting at
// once one migrates and the others then find the current version. A
// database of a newer version than this program knows is refused.
#ifndef LUMERIN_SERVICE_STORE_POSTGRES_POSTGRES_SCHEMA_H_
#define LUMERIN_SERVICE_STORE_POSTGRES_POSTGRES_SCHEMA_H_

#include <string>
#include <string_view>

#include "base/status.h"
#include "service/store/postgres/postgres_connection.h"
#include "service/store/url_hash.h"

namespace lumerin {

// The layout version this program creates and understands.
inline constexpr int kPostgresSchemaVersion = 1;

// The secret of the keyed URL hash: two SipHash keys, one per half.
struct UrlKeySecret {
  UrlHashKey first{};
  UrlHashKey second{};
};

// Brings the database up to kPostgresSchemaVersion and gives its URL hash
// secret. Fails, changing nothing, on a newer version.
[[nodiscard]] StatusOr<UrlKeySecret> MigratePostgresSchema(PostgresConnection& connection);

// The url_key of `url`: 32 hexadecimal digits, as PostgreSQL reads a uuid.
[[nodiscard]] std::string UrlKey(const UrlKeySecret& secret, std::string_view url);

}  // namespace lumerin

#endif  // LUMERIN_SERVICE_STORE_POSTGRES_POSTGRES_SCHEMA_H_
