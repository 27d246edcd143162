#include "app/export.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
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

// The folders of the installed system: programs, libraries, settings and
// the system's own data. An export never goes there, whoever runs the
// program (root owns them all, so ownership alone would let root's export
// into /usr/bin, beyond the reach of the package manager).
constexpr std::array<std::string_view, 14> kSystemFolders = {
    "/usr", "/bin",  "/sbin", "/lib",  "/lib32", "/lib64", "/libx32",
    "/etc", "/boot", "/var",  "/snap", "/proc",  "/sys",   "/dev"};

// The most numbered names tried when the export's name is taken.
constexpr int kMaxExportCopies = 1000;

// Writes all of `bytes` to `file` and closes it; 0, or the errno value of
// the step that failed.
int WriteAndClose(int file, ByteView bytes) {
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

// Writes `bytes` as the whole content of the file at `path` (see
// WriteWholeFile); 0, or the errno value of the step that failed.
int WriteFile(const std::string& path, ByteView bytes) {
  if (path.empty()) return ENOENT;
  const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (file < 0) return errno;
  return WriteAndClose(file, bytes);
}

bool IsSystemFolder(const std::string& path) {
  if (path == "/") return true;
  return std::any_of(kSystemFolders.begin(), kSystemFolders.end(), [&path](std::string_view top) {
    return path.starts_with(top) && (path.size() == top.size() || path[top.size()] == '/');
  });
}

// Whether `path` is a directory of the user's own and, when
// `onlyTheUserWrites`, nobody else may write into it.
bool IsOwnFolder(const std::string& path, bool onlyTheUserWrites) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid() &&
         (!onlyTheUserWrites || (info.st_mode & (S_IWGRP | S_IWOTH)) == 0);
}

// Whether exports may go into the program's directory ("" is the root).
bool TakesExports(std::string_view directory) {
  const std::string path = directory.empty() ? std::string("/") : std::string(directory);
  return access(path.c_str(), W_OK | X_OK) == 0 && !IsSystemFolder(path) &&
         IsOwnFolder(path, /*onlyTheUserWrites=*/true) && !IsInBuildTree(directory);
}

// Creates and writes the export in `directory` under the first free name
// (see WriteExport), mode 0600; the path into `*path` (the last one tried
// on failure). 0, or the errno value of the step that failed.
int WriteNewExport(std::string_view directory, std::string_view dateTimeText, ByteView bytes,
                   std::string* path) {
  for (int copy = 1; copy <= kMaxExportCopies; ++copy) {
    *path = ExportFilePath(directory, dateTimeText, copy);
    // O_EXCL never opens what is there, a link included; O_NOFOLLOW says so
    // again for a link planted under the name.
    const int file =
        open(path->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    if (file >= 0) return WriteAndClose(file, bytes);
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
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

std::string ExportFilePath(std::string_view runDirectory, std::string_view dateTimeText, int copy) {
  std::string path(runDirectory);
  path += kExportFilePrefix;
  path += Utf8FromGb18030(dateTimeText);
  if (copy > 1) path += "-" + std::to_string(copy);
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
  outcome.inProgramDirectory = TakesExports(programDirectory);
  if (!outcome.inProgramDirectory) {
    std::error_code made;
    std::filesystem::create_directories(std::filesystem::path(documentsDirectory), made);
    if (!made && !IsOwnFolder(std::string(documentsDirectory), /*onlyTheUserWrites=*/false)) {
      made = std::make_error_code(std::errc::permission_denied);
    }
    if (made) {
      outcome.path = std::string(documentsDirectory);
      outcome.errorNumber = made.value();
      return outcome;
    }
  }
  outcome.errorNumber =
      WriteNewExport(outcome.inProgramDirectory ? programDirectory : documentsDirectory,
                     dateTimeText, bytes, &outcome.path);
  return outcome;
}

}  // namespace lumerin
