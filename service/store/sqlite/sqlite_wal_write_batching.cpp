#include "service/store/sqlite/sqlite_wal_write_batching.h"

#include <sqlite3.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

namespace lumerin {
namespace {

constexpr char kVfsName[] = "lumerin-wal-write-batching";

// A WAL frame starts with a header of this many bytes; bytes 4 to 7 hold the
// database size in pages after the commit for a commit frame, 0 otherwise.
constexpr int kFrameHeaderBytes = 24;

// At most this much is gathered: the default VFS passes no more than
// 128 KiB - 1 bytes to one write call (more fails as a full disk).
constexpr std::size_t kGatherCapacity = 127 * 1024;

// The bytes written to a WAL and not yet passed on: `size` bytes from file
// offset `start`.
struct GatheredWrites {
  std::unique_ptr<unsigned char[]> bytes;
  std::size_t size = 0;
  sqlite3_int64 start = 0;
  // The last write was the header of a commit frame, so the next one, its
  // page, ends the commit.
  bool commitPageNext = false;
};

// What SQLite allocates for a file of this VFS: this, then the default VFS's
// own file.
struct BatchingFile {
  sqlite3_file base;  // first: SQLite sees only this
  sqlite3_file* real;
  GatheredWrites* gathered;  // only for a write-ahead log (WAL)
};

constexpr int kRealFileOffset =
    static_cast<int>((sizeof(BatchingFile) + alignof(std::max_align_t) - 1) /
                     alignof(std::max_align_t) * alignof(std::max_align_t));

BatchingFile* Self(sqlite3_file* file) { return reinterpret_cast<BatchingFile*>(file); }
sqlite3_file* Real(sqlite3_file* file) { return Self(file)->real; }
const sqlite3_io_methods& RealMethods(sqlite3_file* file) { return *Real(file)->pMethods; }

bool IsCommitFrameHeader(const void* header) {
  const auto* bytes = static_cast<const unsigned char*>(header);
  return (bytes[4] | bytes[5] | bytes[6] | bytes[7]) != 0;
}

// Passes the gathered bytes on. They are dropped also when that fails: the
// failing call fails the transaction, and SQLite writes its frames anew.
int Flush(sqlite3_file* file) {
  GatheredWrites* gathered = Self(file)->gathered;
  if (gathered == nullptr || gathered->size == 0) return SQLITE_OK;
  const int size = static_cast<int>(gathered->size);
  gathered->size = 0;
  return RealMethods(file).xWrite(Real(file), gathered->bytes.get(), size, gathered->start);
}

int Close(sqlite3_file* file) {
  const int flushed = Flush(file);
  const int closed = RealMethods(file).xClose(Real(file));
  delete Self(file)->gathered;
  return flushed != SQLITE_OK ? flushed : closed;
}

int Read(sqlite3_file* file, void* data, int amount, sqlite3_int64 offset) {
  if (const int rc = Flush(file); rc != SQLITE_OK) return rc;
  return RealMethods(file).xRead(Real(file), data, amount, offset);
}

int Write(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
  GatheredWrites* gathered = Self(file)->gathered;
  if (gathered == nullptr) return RealMethods(file).xWrite(Real(file), data, amount, offset);
  const auto length = static_cast<std::size_t>(amount);
  const bool continues = offset == gathered->start + static_cast<sqlite3_int64>(gathered->size) &&
                         gathered->size + length <= kGatherCapacity;
  if (!continues) {
    if (const int rc = Flush(file); rc != SQLITE_OK) return rc;
  }
  const bool endsCommit = gathered->commitPageNext;
  gathered->commitPageNext = amount == kFrameHeaderBytes && IsCommitFrameHeader(data);
  if (length > kGatherCapacity) return RealMethods(file).xWrite(Real(file), data, amount, offset);
  if (gathered->size == 0) gathered->start = offset;
  std::memcpy(gathered->bytes.get() + gathered->size, data, length);
  gathered->size += length;
  return endsCommit ? Flush(file) : SQLITE_OK;
}

int Truncate(sqlite3_file* file, sqlite3_int64 size) {
  if (const int rc = Flush(file); rc != SQLITE_OK) return rc;
  return RealMethods(file).xTruncate(Real(file), size);
}

int Sync(sqlite3_file* file, int flags) {
  if (const int rc = Flush(file); rc != SQLITE_OK) return rc;
  return RealMethods(file).xSync(Real(file), flags);
}

int FileSize(sqlite3_file* file, sqlite3_int64* size) {
  if (const int rc = Flush(file); rc != SQLITE_OK) return rc;
  return RealMethods(file).xFileSize(Real(file), size);
}

int FileControl(sqlite3_file* file, int op, void* argument) {
  if (const int rc = Flush(file); rc != SQLITE_OK) return rc;
  return RealMethods(file).xFileControl(Real(file), op, argument);
}

int Lock(sqlite3_file* file, int level) { return RealMethods(file).xLock(Real(file), level); }

int Unlock(sqlite3_file* file, int level) { return RealMethods(file).xUnlock(Real(file), level); }

int CheckReservedLock(sqlite3_file* file, int* reserved) {
  return RealMethods(file).xCheckReservedLock(Real(file), reserved);
}

int SectorSize(sqlite3_file* file) { return RealMethods(file).xSectorSize(Real(file)); }

int DeviceCharacteristics(sqlite3_file* file) {
  return RealMethods(file).xDeviceCharacteristics(Real(file));
}

int ShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** mapped) {
  return RealMethods(file).xShmMap(Real(file), region, size, extend, mapped);
}

int ShmLock(sqlite3_file* file, int offset, int count, int flags) {
  return RealMethods(file).xShmLock(Real(file), offset, count, flags);
}

void ShmBarrier(sqlite3_file* file) { RealMethods(file).xShmBarrier(Real(file)); }

int ShmUnmap(sqlite3_file* file, int deleteFlag) {
  return RealMethods(file).xShmUnmap(Real(file), deleteFlag);
}

int Fetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** page) {
  return RealMethods(file).xFetch(Real(file), offset, amount, page);
}

