// The program's message boxes: one OK button, no owner window, modal for the
// whole program, so the main window takes no input until the box is
// dismissed. Captions are written in Chinese and translated where the user's
// language is not.
#ifndef LUMERIN_APP_MESSAGE_BOX_H_
#define LUMERIN_APP_MESSAGE_BOX_H_

#include <QString>

namespace lumerin {

// Information (an export written, say): caption "信息：", no icon. Shows
// `text` (a "\n" starts a new line) and returns once the user has dismissed
// the box.
void ShowMessage(const QString& text);

// A failure (an export that could not be written, a service that cannot be
// started, settings that cannot be used): caption "警告：" and the warning
// icon; otherwise as ShowMessage.
void ShowWarning(const QString& text);

}  // namespace lumerin

#endif  // LUMERIN_APP_MESSAGE_BOX_H_
