#include "service/http/connection_limit.h"

namespace lumerin {

bool ConnectionLimit::Admit(int fd, const std::string& client) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A descriptor counted already belongs to a connection that was dropped
  // without a Release(): its number has been given out again.
  ForgetLocked(fd);
  const std::size_t open = clientOf_.size();
  if (open >= limits_.total) return false;
  const auto held = perClient_.find(client);
  const unsigned heldByClient = held == perClient_.end() ? 0 : held->second;
  if (open + limits_.reserve >= limits_.total && heldByClient >= limits_.lightClients) {
    return false;
  }
  clientOf_.emplace(fd, client);
  ++perClient_[client];
  return true;
}

void ConnectionLimit::Release(int fd) {
  std::lock_guard<std::mutex> lock(mutex_);
  ForgetLocked(fd);
}

std::size_t ConnectionLimit::open() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return clientOf_.size();
}

void ConnectionLimit::ForgetLocked(int fd) {
  const auto counted = clientOf_.find(fd);
  if (counted == clientOf_.end()) return;
  const auto held = perClient_.find(counted->second);
  if (held != perClient_.end() && --held->second == 0) perClient_.erase(held);
  clientOf_.erase(counted);
}

}  // namespace lumerin
