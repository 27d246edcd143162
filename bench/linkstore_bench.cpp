// Shortening and restoring the longest accepted text end to end against a
// real lumerin-linkd on loopback, and the yardsticks beside them.
//
// Shortening is sequential and every create is answered only after its
// durable commit, so 151 creates cost at least 151 x (one bare HTTP round
// trip + one WAL, synchronous=FULL commit on the same disk): BM_ShorteningFloor
// pays exactly that sum in the same run. BM_BareCurlCreates sends the same 151
// creates without Lumerin's client code, which splits the time of
// BM_ShortenLongestText between the client and the service.
//
//   build-bench/bench/bench --benchmark_filter='Longest|Floor|Bare|Healthz|Commit'
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench/bench_linkd.h"
#include "bench/bench_serial.h"
#include "bench/bench_text.h"
#include "linkstore/record_format.h"
#include "linkstore/restoring.h"
#include "linkstore/shortening.h"
#include "service/store/sqlite/sqlite_database.h"

namespace lumerin {
namespace {

// The longest text shortening accepts: 150 part records and an index record.
constexpr int kLongestText = 134999;
constexpr int kRequestsPerLongestText = 151;

// Requests to the service over one kept-alive libcurl handle with nothing of
// Lumerin's web layer in between: the bare HTTP exchange.
class BareCurl {
 public:
  explicit BareCurl(const std::string& host)
      : base_("http://" + host), curl_(curl_easy_init(), curl_easy_cleanup) {
    curl_easy_setopt(curl_.get(), CURLOPT_WRITEFUNCTION, &Discard);
  }

  // True when a GET of `path` was answered 200.
  bool Get(const std::string& path) {
    curl_easy_setopt(curl_.get(), CURLOPT_HTTPGET, 1L);
    return Perform(path);
  }

  // True when a form POST of `body` to `path` was answered 200.
  bool Post(const std::string& path, const std::string& body) {
    curl_easy_setopt(curl_.get(), CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    curl_easy_setopt(curl_.get(), CURLOPT_COPYPOSTFIELDS, body.c_str());
    return Perform(path);
  }

 private:
  static size_t Discard(char*, size_t size, size_t count, void*) { return size * count; }

  bool Perform(const std::string& path) {
    const std::string url = base_ + path;
    curl_easy_setopt(curl_.get(), CURLOPT_URL, url.c_str());
    long status = 0;
    return curl_easy_perform(curl_.get()) == CURLE_OK &&
           curl_easy_getinfo(curl_.get(), CURLINFO_RESPONSE_CODE, &status) == CURLE_OK &&
           status == 200;
  }

  std::string base_;
  std::unique_ptr<CURL, void (*)(CURL*)> curl_;
};

// One-link transactions into a database of the service's own layout (WAL,
// synchronous=FULL) beside the service's database, so on the same disk.
// Every commit stores a new link, so every commit writes and syncs the WAL.
class DurableCommits {
 public:
  explicit DurableCommits(const std::string& directory) {
    StatusOr<std::unique_ptr<SqliteDatabase>> opened =
        SqliteDatabase::Open(directory + "/floor.db", SqliteDatabase::Access::kReadWrite);
    if (!opened.ok()) Fail(opened.status());
    database_ = std::move(opened).value();
  }

  // Stores one new link and commits it.
  void CommitOne() {
    std::string code = "F";
    code += std::to_string(NextBenchSerial());
    if (Status s = database_->Begin(); !s.ok()) Fail(s);
    const StatusOr<bool> inserted = database_->Insert(code, "http://txt1?" + code);
    if (!inserted.ok()) Fail(inserted.status());
    if (!*inserted) Fail(Status::Error("code " + code + " was already stored"));
    if (Status s = database_->Commit(); !s.ok()) Fail(s);
  }

 private:
  [[noreturn]] static void Fail(const Status& status) {
    std::fprintf(stderr, "floor database: %s\n", status.message().c_str());
    std::abort();
  }

