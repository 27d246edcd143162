/*
 * Test helpers that drive Qt widgets: listing export files, running the event loop until a
 * condition holds, typing text as key events, and inspecting a context menu or a message box. The
 * last two start a zero-interval single-shot timer before the call that opens the popup. It fires
 * while that call runs the popup's nested event loop, as an executed menu or modal box does.
 */
#include "testsupport/window/window_test_support.h"

#include <QAbstractButton>
#include <QContextMenuEvent>
#include <QDeadlineTimer>
#include <QKeyEvent>
#include <QTest>
#include <string>

namespace lumerin::testsupport {

namespace fs = std::filesystem;

std::vector<fs::path> ExportFiles(const fs::path& directory) {
  std::vector<fs::path> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("Lumerin导出数据") && name.ends_with(".txt")) {
      files.push_back(entry.path());
    }
  }
  return files;
}

bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
  QDeadlineTimer deadline(timeoutMs);
  // Each pass handles pending events for at most 10 ms, so the deadline is checked often.
  while (!done() && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  // done is asked once more, so a condition met right at the deadline still counts.
  return done();
}

void TypeText(QWidget* widget, const QString& text) {
  for (const QChar character : text) {
    if (character == QLatin1Char('\n')) {
      QTest::keyClick(widget, Qt::Key_Return);
      continue;
    }
    // Key_unknown carries the character as the event's text, so characters outside Latin-1 reach
    // the widget too.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(character));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(character));
    QCoreApplication::sendEvent(widget, &press);
    QCoreApplication::sendEvent(widget, &release);
  }
}

void UseContextMenu(QWidget* widget, const std::function<void(QMenu& menu)>& use) {
  QTimer inspect;
  inspect.setSingleShot(true);
  inspect.setInterval(0);
  QObject::connect(&inspect, &QTimer::timeout, [&use] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu == nullptr) return;
    use(*menu);
    // A triggered entry has already closed the menu; otherwise closing it ends its exec, so the
    // sendEvent below returns.
    if (menu->isVisible()) menu->close();
  });
  inspect.start();
  const QPoint at = widget->rect().center();
  QContextMenuEvent event(QContextMenuEvent::Keyboard, at, widget->mapToGlobal(at));
  QApplication::sendEvent(widget, &event);
}

ShownMessage ClickAndAnswerMessage(QWidget* button) {
  ShownMessage message;
  // A timer of this frame, so that it cannot fire after the frame is gone.
  QTimer answer;
  answer.setSingleShot(true);
  answer.setInterval(0);
  QObject::connect(&answer, &QTimer::timeout, [&message] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    message.shown = true;
    message.caption = box->windowTitle();
    message.text = box->text();
    message.noIcon = box->icon() == QMessageBox::NoIcon;
    message.warningIcon = box->icon() == QMessageBox::Warning;
    // True only when there is exactly one button and it is the standard Ok.
    message.onlyOk = box->buttons().size() == 1 && box->standardButtons() == QMessageBox::Ok;
    message.applicationModal = box->windowModality() == Qt::ApplicationModal;
    message.ownerless = box->parentWidget() == nullptr;
    // Clicking OK ends the box's exec, so mouseClick below returns.
    box->button(QMessageBox::Ok)->click();
  });
  answer.start();
  QTest::mouseClick(button, Qt::LeftButton);
  return message;
}

}  // namespace lumerin::testsupport
