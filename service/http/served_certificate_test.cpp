/*
 * Checks ServedCertificate against certificates issued by a private CA in a temporary directory.
 * Each test copies one issued pair over the two paths the service reads. The tests cover a clean
 * load, a reload that renews the certificate, the ways the files can be refused, and group read
 * access to the key. SetUp issues two certificates with serials 0x1001 and 0x2002, which show up
 * as "1001" and "2002" in Describe.
 */
#include "service/http/served_certificate.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <thread>

#include "testsupport/files/temporary_directory.h"
#include "testsupport/tls/private_ca.h"

namespace lumerin {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testsupport::IssuedCertificate;
using testsupport::PrivateCa;
using testsupport::TemporaryDirectory;

class ServedCertificateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The CA must exist before Issue is called, and an empty certificate path from Issue means it
    // failed, with the reason in error().
    ASSERT_TRUE(ca_.ok()) << ca_.error();
    first_ = ca_.Issue("first", 0x1001);
    second_ = ca_.Issue("second", 0x2002);
    ASSERT_FALSE(first_.certificate.empty()) << ca_.error();
    ASSERT_FALSE(second_.certificate.empty()) << ca_.error();
  }

  // Copies `issued` over the files the service reads.
  void Install(const IssuedCertificate& issued) {
    std::filesystem::copy_file(issued.certificate, certificate_,
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(issued.key, key_, std::filesystem::copy_options::overwrite_existing);
    // The key is set to owner-only access after the copy, so it passes the permission check
    // whatever mode the copy produced.
    chmod(key_.c_str(), 0600);
  }

  // Members are initialised in declaration order, so the directory exists before the CA and the
  // file paths are built inside it.
  TemporaryDirectory directory_{"lumerin-tls"};
  PrivateCa ca_{directory_.File("ca")};
  IssuedCertificate first_;
  IssuedCertificate second_;
  const std::string certificate_ = directory_.File("served.pem");
  const std::string key_ = directory_.File("served.key");
};

// The ways a certificate and key can be unusable, each refused with a
// reason that names the file and never shows the key.
TEST_F(ServedCertificateTest, RefusesUnusableFilesAtLoadAndKeepsTheServedOneOnReload) {
  Install(first_);
  std::unique_ptr<ServedCertificate> served;
  ASSERT_TRUE(ServedCertificate::Load(certificate_, key_, &served).ok());
  EXPECT_THAT(served->Describe(), HasSubstr("serial 1001"));
  // A slice of the key's text, taken below, must never appear in any error message.
  const std::string keyText = testsupport::FileBytes(first_.key);

  const IssuedCertificate expired = ca_.Issue("expired", 0x3003, 0);
  ASSERT_FALSE(expired.certificate.empty()) << ca_.error();
  // The expired certificate only counts as expired once the wall clock has moved past the second
  // in which it was issued.
  const std::time_t madeAt = std::time(nullptr);
  while (std::time(nullptr) <= madeAt) {  // its one second of validity passes
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }

  struct Case {
    std::string name;
    std::function<void()> arrange;  // spoils the installed files
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"key of another certificate",
       [&] {
         std::filesystem::copy_file(second_.key, key_,
                                    std::filesystem::copy_options::overwrite_existing);
       },
       "does not belong to the certificate"},
      {"key readable by others", [&] { chmod(key_.c_str(), 0644); },
       "is open to other users (mode 0644)"},
      {"key writable by others", [&] { chmod(key_.c_str(), 0602); },
       "is open to other users (mode 0602)"},
      {"certificate missing", [&] { std::filesystem::remove(certificate_); },
       "cannot read the TLS certificate file"},
      {"key missing", [&] { std::filesystem::remove(key_); }, "cannot read the TLS key file"},
      {"certificate not PEM", [&] { std::ofstream(certificate_) << "not a certificate\n"; },
       "holds no PEM certificate"},
      {"key not PEM", [&] { std::ofstream(key_) << "not a key\n"; }, "holds no usable"},
      {"certificate is a directory",
       [&] {
         std::filesystem::remove(certificate_);
         std::filesystem::create_directory(certificate_);
       },
       "is not a regular file"},
      {"expired certificate",
       [&] {
         std::filesystem::copy_file(expired.certificate, certificate_,
                                    std::filesystem::copy_options::overwrite_existing);
         std::filesystem::copy_file(expired.key, key_,
                                    std::filesystem::copy_options::overwrite_existing);
       },
       "expired on"},
  };
  for (const Case& c : cases) {
    // remove_all comes first because an earlier case may have left a directory at the certificate
    // path, which copy_file cannot overwrite.
    std::filesystem::remove_all(certificate_);
    Install(first_);
    c.arrange();
    std::unique_ptr<ServedCertificate> refused;
    // Load of spoiled files must fail with the expected reason and leave the output pointer null.
    const Status atStart = ServedCertificate::Load(certificate_, key_, &refused);
    EXPECT_THAT(atStart.message(), HasSubstr(c.reason)) << c.name;
    EXPECT_EQ(refused, nullptr) << c.name;
    // The same spoiled files must make Reload fail with the exact message Load gave, while the
    // served certificate stays at serial 1001.
    const Status reloaded = served->Reload();
    EXPECT_EQ(reloaded.message(), atStart.message()) << c.name;
    EXPECT_THAT(served->Describe(), HasSubstr("serial 1001")) << c.name;
    EXPECT_THAT(atStart.message(), Not(HasSubstr("PRIVATE KEY"))) << c.name;
    // Twenty characters taken 40 into the key file, past its PEM header line, catch a message that
    // quotes key bytes.
    EXPECT_THAT(atStart.message(), Not(HasSubstr(keyText.substr(40, 20)))) << c.name;
  }
}

TEST_F(ServedCertificateTest, ReloadServesARenewedCertificate) {
  Install(first_);
  std::unique_ptr<ServedCertificate> served;
  ASSERT_TRUE(ServedCertificate::Load(certificate_, key_, &served).ok());
  // Reloading unchanged files succeeds and keeps the first serial.
  ASSERT_TRUE(served->Reload().ok());  // unchanged files
  EXPECT_THAT(served->Describe(), HasSubstr("serial 1001"));
  Install(second_);
  ASSERT_TRUE(served->Reload().ok());
  EXPECT_THAT(served->Describe(), HasSubstr("serial 2002"));
  EXPECT_THAT(served->Describe(), HasSubstr(certificate_));
}

TEST_F(ServedCertificateTest, AGroupMayReadTheKey) {
  Install(first_);
  // Mode 0640 gives the group read access and nothing to others, and it must be accepted.
  chmod(key_.c_str(), 0640);
  std::unique_ptr<ServedCertificate> served;
  EXPECT_TRUE(ServedCertificate::Load(certificate_, key_, &served).ok());
}

}  // namespace
}  // namespace lumerin
