#include "service/store/link_cache.h"

namespace lumerin {

LinkCache::LinkCache(std::size_t capacityBytes) : shardCapacity_(capacityBytes / kShards) {}

std::size_t LinkCache::EntryBytes(std::string_view code, std::string_view url) {
  // Two list pointers, two strings of 32 bytes, a map node with its hash
  // and bucket, and the two texts (the code's is usually kept inline).
  constexpr std::size_t kOverhead = 16 + 2 * 32 + 48 + 8;
  return kOverhead + code.size() + url.size();
}

LinkCache::Shard& LinkCache::ShardOf(std::string_view code) {
  // The map hashes the code again; the shard takes the hash's top bits, the
  // map its bottom ones, so each shard's buckets stay evenly filled.
  const std::size_t hash = std::hash<std::string_view>()(code);
  return shards_[(hash >> (sizeof(std::size_t) * 8 - 4)) % kShards];
}

std::optional<std::string> LinkCache::Find(std::string_view code) {
  if (shardCapacity_ == 0) return std::nullopt;
  Shard& shard = ShardOf(code);
  std::lock_guard<std::mutex> lock(shard.mutex);
  const auto found = shard.index.find(code);
  if (found == shard.index.end()) return std::nullopt;
  shard.entries.splice(shard.entries.begin(), shard.entries, found->second);
  return found->second->second;
}

void LinkCache::Remember(std::string_view code, std::string_view url) {
  const std::size_t bytes = EntryBytes(code, url);
  if (bytes > shardCapacity_) return;
  Shard& shard = ShardOf(code);
  std::lock_guard<std::mutex> lock(shard.mutex);
  if (const auto found = shard.index.find(code); found != shard.index.end()) {
    shard.entries.splice(shard.entries.begin(), shard.entries, found->second);
    return;
  }
  while (shard.bytes + bytes > shardCapacity_) {
    const auto& [oldCode, oldUrl] = shard.entries.back();
    shard.bytes -= EntryBytes(oldCode, oldUrl);
    shard.index.erase(shard.index.find(oldCode));
    shard.entries.pop_back();
  }
  shard.entries.emplace_front(std::string(code), std::string(url));
  shard.index.emplace(shard.entries.front().first, shard.entries.begin());
  shard.bytes += bytes;
}

}  // namespace lumerin
