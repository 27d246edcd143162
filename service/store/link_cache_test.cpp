#include "service/store/link_cache.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace lumerin {
namespace {

std::string CodeOf(int i) { return "c" + std::to_string(i); }
std::string UrlOf(int i) { return "http://txt1?" + std::to_string(i) + std::string(100, 'A'); }

TEST(LinkCache, RemembersWhatItIsToldAndNothingElse) {
  LinkCache cache(LinkCache::kDefaultBytes);
  EXPECT_EQ(cache.Find("abcde"), std::nullopt);
  cache.Remember("abcde", "http://txt1?x");
  cache.Remember("abcde", "http://txt1?x");
  EXPECT_EQ(cache.Find("abcde"), "http://txt1?x");
  EXPECT_EQ(cache.Find("abcdE"), std::nullopt);
  EXPECT_EQ(cache.Find("abcd"), std::nullopt);
}

TEST(LinkCache, StaysWithinItsBytesAndKeepsTheNewest) {
  // Room for about 4 entries a shard, 64 in all; far more are remembered.
  const std::size_t capacity = 16 * 4 * LinkCache::EntryBytes(CodeOf(0), UrlOf(0));
  LinkCache cache(capacity);
  constexpr int kRemembered = 5000;
  for (int i = 0; i < kRemembered; ++i) {
    cache.Remember(CodeOf(i), UrlOf(i));
    ASSERT_EQ(cache.Find(CodeOf(i)), UrlOf(i)) << i;
  }
  std::size_t heldBytes = 0;
  for (int i = 0; i < kRemembered; ++i) {
    if (const std::optional<std::string> url = cache.Find(CodeOf(i))) {
      EXPECT_EQ(*url, UrlOf(i));
      heldBytes += LinkCache::EntryBytes(CodeOf(i), *url);
    }
  }
  EXPECT_LE(heldBytes, capacity);
  EXPECT_GT(heldBytes, capacity / 4);
}

TEST(LinkCache, KeepsNothingThatDoesNotFit) {
  LinkCache none(0);
  none.Remember("abcde", "http://txt1?x");
  EXPECT_EQ(none.Find("abcde"), std::nullopt);

  LinkCache small(16 * 1024);  // 1 KiB a shard
  small.Remember("abcde", "http://txt1?" + std::string(2000, 'A'));
  EXPECT_EQ(small.Find("abcde"), std::nullopt);
}

TEST(LinkCache, ThreadsRememberAndFindAtOnce) {
  LinkCache cache(LinkCache::kDefaultBytes);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&cache, t] {
      for (int i = t * 1000; i < (t + 1) * 1000; ++i) {
        cache.Remember(CodeOf(i), UrlOf(i));
        (void)cache.Find(CodeOf(i / 2));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int i = 0; i < 4000; ++i) EXPECT_EQ(cache.Find(CodeOf(i)), UrlOf(i)) << i;
}

}  // namespace
}  // namespace lumerin
