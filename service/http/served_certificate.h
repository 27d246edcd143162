// The certificate and private key the service answers TLS handshakes with,
// read from two PEM files, and read again on request (SIGHUP) so that a
// renewed certificate takes effect without a restart: no listen socket
// closed, no connection or queued create dropped.
//
// Each new connection is given the credentials current when it starts
// (ServeOn, before its handshake); connections already open keep theirs. A
// reload whose files are unreadable, do not parse, do not belong together
// or hold an expired certificate changes nothing and says why.
//
// GnuTLS does not count the sessions that use a set of credentials, so a
// replaced set stays in memory until this object goes (after the server has
// stopped). A reload of unchanged files makes no new set: only a real
// renewal costs a few KiB.
//
// The key file must be a regular file that other users can neither read nor
// write; its group may read it (Debian's ssl-cert group). The key never
// appears in a message, and the bytes read from its file are wiped once the
// credentials hold the key.
#ifndef LUMERIN_SERVICE_HTTP_SERVED_CERTIFICATE_H_
#define LUMERIN_SERVICE_HTTP_SERVED_CERTIFICATE_H_

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/status.h"

struct gnutls_session_int;

namespace lumerin {

class ServedCertificate {
 public:
  // Reads the certificate (chain) at `certificatePath` and the key at
  // `keyPath`; an error naming the file and the reason when they cannot be
  // served.
  [[nodiscard]] static Status Load(const std::string& certificatePath, const std::string& keyPath,
                                   std::unique_ptr<ServedCertificate>* loaded);

  ServedCertificate(const ServedCertificate&) = delete;
  ServedCertificate& operator=(const ServedCertificate&) = delete;
  ~ServedCertificate();

  // Reads both files again. On success their certificate serves every
  // connection started from now on; on failure the current one stays and
  // the status says why. Thread-safe.
  [[nodiscard]] Status Reload();

  // What is served, for the log: "TLS certificate FILE (serial 0a1b..., valid
  // until 2027-12-13 08:00:00 UTC)". Thread-safe.
  [[nodiscard]] std::string Describe() const;

  // Gives `session`, a server session whose handshake has not begun, the
  // current credentials. Thread-safe.
  void ServeOn(gnutls_session_int* session) const;

 private:
  struct Credentials;  // one certificate and key as GnuTLS holds them

  ServedCertificate(std::string certificatePath, std::string keyPath);
  // Reads the files into a new set of credentials.
  [[nodiscard]] Status Read(std::unique_ptr<Credentials>* read) const;

  const std::string certificatePath_;
  const std::string keyPath_;
  mutable std::mutex mutex_;
  // Every set ever served (see above); the last one is current.
  std::vector<std::unique_ptr<Credentials>> served_;
};

}  // namespace lumerin

#endif  // LUMERIN_SERVICE_HTTP_SERVED_CERTIFICATE_H_
