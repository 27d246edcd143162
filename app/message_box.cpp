#include "app/message_box.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace lumerin {

void ShowMessage(const QString& text) {
  QMessageBox box(QMessageBox::NoIcon,
                  QCoreApplication::translate("lumerin::ShowMessage", "信息："), text,
                  QMessageBox::Ok);
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

}  // namespace lumerin
