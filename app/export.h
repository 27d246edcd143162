// The export of the restored text: where the file goes, what it is called and
// how it is written. No Qt here; the window's export handler hands WriteExport
// the box's text and shows the outcome.
//
// The file is a directory + "/Lumerin导出数据" + DateTimeText(now) + ".txt",
// for example /opt/lumerin/Lumerin导出数据2015年3月7日21时4分9秒.txt (with "-2",
// "-3"... before ".txt" when that name is taken), and holds exactly the bytes
// it is given, nothing added (the window gives the box's text in the
// system's encoding, UTF-8 on Linux, with its own line breaks). It is the
// user's alone (mode 0600), always a new file: nothing that stands under its
// name is opened, overwritten or followed (a link planted there included).
// The directory is the program's own when it is the user's, nobody else may
// write there, it is no system folder and not a build tree; else the user's
// documents folder.
// Paths are file-system bytes (UTF-8 on Linux), not Text.
#ifndef LUMERIN_APP_EXPORT_H_
#define LUMERIN_APP_EXPORT_H_

#include <string>
#include <string_view>

#include "base/status.h"
#include "text/text_types.h"

namespace lumerin {

// A local date and time in whole seconds, as a calendar shows it.
struct LocalDateTime {
  int year = 1970;
  int month = 1;  // 1 to 12
  int day = 1;    // 1 to 31
  int hour = 0;   // 0 to 23
  int minute = 0;
  int second = 0;
};

// The current local date and time, read from the clock once.
[[nodiscard]] LocalDateTime CurrentLocalDateTime();

// The stamp of the export file name, in GB18030: the date as year "年" month
// "月" day "日", then the time by the first rule that applies: a non-zero
// second gives hour "时" minute "分" second "秒"; else a non-zero minute gives
// hour "时" minute "分"; else a non-zero hour gives hour "时"; exact midnight
// gives nothing. Plain decimal numbers without leading zeros.
//   DateTimeText({2015, 3, 7, 21, 4, 0}) == Gb18030FromUtf8("2015年3月7日21时4分")
[[nodiscard]] Text DateTimeText(const LocalDateTime& when);

// The export file's path: `runDirectory` + "/Lumerin导出数据" + the stamp
// `dateTimeText` (GB18030, turned into UTF-8 for the file system), then
// "-" + `copy` when `copy` is above 1, then ".txt".
//   ExportFilePath("/d", stamp, 2) == "/d/Lumerin导出数据" + stamp + "-2.txt"
[[nodiscard]] std::string ExportFilePath(std::string_view runDirectory,
                                         std::string_view dateTimeText, int copy = 1);

// Writes `bytes` as the whole content of the file at `path`, creating it
// (mode 0666 less the umask) or emptying it first; an empty `bytes` leaves a
// file of 0 bytes. Nothing else is written: no byte order mark, no terminator.
// On failure the message is the system's description of the errno value that
// stopped the write, in the user's locale (an empty path fails as ENOENT
// does); a file created or emptied before a write failed is left as it is.
[[nodiscard]] Status WriteWholeFile(const std::string& path, ByteView bytes);

// Whether `directory` lies in a CMake build tree: it or a directory above it
// holds a CMakeCache.txt. A program run from there is a developer's build,
// and its exports do not belong among the object files.
[[nodiscard]] bool IsInBuildTree(std::string_view directory);

// Where an export went, or why it could not be written.
struct ExportOutcome {
  // The file written, or the one that could not be written (or, when the
  // documents folder could not be made, that folder).
  std::string path;
  // The file is in the program's directory, not in the documents folder.
  bool inProgramDirectory = false;
  // 0 on success; else the errno value of the step that failed.
  int errorNumber = 0;

  [[nodiscard]] bool ok() const { return errorNumber == 0; }
};

// Writes `bytes` as a new export file stamped `dateTimeText`, mode 0600, at
// the first path of ExportFilePath (copy 1, 2, ... up to 1000) where nothing
// stands yet: into `programDirectory` (RunDirectory(); empty for the root)
// when the user may create files there, owns it, nobody else may write
// there, and it is neither a system folder (/usr, /bin, /etc, /var...) nor
// in a build tree; else into `documentsDirectory`, which is made with its
// parents when missing and must belong to the user (EACCES otherwise).
// Nothing existing is ever opened or replaced.
[[nodiscard]] ExportOutcome WriteExport(std::string_view programDirectory,
                                        std::string_view documentsDirectory,
                                        std::string_view dateTimeText, ByteView bytes);

}  // namespace lumerin

#endif  // LUMERIN_APP_EXPORT_H_
