#include "service/store/link_migration.h"

#include <map>
#include <memory>
#include <optional>
#include <tuple>

#include "service/store/postgres/postgres_connection.h"
#include "service/store/postgres/postgres_schema.h"
#include "service/store/sqlite/sqlite_database.h"

namespace lumerin {
namespace {

// Conflicting codes named in the counts; the rest are only counted.
constexpr std::size_t kNamedConflicts = 20;

constexpr char kInsert[] = "copy_link";
constexpr char kFind[] = "find_url";
constexpr char kFindMany[] = "find_urls";
constexpr char kCount[] = "count_links";

struct Stores {
  std::unique_ptr<LinkDatabase> sqlite;
  std::unique_ptr<PostgresConnection> postgres;
  UrlKeySecret secret;
};

Status OpenStores(const std::string& sqlitePath, const std::string& postgresUri, Stores* stores) {
  if (Status status =
          LinkDatabase::Open(sqlitePath, LinkDatabase::Access::kReadOnly, &stores->sqlite);
      !status.ok()) {
    return status;
  }
  const PostgresTarget target(postgresUri);
  if (Status status = PostgresConnection::Open(target, &stores->postgres); !status.ok()) {
    return status;
  }
  PostgresConnection& postgres = *stores->postgres;
  if (Status status = MigratePostgresSchema(postgres, &stores->secret); !status.ok()) {
    return Status::Error(target.Describe() + ": " + status.message());
  }
  for (const auto& [name, sql, parameters] : {
           std::tuple{kInsert,
                      "INSERT INTO links(code, url, url_key, created_at) "
                      "VALUES ($1, $2, $3::uuid, to_timestamp($4::bigint)) "
                      "ON CONFLICT DO NOTHING RETURNING code",
                      4},
           std::tuple{kFind, "SELECT url FROM links WHERE code = $1", 1},
           std::tuple{kFindMany, "SELECT code, url FROM links WHERE code = ANY($1::text[])", 1},
           std::tuple{kCount, "SELECT count(*) FROM links", 0},
       }) {
    if (Status status = postgres.Prepare(name, sql, parameters); !status.ok()) {
      return Status::Error(target.Describe() + ": " + status.message());
    }
  }
  return Status();
}

// Copies one link inside the open transaction.
Status CopyLink(Stores& stores, const StoredLink& link, MigrationCounts* counts) {
  PostgresConnection& postgres = *stores.postgres;
  const std::string createdAt = std::to_string(link.createdAt);
  // First as the URL's first code, then (the URL has one in PostgreSQL
  // already) as a further code.
  for (const std::optional<std::string>& key :
       {std::optional<std::string>(UrlKey(stores.secret, link.url)),
        std::optional<std::string>()}) {
    std::optional<PostgresResult> rows;
    if (Status status = postgres.Run(kInsert, {link.code, link.url, key, createdAt}, &rows);
        !status.ok()) {
      return status;
    }
    if (rows->rows() == 1) {
      ++counts->copied;
      return Status();
    }
    if (Status status = postgres.Run(kFind, {link.code}, &rows); !status.ok()) return status;
    if (rows->rows() == 1) {
      if (rows->Text(0, 0) == link.url) {
        ++counts->present;
      } else {
        ++counts->conflicts;
        if (counts->conflictingCodes.size() < kNamedConflicts) {
          counts->conflictingCodes.push_back(link.code);
        }
      }
      return Status();
    }
  }
  return Status::Error("PostgreSQL: the link of code " + link.code +
                       " can be neither stored nor found");
}

// `{code,code,...}`: codes hold only 0-9A-Za-z_, which need no quoting.
std::string CodeArray(const std::vector<StoredLink>& links) {
  std::string array = "{";
  for (const StoredLink& link : links) {
    if (array.size() > 1) array += ',';
    array += link.code;
  }
  return array + "}";
}

}  // namespace

Status CopyLinks(const std::string& sqlitePath, const std::string& postgresUri, int batch,
                 const MigrationProgress& progress, MigrationCounts* counts) {
  Stores stores;
  if (Status status = OpenStores(sqlitePath, postgresUri, &stores); !status.ok()) return status;
  std::vector<StoredLink> links;
  std::int64_t lastId = 0;
  while (true) {
    if (Status status = stores.sqlite->ReadLinks(lastId, batch, &links); !status.ok()) {
      return status;
    }
    if (links.empty()) return Status();
    MigrationCounts batchCounts;
    Status status = stores.postgres->Execute("BEGIN");
    for (const StoredLink& link : links) {
      if (!status.ok()) break;
      status = CopyLink(stores, link, &batchCounts);
    }
    if (status.ok()) status = stores.postgres->Execute("COMMIT");
    if (!status.ok()) {
      if (!stores.postgres->IsLost()) (void)stores.postgres->Execute("ROLLBACK");
      return status;
    }
    counts->read += static_cast<std::int64_t>(links.size());
    counts->copied += batchCounts.copied;
    counts->present += batchCounts.present;
    counts->conflicts += batchCounts.conflicts;
    for (std::string& code : batchCounts.conflictingCodes) {
      if (counts->conflictingCodes.size() < kNamedConflicts) {
        counts->conflictingCodes.push_back(std::move(code));
      }
    }
    if (progress) progress(*counts);
    lastId = links.back().id;
  }
}

Status VerifyLinks(const std::string& sqlitePath, const std::string& postgresUri, int batch,
                   VerifyCounts* counts) {
  Stores stores;
  if (Status status = OpenStores(sqlitePath, postgresUri, &stores); !status.ok()) return status;
  std::vector<StoredLink> links;
  std::int64_t lastId = 0;
  while (true) {
    if (Status status = stores.sqlite->ReadLinks(lastId, batch, &links); !status.ok()) {
      return status;
    }
    if (links.empty()) break;
    std::optional<PostgresResult> rows;
    if (Status status = stores.postgres->Run(kFindMany, {CodeArray(links)}, &rows); !status.ok()) {
      return status;
    }
    std::map<std::string, std::string> found;
    for (int row = 0; row < rows->rows(); ++row)
      found.emplace(rows->Text(row, 0), rows->Text(row, 1));
    for (const StoredLink& link : links) {
      const auto match = found.find(link.code);
      if (match == found.end()) {
        ++counts->missing;
      } else if (match->second != link.url) {
        ++counts->different;
      }
    }
    counts->checked += static_cast<std::int64_t>(links.size());
    lastId = links.back().id;
  }
  std::optional<PostgresResult> rows;
  if (Status status = stores.postgres->Run(kCount, {}, &rows); !status.ok()) return status;
  counts->postgresTotal = std::stoll(rows->Text(0, 0));
  return Status();
}

}  // namespace lumerin
