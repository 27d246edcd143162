/*
 * Implements the shared body budget and the per-body buffer charged to it. A BodyBuffer asks the
 * budget only for growth beyond what it has already charged and gives all of it back when
 * destroyed; BodyBudget checks the total limit and the per-client share under one mutex.
 */
#include "service/http/body_buffer.h"

#include <algorithm>

namespace lumerin {

BodyBudget::BodyBudget(std::size_t limit)
    : limit_(limit), share_(std::min(limit, std::max(kLeastShare, limit / kShares))) {}

bool BodyBudget::TryTake(const std::string& client, std::size_t bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Checking against the remaining room avoids overflowing a sum; taken_ never passes limit_, nor
  // a client's hold share_, so neither subtraction wraps.
  if (bytes > limit_ - taken_) return false;
  const auto held = takenBy_.find(client);
  const std::size_t heldByClient = held == takenBy_.end() ? 0 : held->second;
  if (bytes > share_ - heldByClient) return false;
  taken_ += bytes;
  // A zero-byte take adds no map entry, keeping the map free of zeros.
  if (bytes > 0) takenBy_[client] = heldByClient + bytes;
  return true;
}

void BodyBudget::Give(const std::string& client, std::size_t bytes) {
  if (bytes == 0) return;
  std::lock_guard<std::mutex> lock(mutex_);
  taken_ -= bytes;
  const auto held = takenBy_.find(client);
  if (held != takenBy_.end() && (held->second -= bytes) == 0) takenBy_.erase(held);
}

std::size_t BodyBudget::taken() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return taken_;
}

std::size_t BodyBudget::takenBy(const std::string& client) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto held = takenBy_.find(client);
  return held == takenBy_.end() ? 0 : held->second;
}

bool BodyBuffer::ChargeUpTo(std::size_t bytes) {
  // After ChargeLimit has charged the whole limit, appends up to it take nothing more.
  if (bytes <= charged_) return true;
  if (!budget_.TryTake(client_, bytes - charged_)) return false;
  charged_ = bytes;
  return true;
}

BodyBuffer::Appended BodyBuffer::Append(std::string_view bytes) {
  if (bytes.size() > limit_ - bytes_.size()) return Appended::kTooLong;
  const std::size_t needed = bytes_.size() + bytes.size();
  if (needed > bytes_.capacity()) {
    // std::vector::reserve allocates exactly what it is asked for.
    const std::size_t grown =
        std::min(limit_, std::max({needed, 2 * bytes_.capacity(), kFirstStep}));
    // Charged before reserving, so a refused step leaves the body unchanged; e.g. a 100-byte first
    // append with limit 65536 grows to max(100, 0, 4096) = 4096.
    if (!ChargeUpTo(grown)) return Appended::kOverBudget;
    bytes_.reserve(grown);
  }
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  return Appended::kOk;
}

}  // namespace lumerin
