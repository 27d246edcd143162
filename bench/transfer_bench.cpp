// Shortening and restoring the longest accepted text with its parts sent one
// after another (parallelism 1) and six at a time, on plain loopback and
// through tools/serve_delay_proxy.py adding 10 ms to every chunk each way (a 20 ms
// round trip), against a real lumerin-linkd; all in one run.
//
//   bash tools/setup.sh bench && build-bench/bench/bench --benchmark_filter=Transfer
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/bench_linkd.h"
#include "bench/bench_serial.h"
#include "bench/bench_text.h"
#include "bench/delay_proxy.h"
#include "linkstore/transfer.h"

namespace lumerin {
namespace {

constexpr int kLongestText = 134999;
constexpr int kRequestsPerLongestText = 151;

// The two routes to the service.
enum Route : std::int64_t { kLoopback = 0, kDelayed = 1 };

ServiceAddress ServiceOn(Route route) {
  if (route == kLoopback) return ServiceAddress{BenchLinkd().host()};
  static DelayProxy proxy(BenchLinkd().host());
  return ServiceAddress{proxy.address()};
}

TransferOptions WithParallelism(std::int64_t parallelism) {
  TransferOptions options;
  options.parallelism = static_cast<int>(parallelism);
  return options;
}

void BM_TransferShorten(benchmark::State& state) {
  const ServiceAddress service = ServiceOn(static_cast<Route>(state.range(0)));
  const TransferOptions options = WithParallelism(state.range(1));
  for (auto _ : state) {
    // A text never shortened before in this run, so every create is new.
    state.PauseTiming();
    const Text text = BenchText(kLongestText, static_cast<std::uint32_t>(NextBenchSerial()));
    state.ResumeTiming();
    if (ShortenText(service, text, "bench key", options).failure != TransferFailure::kNone) {
      state.SkipWithError("shortening failed");
    }
  }
  state.counters["requests"] = kRequestsPerLongestText;
}

void BM_TransferRestore(benchmark::State& state) {
  const ServiceAddress service = ServiceOn(static_cast<Route>(state.range(0)));
  const TransferOptions options = WithParallelism(state.range(1));
  const Text text = BenchText(kLongestText, 7);
  const Text code =
      ShortenText(ServiceAddress{BenchLinkd().host()}, text, "bench key", WithParallelism(6)).text;
  for (auto _ : state) {
    if (RestoreText(service, code, "bench key", options).text != text) {
      state.SkipWithError("restoring failed");
    }
  }
  state.counters["requests"] = kRequestsPerLongestText;
}

void TransferArguments(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgNames({"delayed", "parallel"});
  for (const Route route : {kLoopback, kDelayed}) {
    for (const std::int64_t parallelism : {1, 6}) benchmark->Args({route, parallelism});
  }
  benchmark->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
}

BENCHMARK(BM_TransferShorten)->Apply(TransferArguments);
BENCHMARK(BM_TransferRestore)->Apply(TransferArguments);

}  // namespace
}  // namespace lumerin
