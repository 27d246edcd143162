/*
 * Adapts a SqliteDatabase to the export and import interfaces used to copy links between stores.
 * The export pages through the links by id and remembers the last id it returned. The import
 * writes each batch in one transaction and sorts every link into copied, already present or in
 * conflict. Each opener gives its object a connection of its own: read-only for export, read-write
 * for import.
 */
#include "service/store/sqlite/sqlite_link_transfer.h"

#include "service/store/sqlite/sqlite_database.h"

namespace lumerin {
namespace {

class SqliteLinkExport final : public LinkExport {
 public:
  explicit SqliteLinkExport(std::unique_ptr<SqliteDatabase> database)
      : database_(std::move(database)) {}

  StatusOr<std::vector<StoredLink>> Next(int limit) override {
    // lastId_ moves only after a successful read, to the id of the last row returned. The next
    // call reads on from there, and a failed call can be retried over the same rows.
    StatusOr<std::vector<SqliteLinkRow>> rows = database_->ReadLinks(lastId_, limit);
    if (!rows.ok()) return rows.status();
    std::vector<StoredLink> links;
    links.reserve(rows->size());
    for (SqliteLinkRow& row : *rows) {
      lastId_ = row.id;
      links.push_back(std::move(row.link));
    }
    return links;
  }

 private:
  std::unique_ptr<SqliteDatabase> database_;
  std::int64_t lastId_ = 0;
};

class SqliteLinkImport final : public LinkImport {
 public:
  explicit SqliteLinkImport(std::unique_ptr<SqliteDatabase> database)
      : database_(std::move(database)) {}

  StatusOr<std::vector<ImportOutcome>> Import(const std::vector<StoredLink>& links) override {
    // A batch is all or nothing: a failure anywhere, the commit included, rolls back, returns that
    // status and discards the outcomes. A failed Begin returns at once, with nothing to roll back.
    if (Status status = database_->Begin(); !status.ok()) return status;
    StatusOr<std::vector<ImportOutcome>> outcomes = ImportInTransaction(links);
    Status status = outcomes.status();
    if (status.ok()) status = database_->Commit();
    if (!status.ok()) {
      database_->Rollback();
      return status;
    }
    return outcomes;
  }

  StatusOr<std::vector<std::optional<std::string>>> FindUrls(
      const std::vector<std::string>& codes) override {
    std::vector<std::optional<std::string>> urls;
    urls.reserve(codes.size());
    // Lookups run one by one outside any transaction; the first failure returns its status and
    // drops the URLs found so far.
    for (const std::string& code : codes) {
      StatusOr<std::optional<std::string>> url = database_->FindUrl(code);
      if (!url.ok()) return url.status();
      urls.push_back(std::move(url).value());
    }
    return urls;
  }

  StatusOr<std::int64_t> CountLinks() override { return database_->CountLinks(); }

 private:
  StatusOr<std::vector<ImportOutcome>> ImportInTransaction(const std::vector<StoredLink>& links) {
    std::vector<ImportOutcome> outcomes;
    outcomes.reserve(links.size());
    for (const StoredLink& link : links) {
      StatusOr<bool> inserted = database_->InsertCopy(link);
      if (!inserted.ok()) return inserted.status();
      if (*inserted) {
        outcomes.push_back(ImportOutcome::kCopied);
        continue;
      }
      // A code that was not inserted is looked up. The same URL means the link is already there,
      // and any other URL, or none, is a conflict.
      StatusOr<std::optional<std::string>> holder = database_->FindUrl(link.code);
      if (!holder.ok()) return holder.status();
      outcomes.push_back(*holder == link.url ? ImportOutcome::kPresent : ImportOutcome::kConflict);
    }
    return outcomes;
  }

  std::unique_ptr<SqliteDatabase> database_;
};

}  // namespace

StatusOr<std::unique_ptr<LinkExport>> OpenSqliteLinkExport(const std::string& path) {
  StatusOr<std::unique_ptr<SqliteDatabase>> database =
      SqliteDatabase::Open(path, SqliteDatabase::Access::kReadOnly);
  if (!database.ok()) return database.status();
  return std::unique_ptr<LinkExport>(new SqliteLinkExport(std::move(database).value()));
}

StatusOr<std::unique_ptr<LinkImport>> OpenSqliteLinkImport(const std::string& path) {
  StatusOr<std::unique_ptr<SqliteDatabase>> database =
      SqliteDatabase::Open(path, SqliteDatabase::Access::kReadWrite);
  if (!database.ok()) return database.status();
  return std::unique_ptr<LinkImport>(new SqliteLinkImport(std::move(database).value()));
}

}  // namespace lumerin
