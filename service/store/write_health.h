// How the store's writes fare, for /healthz and for the operator's log.
//
// A write that fails for a cause no retry fixes (the database refuses
// writes: the right to insert revoked, the database or its file read-only)
// makes the store unhealthy, so a balancer takes the instance out, until a
// write succeeds again. Other failures (a full disk, a lost connection)
// leave the health to whoever watches that cause. Either way the log gets
// one line when failing begins or changes its kind, and one when writing
// works again with the number of batches that failed meanwhile: one line
// per change of state, never one per failed batch.
#ifndef LUMERIN_SERVICE_STORE_WRITE_HEALTH_H_
#define LUMERIN_SERVICE_STORE_WRITE_HEALTH_H_

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>

#include "service/store/link_store.h"

namespace lumerin {

class WriteHealth {
 public:
  // Reports changes to `log` when set.
  explicit WriteHealth(FailureLog log) : log_(std::move(log)) {}

  // `batches` batches of creates (0: a check that writes nothing) failed
  // for `reason`; `refused` when no retry fixes it. Thread-safe.
  void Failed(const std::string& reason, bool refused, std::size_t batches = 1);

  // A batch (or such a check) succeeded. Thread-safe.
  void Succeeded();

  // False from a refused write until the next success. Thread-safe.
  [[nodiscard]] bool healthy() const { return !refused_.load(); }

  // True while the last write failed, refused or not. Thread-safe.
  [[nodiscard]] bool failing() const;

 private:
  enum class State { kWriting, kFailing, kRefused };

  const FailureLog log_;
  mutable std::mutex mutex_;
  State state_ = State::kWriting;  // guarded by mutex_
  std::size_t failedBatches_ = 0;  // since writing last worked, guarded by mutex_
  std::atomic<bool> refused_{false};
};

}  // namespace lumerin

#endif  // LUMERIN_SERVICE_STORE_WRITE_HEALTH_H_
