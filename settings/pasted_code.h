// A short code as a person pastes it: a bare code, or a whole share link
// that names its own service and may carry a key.
#ifndef LUMERIN_SETTINGS_PASTED_CODE_H_
#define LUMERIN_SETTINGS_PASTED_CODE_H_

#include <optional>
#include <string>
#include <string_view>

#include "base/status.h"
#include "settings/service_location.h"

namespace lumerin {

struct PastedCode {
  // The service a share link names; nullopt for a bare code, which belongs
  // to the configured service.
  std::optional<ServiceLocation> service;
  // The code: a bare code as it stands, or what follows the link's service.
  std::string code;
  // The key a link carries in its fragment ("#KEY"), as it stands; nullopt
  // when it has no fragment.
  std::optional<std::string> key;
};

// Reads a pasted code with the blanks around it (spaces, tabs, line breaks)
// dropped. Text beginning with "http://" or "https://" is a share link,
// scheme://host[:port]/CODE[#KEY]:
//   ReadPastedCode(" https://links.example/Ab3dE#k3y\n")
//     == {ServiceLocation{https, links.example, 443}, "Ab3dE", "k3y"}
//   ReadPastedCode("Ab3dE ") == {nullopt, "Ab3dE", nullopt}
// A link whose service is malformed (ParseServiceLocation's reasons), that
// holds no code, or whose code holds a query, is refused naming the link.
[[nodiscard]] StatusOr<PastedCode> ReadPastedCode(std::string_view pasted);

}  // namespace lumerin

#endif  // LUMERIN_SETTINGS_PASTED_CODE_H_
