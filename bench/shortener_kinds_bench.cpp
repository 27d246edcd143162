// The longest accepted text shortened and restored six requests at a time
// through tools/serve_delay_proxy.py (10 ms each way on every chunk: a 20 ms round
// trip), at each kind of link service: lumerin-linkd, and the YOURLS, Shlink
// and Kutt test servers of testsupport/shorteners. Every kind makes the same
// 151 requests for this text, so the figures compare what each protocol costs
// beside the round trips.
//
//   build-bench/bench/bench --benchmark_filter=ShortenerKind
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench/bench_linkd.h"
#include "bench/bench_serial.h"
#include "bench/bench_text.h"
#include "bench/delay_proxy.h"
#include "linkstore/adapters/link_service_factory.h"
#include "linkstore/transfer.h"
#include "testsupport/shorteners/kutt_server.h"
#include "testsupport/shorteners/shlink_server.h"
#include "testsupport/shorteners/yourls_server.h"

namespace lumerin {
namespace {

constexpr int kLongestText = 134999;
constexpr const char* kKinds[] = {"lumerin", "yourls", "shlink", "kutt"};

// The server of one kind, the proxy in front of it and the client's service.
struct DelayedKind {
  std::unique_ptr<testsupport::YourlsServer> yourls;
  std::unique_ptr<testsupport::ShlinkServer> shlink;
  std::unique_ptr<testsupport::KuttServer> kutt;
  std::unique_ptr<DelayProxy> proxy;
  std::unique_ptr<LinkService> service;
};

DelayedKind& KindNumber(std::int64_t index) {
  static DelayedKind kinds[4];
  DelayedKind& kind = kinds[index];
  if (kind.service) return kind;
  const std::string name = kKinds[index];
  std::string target;
  if (name == "lumerin") {
    target = BenchLinkd().host();
  } else if (name == "yourls") {
    kind.yourls = std::make_unique<testsupport::YourlsServer>();
    target = kind.yourls->BaseUrl().substr(7);
  } else if (name == "shlink") {
    kind.shlink = std::make_unique<testsupport::ShlinkServer>();
    target = kind.shlink->BaseUrl().substr(7);
  } else {
    kind.kutt = std::make_unique<testsupport::KuttServer>();
    target = kind.kutt->BaseUrl().substr(7);
  }
  kind.proxy = std::make_unique<DelayProxy>(target);
  StatusOr<std::unique_ptr<LinkService>> service =
      MakeLinkService(name, "http://" + kind.proxy->address(),
                      LinkServiceCredentials{testsupport::ShortenerBehaviour{}.apiKey, "", ""});
  if (!service.ok()) std::abort();
  kind.service = std::move(service).value();
  return kind;
}

TransferOptions SixAtATime() {
  TransferOptions options;
  options.parallelism = 6;
  return options;
}

void BM_ShortenerKindShorten(benchmark::State& state) {
  const LinkService& service = *KindNumber(state.range(0)).service;
  state.SetLabel(kKinds[state.range(0)]);
  for (auto _ : state) {
    state.PauseTiming();
    const Text text = BenchText(kLongestText, static_cast<std::uint32_t>(NextBenchSerial()));
    state.ResumeTiming();
    if (ShortenText(service, text, "bench key", SixAtATime()).failure != TransferFailure::kNone) {
      state.SkipWithError("shortening failed");
    }
  }
}

void BM_ShortenerKindRestore(benchmark::State& state) {
  const LinkService& service = *KindNumber(state.range(0)).service;
  state.SetLabel(kKinds[state.range(0)]);
  const Text text = BenchText(kLongestText, static_cast<std::uint32_t>(NextBenchSerial()));
  const Text code = ShortenText(service, text, "bench key", SixAtATime()).text;
  for (auto _ : state) {
    if (RestoreText(service, code, "bench key", SixAtATime()).text != text) {
      state.SkipWithError("restoring failed");
    }
  }
}

void KindArguments(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgNames({"kind"});
  for (std::int64_t kind = 0; kind < 4; ++kind) benchmark->Args({kind});
  benchmark->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
}

BENCHMARK(BM_ShortenerKindShorten)->Apply(KindArguments);
BENCHMARK(BM_ShortenerKindRestore)->Apply(KindArguments);

}  // namespace
}  // namespace lumerin
