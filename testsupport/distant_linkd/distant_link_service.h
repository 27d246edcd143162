// A link service far away, for tests of clients that must stay responsive
// while the service is slow (the window's job tests): the real lumerin-linkd
// on a free loopback port behind a scripted front that passes every request
// on and holds each answer back for a fixed delay before sending it.
//
// The client talks to the front (Address()); the front forwards target and
// body to the service, which writes the front's address into its short links,
// and records every request it was sent.
#ifndef LUMERIN_TESTSUPPORT_DISTANT_LINKD_DISTANT_LINK_SERVICE_H_
#define LUMERIN_TESTSUPPORT_DISTANT_LINKD_DISTANT_LINK_SERVICE_H_

#include <chrono>
#include <string_view>
#include <vector>

#include "linkstore/service_address.h"
#include "testsupport/http/scripted_server.h"
#include "testsupport/linkd/linkd_fixture.h"

namespace lumerin::testsupport {

class DistantLinkService {
 public:
  // Starts the service; check Started() before use.
  explicit DistantLinkService(std::chrono::milliseconds delay);
  // Stops the front first, so that nothing is forwarded to a stopped service.
  ~DistantLinkService();

  DistantLinkService(const DistantLinkService&) = delete;
  DistantLinkService& operator=(const DistantLinkService&) = delete;

  [[nodiscard]] bool Started() const { return started_; }

  // Where the client reaches the service through the front.
  [[nodiscard]] ServiceAddress Address() const;
  // Where the service itself answers at once.
  [[nodiscard]] ServiceAddress NearAddress() const;

  // Every request sent to the front so far.
  [[nodiscard]] std::vector<ReceivedRequest> Requests() const;
  // How many of them store a long URL that begins with `prefix`.
  [[nodiscard]] int CreatesOf(std::string_view prefix) const;

  [[nodiscard]] const LinkdFixture& linkd() const { return linkd_; }

 private:
  Reply Forward(const ReceivedRequest& request) const;

  const std::chrono::milliseconds delay_;
  ScriptedServer front_;
  LinkdFixture linkd_;
  bool started_ = false;
};

}  // namespace lumerin::testsupport

#endif  // LUMERIN_TESTSUPPORT_DISTANT_LINKD_DISTANT_LINK_SERVICE_H_
