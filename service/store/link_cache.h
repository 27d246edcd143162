// Codes and the long URLs they stand for, kept in memory in front of the
// readers.
//
// A stored link never changes (an alias adds a code, never changes one), so
// an entry is never stale and needs no invalidation; only "no such code" may
// change, and it is never remembered. The cache is bounded by the bytes its
// entries take (codes, URLs and their bookkeeping); past the bound the least
// recently used entries go. It is split into shards, each with its own lock,
// so threads looking up different codes seldom wait for one another.
#ifndef LUMERIN_SERVICE_STORE_LINK_CACHE_H_
#define LUMERIN_SERVICE_STORE_LINK_CACHE_H_

#include <array>
#include <cstddef>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace lumerin {

class LinkCache {
 public:
  // The default bound of the service's cache.
  static constexpr std::size_t kDefaultBytes = 64 * 1024 * 1024;

  // A cache of at most `capacityBytes`; 0 keeps nothing.
  explicit LinkCache(std::size_t capacityBytes);

  LinkCache(const LinkCache&) = delete;
  LinkCache& operator=(const LinkCache&) = delete;

  // The URL remembered for `code`, or nullopt. Thread-safe.
  [[nodiscard]] std::optional<std::string> Find(std::string_view code);

  // Remembers that `code` stands for `url`; call only with a link that is
  // stored for good. Thread-safe.
  void Remember(std::string_view code, std::string_view url);

  // The bytes one entry is charged: its text and an estimate of the memory
  // around it (list and map nodes, string headers).
  [[nodiscard]] static std::size_t EntryBytes(std::string_view code, std::string_view url);

 private:
  static constexpr std::size_t kShards = 16;

  // Deliberately not noexcept: libstdc++ then keeps each key's hash in its
  // node, so a lookup walking a bucket compares stored hashes instead of
  // hashing every key it passes.
  struct TransparentHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const {
      return std::hash<std::string_view>()(text);
    }
  };

  // Most recently used first.
  using Entries = std::list<std::pair<std::string, std::string>>;

  struct Shard {
    std::mutex mutex;
    Entries entries;  // guarded by mutex
    std::unordered_map<std::string, Entries::iterator, TransparentHash, std::equal_to<>>
        index;              // guarded by mutex
    std::size_t bytes = 0;  // guarded by mutex
  };

  Shard& ShardOf(std::string_view code);

  const std::size_t shardCapacity_;
  std::array<Shard, kShards> shards_;
};

}  // namespace lumerin

#endif  // LUMERIN_SERVICE_STORE_LINK_CACHE_H_
