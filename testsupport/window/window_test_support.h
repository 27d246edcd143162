// Helpers for tests of Qt widgets on the offscreen platform: finding controls
// by object name, the export files, waiting while events are handled, typing,
// and answering the modal message box. They know no window class of the
// program; a temporary run directory comes from testsupport/files.
#ifndef LUMERIN_TESTSUPPORT_WINDOW_WINDOW_TEST_SUPPORT_H_
#define LUMERIN_TESTSUPPORT_WINDOW_WINDOW_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <vector>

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

// Handles events until `done` returns true; false when it still returns false
// after `timeoutMs`.
[[nodiscard]] bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 30000);

// Types `text` into `widget` key by key, as a keyboard or an input method
// would: each "\n" is the Enter key, every other character a key press that
// carries it (QTest::keyClicks takes Latin-1 only).
void TypeText(QWidget* widget, const QString& text);

// Opens the context menu of `widget` as the menu key does, calls `use` with
// the menu while it shows, then closes it (unless `use` triggered an entry,
// which closes it).
void UseContextMenu(QWidget* widget, const std::function<void(QMenu& menu)>& use);

// What the modal message box showed.
struct ShownMessage {
  bool shown = false;
  QString caption;
  QString text;
  bool noIcon = false;
  bool warningIcon = false;
  bool onlyOk = false;
  bool applicationModal = false;
  bool ownerless = false;
};

// Clicks `button` and answers the modal message box it opens with OK, from a
// zero-length timer; returns what the box showed.
ShownMessage ClickAndAnswerMessage(QWidget* button);

}  // namespace lumerin::testsupport

#endif  // LUMERIN_TESTSUPPORT_WINDOW_WINDOW_TEST_SUPPORT_H_
