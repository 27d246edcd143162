// The strong format's costs: one key derivation at the default iterations
// (what each guess at a key costs), and sealing and opening the longest texts
// with the derivation taken out (1 iteration), beside the compatible codec on
// the same text.
//   build-bench/bench/bench --benchmark_filter='Strong|SealText|UnsealText'
#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "codec/seal.h"
#include "codec/strong/strong_open.h"
#include "codec/strong/strong_primitives.h"
#include "codec/strong/strong_record_format.h"
#include "codec/strong/strong_seal.h"
#include "text/text_types.h"

namespace lumerin {
namespace {

constexpr std::string_view kKey = "\xC3\xDC\xD4\xBF benchmark key";

// The longest texts of the compatible and of the strong format.
constexpr std::int64_t kCompatibleLongest = 134999;
constexpr std::int64_t kStrongLongest = static_cast<std::int64_t>(strong::kMaxTextBytes);

// A text of `size` bytes, none of them zero, the same in every run.
Text BenchmarkText(std::int64_t size) {
  Text text(static_cast<std::size_t>(size), '\0');
  std::uint32_t state = 12345;
  for (char& c : text) {
    state = state * 1103515245u + 12345u;
    c = static_cast<char>(1 + (state >> 16) % 255);
  }
  return text;
}

StrongSealOptions NoDerivationCost() {
  StrongSealOptions options;
  options.iterations = strong::kMinIterations;
  return options;
}

// Codes for `count` parts, as a service of 5-character codes would give.
std::vector<std::string> Codes(std::size_t count) {
  std::vector<std::string> codes;
  for (std::size_t i = 0; i < count; ++i) {
    std::string code(1, 'c');
    code += std::to_string(10000 + i);
    codes.push_back(std::move(code));
  }
  return codes;
}

void BM_StrongKeyDerivation(benchmark::State& state) {
  const ByteArray salt(strong::kSaltSize, 0x5A);
  for (auto _ : state) {
    benchmark::DoNotOptimize(strong::DeriveKey(kKey, salt, strong::kDefaultIterations));
  }
}
BENCHMARK(BM_StrongKeyDerivation)->Unit(benchmark::kMillisecond)->Iterations(5);

// The records and the index record of the text, as shortening makes them.
void BM_SealStrong(benchmark::State& state) {
  const Text text = BenchmarkText(state.range(0));
  for (auto _ : state) {
    StatusOr<StrongSealedText> sealed = SealStrong(text, kKey, NoDerivationCost());
    benchmark::DoNotOptimize(sealed->MakeIndexRecord(Codes(sealed->records().size())));
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SealStrong)
    ->Arg(kCompatibleLongest)
    ->Arg(kStrongLongest)
    ->Unit(benchmark::kMicrosecond);

void BM_OpenStrong(benchmark::State& state) {
  StatusOr<StrongSealedText> sealed =
      SealStrong(BenchmarkText(state.range(0)), kKey, NoDerivationCost());
  const std::vector<std::string> codes = Codes(sealed->records().size());
  std::map<std::string, std::string> links;
  for (std::size_t i = 0; i < codes.size(); ++i) links[codes[i]] = sealed->records()[i];
  const std::string index = *sealed->MakeIndexRecord(codes);
  const StrongPartFetcher fetch =
      [&](const std::vector<std::string>& wanted) -> StatusOr<std::vector<std::string>> {
    std::vector<std::string> records;
    for (const std::string& code : wanted) records.push_back(links.at(code));
    return records;
  };
  for (auto _ : state) benchmark::DoNotOptimize(OpenStrong(index, kKey, fetch));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_OpenStrong)
    ->Arg(kCompatibleLongest)
    ->Arg(kStrongLongest)
    ->Unit(benchmark::kMicrosecond);

// The compatible codec on the same texts; its shortening cuts the sealed
// text into parts without further work, so this is its whole cost.
void BM_CompatibleSealText(benchmark::State& state) {
  const Text text = BenchmarkText(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(SealText(text, kKey));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CompatibleSealText)
    ->Arg(kCompatibleLongest)
    ->Arg(kStrongLongest)
    ->Unit(benchmark::kMicrosecond);

void BM_CompatibleUnsealText(benchmark::State& state) {
  const Text sealed = SealText(BenchmarkText(state.range(0)), kKey);
  for (auto _ : state) benchmark::DoNotOptimize(UnsealText(sealed, kKey));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CompatibleUnsealText)
    ->Arg(kCompatibleLongest)
    ->Arg(kStrongLongest)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace lumerin