int Unfetch(sqlite3_file* file, sqlite3_int64 offset, void* page) {
  return RealMethods(file).xUnfetch(Real(file), offset, page);
}

constexpr sqlite3_io_methods kMethods = {
    3,
    Close,
    Read,
    Write,
    Truncate,
    Sync,
    FileSize,
    Lock,
    Unlock,
    CheckReservedLock,
    FileControl,
    SectorSize,
    DeviceCharacteristics,
    ShmMap,
    ShmLock,
    ShmBarrier,
    ShmUnmap,
    Fetch,
    Unfetch,
};

// This VFS: the default one's functions and settings, with its own Open,
// which opens each file through `base`.
struct BatchingVfs {
  sqlite3_vfs vfs;  // first: SQLite sees only this
  sqlite3_vfs* base;
};

int Open(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
  sqlite3_vfs* base = reinterpret_cast<BatchingVfs*>(vfs)->base;
  BatchingFile* self = Self(file);
  self->base.pMethods = nullptr;
  self->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + kRealFileOffset);
  self->gathered = nullptr;
  const int rc = base->xOpen(base, name, self->real, flags, outFlags);
  if (rc != SQLITE_OK || self->real->pMethods->iVersion < kMethods.iVersion) {
    // A file without the methods forwarded here is not opened through them.
    if (self->real->pMethods != nullptr) self->real->pMethods->xClose(self->real);
    return rc != SQLITE_OK ? rc : SQLITE_CANTOPEN;
  }
  // A WAL is passed on write by write when memory for gathering is short.
  if ((flags & SQLITE_OPEN_WAL) != 0) {
    auto gathered = std::unique_ptr<GatheredWrites>(new (std::nothrow) GatheredWrites);
    if (gathered != nullptr) {
      gathered->bytes.reset(new (std::nothrow) unsigned char[kGatherCapacity]);
      if (gathered->bytes != nullptr) self->gathered = gathered.release();
    }
  }
  file->pMethods = &kMethods;
  return SQLITE_OK;
}

const char* Register() {
  sqlite3_vfs* base = sqlite3_vfs_find(nullptr);
  if (base == nullptr) return nullptr;
  static BatchingVfs batching{*base, base};
  batching.vfs.pNext = nullptr;
  batching.vfs.zName = kVfsName;
  batching.vfs.szOsFile = kRealFileOffset + base->szOsFile;
  batching.vfs.xOpen = Open;
  if (sqlite3_vfs_register(&batching.vfs, /*makeDflt=*/0) != SQLITE_OK) return nullptr;
  return kVfsName;
}

}  // namespace

const char* WalWriteBatchingVfs() {
  static const char* const name = Register();
  return name;
}

}  // namespace lumerin
