// What the window says after an export, in the user's language: where the
// file went, or why it could not be written.
#ifndef LUMERIN_APP_EXPORT_MESSAGE_H_
#define LUMERIN_APP_EXPORT_MESSAGE_H_

#include <QString>

#include "app/export.h"

namespace lumerin {

// For a file in the program's directory the fixed confirmation
// "txt导出成功，在当前软件运行目录下。" with its signature line; for one
// in the documents folder a confirmation that names that folder; for a
// failure the words "export failed", the path and the reason. In every case
// the full path stands on a line of its own.
[[nodiscard]] QString ExportMessage(const ExportOutcome& outcome);

// Why a file could not be written, for the errno value `errorNumber`, in the
// user's language (the system's own description is English on most systems
// and would stand out in a Chinese sentence).
[[nodiscard]] QString FileErrorReason(int errorNumber);

}  // namespace lumerin

#endif  // LUMERIN_APP_EXPORT_MESSAGE_H_
