/*
 * Puts a delay in front of a real link service. Each request the front receives is passed on as a
 * POST to the linkd fixture, and the answer comes back as a Reply whose delay makes the front hold
 * it back. front_ is built before linkd_, so its address can be given to linkd as its public host.
 */
#include "testsupport/distant_linkd/distant_link_service.h"

#include <httplib.h>

#include <string>

namespace lumerin::testsupport {

DistantLinkService::DistantLinkService(std::chrono::milliseconds delay)
    : delay_(delay),
      front_([this](const ReceivedRequest& request) { return Forward(request); }),
      linkd_({"--public-host", front_.Address()}),
      started_(linkd_.Start()) {}

DistantLinkService::~DistantLinkService() { front_.Stop(); }

ServiceAddress DistantLinkService::Address() const { return ServiceAddress{front_.Address()}; }

ServiceAddress DistantLinkService::NearAddress() const { return ServiceAddress{linkd_.host()}; }

std::vector<ReceivedRequest> DistantLinkService::Requests() const { return front_.Requests(); }

int DistantLinkService::CreatesOf(std::string_view prefix) const {
  const std::string field = "url=" + std::string(prefix);
  int creates = 0;
  for (const ReceivedRequest& request : front_.Requests()) {
    // Counts requests whose body holds "url=" plus the prefix anywhere as a substring.
    if (request.Target() == "/create.php" && request.body.find(field) != std::string::npos) {
      ++creates;
    }
  }
  return creates;
}

Reply DistantLinkService::Forward(const ReceivedRequest& request) const {
  const std::string& host = linkd_.host();
  const std::size_t colon = host.rfind(':');
  httplib::Client service(host.substr(0, colon), std::stoi(host.substr(colon + 1)));
  const std::string type =
      request.Header("Content-Type").value_or("application/x-www-form-urlencoded");
  // Always sent as a POST, whatever the original method was.
  const httplib::Result answer = service.Post(request.Target(), request.body, type);
  Reply reply =
      answer ? Reply::Answer(answer->status, answer->body, {"Content-Type: application/json"})
             : Reply::Answer(502, "{\"status\":-1,\"err_msg\":\"service down\"}");
  // The delay applies to both the forwarded answer and the 502.
  reply.delay = delay_;
  return reply;
}

}  // namespace lumerin::testsupport
