#include "service/http/body_buffer.h"

#include <algorithm>

namespace lumerin {

bool BodyBudget::TryTake(std::size_t bytes) {
  std::size_t taken = taken_.load();
  do {
    if (bytes > limit_ || taken > limit_ - bytes) return false;
  } while (!taken_.compare_exchange_weak(taken, taken + bytes));
  return true;
}

bool BodyBuffer::ChargeUpTo(std::size_t bytes) {
  if (bytes <= charged_) return true;
  if (!budget_.TryTake(bytes - charged_)) return false;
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
    if (!ChargeUpTo(grown)) return Appended::kOverBudget;
    bytes_.reserve(grown);
  }
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  return Appended::kOk;
}

}  // namespace lumerin
