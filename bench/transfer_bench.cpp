// Shortening and restoring the longest accepted text with its parts sent one
// after another (parallelism 1) and six at a time, on plain loopback and
// through tools/serve_delay_proxy.py adding 10 ms to every chunk each way (a 20 ms
// round trip), against a real lumerin-linkd; all in one run.
//
//   bash tools/setup.sh bench && build-bench/bench/bench --benchmark_filter=Transfer
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/bench_linkd.h"
#include "bench/bench_serial.h"
#include "bench/bench_text.h"
#include "linkstore/transfer.h"

extern char** environ;

namespace lumerin {
namespace {

constexpr int kLongestText = 134999;
constexpr int kRequestsPerLongestText = 151;

// The two routes to the service.
enum Route : std::int64_t { kLoopback = 0, kDelayed = 1 };

// tools/serve_delay_proxy.py in front of the service, started on first use and
// ended at exit.
class DelayProxy {
 public:
  explicit DelayProxy(const std::string& target) {
    int fds[2];
    if (pipe(fds) != 0) Fail("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    const std::string script = LUMERIN_SOURCE_DIR "/tools/serve_delay_proxy.py";
    std::string arguments[] = {"python3",    script, "--target",   target,
                               "--delay-ms", "10",   "--duration", "1800"};
    char* argv[] = {arguments[0].data(), arguments[1].data(), arguments[2].data(),
                    arguments[3].data(), arguments[4].data(), arguments[5].data(),
                    arguments[6].data(), arguments[7].data(), nullptr};
    if (posix_spawnp(&pid_, "python3", &actions, nullptr, argv, environ) != 0) Fail("spawn");
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string line;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n') line += c;
    close(fds[0]);
    const std::string prefix = "listening on ";
    if (!line.starts_with(prefix)) Fail("no listening line");
    address_ = line.substr(prefix.size());
  }
  ~DelayProxy() {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  DelayProxy(const DelayProxy&) = delete;
  DelayProxy& operator=(const DelayProxy&) = delete;

  [[nodiscard]] const std::string& address() const { return address_; }

 private:
  [[noreturn]] static void Fail(const char* what) {
    std::fprintf(stderr, "delay proxy: %s\n", what);
    std::abort();
  }

  pid_t pid_ = -1;
  std::string address_;
};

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
