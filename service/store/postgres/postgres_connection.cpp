/*
 * Wraps libpq. PostgresConnection opens with fixed session options and runs plain or prepared
 * statements. Every result passes through Check, which returns a PostgresResult owning the
 * pg_result or an error Status, and keeps the failure's SQLSTATE for lastErrorState.
 * PostgresTarget::Describe names the database from libpq's own parse of the URI, leaving out the
 * password. OneLine flattens libpq's multi-line messages so each error fits one log line.
 */
#include "service/store/postgres/postgres_connection.h"

#include <libpq-fe.h>

#include "service/store/database_uri_secrets.h"

namespace lumerin {
namespace {

// libpq's messages end in a line break, sometimes two lines long.
std::string OneLine(const char* message) {
  // A null message becomes empty. Trailing newlines and spaces go before inner breaks become
  // spaces, so "a\nb\n" reads "a b".
  std::string line = message == nullptr ? "" : message;
  while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
  for (char& c : line) {
    if (c == '\n') c = ' ';
  }
  return line;
}

}  // namespace

PostgresResult::PostgresResult(pg_result* result) : result_(result) {}

PostgresResult::PostgresResult(PostgresResult&& other) noexcept : result_(other.result_) {
  // Only one object may PQclear a result, so the source gives its pointer up.
  other.result_ = nullptr;
}

PostgresResult& PostgresResult::operator=(PostgresResult&& other) noexcept {
  if (this != &other) {
    // The self-check keeps self-assignment from freeing the result still in use.
    PQclear(result_);
    result_ = other.result_;
    other.result_ = nullptr;
  }
  return *this;
}

PostgresResult::~PostgresResult() { PQclear(result_); }

int PostgresResult::rows() const { return PQntuples(result_); }

std::string PostgresResult::Text(int row, int column) const {
  // The caller must keep row below rows() and column in range. The bytes are copied by
  // PQgetlength, not up to a terminator.
  return std::string(PQgetvalue(result_, row, column),
                     static_cast<std::size_t>(PQgetlength(result_, row, column)));
}

std::string PostgresTarget::Describe() const {
  char* error = nullptr;
  // libpq parses the URI exactly as it will connect. The error text it allocates on failure is
  // freed with PQfreemem.
  PQconninfoOption* options = PQconninfoParse(uri_.c_str(), &error);
  if (options == nullptr) {
    std::string reason = ScrubUriSecrets(OneLine(error), uri_);
    PQfreemem(error);
    return "PostgreSQL database (unreadable URI: " + reason + ")";
  }
  std::string dbname, host, port, user;
  for (PQconninfoOption* option = options; option->keyword != nullptr; ++option) {
    if (option->val == nullptr) continue;
    const std::string_view keyword = option->keyword;
    if (keyword == "dbname") dbname = option->val;
    if (keyword == "host") host = option->val;
    if (keyword == "port") port = option->val;
    if (keyword == "user") user = option->val;
  }
  PQconninfoFree(options);
  // For example, a URI naming only dbname "links" yields "PostgreSQL database links at (default
  // host)"; the port and user appear only when set.
  std::string text = "PostgreSQL database " + (dbname.empty() ? "(default)" : dbname);
  text += " at " + (host.empty() ? std::string("(default host)") : host);
  if (!port.empty()) text += ":" + port;
  if (!user.empty()) text += " as " + user;
  return text;
}

StatusOr<std::unique_ptr<PostgresConnection>> PostgresConnection::Open(
    const PostgresTarget& target) {
  // The URI is passed as "dbname", which libpq expands; the options after it
  // hold over anything the URI says.
  const char* const keywords[] = {"dbname", "options", "connect_timeout", "client_encoding",
                                  nullptr};
  const char* const values[] = {target.uri().c_str(),
                                "-c synchronous_commit=on -c client_min_messages=warning", "5",
                                "UTF8", nullptr};
  // The final 1 (expand_dbname) makes libpq read the URI given as dbname.
  pg_conn* raw = PQconnectdbParams(keywords, values, 1);
  // Taking ownership before any check means PQfinish runs on every failing return too.
  std::unique_ptr<PostgresConnection> opened(new PostgresConnection(raw));
  if (raw == nullptr) return Status::Error(target.Describe() + ": out of memory");
  if (PQstatus(raw) != CONNECTION_OK) {
    return Status::Error(target.Describe() + ": cannot connect: " +
                         ScrubUriSecrets(OneLine(PQerrorMessage(raw)), target.uri()));
  }
  return opened;
}

PostgresConnection::~PostgresConnection() { PQfinish(connection_); }

bool PostgresConnection::IsLost() const { return PQstatus(connection_) != CONNECTION_OK; }

StatusOr<PostgresResult> PostgresConnection::Check(pg_result* result, std::string_view what) {
  PostgresResult owned(result);
  const ExecStatusType status = PQresultStatus(result);
  if (result != nullptr && (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)) {
    return owned;
  }
  const char* state = result == nullptr ? nullptr : PQresultErrorField(result, PG_DIAG_SQLSTATE);
  // Only failures write lastErrorState_; a null result records "".
  lastErrorState_ = state == nullptr ? "" : state;
  return Status::Error("PostgreSQL: cannot " + std::string(what) + ": " +
                       OneLine(PQerrorMessage(connection_)));
}

Status PostgresConnection::Execute(std::string_view sql) {
  const std::string text(sql);
  // Only the first 40 characters of the SQL name the failure, keeping long statements short in
  // messages.
  return Check(PQexec(connection_, text.c_str()), "run \"" + text.substr(0, 40) + "\"").status();
}

StatusOr<PostgresResult> PostgresConnection::Query(std::string_view sql) {
  const std::string text(sql);
  return Check(PQexec(connection_, text.c_str()), "run \"" + text.substr(0, 40) + "\"");
}

Status PostgresConnection::Prepare(const std::string& name, const std::string& sql,
                                   int parameters) {
  return Check(PQprepare(connection_, name.c_str(), sql.c_str(), parameters, nullptr),
               "prepare " + name)
      .status();
}

StatusOr<PostgresResult> PostgresConnection::Run(
    const std::string& name, const std::vector<std::optional<std::string>>& parameters) {
  std::vector<const char*> values;
  values.reserve(parameters.size());
  for (const std::optional<std::string>& parameter : parameters) {
    // The pointers borrow from `parameters`, which outlives the call; nullopt becomes a null
    // pointer.
    values.push_back(parameter.has_value() ? parameter->c_str() : nullptr);
  }
  // With no lengths or formats given, the values go as text, and the final 0 asks for text
  // results.
  return Check(PQexecPrepared(connection_, name.c_str(), static_cast<int>(values.size()),
                              values.data(), nullptr, nullptr, 0),
               name);
}

}  // namespace lumerin
