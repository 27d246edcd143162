#include "linkstore/service_check.h"

#include <optional>
#include <string>
#include <utility>

#include "web/web_request.h"

namespace lumerin {

namespace {

// Longer than any code a link service hands out by itself, so a lookup of it
// finds nothing; whatever it finds, the service answered as one.
constexpr std::string_view kUnusedCode = "lumerinCheck0";

constexpr int kHttpOk = 200;

ServiceCheck Found(ServiceFinding finding, std::string detail) {
  return ServiceCheck{finding, std::move(detail)};
}

// The finding of the probe's GET; nullopt when it answered as it should.
std::optional<ServiceCheck> ProbeFinding(const ServiceProbe& probe, const RequestControl& control) {
  WebRequestParameters request;
  request.url = probe.url;
  request.caFile = probe.caFile;
  request.noRedirect = true;
  request.deadline = control.deadline;
  request.stop = control.stop;
  static_cast<void>(WebRequest(request));
  if (IsPermissionDenied(request.status)) {
    return Found(ServiceFinding::kNotTrusted, request.status.message());
  }
  if (!request.status.ok()) return Found(ServiceFinding::kUnreachable, request.status.message());
  if (request.httpStatus == 0) {
    return Found(ServiceFinding::kNotALinkService, "its answer is not HTTP");
  }
  if (probe.mustAnswerOk && request.httpStatus != kHttpOk) {
    return Found(ServiceFinding::kNotALinkService,
                 "HTTP status " + std::to_string(request.httpStatus) + " for " + probe.url);
  }
  return std::nullopt;
}

}  // namespace

ServiceCheck CheckLinkService(const LinkService& service, const ServiceProbe& probe,
                              const RequestControl& control) {
  if (std::optional<ServiceCheck> early = ProbeFinding(probe, control)) return *early;
  const LinkAnswer answer = service.Look(kUnusedCode, control);
  const Status& status = answer.value.status();
  if (status.ok() || IsNotFound(status)) return Found(ServiceFinding::kLinkService, "");
  switch (status.code()) {
    case StatusCode::kUnauthenticated:
      return Found(ServiceFinding::kCredentialsRefused, status.message());
    case StatusCode::kPermissionDenied:
      return Found(ServiceFinding::kNotTrusted, status.message());
    case StatusCode::kUnavailable:
    case StatusCode::kDeadlineExceeded:
    case StatusCode::kCancelled:
      return Found(ServiceFinding::kUnreachable, status.message());
    case StatusCode::kResourceExhausted:  // busy, so it is one
      return Found(ServiceFinding::kLinkService, "");
    default:
      return Found(ServiceFinding::kNotALinkService, status.message());
  }
}

}  // namespace lumerin