  std::unique_ptr<SqliteDatabase> database_;
};

void SetPerRequest(benchmark::State& state, int requestsPerIteration) {
  state.counters["per_request"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * requestsPerIteration,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ShortenLongestText(benchmark::State& state) {
  const ServiceAddress service{BenchLinkd().host()};
  for (auto _ : state) {
    // A new text every time, so that every create is a new, committed link.
    state.PauseTiming();
    const Text text = BenchText(kLongestText, static_cast<std::uint32_t>(NextBenchSerial()));
    state.ResumeTiming();
    const Text code = ShortenText(service, text, "bench key");
    if (code.size() != 5) state.SkipWithError("shortening failed");
  }
  SetPerRequest(state, kRequestsPerLongestText);
}
BENCHMARK(BM_ShortenLongestText)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RestoreLongestText(benchmark::State& state) {
  const ServiceAddress service{BenchLinkd().host()};
  // A seed below kFirstBenchSerial: these links are stored once.
  const Text text = BenchText(kLongestText, 0);
  const Text code = ShortenText(service, text, "bench key");
  for (auto _ : state) {
    if (RestoreText(service, code, "bench key") != text) state.SkipWithError("restoring failed");
  }
  SetPerRequest(state, kRequestsPerLongestText);
}
BENCHMARK(BM_RestoreLongestText)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HealthzRoundTrip(benchmark::State& state) {
  BareCurl curl(BenchLinkd().host());
  for (auto _ : state) {
    if (!curl.Get("/healthz")) state.SkipWithError("healthz failed");
  }
}
BENCHMARK(BM_HealthzRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_DurableCommit(benchmark::State& state) {
  DurableCommits commits(BenchLinkd().directory());
  for (auto _ : state) commits.CommitOne();
}
BENCHMARK(BM_DurableCommit)->Unit(benchmark::kMicrosecond)->UseRealTime();

// 151 x (round trip + commit), one after another, as shortening pays them.
void BM_ShorteningFloor(benchmark::State& state) {
  BareCurl curl(BenchLinkd().host());
  DurableCommits commits(BenchLinkd().directory());
  for (auto _ : state) {
    for (int request = 0; request < kRequestsPerLongestText; ++request) {
      if (!curl.Get("/healthz")) state.SkipWithError("healthz failed");
      commits.CommitOne();
    }
  }
  SetPerRequest(state, kRequestsPerLongestText);
}
BENCHMARK(BM_ShorteningFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

// The creates of one shortening (151 new long URLs of 1812 characters) sent
// over a bare libcurl handle: what the service itself takes for them, with
// neither the sealing nor Lumerin's web layer on the client side.
void BM_BareCurlCreates(benchmark::State& state) {
  BareCurl curl(BenchLinkd().host());
  std::string longUrl = "http://txt1?" + std::string(kPartSize, '0');
  for (auto _ : state) {
    for (int request = 0; request < kRequestsPerLongestText; ++request) {
      // A new long URL each time: the serial number overwrites its tail.
      const std::string digits = std::to_string(NextBenchSerial());
      longUrl.replace(longUrl.size() - digits.size(), digits.size(), digits);
      if (!curl.Post("/create.php", "url=" + longUrl + "&alias=&access_type=web")) {
        state.SkipWithError("create failed");
      }
    }
  }
  SetPerRequest(state, kRequestsPerLongestText);
}
BENCHMARK(BM_BareCurlCreates)->Unit(benchmark::kMillisecond)->UseRealTime();

// The lookups of one restoring (151 answers each carrying a long URL of 1812
// characters) sent over a bare libcurl handle: what the service takes to
// answer them, with neither the unsealing nor Lumerin's web layer.
void BM_BareCurlQueries(benchmark::State& state) {
  BareCurl curl(BenchLinkd().host());
  const std::string code = "benchquery";  // stored as an alias, once
  if (!curl.Post("/create.php", "url=http://txt1?" + std::string(kPartSize, 'Q') +
                                    "&alias=" + code + "&access_type=web")) {
    state.SkipWithError("create failed");
  }
  for (auto _ : state) {
    for (int request = 0; request < kRequestsPerLongestText; ++request) {
      if (!curl.Post("/query.php", "tinyurl=" + code + "&access_type=web")) {
        state.SkipWithError("query failed");
      }
    }
  }
  SetPerRequest(state, kRequestsPerLongestText);
}
BENCHMARK(BM_BareCurlQueries)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace lumerin
