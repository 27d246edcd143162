// Numbers for the benchmarks that store links, never handed out twice in one
// run of the bench program.
//
// Google Benchmark enters a benchmark function several times (to size the
// iteration count, and once per repetition). A seed or counter local to the
// function would start again each time and repeat the texts, URLs or codes
// of the previous entry, which are then already stored: the service answers
// them without writing, and the figure no longer includes the durable
// commit it claims to. One counter for every file keeps them all apart.
#ifndef LUMERIN_BENCH_BENCH_SERIAL_H_
#define LUMERIN_BENCH_BENCH_SERIAL_H_

#include <atomic>
#include <cstdint>

namespace lumerin {

// Numbers below this are never drawn: free for a benchmark that stores one
// fixed text once (a restoring benchmark's seed).
inline constexpr std::uint64_t kFirstBenchSerial = 1 << 20;

// kFirstBenchSerial, and one more each call, over the whole run;
// thread-safe.
inline std::uint64_t NextBenchSerial() {
  static std::atomic<std::uint64_t> serial{kFirstBenchSerial};
  return serial.fetch_add(1);
}

}  // namespace lumerin

#endif  // LUMERIN_BENCH_BENCH_SERIAL_H_
