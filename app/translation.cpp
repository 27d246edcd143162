#include "app/translation.h"

#include <QCoreApplication>
#include <QString>

namespace lumerin {

std::unique_ptr<QTranslator> InstallTranslation(const QLocale& locale) {
  if (locale.language() == QLocale::Chinese) return nullptr;
  auto translator = std::make_unique<QTranslator>();
  // Built into the program (translations/lumerin_en.ts), so it cannot be
  // missing.
  if (!translator->load(QStringLiteral(":/i18n/lumerin_en.qm"))) return nullptr;
  QCoreApplication::installTranslator(translator.get());
  return translator;
}

}  // namespace lumerin
