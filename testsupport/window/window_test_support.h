// Helpers shared by the window tests: finding controls by name, the export
// files, typing, and answering the modal message box. A temporary run
// directory comes from testsupport/files.
#ifndef LUMERIN_TESTSUPPORT_WINDOW_WINDOW_TEST_SUPPORT_H_
#define LUMERIN_TESTSUPPORT_WINDOW_WINDOW_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <QTimer>
#include <filesystem>
#include <string>
#include <vector>

#include "app/main_window.h"

namespace lumerin::testsupport {

// The control named `name` of `window`; fails the test when there is none.
template <typename Control>
Control* Find(const QWidget& window, const QString& name) {
  auto* control = window.findChild<Control*>(name);
  EXPECT_NE(control, nullptr) << name.toStdString();
  return control;
}

// The export files (Lumerin导出数据*.txt) in `directory`.
[[nodiscard]] std::vector<std::filesystem::path> ExportFiles(
    const std::filesystem::path& directory);

// Waits, handling events, until `window` runs no shortening or restoring;
// false when one still runs after `timeoutMs`.
[[nodiscard]] bool WaitForJob(const MainWindow& window, int timeoutMs = 30000);

// Types `text` into `widget` key by key, as a keyboard or an input method
// would: each "\n" is the Enter key, every other character a key press that
// carries it (QTest::keyClicks takes Latin-1 only).
void TypeText(QWidget* widget, const QString& text);

// What the modal message box showed.
struct ShownMessage {
  bool shown = false;
  QString caption;
  QString text;
  bool noIcon = false;
  bool onlyOk = false;
  bool applicationModal = false;
  bool ownerless = false;
};

// Clicks `button` and answers the modal message box it opens with OK, from a
// zero-length timer; returns what the box showed.
ShownMessage ClickAndAnswerMessage(QWidget* button);

}  // namespace lumerin::testsupport

#endif  // LUMERIN_TESTSUPPORT_WINDOW_WINDOW_TEST_SUPPORT_H_
