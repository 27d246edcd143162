// The link store in one SQLite file: one batch writer (batch_writer.h) for
// creates, which syncs the log beside its commits, a checkpointer (checkpointer.h) that copies the
// write-ahead log into the file beside the commits, and a pool of read-only connections
// (reader_pool.h) for lookups.
#ifndef LUMERIN_SERVICE_STORE_SQLITE_SQLITE_LINK_STORE_H_
#define LUMERIN_SERVICE_STORE_SQLITE_SQLITE_LINK_STORE_H_

#include <memory>
#include <string>

#include "service/store/link_store.h"
#include "service/store/sqlite/sqlite_batch_writer.h"
#include "service/store/sqlite/sqlite_checkpointer.h"
#include "service/store/sqlite/sqlite_reader_pool.h"

namespace lumerin {

class SqliteLinkStore final : public LinkStore {
 public:
  // Opens (or creates) the database at `path` for writing and starts the
  // writer. On failure says why, naming `path`.
  [[nodiscard]] static Status Open(const std::string& path, FailureLog failureLog,
                                   std::unique_ptr<LinkStore>* store);

  // Close()s.
  ~SqliteLinkStore() override;

  void Submit(CreateRequest request, CreateDone done) override;
  [[nodiscard]] Status FindUrl(std::string_view code, std::optional<std::string>* url) override;
  [[nodiscard]] bool healthy() const override { return writer_.healthy(); }
  void Stop() override { writer_.Stop(); }
  // Closes the readers and the checkpointer before the writer, so that the
  // writer's close is the last one and leaves the database as one file.
  void Close() override;

 private:
  SqliteLinkStore(std::unique_ptr<LinkDatabase> database, std::unique_ptr<LogSync> logSync,
                  std::unique_ptr<LinkDatabase> checkpointConnection, const std::string& path,
                  const FailureLog& failureLog);

  // `database` with its checkpoints handed over to `checkpointer`.
  static std::unique_ptr<LinkDatabase> HandOver(std::unique_ptr<LinkDatabase> database,
                                                Checkpointer& checkpointer);

  Checkpointer checkpointer_;  // before the writer, whose commits tell it
  BatchWriter writer_;
  ReaderPool readers_;
};

}  // namespace lumerin

#endif  // LUMERIN_SERVICE_STORE_SQLITE_SQLITE_LINK_STORE_H_
