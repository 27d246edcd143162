/*
 * Creates or upgrades the PostgreSQL schema and loads the secret that keys URL hashes.
 * MigratePostgresSchema runs the whole migration in one transaction under an advisory lock, so
 * instances starting together on an empty database take turns. Only the first creates the tables
 * and draws the secret; the others find version 1 and only load it. UrlKey turns a URL into a
 * 16-byte key under that secret, written as 32 hex digits.
 */
#include "service/store/postgres/postgres_schema.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace lumerin {
namespace {

// The advisory lock held while migrating: "lumerin" in ASCII.
constexpr std::string_view kMigrationLock = "SELECT pg_advisory_xact_lock(30528410198632814)";

constexpr std::string_view kVersionTable =
    "CREATE TABLE IF NOT EXISTS lumerin_schema_version (version integer NOT NULL)";

constexpr std::string_view kSchemaVersion1 =
    "CREATE TABLE links ("
    "  code text PRIMARY KEY,"
    "  url text NOT NULL,"
    "  url_key uuid UNIQUE,"
    "  created_at timestamptz NOT NULL DEFAULT now()"
    ");"
    "CREATE TABLE lumerin_meta (name text PRIMARY KEY, value bytea NOT NULL);"
    "INSERT INTO lumerin_schema_version VALUES (1);";

constexpr std::size_t kSecretBytes = 32;

// Lower-case hex, two digits per byte, high nibble first: 0xa7 gives "a7".
std::string Hex(const std::uint8_t* bytes, std::size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (std::size_t i = 0; i < size; ++i) {
    text.push_back(kDigits[bytes[i] >> 4]);
    text.push_back(kDigits[bytes[i] & 0xf]);
  }
  return text;
}

// Fills every byte from getrandom, looping because one call may return fewer bytes than asked and
// retrying when a signal interrupts it.
Status DrawSecret(std::array<std::uint8_t, kSecretBytes>* bytes) {
  std::size_t filled = 0;
  while (filled < bytes->size()) {
    const ssize_t got = getrandom(bytes->data() + filled, bytes->size() - filled, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return Status::Error(std::string("getrandom failed: ") + std::strerror(errno));
    filled += static_cast<std::size_t>(got);
  }
  return Status();
}

// No row means a database never migrated, read as version 0. The statement is deallocated so that
// its name can be prepared again on this connection.
Status ReadVersion(PostgresConnection& connection, int* version) {
  if (Status status =
          connection.Prepare("schema_version", "SELECT version FROM lumerin_schema_version", 0);
      !status.ok()) {
    return status;
  }
  StatusOr<PostgresResult> rows = connection.Run("schema_version", {});
  if (!rows.ok()) return rows.status();
  if (rows->rows() > 1) return Status::Error("PostgreSQL: lumerin_schema_version has several rows");
  *version = rows->rows() == 0 ? 0 : std::atoi(rows->Text(0, 0).c_str());
  return connection.Execute("DEALLOCATE schema_version");
}

Status CreateVersion1(PostgresConnection& connection) {
  if (Status status = connection.Execute(kSchemaVersion1); !status.ok()) return status;
  std::array<std::uint8_t, kSecretBytes> secret{};
  if (Status status = DrawSecret(&secret); !status.ok()) return status;
  if (Status status = connection.Prepare(
          "store_secret", "INSERT INTO lumerin_meta VALUES ('url_key', decode($1, 'hex'))", 1);
      !status.ok()) {
    return status;
  }
  if (StatusOr<PostgresResult> stored =
          connection.Run("store_secret", {Hex(secret.data(), secret.size())});
      !stored.ok()) {
    return stored.status();
  }
  return connection.Execute("DEALLOCATE store_secret");
}

Status LoadSecret(PostgresConnection& connection, UrlKeySecret* secret) {
  if (Status status = connection.Prepare(
          "load_secret", "SELECT encode(value, 'hex') FROM lumerin_meta WHERE name = 'url_key'", 0);
      !status.ok()) {
    return status;
  }
  StatusOr<PostgresResult> rows = connection.Run("load_secret", {});
  if (!rows.ok()) return rows.status();
  // A missing row reads as empty and fails the length check like a malformed value; 32 bytes need
  // 64 hex digits.
  const std::string hex = rows->rows() == 1 ? rows->Text(0, 0) : "";
  if (hex.size() != 2 * kSecretBytes) {
    return Status::Error("PostgreSQL: no valid url_key in lumerin_meta");
  }
  for (std::size_t i = 0; i < kSecretBytes; ++i) {
    // Each pair of digits is one byte; the bytes fill the first key of the pair and then the
    // second, in order.
    const auto byte = static_cast<std::uint8_t>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
    (i < secret->first.size() ? secret->first[i] : secret->second[i - secret->first.size()]) = byte;
  }
  return connection.Execute("DEALLOCATE load_secret");
}

Status MigrateInTransaction(PostgresConnection& connection, UrlKeySecret* secret) {
  // The lock is scoped to the transaction, so the COMMIT or ROLLBACK in MigratePostgresSchema
  // releases it and no unlock is needed.
  if (Status status = connection.Execute(kMigrationLock); !status.ok()) return status;
  if (Status status = connection.Execute(kVersionTable); !status.ok()) return status;
  int version = 0;
  if (Status status = ReadVersion(connection, &version); !status.ok()) return status;
  // A newer schema is refused, because this code does not know its layout.
  if (version > kPostgresSchemaVersion) {
    return Status::Error("PostgreSQL: the database has schema version " + std::to_string(version) +
                         "; this program knows versions up to " +
                         std::to_string(kPostgresSchemaVersion) + " and will not touch it");
  }
  if (version == 0) {
    if (Status status = CreateVersion1(connection); !status.ok()) return status;
  }
  static_assert(kPostgresSchemaVersion == 1, "add the migration to the new schema version");
  return LoadSecret(connection, secret);
}

}  // namespace

StatusOr<UrlKeySecret> MigratePostgresSchema(PostgresConnection& connection) {
  if (Status status = connection.Execute("BEGIN"); !status.ok()) return status;
  UrlKeySecret secret;
  Status status = MigrateInTransaction(connection, &secret);
  if (status.ok()) status = connection.Execute("COMMIT");
  if (!status.ok()) {
    (void)connection.Execute("ROLLBACK");
    return status;
  }
  return secret;
}

std::string UrlKey(const UrlKeySecret& secret, std::string_view url) {
  std::array<std::uint8_t, 16> key{};
  const std::uint64_t halves[] = {SipHash24(secret.first, url), SipHash24(secret.second, url)};
  for (std::size_t i = 0; i < key.size(); ++i) {
    // Byte i is byte i%8 of hash i/8, lowest byte first: byte 9 holds bits 8 to 15 of the second
    // hash.
    key[i] = static_cast<std::uint8_t>(halves[i / 8] >> (8 * (i % 8)));
  }
  return Hex(key.data(), key.size());
}

}  // namespace lumerin
