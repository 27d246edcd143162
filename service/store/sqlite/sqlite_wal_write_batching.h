// A SQLite VFS that hands each commit's writes to the write-ahead log (WAL) to
// the system as one write.
//
// SQLite writes a commit to the WAL as two writes per page (a 24-byte frame
// header, then the page), so a commit of a batch of creates costs the writer
// thread two system calls for every page it touches; with this VFS it costs
// one (docs/performance.md has the figures). This VFS passes everything to
// the default VFS unchanged, except that the writes to a WAL file that
// continue one another are gathered in memory and written at once when the
// commit frame (the frame whose header carries the database size) has been
// written, or earlier when anything else touches the file (a read, a sync, a
// truncation, its size, a write elsewhere, closing).
//
// Nothing of durability or visibility changes: a commit's frames are with
// the system before its write call returns to SQLite, so before SQLite
// publishes the commit to readers and before anyone can sync the WAL; a
// failed gathered write fails that write call, and with it the commit.
#ifndef LUMERIN_SERVICE_STORE_SQLITE_SQLITE_WAL_WRITE_BATCHING_H_
#define LUMERIN_SERVICE_STORE_SQLITE_SQLITE_WAL_WRITE_BATCHING_H_

namespace lumerin {

// The name to open a connection with (sqlite3_open_v2's zVfs) so that its
// WAL writes are gathered; registered with SQLite on the first call, which
// is thread-safe. Null when it cannot be registered: the default VFS is then
// used and nothing is gathered.
[[nodiscard]] const char* WalWriteBatchingVfs();

}  // namespace lumerin

#endif  // LUMERIN_SERVICE_STORE_SQLITE_SQLITE_WAL_WRITE_BATCHING_H_
