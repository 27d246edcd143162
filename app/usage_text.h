// The usage text 编辑框1 opens with: how to use the window, in the window's
// language.
#ifndef LUMERIN_APP_USAGE_TEXT_H_
#define LUMERIN_APP_USAGE_TEXT_H_

#include "text/text_types.h"

namespace lumerin {

// The usage text as GB18030 with CR LF line breaks: the Chinese one while the
// window speaks Chinese, the English one once the English translation is
// installed (translation.h), so it names the captions the window shows.
[[nodiscard]] Text UsageText();

}  // namespace lumerin

#endif  // LUMERIN_APP_USAGE_TEXT_H_
