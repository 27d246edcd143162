/*
 * Both public calls share one helper that builds a box on the stack with a single OK button and
 * blocks in exec() until the user dismisses it.
 */
#include "app/message_box.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace lumerin {

namespace {

void Show(QMessageBox::Icon icon, const QString& caption, const QString& text) {
  QMessageBox box(icon, caption, text, QMessageBox::Ok);
  // Plain text, so markup-like characters in a failure message show as typed.
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

}  // namespace

void ShowMessage(const QString& text) {
  Show(QMessageBox::NoIcon, QCoreApplication::translate("lumerin::ShowMessage", "信息："), text);
}

void ShowWarning(const QString& text) {
  Show(QMessageBox::Warning, QCoreApplication::translate("lumerin::ShowMessage", "警告："), text);
}

}  // namespace lumerin
