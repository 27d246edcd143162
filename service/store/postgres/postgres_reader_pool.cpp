#include "service/store/postgres/postgres_reader_pool.h"

namespace lumerin {
namespace {

constexpr char kFindUrl[] = "find_url";

}  // namespace

Status PostgresReaderPool::Borrow(std::unique_ptr<PostgresConnection>* connection) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!idle_.empty()) {
      *connection = std::move(idle_.back());
      idle_.pop_back();
      return Status();
    }
  }
  if (!backoff_.MayTry()) return Status::Error(target_.Describe() + " is unreachable; retrying");
  Status status = PostgresConnection::Open(target_, connection);
  if (status.ok()) {
    status = (*connection)->Prepare(kFindUrl, "SELECT url FROM links WHERE code = $1", 1);
  }
  if (!status.ok()) {
    connection->reset();
    backoff_.Failed();
    return status;
  }
  backoff_.Succeeded();
  return Status();
}

void PostgresReaderPool::GiveBack(std::unique_ptr<PostgresConnection> connection) {
  if (connection->IsLost()) return;
  std::lock_guard<std::mutex> lock(mutex_);
  idle_.push_back(std::move(connection));
}

Status PostgresReaderPool::FindUrl(std::string_view code, std::optional<std::string>* url) {
  Status status;
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::unique_ptr<PostgresConnection> connection;
    if (status = Borrow(&connection); !status.ok()) return status;
    std::optional<PostgresResult> rows;
    status = connection->Run(kFindUrl, {std::string(code)}, &rows);
    const bool lost = connection->IsLost();
    GiveBack(std::move(connection));
    if (status.ok()) {
      *url = rows->rows() == 1 ? std::optional<std::string>(rows->Text(0, 0)) : std::nullopt;
      return Status();
    }
    if (!lost) break;
  }
  return status;
}

void PostgresReaderPool::Close() {
  std::vector<std::unique_ptr<PostgresConnection>> closing;
  std::lock_guard<std::mutex> lock(mutex_);
  closing.swap(idle_);
}

}  // namespace lumerin
