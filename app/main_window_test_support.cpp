/*
 * Blocks a test until the window reports no running job, giving up after timeoutMs.
 */
#include "app/main_window_test_support.h"

#include "testsupport/window/window_test_support.h"

namespace lumerin {

bool WaitForJob(const MainWindow& window, int timeoutMs) {
  return testsupport::WaitUntil([&window] { return !window.IsJobRunning(); }, timeoutMs);
}

}  // namespace lumerin
