#include "app/export.h"

#include <errno.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <system_error>

#include "text/ansi_conversion.h"
#include "text/text_basic.h"
#include "text/text_convert.h"

namespace lumerin {

namespace {

// The date and time units of the stamp, in GB18030.
constexpr std::string_view kYear = "\xC4\xEA";    // 年
constexpr std::string_view kMonth = "\xD4\xC2";   // 月
constexpr std::string_view kDay = "\xC8\xD5";     // 日
constexpr std::string_view kHour = "\xCA\xB1";    // 时
constexpr std::string_view kMinute = "\xB7\xD6";  // 分
constexpr std::string_view kSecond = "\xC3\xEB";  // 秒

// The file name in front of the stamp, in UTF-8 as the file system takes it.
constexpr std::string_view kExportFilePrefix = "/Lumerin导出数据";
constexpr std::string_view kExportFileSuffix = ".txt";

// Writes `bytes` as the whole content of the file at `path` (see
// WriteWholeFile); 0, or the errno value of the step that failed.
int WriteFile(const std::string& path, ByteView bytes) {
  if (path.empty()) return ENOENT;
  const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (file < 0) return errno;
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t step = write(file, bytes.data() + written, bytes.size() - written);
    if (step < 0 && errno == EINTR) continue;
    if (step <= 0) {
      const int failure = step < 0 ? errno : EIO;  // 0 would repeat for ever
      close(file);
      return failure;
    }
    written += static_cast<std::size_t>(step);
  }
  // A delayed write error (a full disk on a network file system) shows here.
  if (close(file) != 0 && errno != EINTR) return errno;
  return 0;
}

// Whether the user may create files in `directory` ("" is the root).
bool AcceptsNewFiles(std::string_view directory) {
  const std::string path = directory.empty() ? std::string("/") : std::string(directory);
  return access(path.c_str(), W_OK | X_OK) == 0;
}

}  // namespace

LocalDateTime CurrentLocalDateTime() {
  const time_t now = time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  return LocalDateTime{.year = local.tm_year + 1900,
                       .month = local.tm_mon + 1,
                       .day = local.tm_mday,
                       .hour = local.tm_hour,
                       .minute = local.tm_min,
                       .second = local.tm_sec};
}

Text DateTimeText(const LocalDateTime& when) {
  const Text date = ConcatText({NumberToText(when.year), kYear, NumberToText(when.month), kMonth,
                                NumberToText(when.day), kDay});
  if (when.second != 0) {
    return ConcatText({date, NumberToText(when.hour), kHour, NumberToText(when.minute), kMinute,
                       NumberToText(when.second), kSecond});
  }
  if (when.minute != 0) {
    return ConcatText({date, NumberToText(when.hour), kHour, NumberToText(when.minute), kMinute});
  }
  if (when.hour != 0) return ConcatText({date, NumberToText(when.hour), kHour});
  return date;
}

std::string ExportFilePath(std::string_view runDirectory, std::string_view dateTimeText) {
  std::string path(runDirectory);
  path += kExportFilePrefix;
  path += Utf8FromGb18030(dateTimeText);
  path += kExportFileSuffix;
  return path;
}

Status WriteWholeFile(const std::string& path, ByteView bytes) {
  const int failure = WriteFile(path, bytes);
  if (failure != 0) return Status::Error(std::system_category().message(failure));
  return Status();
}

bool IsInBuildTree(std::string_view directory) {
  std::filesystem::path here =
      directory.empty() ? std::filesystem::path("/") : std::filesystem::path(directory);
  for (;;) {
    std::error_code ignored;
    if (std::filesystem::is_regular_file(here / "CMakeCache.txt", ignored)) return true;
    if (!here.has_relative_path()) return false;  // the root
    here = here.parent_path();
  }
}

ExportOutcome WriteExport(std::string_view programDirectory, std::string_view documentsDirectory,
                          std::string_view dateTimeText, ByteView bytes) {
  ExportOutcome outcome;
  outcome.inProgramDirectory =
      AcceptsNewFiles(programDirectory) && !IsInBuildTree(programDirectory);
  if (!outcome.inProgramDirectory) {
    std::error_code made;
    std::filesystem::create_directories(std::filesystem::path(documentsDirectory), made);
    if (made) {
      outcome.path = std::string(documentsDirectory);
      outcome.errorNumber = made.value();
      return outcome;
    }
  }
  outcome.path = ExportFilePath(outcome.inProgramDirectory ? programDirectory : documentsDirectory,
                                dateTimeText);
  outcome.errorNumber = WriteFile(outcome.path, bytes);
  return outcome;
}

}  // namespace lumerin
