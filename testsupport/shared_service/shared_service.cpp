/*
 * Sets up test fixtures. SharedHttpsService makes a private authority in its temporary folder and
 * has it issue a certificate. It then starts the service with that certificate, stops at the first
 * failure and keeps the reason in error_. UserHome builds a temporary folder of home and XDG
 * subfolders, writes files into it and can hand the whole tree to a system user. It also gives the
 * command prefix and environment that run a child as that user there; files written after
 * BelongTo() are handed over as they are made, earlier ones by its recursive walk.
 */
#include "testsupport/shared_service/shared_service.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace lumerin::testsupport {

// linkd_ stays null when the authority or the certificate fails, so Url() and LocalhostUrl() may
// be called only once ok() is true.
SharedHttpsService::SharedHttpsService() {
  if (!ca_.ok()) {
    error_ = "the private authority: " + ca_.error();
    return;
  }
  const IssuedCertificate issued = ca_.Issue("shared", 0x2400);
  if (issued.certificate.empty()) {
    error_ = "the service's certificate: " + ca_.error();
    return;
  }
  linkd_ = std::make_unique<LinkdFixture>(
      std::vector<std::string>{"--tls-cert", issued.certificate, "--tls-key", issued.key});
  if (!linkd_->Start()) error_ = "lumerin-linkd did not start: " + linkd_->ServiceLog();
}

std::string SharedHttpsService::Url() const { return "https://" + linkd_->host(); }

std::string SharedHttpsService::LocalhostUrl() const {
  const std::string& host = linkd_->host();
  return "https://localhost" + host.substr(host.rfind(':'));
}

UserHome::UserHome(const std::string& name) : directory_("lumerin-home-" + name) {
  for (const char* folder : {"home", "config", "site", "data", "runtime"}) {
    std::filesystem::create_directories(directory_.File(folder));
  }
  // Replaces the mode with exactly 0700, since the XDG runtime folder must be private to its
  // owner.
  std::filesystem::permissions(directory_.File("runtime"), std::filesystem::perms::owner_all);
}

std::string UserHome::SettingsFile() const {
  return directory_.File("config/lumerin/lumerin.conf");
}

void UserHome::WriteSettings(const std::string& text) const {
  const std::string path = SettingsFile();
  const std::string folder = std::filesystem::path(path).parent_path();
  std::filesystem::create_directories(folder);
  GiveAway(folder);
  // The stream is a temporary that is closed at the end of this statement, so chmod and GiveAway
  // act on the fully written file.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  chmod(path.c_str(), 0600);
  GiveAway(path);
}

std::string UserHome::Keep(const std::string& file, const std::string& name) const {
  const std::string path = directory_.File(name);
  std::filesystem::copy_file(file, path, std::filesystem::copy_options::overwrite_existing);
  chmod(path.c_str(), 0600);
  GiveAway(path);
  return path;
}

// lchown changes each path without following links. uid_ is set only after every entry has
// changed, so an early false leaves Command() as it was even though some entries may already be
// handed over.
bool UserHome::BelongTo(const std::string& user) {
  const passwd* entry = getpwnam(user.c_str());
  if (entry == nullptr) return false;
  const uid_t uid = entry->pw_uid;
  const gid_t gid = entry->pw_gid;
  if (lchown(directory_.path().c_str(), uid, gid) != 0) return false;
  for (const auto& item : std::filesystem::recursive_directory_iterator(directory_.path())) {
    if (lchown(item.path().c_str(), uid, gid) != 0) return false;
  }
  uid_ = uid;
  gid_ = gid;
  return true;
}

// Does nothing until BelongTo() succeeds; a failure is printed with errno's message and otherwise
// ignored.
void UserHome::GiveAway(const std::string& path) const {
  if (uid_.has_value() && lchown(path.c_str(), *uid_, gid_) != 0) {
    std::perror(("cannot give " + path + " away").c_str());
  }
}

std::vector<std::string> UserHome::Command(const std::string& program) const {
  if (!uid_.has_value()) return {program};
  return {"/usr/bin/setpriv",
          "--reuid=" + std::to_string(*uid_),
          "--regid=" + std::to_string(gid_),
          "--clear-groups",
          "--",
          program};
}

std::vector<std::string> UserHome::Environment(const std::string& service) const {
  return {
      "LUMERIN_SERVICE=" + service,
      "HOME=" + directory_.File("home"),
      "XDG_CONFIG_HOME=" + directory_.File("config"),
      "XDG_CONFIG_DIRS=" + directory_.File("site"),
      "XDG_DATA_HOME=" + directory_.File("data"),
      "XDG_RUNTIME_DIR=" + directory_.File("runtime"),
      "PATH=/usr/bin:/bin",
  };
}

}  // namespace lumerin::testsupport
