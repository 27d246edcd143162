// What the window tests need of MainWindow beyond the generic widget helpers
// of testsupport/window.
#ifndef LUMERIN_APP_MAIN_WINDOW_TEST_SUPPORT_H_
#define LUMERIN_APP_MAIN_WINDOW_TEST_SUPPORT_H_

#include "app/main_window.h"

namespace lumerin {

// Waits, handling events, until `window` runs no shortening or restoring;
// false when one still runs after `timeoutMs`.
[[nodiscard]] bool WaitForJob(const MainWindow& window, int timeoutMs = 30000);

}  // namespace lumerin

#endif  // LUMERIN_APP_MAIN_WINDOW_TEST_SUPPORT_H_
