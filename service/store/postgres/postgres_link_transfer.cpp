/*
 * Implements the PostgreSQL export and import of links, each over one connection of its own. The
 * export opens a read-only repeatable-read transaction and a cursor over the links table when it
 * is opened, and Next fetches from that cursor, so every batch comes from the same snapshot. The
 * import migrates the schema and prepares four statements on its connection. It then copies each
 * batch in its own transaction, deciding for each link whether it was copied, already present or
 * in conflict, and answers lookups of many codes and the row count.
 */
#include "service/store/postgres/postgres_link_transfer.h"

#include <map>
#include <tuple>

#include "service/store/postgres/postgres_connection.h"
#include "service/store/postgres/postgres_schema.h"

namespace lumerin {
namespace {

constexpr char kInsert[] = "copy_link";
constexpr char kFind[] = "find_url";
constexpr char kFindMany[] = "find_urls";
constexpr char kCount[] = "count_links";

// Prefixes the message with the target's description, so a setup failure says which database
// refused; only the message of `status` is kept.
Status InContext(const PostgresTarget& target, const Status& status) {
  return Status::Error(target.Describe() + ": " + status.message());
}

class PostgresLinkExport final : public LinkExport {
 public:
  explicit PostgresLinkExport(std::unique_ptr<PostgresConnection> connection)
      : connection_(std::move(connection)) {}

  // Returns the next rows of the cursor opened by OpenPostgresLinkExport: fewer than `limit` near
  // the end of the snapshot, and none once it is exhausted. The third column is the creation time
  // in whole seconds since the epoch.
  StatusOr<std::vector<StoredLink>> Next(int limit) override {
    StatusOr<PostgresResult> rows =
        connection_->Query("FETCH FORWARD " + std::to_string(limit) + " FROM link_export");
    if (!rows.ok()) return rows.status();
    std::vector<StoredLink> links;
    links.reserve(static_cast<std::size_t>(rows->rows()));
    for (int row = 0; row < rows->rows(); ++row) {
      links.push_back(
          StoredLink{rows->Text(row, 0), rows->Text(row, 1), std::stoll(rows->Text(row, 2))});
    }
    return links;
  }

 private:
  std::unique_ptr<PostgresConnection> connection_;
};

class PostgresLinkImport final : public LinkImport {
 public:
  PostgresLinkImport(std::unique_ptr<PostgresConnection> connection, UrlKeySecret secret)
      : connection_(std::move(connection)), secret_(secret) {}

  // Copies the links in one transaction. The first link that fails stops the loop, and a failed
  // COMMIT counts the same, so either every link of the call is applied and gets an outcome, in
  // order, or none is. ROLLBACK is sent only while the connection is not lost.
  StatusOr<std::vector<ImportOutcome>> Import(const std::vector<StoredLink>& links) override {
    if (Status status = connection_->Execute("BEGIN"); !status.ok()) return status;
    std::vector<ImportOutcome> outcomes;
    outcomes.reserve(links.size());
    Status status;
    for (const StoredLink& link : links) {
      StatusOr<ImportOutcome> outcome = ImportOne(link);
      if (!outcome.ok()) {
        status = outcome.status();
        break;
      }
      outcomes.push_back(*outcome);
    }
    if (status.ok()) status = connection_->Execute("COMMIT");
    if (!status.ok()) {
      if (!connection_->IsLost()) (void)connection_->Execute("ROLLBACK");
      return status;
    }
    return outcomes;
  }

  StatusOr<std::vector<std::optional<std::string>>> FindUrls(
      const std::vector<std::string>& codes) override {
    // `{code,code,...}`: well-formed codes hold only 0-9A-Za-z_, which need
    // no quoting.
    std::string array = "{";
    for (const std::string& code : codes) {
      if (array.size() > 1) array += ',';
      array += code;
    }
    array += '}';
    StatusOr<PostgresResult> rows = connection_->Run(kFindMany, {array});
    if (!rows.ok()) return rows.status();
    // Rows come back in no set order, so they are matched to `codes` by code: a code asked twice
    // gets the same URL both times, and an unknown code gets nullopt.
    std::map<std::string, std::string> found;
    for (int row = 0; row < rows->rows(); ++row) {
      found.emplace(rows->Text(row, 0), rows->Text(row, 1));
    }
    std::vector<std::optional<std::string>> urls;
    urls.reserve(codes.size());
    for (const std::string& code : codes) {
      const auto match = found.find(code);
      urls.push_back(match == found.end() ? std::nullopt
                                          : std::optional<std::string>(match->second));
    }
    return urls;
  }

