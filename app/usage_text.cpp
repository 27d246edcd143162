#include "app/usage_text.h"

#include <QCoreApplication>
#include <QFile>

namespace lumerin {

Text UsageText() {
  // The resource's name is itself a translated string: the English
  // translation names the English file, so the text always follows the
  // captions' language.
  QFile file(QCoreApplication::translate("lumerin::UsageText", ":/usage/zh_CN.gb18030.txt"));
  if (!file.open(QIODevice::ReadOnly)) return Text();
  const QByteArray bytes = file.readAll();
  return Text(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

}  // namespace lumerin
