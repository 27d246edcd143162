// The private PostgreSQL of the tests, and fresh databases in it.
//
// The test command starts one PostgreSQL 15 for a build tree
// (tools/serve_postgres.sh, run by the ctest fixture "postgres") and names
// its folder in LUMERIN_TEST_POSTGRES (a link to the server's folder under
// /tmp); the server listens only on a Unix socket in that folder. It is set
// up as docs/scale-out.md tells operators: the service's role "lumerin" is no
// superuser, owns the databases it uses and signs in with a password, read
// from the folder's pgpass file that every URI names ("passfile"). Each
// test takes a database of its own:
//
//   if (const std::string why = TestPostgres::Unavailable(); !why.empty()) GTEST_SKIP() << why;
//   TestDatabase database;
//   ASSERT_TRUE(database.Create()) << database.error();
//   ... lumerin-linkd --db database.uri() ...
//
// A test may also start a server of its own (TestPostgres::StartPrivate),
// e.g. to restart it under load without disturbing other tests.
#ifndef LUMERIN_TESTSUPPORT_POSTGRES_TEST_POSTGRES_H_
#define LUMERIN_TESTSUPPORT_POSTGRES_TEST_POSTGRES_H_

#include <cstdint>
#include <string>

namespace lumerin::testsupport {

class TestPostgres {
 public:
  // Why tests needing PostgreSQL cannot run here ("" when they can): the
  // PostgreSQL 15 binaries are missing. A missing server while the binaries
  // are there is no reason to skip; the tests then fail.
  [[nodiscard]] static std::string Unavailable();

  // The folder of the shared server (LUMERIN_TEST_POSTGRES), "" when unset.
  [[nodiscard]] static std::string SharedFolder();

  // The URI of database `name` on the server whose socket is in `folder`,
  // as the service's role "lumerin".
  [[nodiscard]] static std::string Uri(const std::string& folder, const std::string& name);

  // The password of the role "lumerin" on the server in `folder`, from its
  // pgpass file ("" when it cannot be read).
  [[nodiscard]] static std::string ServicePassword(const std::string& folder);

  // The URI of database `name` there as the superuser "postgres", for what
  // only an administrator does (creating databases, revoking rights).
  [[nodiscard]] static std::string AdminUri(const std::string& folder, const std::string& name);

  // Starts a server of its own in `folder` (created anew); false on failure.
  [[nodiscard]] static bool StartPrivate(const std::string& folder);
  // Restarts it as after a crash: an immediate stop, no shutdown checkpoint.
  [[nodiscard]] static bool RestartImmediately(const std::string& folder);
  // Stops it as in a crash, and starts it again.
  [[nodiscard]] static bool Halt(const std::string& folder);
  [[nodiscard]] static bool Resume(const std::string& folder);
  // Stops it and removes `folder`.
  static void StopPrivate(const std::string& folder);
};

// A database of its own on the shared server, dropped again at the end.
class TestDatabase {
 public:
  TestDatabase() = default;
  TestDatabase(const TestDatabase&) = delete;
  TestDatabase& operator=(const TestDatabase&) = delete;
  // Drops the database, closing whatever is still connected to it.
  ~TestDatabase();

  // Creates a new, empty database owned by the role "lumerin" on the shared
  // server (or on the server in `folder`); false on failure, error() then
  // says why.
  [[nodiscard]] bool Create(const std::string& folder = TestPostgres::SharedFolder());

  [[nodiscard]] const std::string& uri() const { return uri_; }
  [[nodiscard]] const std::string& error() const { return error_; }

  // Runs `sql` and returns the first field of its first row ("" when none,
  // "ERROR: ..." on failure).
  [[nodiscard]] std::string Query(const std::string& sql) const;

  // The same as the superuser "postgres".
  [[nodiscard]] std::string QueryAsAdmin(const std::string& sql) const;

 private:
  std::string folder_;
  std::string name_;
  std::string uri_;
  std::string error_;
};

}  // namespace lumerin::testsupport

#endif  // LUMERIN_TESTSUPPORT_POSTGRES_TEST_POSTGRES_H_
