// One link service shared by several users, each with a home of their own:
// for the tests in which one person shortens and another restores, with the
// command line or the window.
//
//   SharedHttpsService service;
//   ASSERT_TRUE(service.ok()) << service.error();
//   UserHome ann("ann");
//   ann.WriteSettings("service = " + service.Url() + "\nca-file = " + service.caFile() + "\n");
//   RunChildProcess(cli, {"shorten"}, text, ann.Environment());
//
// The service is the real lumerin-linkd serving HTTPS on 127.0.0.1 and a free
// port, with a certificate for 127.0.0.1 and localhost issued by a private
// certificate authority made for the test; nobody trusts that authority
// unless told to (a ca-file setting). A home is a temporary folder holding
// the user's HOME and XDG folders, so that a program run with its Environment()
// reads that user's settings file and no other.
#ifndef LUMERIN_TESTSUPPORT_SHARED_SERVICE_SHARED_SERVICE_H_
#define LUMERIN_TESTSUPPORT_SHARED_SERVICE_SHARED_SERVICE_H_

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "testsupport/files/temporary_directory.h"
#include "testsupport/linkd/linkd_fixture.h"
#include "testsupport/tls/private_ca.h"

namespace lumerin::testsupport {

class SharedHttpsService {
 public:
  // Makes the authority and the certificate and starts the service; ok()
  // says whether all went well.
  SharedHttpsService();

  SharedHttpsService(const SharedHttpsService&) = delete;
  SharedHttpsService& operator=(const SharedHttpsService&) = delete;

  [[nodiscard]] bool ok() const { return error_.empty(); }
  // Why the service is not running; empty when it is.
  [[nodiscard]] const std::string& error() const { return error_; }

  // "https://127.0.0.1:PORT", the service as users name it.
  [[nodiscard]] std::string Url() const;
  // "https://localhost:PORT", the same service under the certificate's other
  // name.
  [[nodiscard]] std::string LocalhostUrl() const;

  // The private authority's certificate (PEM), for a ca-file setting.
  [[nodiscard]] const std::string& caFile() const { return ca_.certificate(); }

  // The running service, to count what it stored.
  [[nodiscard]] const LinkdFixture& linkd() const { return *linkd_; }

 private:
  TemporaryDirectory directory_{"lumerin-shared-service"};
  PrivateCa ca_{directory_.File("ca")};
  std::unique_ptr<LinkdFixture> linkd_;
  std::string error_;
};

class UserHome {
 public:
  // An empty home for the user `name` (only a name for messages and paths):
  // no settings file anywhere.
  explicit UserHome(const std::string& name);

  UserHome(const UserHome&) = delete;
  UserHome& operator=(const UserHome&) = delete;

  // Writes `text` as the user's settings file,
  // $XDG_CONFIG_HOME/lumerin/lumerin.conf, mode 0600, owned by the home's
  // user.
  void WriteSettings(const std::string& text) const;

  // Copies `file` into the home as `name` (mode 0600, owned by the home's
  // user) and gives its path: for what the user must be able to read
  // whoever made it (a key, an authority's certificate).
  [[nodiscard]] std::string Keep(const std::string& file, const std::string& name) const;

  // Gives the home and everything in it to the system user `user` (only root
  // can), whose programs Command() then runs. False, and nothing changed for
  // Command(), when the user is unknown or a file cannot be given.
  [[nodiscard]] bool BelongTo(const std::string& user);

  // The command line that runs `program` as the home's user: `program`
  // alone, or through setpriv as the system user of BelongTo().
  [[nodiscard]] std::vector<std::string> Command(const std::string& program) const;

  // The user's settings file, written or not.
  [[nodiscard]] std::string SettingsFile() const;

  // "NAME=VALUE" entries that make a program this user's: HOME, the XDG
  // folders (the site's folder empty, so no site-wide file is read either),
  // LUMERIN_SERVICE set to `service` (empty: unset in effect), and a PATH
  // without lumerin-linkd, so that nothing starts a service of its own.
  [[nodiscard]] std::vector<std::string> Environment(const std::string& service = "") const;

 private:
  // Gives `path` to the system user of BelongTo(), if any.
  void GiveAway(const std::string& path) const;

  TemporaryDirectory directory_;
  std::optional<uid_t> uid_;
  gid_t gid_ = 0;
};

}  // namespace lumerin::testsupport

#endif  // LUMERIN_TESTSUPPORT_SHARED_SERVICE_SHARED_SERVICE_H_
