/*
 * Manages the test PostgreSQL servers and fresh databases in them. Private servers are driven
 * through the script named by LUMERIN_TEST_POSTGRES_SCRIPT. URIs reach a server through the Unix
 * socket in its folder, and RunSql opens one libpq connection per statement. TestDatabase creates
 * a uniquely named database owned by "lumerin" through the admin URI and drops it on destruction.
 * Query runs on that database as "lumerin" and QueryAsAdmin as "postgres", so both need Create to
 * have succeeded first.
 */
#include "testsupport/postgres/test_postgres.h"

#include <libpq-fe.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "testsupport/process/run_child_process.h"

namespace lumerin::testsupport {
namespace {

// Unavailable only checks that this file is executable; it neither starts nor reaches a server.
constexpr char kServerBinary[] = "/usr/lib/postgresql/15/bin/postgres";

// Runs the cluster script with `action` on `folder`; true on exit status 0.
bool RunScript(const std::string& action, const std::string& folder) {
  // The script gets 60 seconds. A timeout or a failed start leaves exitStatus at -1, which gives
  // false.
  return RunChildProcess("/bin/bash", {LUMERIN_TEST_POSTGRES_SCRIPT, action, folder}, "", {},
                         std::chrono::seconds(60))
             .exitStatus == 0;
}

// Runs `sql` on `uri`; the first field of the first row, or "ERROR: ...".
std::string RunSql(const std::string& uri, const std::string& sql) {
  // Every call opens its own connection and finishes it at the end, even when connecting failed.
  PGconn* connection = PQconnectdb(uri.c_str());
  std::string answer;
  if (PQstatus(connection) != CONNECTION_OK) {
    answer = std::string("ERROR: ") + PQerrorMessage(connection);
  } else {
    PGresult* result = PQexec(connection, sql.c_str());
    const ExecStatusType status = PQresultStatus(result);
    // Rows give their first field. A command without rows (CREATE DATABASE) or a query with zero
    // rows leaves "". Any other status gives "ERROR: " plus the connection's message.
    if (status == PGRES_TUPLES_OK && PQntuples(result) > 0) {
      answer = PQgetvalue(result, 0, 0);
    } else if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
      answer = std::string("ERROR: ") + PQerrorMessage(connection);
    }
    PQclear(result);
  }
  PQfinish(connection);
  return answer;
}

}  // namespace

std::string TestPostgres::Unavailable() {
  if (access(kServerBinary, X_OK) == 0) return "";
  return "PostgreSQL 15 is not installed (no " + std::string(kServerBinary) +
         "); tools/setup.sh installs postgresql-15";
}

std::string TestPostgres::SharedFolder() {
  const char* folder = std::getenv("LUMERIN_TEST_POSTGRES");
  return folder == nullptr ? "" : folder;
}

namespace {

// The URI of database `name` as `role` on the server in `folder`.
std::string UriAs(const std::string& role, const std::string& folder, const std::string& name) {
  // The folder is a link to the server's real folder, whose path is the
  // shorter one for the socket.
  std::error_code error;
  const std::filesystem::path real = std::filesystem::canonical(folder, error);
  // If canonical fails, for example because the folder is missing, the folder is used as given.
  const std::string host = error ? folder : real.string();
  return "postgresql://" + role + "@/" + name + "?host=" + host + "&passfile=" + host + "/pgpass";
}

}  // namespace

std::string TestPostgres::Uri(const std::string& folder, const std::string& name) {
  return UriAs("lumerin", folder, name);
}

std::string TestPostgres::AdminUri(const std::string& folder, const std::string& name) {
  return UriAs("postgres", folder, name);
}

std::string TestPostgres::ServicePassword(const std::string& folder) {
  std::ifstream pgpass(folder + "/pgpass");
  // In the pgpass format host:port:database:user:password, this prefix is the wildcard entry for
  // "lumerin", so the rest of the line is the password.
  const std::string prefix = "*:*:*:lumerin:";
  std::string line;
  while (std::getline(pgpass, line)) {
    // The first matching line wins. A missing file or no match falls through to "".
    if (line.starts_with(prefix)) return line.substr(prefix.size());
  }
  return "";
}

bool TestPostgres::StartPrivate(const std::string& folder) { return RunScript("start", folder); }

bool TestPostgres::RestartImmediately(const std::string& folder) {
  return RunScript("restart", folder);
}

bool TestPostgres::Halt(const std::string& folder) { return RunScript("halt", folder); }

bool TestPostgres::Resume(const std::string& folder) { return RunScript("resume", folder); }

void TestPostgres::StopPrivate(const std::string& folder) { RunScript("stop", folder); }

TestDatabase::~TestDatabase() {
  // name_ is set only by a successful Create, so a failed or never-created database drops nothing.
  // FORCE ends connections still open, and the result is ignored.
  if (!name_.empty()) {
    (void)RunSql(TestPostgres::AdminUri(folder_, "postgres"),
                 "DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
  }
}

bool TestDatabase::Create(const std::string& folder) {
  if (folder.empty()) {
    error_ =
        "LUMERIN_TEST_POSTGRES is unset: run the tests through ctest or tools/test.sh, "
        "which start the test PostgreSQL";
    return false;
  }
  // The pid keeps names apart across processes sharing the server, and this counter keeps them
  // apart within one. Pid 4242's third database is "lumerin_test_4242_2".
  static std::atomic<int> created{0};
  folder_ = folder;
  const std::string name =
      "lumerin_test_" + std::to_string(getpid()) + "_" + std::to_string(created.fetch_add(1));
  const std::string answer = RunSql(TestPostgres::AdminUri(folder_, "postgres"),
                                    "CREATE DATABASE " + name + " OWNER lumerin");
  // A successful CREATE DATABASE returns "", so only the "ERROR" prefix marks failure.
  if (answer.starts_with("ERROR")) {
    error_ = answer;
    return false;
  }
  name_ = name;
  uri_ = TestPostgres::Uri(folder_, name_);
  return true;
}

std::string TestDatabase::Query(const std::string& sql) const { return RunSql(uri_, sql); }

std::string TestDatabase::QueryAsAdmin(const std::string& sql) const {
  // Connects to this test's database (name_), not to "postgres".
  return RunSql(TestPostgres::AdminUri(folder_, name_), sql);
}

}  // namespace lumerin::testsupport
