// The check behind the settings dialog's button: whether the shared service
// that settings name answers as a link service of their kind.
#ifndef LUMERIN_APP_SETTINGS_CHECK_H_
#define LUMERIN_APP_SETTINGS_CHECK_H_

#include <stop_token>

#include "base/status.h"
#include "linkstore/service_check.h"
#include "settings/settings.h"

namespace lumerin {

// Opens the service `settings` name (service, kind, ca-file, credentials)
// and checks it with CheckLinkService: our own kind must also answer its
// health page. Fails, sending nothing, when the settings name no usable
// shared service (the message says which setting to change; it never holds a
// credential). Each request is bounded by ten seconds and abandoned on
// `stop`. Blocks: for a worker thread, never the window's.
[[nodiscard]] StatusOr<ServiceCheck> CheckServiceSettings(const Settings& settings,
                                                          std::stop_token stop = {});

}  // namespace lumerin

#endif  // LUMERIN_APP_SETTINGS_CHECK_H_
