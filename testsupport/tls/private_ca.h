// A private certificate authority made at test time with the openssl
// command, and server certificates it issues for 127.0.0.1 and localhost.
//
//   PrivateCa ca(directory.File("ca"));
//   ASSERT_TRUE(ca.ok()) << ca.error();
//   const IssuedCertificate issued = ca.Issue("first", 0x1001);
//   ... lumerin-linkd --tls-cert issued.certificate --tls-key issued.key
//   ... a client trusting ca.certificate() ...
//
// Keys are P-256 (quick to make); key files are written with mode 0600.
#ifndef LUMERIN_TESTSUPPORT_TLS_PRIVATE_CA_H_
#define LUMERIN_TESTSUPPORT_TLS_PRIVATE_CA_H_

#include <string>
#include <vector>

namespace lumerin::testsupport {

struct IssuedCertificate {
  std::string certificate;  // PEM file; empty when issuing failed
  std::string key;          // PEM file of its private key
};

class PrivateCa {
 public:
  // Makes the CA's key and certificate in `directory`, which is created.
  explicit PrivateCa(std::string directory);

  PrivateCa(const PrivateCa&) = delete;
  PrivateCa& operator=(const PrivateCa&) = delete;

  // False when the CA could not be made; error() says why.
  [[nodiscard]] bool ok() const { return error_.empty(); }
  [[nodiscard]] const std::string& error() const { return error_; }

  // The CA's certificate, for clients to trust.
  [[nodiscard]] const std::string& certificate() const { return certificate_; }

  // Issues NAME.pem and NAME.key in the directory: a certificate for the
  // names of `subjectAltName` (openssl's form) with serial `serial`,
  // valid for `days` from now (0: it ends in the second it was made).
  // Empty paths and error() set when openssl fails.
  [[nodiscard]] IssuedCertificate Issue(
      const std::string& name, unsigned long serial, int days = 2,
      const std::string& subjectAltName = "IP:127.0.0.1,DNS:localhost");

 private:
  // Runs openssl with `arguments`; false (and error_ set) when it fails.
  bool RunOpenssl(const std::vector<std::string>& arguments);

  std::string directory_;
  std::string certificate_;
  std::string key_;
  std::string error_;
};

}  // namespace lumerin::testsupport

#endif  // LUMERIN_TESTSUPPORT_TLS_PRIVATE_CA_H_
