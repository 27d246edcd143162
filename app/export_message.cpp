/*
 * Turns an ExportOutcome into the sentence the window shows. Message decodes the path from
 * file-system bytes, then picks the failure, program-directory or documents-folder wording; Reason
 * maps errno values to short phrases, several values sharing one. Both free functions only forward
 * into the class, so every tr() call runs in the translation context lumerin::ExportMessageWords.
 */
#include "app/export_message.h"

#include <errno.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

namespace lumerin {

// The translation context of the export's words.
class ExportMessageWords {
  Q_DECLARE_TR_FUNCTIONS(lumerin::ExportMessageWords)

 public:
  static QString Reason(int errorNumber) {
    switch (errorNumber) {
      case EACCES:
      case EPERM:
        return tr("没有在这里写入文件的权限");
      case EROFS:
        return tr("这个位置是只读的");
      case ENOSPC:
      case EDQUOT:
        return tr("磁盘空间不足");
      case ENOENT:
        return tr("文件夹不存在");
      case ENOTDIR:
        return tr("路径中有一项不是文件夹");
      case EISDIR:
        return tr("已有同名的文件夹");
      case ENAMETOOLONG:
        return tr("路径太长");
      case EIO:
        return tr("读写磁盘时出错");
      case EBUSY:
      case ETXTBSY:
        return tr("文件正被占用");
      case EMFILE:
      case ENFILE:
        return tr("打开的文件太多");
      default:
        // Any errno value not listed still gives a message, with its number, e.g. 22 for EINVAL.
        return tr("系统错误 %1").arg(errorNumber);
    }
  }

  static QString Message(const ExportOutcome& outcome) {
    // decodeName reads the path as file-system bytes in the local encoding, so a Chinese folder
    // name shows correctly.
    const QString path = QFile::decodeName(outcome.path.c_str());
    if (!outcome.ok()) {
      // Both placeholders are filled in one pass, so a '%' inside the path is never taken as a
      // placeholder.
      return tr("导出失败：无法写入\n%1\n%2").arg(path, Reason(outcome.errorNumber));
    }
    if (outcome.inProgramDirectory) {
      return tr("txt导出成功，在当前软件运行目录下。\nBy：Oskavel") + QLatin1Char('\n') + path;
    }
    // QFileInfo::path() is the part before the last '/': for /home/u/文档/x.txt it gives /home/u/文档.
    return tr("txt导出成功，在文件夹 %1 下。\nBy：Oskavel").arg(QFileInfo(path).path()) +
           QLatin1Char('\n') + path;
  }
};

QString ExportMessage(const ExportOutcome& outcome) { return ExportMessageWords::Message(outcome); }

QString FileErrorReason(int errorNumber) { return ExportMessageWords::Reason(errorNumber); }

}  // namespace lumerin
