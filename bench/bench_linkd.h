// The one lumerin-linkd every benchmark of the bench program talks to.
#ifndef LUMERIN_BENCH_BENCH_LINKD_H_
#define LUMERIN_BENCH_BENCH_LINKD_H_

#include <cstdio>
#include <cstdlib>

#include "testsupport/linkd/linkd_fixture.h"

namespace lumerin {

// Started on first use and stopped at exit; aborts the run when it cannot
// start. Its per-address request limit is off: a benchmark sends as fast as
// it can, far more than the 200 requests a second the service allows one
// address, and what is measured is the client and the storage, not the limit.
inline testsupport::LinkdFixture& BenchLinkd() {
  static testsupport::LinkdFixture linkd({"--request-rate", "0"});
  if (!linkd.running() && !linkd.Start()) {
    std::fprintf(stderr, "lumerin-linkd did not start:\n%s", linkd.ServiceLog().c_str());
    std::abort();
  }
  return linkd;
}

}  // namespace lumerin

#endif  // LUMERIN_BENCH_BENCH_LINKD_H_
