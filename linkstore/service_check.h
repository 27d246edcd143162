// Whether a link service can be used before anything is stored there: the
// settings dialog's check of an address a person typed.
//
// One check costs two requests and stores nothing: a GET that tells an
// unreachable host and an untrusted certificate apart from the rest, then a
// lookup of a code nobody is given, which a link service of the expected
// kind answers either with "no such record" or with a record.
//
// Example:
//   const ContractLinkService service(address);
//   ServiceCheck check = CheckLinkService(
//       service, {.url = "http://links.example:7312/healthz", .mustAnswerOk = true}, {});
//   if (check.finding == ServiceFinding::kUnreachable) Tell("cannot be reached");
#ifndef LUMERIN_LINKSTORE_SERVICE_CHECK_H_
#define LUMERIN_LINKSTORE_SERVICE_CHECK_H_

#include <string>

#include "linkstore/link_service.h"
#include "text/text_types.h"

namespace lumerin {

// What a check found, from the best outcome to the worst.
enum class ServiceFinding {
  kLinkService,         // it answered the lookup as a link service of its kind does
  kUnreachable,         // no connection, or no answer in time
  kNotTrusted,          // https: its certificate is not trusted, or it speaks no TLS
  kCredentialsRefused,  // it answered, and refused the credentials it was given
  kNotALinkService,     // something answered, but not as a link service of that kind
};

struct ServiceCheck {
  ServiceFinding finding = ServiceFinding::kUnreachable;
  // Why, in the words of the layer that found it (English); empty for
  // kLinkService.
  std::string detail;
};

// The first request of a check.
struct ServiceProbe {
  // The page fetched with GET ("https://host[:port]/...").
  Text url;
  // When not empty, the PEM file of the only authorities its certificate may
  // come from (else the system's).
  Text caFile{};
  // The page must answer HTTP 200 (a service that has a health page of its
  // own); otherwise any HTTP answer will do.
  bool mustAnswerOk = false;
};

// Checks `service` (which must be the service at probe.url's host, of the
// kind to be used): the GET of `probe`, then, when it answered as it should,
// service.Look of an unused code. Every request is bounded by
// control.deadline and abandoned on control.stop (a stopped check reports
// kUnreachable). Safe to call on any thread.
[[nodiscard]] ServiceCheck CheckLinkService(const LinkService& service, const ServiceProbe& probe,
                                            const RequestControl& control);

}  // namespace lumerin

#endif  // LUMERIN_LINKSTORE_SERVICE_CHECK_H_
