/*
 * Loads a TLS certificate chain and its private key from two PEM files into GnuTLS credentials and
 * hands the current set to new sessions. ReadPemFile reads each file whole after checking its
 * type, size and, for the key, its permissions. Read then parses the certificate alone, checks its
 * expiry, builds credentials from both files and keeps the certificate text plus a SHA-256 of the
 * key. Load and Reload append each new set to served_ under mutex_, and Describe and ServeOn read
 * its last entry. Sets are only ever added, so a pointer handed to a session stays valid until the
 * object is destroyed.
 */
#include "service/http/served_certificate.h"

#include <fcntl.h>
#include <gnutls/crypto.h>
#include <gnutls/gnutls.h>
#include <gnutls/x509.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

namespace lumerin {
namespace {

// Far more than any certificate chain or key.
constexpr off_t kMaxPemBytes = 1024 * 1024;

// Bytes that are wiped when they go: the key file's content.
class SecretBytes {
 public:
  SecretBytes() = default;
  SecretBytes(const SecretBytes&) = delete;
  SecretBytes& operator=(const SecretBytes&) = delete;
  // Wipes the key's bytes when the holder goes out of scope, so they do not linger in freed heap
  // memory.
  ~SecretBytes() {
    // Over the whole allocation: a read that came out short left bytes past
    // the end.
    bytes_.resize(bytes_.capacity());
    explicit_bzero(bytes_.data(), bytes_.size());
  }
  std::string& bytes() { return bytes_; }

 private:
  std::string bytes_;
};

// Turns an errno value into its text for the error messages, using a 256-byte scratch buffer.
std::string SystemReason(int error) {
  char buffer[256];
  return strerror_r(error, buffer, sizeof buffer);
}

// Reads the PEM file at `path` whole. A key file (`secret`) must not be open
// to other users.
Status ReadPemFile(const std::string& path, const char* what, bool secret, std::string* bytes) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    return Status::Error(std::string("cannot read the TLS ") + what + " file " + path + ": " +
                         SystemReason(errno));
  }
  // Each check below only records an error, so the single close at the end runs on every path once
  // open has succeeded.
  struct stat status {};
  Status result;
  if (fstat(fd, &status) != 0) {
    result = Status::Error(std::string("cannot read the TLS ") + what + " file " + path + ": " +
                           SystemReason(errno));
  } else if (!S_ISREG(status.st_mode)) {
    result =
        Status::Error(std::string("the TLS ") + what + " file " + path + " is not a regular file");
  } else if (secret && (status.st_mode & (S_IROTH | S_IWOTH)) != 0) {
    char mode[8];
    // Prints only the permission bits in octal, for example 0644, leaving out the file type bits.
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(status.st_mode & 07777));
    result = Status::Error("the TLS key file " + path + " is open to other users (mode " + mode +
                           "); allow only its owner and group: chmod o-rwx " + path);
  } else if (status.st_size > kMaxPemBytes) {
    result =
        Status::Error(std::string("the TLS ") + what + " file " + path + " is larger than 1 MiB");
  } else {
    // The buffer is sized from fstat; if the file shrinks meanwhile, read returns 0 early and the
    // resize below keeps only what arrived.
    bytes->resize(static_cast<std::size_t>(status.st_size));
    std::size_t done = 0;
    while (done < bytes->size()) {
      const ssize_t got = read(fd, bytes->data() + done, bytes->size() - done);
      // A read interrupted by a signal is retried rather than reported.
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        result = Status::Error(std::string("cannot read the TLS ") + what + " file " + path + ": " +
                               SystemReason(errno));
        break;
      }
      if (got == 0) break;
      done += static_cast<std::size_t>(got);
    }
    bytes->resize(done);
  }
  close(fd);
  return result;
}

// GnuTLS takes a non-const pointer but only reads the bytes here. The size fits an unsigned
// because each file is at most 1 MiB.
gnutls_datum_t Datum(const std::string& bytes) {
  return {reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.data())),
          static_cast<unsigned>(bytes.size())};
}

std::string UtcTime(std::time_t time) {
  std::tm parts{};
  gmtime_r(&time, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &parts);
  return text;
}

// Lowercase hex, two digits per byte: the serial bytes 0x10 0x01 become "1001", the form the log
// line and the tests show.
std::string Hex(const unsigned char* bytes, std::size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (std::size_t i = 0; i < size; ++i) {
    hex.push_back(kDigits[bytes[i] >> 4]);
    hex.push_back(kDigits[bytes[i] & 0xF]);
  }
  return hex;
}

}  // namespace

struct ServedCertificate::Credentials {
  Credentials() = default;
  Credentials(const Credentials&) = delete;
  Credentials& operator=(const Credentials&) = delete;
  // Early returns in Read destroy a half-built set, and this frees its GnuTLS credentials whenever
  // they were allocated.
  ~Credentials() {
    if (credentials != nullptr) gnutls_certificate_free_credentials(credentials);
  }

  gnutls_certificate_credentials_t credentials = nullptr;
  // The files as read (the key only as its SHA-256), to tell a renewal from
  // a reload of the same files.
  std::string certificatePem;
  std::string keyDigest;
  std::string serialHex;
  std::time_t expires = 0;
};

ServedCertificate::ServedCertificate(std::string certificatePath, std::string keyPath)
    : certificatePath_(std::move(certificatePath)), keyPath_(std::move(keyPath)) {}

ServedCertificate::~ServedCertificate() = default;