  StatusOr<std::int64_t> CountLinks() override {
    StatusOr<PostgresResult> rows = connection_->Run(kCount, {});
    if (!rows.ok()) return rows.status();
    return static_cast<std::int64_t>(std::stoll(rows->Text(0, 0)));
  }

 private:
  // Copies one link inside the open transaction.
  StatusOr<ImportOutcome> ImportOne(const StoredLink& link) {
    const std::string createdAt = std::to_string(link.createdAt);
    // First as the URL's first code, then (the URL has one already) as a
    // further code.
    for (const std::optional<std::string>& key :
         {std::optional<std::string>(UrlKey(secret_, link.url)), std::optional<std::string>()}) {
      // One returned row means the link was stored; none means a unique key conflicted, either the
      // code or, in the first round, the URL key. The code's holder tells which: the same URL
      // means the link is present, another URL a conflict. No holder means only the URL key
      // clashed, so the second round stores the link with a null key as a further code.
      StatusOr<PostgresResult> inserted =
          connection_->Run(kInsert, {link.code, link.url, key, createdAt});
      if (!inserted.ok()) return inserted.status();
      if (inserted->rows() == 1) return ImportOutcome::kCopied;
      StatusOr<PostgresResult> holder = connection_->Run(kFind, {link.code});
      if (!holder.ok()) return holder.status();
      if (holder->rows() == 1) {
        return holder->Text(0, 0) == link.url ? ImportOutcome::kPresent : ImportOutcome::kConflict;
      }
    }
    // Reached when both rounds stored nothing and no row held the code either time.
    return Status::Error("PostgreSQL: a copied link can be neither stored nor found");
  }

  std::unique_ptr<PostgresConnection> connection_;
  const UrlKeySecret secret_;
};

}  // namespace

StatusOr<std::unique_ptr<LinkExport>> OpenPostgresLinkExport(const std::string& uri) {
  const PostgresTarget target(uri);
  StatusOr<std::unique_ptr<PostgresConnection>> connection = PostgresConnection::Open(target);
  if (!connection.ok()) return connection.status();
  // The transaction is never committed, so its snapshot and the cursor inside it last for the
  // export's whole life. Sorting by `url_key IS NULL` puts first codes (false) before further
  // codes (true), so an import meets each URL's first code before its other codes.
  for (const char* sql : {
           "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY",
           "DECLARE link_export NO SCROLL CURSOR FOR "
           "SELECT code, url, floor(extract(epoch FROM created_at))::bigint FROM links "
           "ORDER BY url_key IS NULL, created_at, code",
       }) {
    if (Status status = (*connection)->Execute(sql); !status.ok()) {
      return InContext(target, status);
    }
  }
  return std::unique_ptr<LinkExport>(new PostgresLinkExport(std::move(connection).value()));
}

StatusOr<std::unique_ptr<LinkImport>> OpenPostgresLinkImport(const std::string& uri) {
  const PostgresTarget target(uri);
  StatusOr<std::unique_ptr<PostgresConnection>> connection = PostgresConnection::Open(target);
  if (!connection.ok()) return connection.status();
  StatusOr<UrlKeySecret> secret = MigratePostgresSchema(**connection);
  if (!secret.ok()) return InContext(target, secret.status());
  // Each statement is prepared once on this connection; the third element is its parameter count.
  // The insert casts the key text to uuid and the seconds back to a timestamp, matching the
  // export's columns.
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
    if (Status status = (*connection)->Prepare(name, sql, parameters); !status.ok()) {
      return InContext(target, status);
    }
  }
  return std::unique_ptr<LinkImport>(
      new PostgresLinkImport(std::move(connection).value(), *secret));
}

}  // namespace lumerin
