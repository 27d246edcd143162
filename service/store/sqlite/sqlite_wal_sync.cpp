#include "service/store/sqlite/sqlite_wal_sync.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace lumerin {
namespace {

Status Failure(const std::string& what, const std::string& path, int error) {
  return Status::Error("cannot " + what + " " + path + ": " + std::strerror(error));
}

// fsync()s the folder holding `path`, so that a file just created in it
// survives a loss of power.
Status SyncFolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Failure("open the folder", folder, errno);
  const int synced = ::fsync(fd);
  const int error = errno;
  ::close(fd);
  return synced == 0 ? Status() : Failure("sync the folder", folder, error);
}

}  // namespace

Status LogSync::Open(const std::string& path, std::unique_ptr<LogSync>* sync) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Failure("open the write-ahead log", path, errno);
  std::unique_ptr<LogSync> opened = Adopt(fd, path);
  if (Status status = SyncFolderOf(path); !status.ok()) return status;
  *sync = std::move(opened);
  return Status();
}

std::unique_ptr<LogSync> LogSync::Adopt(int fd, std::string path) {
  return std::unique_ptr<LogSync>(new LogSync(fd, std::move(path)));
}

std::unique_ptr<LogSync> LogSync::None() { return Adopt(-1, ""); }

LogSync::~LogSync() {
  if (fd_ >= 0) ::close(fd_);
}

Status LogSync::Sync() const {
  if (fd_ < 0) return Status();
  while (::fdatasync(fd_) != 0) {
    if (errno != EINTR) return Failure("sync the write-ahead log", path_, errno);
  }
  return Status();
}

}  // namespace lumerin
