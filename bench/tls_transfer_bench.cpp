// The longest accepted text shortened and restored six parts at a time over
// HTTPS and over plain HTTP, each through tools/serve_delay_proxy.py adding
// 10 ms to every chunk each way (a 20 ms round trip), against a real
// lumerin-linkd: one serving HTTPS itself with a certificate of a private CA
// made for the run, one serving HTTP. The proxy counts the connections the
// client opened and the TLS handshakes they began, from the start of the run
// (Google Benchmark's estimating runs included, in which the connections are
// made): with connections kept alive and reused, a handshake is paid once per
// connection, not per request. The counters are those totals and the
// requests sent through the same proxy so far.
//
//   bash tools/setup.sh bench && build-bench/bench/bench --benchmark_filter=ByScheme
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
#include "linkstore/transfer.h"
#include "testsupport/files/temporary_directory.h"
#include "testsupport/linkd/linkd_fixture.h"
#include "testsupport/tls/private_ca.h"

namespace lumerin {
namespace {

constexpr int kLongestText = 134999;
constexpr int kRequestsPerLongestText = 151;
constexpr int kParallelism = 6;

// One service behind its own delaying proxy, reached by `scheme`.
struct DelayedService {
  testsupport::TemporaryDirectory directory{"lumerin-bench-tls"};
  std::unique_ptr<testsupport::PrivateCa> ca;
  std::unique_ptr<testsupport::LinkdFixture> tlsLinkd;
  std::unique_ptr<DelayProxy> proxy;
  ServiceAddress address;
  long requestsSent = 0;  // through the proxy, so far
};

[[noreturn]] void Abort(const std::string& why) {
  std::fprintf(stderr, "%s\n", why.c_str());
  std::abort();
}

// The plain service (BenchLinkd) for "http", a service of its own serving
// HTTPS for "https"; each made on first use and kept for the run.
DelayedService& Service(bool https) {
  static DelayedService services[2];
  DelayedService& service = services[https ? 1 : 0];
  if (service.proxy != nullptr) return service;
  std::string target = BenchLinkd().host();
  if (https) {
    service.ca = std::make_unique<testsupport::PrivateCa>(service.directory.File("ca"));
    if (!service.ca->ok()) Abort("private CA: " + service.ca->error());
    const testsupport::IssuedCertificate issued = service.ca->Issue("served", 0x5001);
    if (issued.certificate.empty()) Abort("certificate: " + service.ca->error());
    service.tlsLinkd = std::make_unique<testsupport::LinkdFixture>(std::vector<std::string>{
        "--request-rate", "0", "--tls-cert", issued.certificate, "--tls-key", issued.key});
    if (!service.tlsLinkd->Start()) Abort("lumerin-linkd: " + service.tlsLinkd->ServiceLog());
    target = service.tlsLinkd->host();
  }
  service.proxy = std::make_unique<DelayProxy>(target, service.directory.File("counts"));
  service.address = ServiceAddress{service.proxy->address()};
  if (https) {
    service.address.scheme = "https";
    service.address.caFile = service.ca->certificate();
  }
  return service;
}

TransferOptions SixAtATime() {
  TransferOptions options;
  options.parallelism = kParallelism;
  return options;
}

// The counters: requests sent through the service's proxy so far, the
// connections they used and the TLS handshakes those began.
void CountConnections(benchmark::State& state, const DelayedService& service) {
  const ProxyCounts counts = service.proxy->Counts();
  state.counters["requests"] = static_cast<double>(service.requestsSent);
  state.counters["connections"] = static_cast<double>(counts.connections);
  state.counters["tls_handshakes"] = static_cast<double>(counts.tlsHandshakes);
}

void BM_ShortenLongestByScheme(benchmark::State& state) {
  DelayedService& service = Service(state.range(0) == 1);
  for (auto _ : state) {
    // A text never shortened before in this run, so every create is new.
    state.PauseTiming();
    const Text text = BenchText(kLongestText, static_cast<std::uint32_t>(NextBenchSerial()));
    state.ResumeTiming();
    if (ShortenText(service.address, text, "bench key", SixAtATime()).failure !=
        TransferFailure::kNone) {
      state.SkipWithError("shortening failed");
    }
    service.requestsSent += kRequestsPerLongestText;
  }
  CountConnections(state, service);
}

void BM_RestoreLongestByScheme(benchmark::State& state) {
  DelayedService& service = Service(state.range(0) == 1);
  const Text text = BenchText(kLongestText, 11);
  const Text code = ShortenText(service.address, text, "bench key", SixAtATime()).text;
  service.requestsSent += kRequestsPerLongestText;
  for (auto _ : state) {
    if (RestoreText(service.address, code, "bench key", SixAtATime()).text != text) {
      state.SkipWithError("restoring failed");
    }
    service.requestsSent += kRequestsPerLongestText;
  }
  CountConnections(state, service);
}

void OverEachScheme(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgNames({"https"});
  benchmark->Arg(0)->Arg(1);
  benchmark->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
}

BENCHMARK(BM_ShortenLongestByScheme)->Apply(OverEachScheme);
BENCHMARK(BM_RestoreLongestByScheme)->Apply(OverEachScheme);

}  // namespace
}  // namespace lumerin
