/*
 * Makes a test certificate authority by running openssl. The constructor creates the directory and
 * a self-signed P-256 CA, and Issue makes a key, a signing request and a certificate signed by
 * that CA. Every run goes through RunOpenssl, which stores a failure in error_; once error_ is
 * set, Issue returns empty paths without running anything.
 */
#include "testsupport/tls/private_ca.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "testsupport/process/run_child_process.h"

namespace lumerin::testsupport {
namespace {

constexpr const char* kOpenssl = "/usr/bin/openssl";

}  // namespace

PrivateCa::PrivateCa(std::string directory)
    : directory_(std::move(directory)),
      certificate_(directory_ + "/ca.pem"),
      key_(directory_ + "/ca.key") {
  std::error_code error;
  // The error_code overload reports failure instead of throwing, and a directory that already
  // exists is not an error.
  std::filesystem::create_directories(directory_, error);
  if (error) {
    error_ = "cannot make " + directory_ + ": " + error.message();
    return;
  }
  // -nodes leaves the CA key unencrypted, so the signing step needs no passphrase.
  RunOpenssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
              "-keyout", key_, "-out", certificate_, "-subj", "/CN=Lumerin test CA", "-days", "2"});
}

IssuedCertificate PrivateCa::Issue(const std::string& name, unsigned long serial, int days,
                                   const std::string& subjectAltName) {
  if (!ok()) return {};
  const std::string base = directory_ + "/" + name;
  const std::string request = base + ".csr";
  const std::string extensions = base + ".ext";
  std::ofstream(extensions) << "subjectAltName=" << subjectAltName
                            << "\n"
                               "basicConstraints=CA:FALSE\n"
                               "extendedKeyUsage=serverAuth\n";
  IssuedCertificate issued{base + ".pem", base + ".key"};
  // Each step runs only if the one before it succeeded: first a new key and request, then signing
  // by the CA with the given serial and days, then restricting the key file to its owner.
  if (!RunOpenssl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                   "-keyout", issued.key, "-out", request, "-subj", "/CN=localhost"}) ||
      !RunOpenssl({"x509", "-req", "-in", request, "-CA", certificate_, "-CAkey", key_,
                   "-set_serial", std::to_string(serial), "-days", std::to_string(days), "-extfile",
                   extensions, "-out", issued.certificate}) ||
      chmod(issued.key.c_str(), 0600) != 0) {
    return {};
  }
  return issued;
}

bool PrivateCa::RunOpenssl(const std::vector<std::string>& arguments) {
  const ChildResult result = RunChildProcess(kOpenssl, arguments, "");
  if (result.exitStatus == 0) return true;
  // arguments.front() is the openssl subcommand, req or x509, so the message tells which step
  // failed.
  error_ = "openssl " + arguments.front() + " failed: " + result.errors;
  return false;
}

}  // namespace lumerin::testsupport
