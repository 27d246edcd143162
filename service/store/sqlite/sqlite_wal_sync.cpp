/*
 * Opens the WAL on a descriptor of its own and syncs it with fdatasync, after first making the
 * WAL's entry in its folder durable. None gives a WalSync whose Sync does nothing.
 */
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
  // For "data/links.db-wal" the folder is "data/"; a bare file name means the current folder.
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Failure("open the folder", folder, errno);
  const int synced = ::fsync(fd);
  // errno is saved before close(), which may overwrite it.
  const int error = errno;
  ::close(fd);
  return synced == 0 ? Status() : Failure("sync the folder", folder, error);
}

}  // namespace

StatusOr<std::unique_ptr<WalSync>> WalSync::Open(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Failure("open the write-ahead log", path, errno);
  // The descriptor is adopted before the folder sync, so a failure there still closes it.
  std::unique_ptr<WalSync> opened = Adopt(fd, path);
  if (Status status = SyncFolderOf(path); !status.ok()) return status;
  return opened;
}

std::unique_ptr<WalSync> WalSync::Adopt(int fd, std::string path) {
  return std::unique_ptr<WalSync>(new WalSync(fd, std::move(path)));
}

std::unique_ptr<WalSync> WalSync::None() { return Adopt(-1, ""); }

WalSync::~WalSync() {
  if (fd_ >= 0) ::close(fd_);
}

Status WalSync::Sync() const {
  if (fd_ < 0) return Status();
  // An interrupted fdatasync is retried; any other error fails the sync.
  while (::fdatasync(fd_) != 0) {
    if (errno != EINTR) return Failure("sync the write-ahead log", path_, errno);
  }
  return Status();
}

}  // namespace lumerin
