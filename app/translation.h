// The window's language. Its captions and messages are written in Chinese and
// shown as written in a Chinese locale; a user whose locale is not Chinese
// gets them in English, through the translation built from
// translations/lumerin_en.ts.
#ifndef LUMERIN_APP_TRANSLATION_H_
#define LUMERIN_APP_TRANSLATION_H_

#include <QLocale>
#include <QTranslator>
#include <memory>

namespace lumerin {

// Installs the translation for `locale` into the application and returns it;
// the application uses it until the returned translator is destroyed. For a
// Chinese locale nothing is installed and the result is null: the captions
// stand as they are written.
[[nodiscard]] std::unique_ptr<QTranslator> InstallTranslation(const QLocale& locale);

}  // namespace lumerin

#endif  // LUMERIN_APP_TRANSLATION_H_