Status ServedCertificate::Load(const std::string& certificatePath, const std::string& keyPath,
                               std::unique_ptr<ServedCertificate>* loaded) {
  // On any failure *loaded is left as it was, and nothing has been added to served_.
  std::unique_ptr<ServedCertificate> served(new ServedCertificate(certificatePath, keyPath));
  std::unique_ptr<Credentials> credentials;
  if (Status status = served->Read(&credentials); !status.ok()) return status;
  // From here on served_ is never empty, which Reload, Describe and ServeOn rely on when they call
  // back().
  served->served_.push_back(std::move(credentials));
  *loaded = std::move(served);
  return Status();
}

Status ServedCertificate::Read(std::unique_ptr<Credentials>* read) const {
  auto made = std::make_unique<Credentials>();
  SecretBytes key;
  if (Status status = ReadPemFile(certificatePath_, "certificate", false, &made->certificatePem);
      !status.ok()) {
    return status;
  }
  if (Status status = ReadPemFile(keyPath_, "key", true, &key.bytes()); !status.ok()) {
    return status;
  }

  // The certificate alone first, so that a fault is put on the right file.
  gnutls_x509_crt_t* chain = nullptr;
  unsigned chainLength = 0;
  const gnutls_datum_t certificateDatum = Datum(made->certificatePem);
  int result =
      gnutls_x509_crt_list_import2(&chain, &chainLength, &certificateDatum, GNUTLS_X509_FMT_PEM, 0);
  // A file that parses but holds zero certificates is reported as "empty" rather than with a
  // GnuTLS error text.
  if (result < 0 || chainLength == 0) {
    return Status::Error("the TLS certificate file " + certificatePath_ +
                         " holds no PEM certificate (" +
                         (result < 0 ? gnutls_strerror(result) : "empty") + ")");
  }
  // The expiry and serial are taken from the first certificate, the one the chain is served for.
  const std::time_t expires = gnutls_x509_crt_get_expiration_time(chain[0]);
  unsigned char serial[64];
  std::size_t serialSize = sizeof serial;
  // A serial that does not fit in 64 bytes, or cannot be read, leaves serialHex empty rather than
  // failing the load.
  if (gnutls_x509_crt_get_serial(chain[0], serial, &serialSize) < 0) serialSize = 0;
  // The parsed chain is freed before the expiry check, so that early return leaks nothing. The
  // credentials below parse the PEM text again.
  for (unsigned i = 0; i < chainLength; ++i) gnutls_x509_crt_deinit(chain[i]);
  gnutls_free(chain);
  // A time of -1 means the expiry could not be read, and the check is skipped.
  if (expires != static_cast<std::time_t>(-1) && expires < std::time(nullptr)) {
    return Status::Error("the TLS certificate in " + certificatePath_ + " expired on " +
                         UtcTime(expires));
  }
  made->expires = expires;
  made->serialHex = Hex(serial, serialSize);

  if (gnutls_certificate_allocate_credentials(&made->credentials) < 0) {
    return Status::Error("cannot make TLS credentials: out of memory");
  }
  const gnutls_datum_t keyDatum = Datum(key.bytes());
  // The key is passed with a null password and no flags, so an encrypted key fails here and is
  // reported through the generic branch below.
  result = gnutls_certificate_set_x509_key_mem2(made->credentials, &certificateDatum, &keyDatum,
                                                GNUTLS_X509_FMT_PEM, nullptr, 0);
  if (result == GNUTLS_E_CERTIFICATE_KEY_MISMATCH) {
    return Status::Error("the TLS key in " + keyPath_ + " does not belong to the certificate in " +
                         certificatePath_);
  }
  if (result < 0) {
    return Status::Error("the TLS key file " + keyPath_ +
                         " holds no usable unencrypted PEM private key (" +
                         gnutls_strerror(result) + ")");
  }
  unsigned char digest[32];
  // Only the digest of the key is kept, for Reload's comparison. The plain key bytes are wiped
  // when key leaves scope.
  if (gnutls_hash_fast(GNUTLS_DIG_SHA256, key.bytes().data(), key.bytes().size(), digest) < 0) {
    return Status::Error("cannot make TLS credentials: no SHA-256");
  }
  made->keyDigest.assign(reinterpret_cast<const char*>(digest), sizeof digest);
  explicit_bzero(digest, sizeof digest);
  *read = std::move(made);
  return Status();
}

Status ServedCertificate::Reload() {
  std::unique_ptr<Credentials> credentials;
  // The files are read and parsed before the lock is taken, so a slow read does not hold up
  // ServeOn on new connections.
  if (Status status = Read(&credentials); !status.ok()) return status;
  std::lock_guard<std::mutex> lock(mutex_);
  const Credentials& current = *served_.back();
  // Identical files add no set, so a reload that changes nothing costs no memory.
  if (current.certificatePem == credentials->certificatePem &&
      current.keyDigest == credentials->keyDigest) {
    return Status();
  }
  served_.push_back(std::move(credentials));
  return Status();
}

std::string ServedCertificate::Describe() const {
  std::lock_guard<std::mutex> lock(mutex_);
  const Credentials& current = *served_.back();
  return "TLS certificate " + certificatePath_ + " (serial " + current.serialHex +
         ", valid until " + UtcTime(current.expires) + ")";
}

// Only the pointer is copied under the lock. The set it names is never removed from served_, so
// handing it to the session after unlocking stays valid.
void ServedCertificate::ServeOn(gnutls_session_int* session) const {
  gnutls_certificate_credentials_t credentials = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    credentials = served_.back()->credentials;
  }
  gnutls_credentials_set(session, GNUTLS_CRD_CERTIFICATE, credentials);
}

}  // namespace lumerin
