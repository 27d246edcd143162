/*
 * Drives LinkService against a real SQLite store. One test makes a commit fail by capping file
 * size as a full disk would, then checks the 503 body, that queries still answer, and that the
 * same create succeeds once the cap is lifted; the other checks what the cache keeps and what it
 * does not.
 */
#include "service/http/link_service.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <future>

#include "service/store/sqlite/sqlite_link_store.h"
#include "testsupport/files/temporary_directory.h"

namespace lumerin {
namespace {

using testsupport::TemporaryDirectory;

using ::testing::HasSubstr;
using ::testing::Not;

// Caps the size of every file this process writes, as a full disk would,
// until it leaves scope.
class FileSizeCap {
 public:
  explicit FileSizeCap(rlim_t bytes) {
    // Ignoring SIGXFSZ makes a write past the limit fail with an error instead of ending the
    // process.
    std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit capped = saved_;
    capped.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &capped);
  }
  FileSizeCap(const FileSizeCap&) = delete;
  FileSizeCap& operator=(const FileSizeCap&) = delete;
  ~FileSizeCap() { setrlimit(RLIMIT_FSIZE, &saved_); }

 private:
  rlimit saved_{};
};

Answer CreateAndWait(LinkService& service, const std::string& body) {
  std::promise<CreateCompletion> completion;
  service.Create(body, [&](CreateCompletion c) { completion.set_value(std::move(c)); });
  return service.AnswerCreate(completion.get_future().get(), "http://h:1");
}

TEST(LinkService, FailedCommitAnswers503KeepsQueriesAndRecovers) {
  TemporaryDirectory directory;
  const std::string path = directory.File("links.db");
  std::vector<std::string> failures;
  StatusOr<std::unique_ptr<LinkStore>> opened = SqliteLinkStore::Open(
      path, [&failures](const std::string& message) { failures.push_back(message); });
  ASSERT_TRUE(opened.ok());
  const std::unique_ptr<LinkStore> store = std::move(opened).value();
  LinkCache noCache(0);  // every query goes to the store
  LinkService service(*store, noCache);

  const Answer first = CreateAndWait(service, "url=http://txt1?01&alias=&access_type=web");
  ASSERT_EQ(first.httpStatus, 200) << first.body;
  // The body holds the origin escaped as h:1\/, five bytes, so the code is taken as the five bytes
  // after it.
  const std::string code = first.body.substr(first.body.find("h:1\\/") + 5, 5);
  const std::string bigUrl = "http://txt1?" + std::string(4000, 'F');
  {
    // Capping at the larger of the database and its write-ahead log means any growth of either
    // file fails, so the 4000-byte URL cannot be committed.
    const std::uintmax_t size =
        std::max(std::filesystem::file_size(path), std::filesystem::file_size(path + "-wal"));
    FileSizeCap cap(static_cast<rlim_t>(size));
    const Answer refused = CreateAndWait(service, "url=" + bigUrl);
    EXPECT_EQ(refused.httpStatus, 503);
    EXPECT_EQ(refused.body,
              R"({"status":-1,"err_msg":"storage unavailable, nothing stored; try again"})");
    const Answer found = service.Query("tinyurl=" + code, "http://h:1");
    EXPECT_EQ(found.httpStatus, 200) << found.body;
  }
  ASSERT_FALSE(failures.empty());
  // The store's failure report must not carry the long URL.
  EXPECT_THAT(failures.front(), Not(HasSubstr("txt1")));

  // With the cap out of scope, the same create must now be stored.
  const Answer stored = CreateAndWait(service, "url=" + bigUrl);
  EXPECT_EQ(stored.httpStatus, 200) << stored.body;
  EXPECT_EQ(service.Query("tinyurl=" + code, "http://h:1").httpStatus, 200);
}

TEST(LinkService, CachesFoundLinksButNeverAMiss) {
  TemporaryDirectory directory;
  const std::string path = directory.File("links.db");
  StatusOr<std::unique_ptr<LinkStore>> opened = SqliteLinkStore::Open(path, nullptr);
  ASSERT_TRUE(opened.ok());
  const std::unique_ptr<LinkStore> store = std::move(opened).value();
  LinkCache cache(LinkCache::kDefaultBytes);
  LinkService service(*store, cache);

  // A code asked for before it exists must resolve once it is created.
  EXPECT_EQ(service.Query("tinyurl=later", "http://h:1").httpStatus, 404);
  // The 404 must leave no entry behind in the cache.
  EXPECT_EQ(cache.Find("later"), std::nullopt);
  ASSERT_EQ(CreateAndWait(service, "url=http://txt1?02&alias=later").httpStatus, 200);
  EXPECT_EQ(cache.Find("later"), "http://txt1?02");
  const Answer found = service.Query("tinyurl=later", "http://h:1");
  EXPECT_EQ(found.httpStatus, 200);
  EXPECT_THAT(found.body, HasSubstr("txt1?02"));

  // A link the store finds is remembered, and answered the same from memory.
  store->Stop();
  StatusOr<std::unique_ptr<SqliteDatabase>> direct =
      SqliteDatabase::Open(path, SqliteDatabase::Access::kReadWrite);
  ASSERT_TRUE(direct.ok());
  // The row is written straight into the database, bypassing the service and its cache, so the
  // service can learn of it only through a store lookup, which then fills the cache.
  ASSERT_EQ((*direct)->Insert("fromdb", "http://txt1?03").value(), true);
  const Answer fromReaders = service.Query("tinyurl=fromdb", "http://h:1");
  EXPECT_EQ(cache.Find("fromdb"), "http://txt1?03");
  EXPECT_EQ(service.Query("tinyurl=fromdb", "http://h:1").body, fromReaders.body);
}

}  // namespace
}  // namespace lumerin
