// Shortening and restoring each format's longest text end to end against a
// real lumerin-linkd on loopback, six parts at a time: the compatible format
// (134,999 bytes), and the strong format on the same length and on its own
// longest (201,134 bytes), once with the key derivation at its default
// iterations and once with 1 iteration, which leaves only the sealing, the
// parts and the requests.
//
//   build-bench/bench/bench --benchmark_filter=FormatEndToEnd
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "bench/bench_linkd.h"
#include "bench/bench_serial.h"
#include "bench/bench_text.h"
#include "codec/strong/strong_record_format.h"
#include "linkstore/record_format.h"
#include "linkstore/transfer.h"

namespace lumerin {
namespace {

constexpr char kKey[] = "bench key";

// Arguments: the format (0 compatible, 1 strong), the text's length, and
// whether the derivation is taken out (1) or at its default cost (0).
TransferOptions OptionsOf(const benchmark::State& state) {
  TransferOptions options;
  options.parallelism = 6;
  options.seal = state.range(0) == 1 ? SealFormat::kStrong : SealFormat::kCompatible;
  options.strongIterations =
      state.range(2) == 1 ? strong::kMinIterations : strong::kDefaultIterations;
  return options;
}

// One text shortened and restored, as a user shares a text and reads it back.
void BM_FormatEndToEnd(benchmark::State& state) {
  const ServiceAddress service{BenchLinkd().host()};
  const TransferOptions options = OptionsOf(state);
  const int length = static_cast<int>(state.range(1));
  for (auto _ : state) {
    // A text never shortened before in this run, so every create is new.
    state.PauseTiming();
    const Text text = BenchText(length, static_cast<std::uint32_t>(NextBenchSerial()));
    state.ResumeTiming();
    const TransferOutcome shortened = ShortenText(service, text, kKey, options);
    if (shortened.failure != TransferFailure::kNone) {
      state.SkipWithError("shortening failed");
      break;
    }
    if (RestoreText(service, shortened.text, kKey, options).text != text) {
      state.SkipWithError("restoring failed");
      break;
    }
  }
}

void FormatArguments(benchmark::internal::Benchmark* benchmark) {
  const auto strongLongest = static_cast<std::int64_t>(strong::kMaxTextBytes);
  benchmark->ArgNames({"strong", "bytes", "noderive"});
  benchmark->Args({0, kMaxTextBytes, 0});
  for (const std::int64_t noDerivation : {0, 1}) {
    benchmark->Args({1, kMaxTextBytes, noDerivation});
    benchmark->Args({1, strongLongest, noDerivation});
  }
  benchmark->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
}

BENCHMARK(BM_FormatEndToEnd)->Apply(FormatArguments);

}  // namespace
}  // namespace lumerin
