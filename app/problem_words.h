// The window's words for the failures that the layers below report in
// English: the start of the per-user service, the settings and pasted links. The fixed
// words are told in the user's language; paths, file:line origins and the
// system's own details are kept as they are.
#ifndef LUMERIN_APP_PROBLEM_WORDS_H_
#define LUMERIN_APP_PROBLEM_WORDS_H_

#include <QString>

#include "base/status.h"

namespace lumerin {

// Why the per-user service cannot be used, from a failure of
// EnsureLocalService (localservice/local_service.h): no service and no
// program to start, a started service that stopped or does not answer (with
// the socket's and the log's paths), or a socket folder that is not private;
// any other failure behind the words "the service on this machine could not
// be started".
[[nodiscard]] QString ServiceStartProblem(const Status& failure);

// Why the settings cannot be used, from a failure of LoadSettings
// (settings/settings.h): the words "the settings cannot be used", then the
// origin ("FILE:LINE", "LUMERIN_SERVICE") and the reason, whose fixed words
// are in the user's language when it is one of the settings' known reasons.
[[nodiscard]] QString SettingsProblem(const Status& failure);

// Why a pasted share link cannot be restored from, from a failure of
// ReadPastedCode (service_links.h, "the link LINK names no usable service:
// REASON" or "the link LINK is REASON"): the link, then whether its service is
// malformed or it holds no code of ours, with the reason's fixed words in
// the user's language as for SettingsProblem.
[[nodiscard]] QString LinkProblem(const Status& failure);

}  // namespace lumerin

#endif  // LUMERIN_APP_PROBLEM_WORDS_H_
