/*
 * Implements LogWriter. Producer threads append lines to a mutex-guarded buffer, and one writer
 * thread, started by the constructor, takes the whole buffer at a time and writes it with
 * WriteAll, keeping count of lines dropped or lost. Output puts a one-line count of lost lines
 * ahead of the next lines written. It sends the notice callback one message when writing starts
 * failing and one when it works again. Reopen hands over a new descriptor through reopened_, and
 * the optional SizeRotation is checked after each write.
 */
#include "service/accesslog/log_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace lumerin {
namespace {

int OpenForAppend(const std::string& path) {
  return ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
}

// Writes `text` to `fd` through short writes and interruptions; the bytes
// written, and the errno of the failure when not all were.
std::size_t WriteAll(int fd, std::string_view text, int* error) {
  std::size_t written = 0;
  *error = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes is taken as an EIO failure rather than retried.
    if (n <= 0) {
      *error = n < 0 ? errno : EIO;
      break;
    }
    written += static_cast<std::size_t>(n);
  }
  return written;
}

}  // namespace

LogWriter::LogWriter(int fd, std::string name, LogNotice notice,
                     std::optional<SizeRotation> rotation)
    : LogWriter(fd, std::string(), std::move(name), std::move(notice), std::move(rotation)) {}

LogWriter::LogWriter(int fd, std::string path, std::string name, LogNotice notice,
                     std::optional<SizeRotation> rotation)
    : fd_(fd),
      path_(std::move(path)),
      name_(std::move(name)),
      notice_(std::move(notice)),
      rotation_(std::move(rotation)) {
  thread_.Start([this] { Run(); });
}

StatusOr<std::unique_ptr<LogWriter>> LogWriter::OpenFile(const std::string& path,
                                                         LogNotice notice) {
  const int fd = OpenForAppend(path);
  if (fd < 0) {
    return Status::Error("cannot open the access log " + path + ": " + std::strerror(errno));
  }
  return std::unique_ptr<LogWriter>(
      new LogWriter(fd, path, "access log " + path, std::move(notice), std::nullopt));
}

LogWriter::~LogWriter() {
  Stop();
  // An empty path means fd_ is the caller's and stays open.
  if (!path_.empty()) ::close(fd_);
  if (reopened_ >= 0) ::close(reopened_);
}

void LogWriter::Write(std::string_view line) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A line that would take the buffer past 8 MiB is dropped whole and only counted, as is any line
  // after Stop.
  if (stopping_ || buffered_.size() + line.size() > kMaxBufferedBytes) {
    ++dropped_;
    return;
  }
  const std::size_t before = buffered_.size();
  buffered_ += line;
  // The writer thread waits for a first line, then for a full buffer.
  if (before == 0 || (before < kGatherBytes && buffered_.size() >= kGatherBytes)) {
    wake_.notify_one();
  }
}

Status LogWriter::Reopen() {
  if (path_.empty()) return Status();
  const int fd = OpenForAppend(path_);
  if (fd < 0) {
    return Status::Error("cannot reopen the access log " + path_ + ": " + std::strerror(errno) +
                         "; lines go on to the file it had open");
  }
  std::lock_guard<std::mutex> lock(mutex_);
  if (reopened_ >= 0) ::close(reopened_);
  reopened_ = fd;
  wake_.notify_one();
  return Status();
}

void LogWriter::Stop() {
  thread_.StopAndJoin([this] {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    wake_.notify_one();
  });
}

void LogWriter::Tell(const std::string& message) const {
  if (notice_) notice_(message);
}

void LogWriter::Run() {
  std::string writing;
  while (true) {
    int reopened = -1;
    std::size_t dropped = 0;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || reopened_ >= 0 || !buffered_.empty(); });
      // Lines gather for a moment, so that a busy service writes many with
      // one call and its threads seldom have to wake this one.
      wake_.wait_for(lock, kGatherTime,
                     [this] { return stopping_ || buffered_.size() >= kGatherBytes; });
      // The loop ends only when nothing is pending, so a last buffer, drop count or reopened
      // descriptor is handled before Stop returns.
      if (stopping_ && buffered_.empty() && dropped_ == 0 && reopened_ < 0) break;
      writing.swap(buffered_);
      std::swap(reopened, reopened_);
      std::swap(dropped, dropped_);
    }
    // The old descriptor is closed before this batch is written, so the batch goes to the new
    // file.
    if (reopened >= 0) {
      ::close(fd_);
      fd_ = reopened;
    }
    Output(writing);
    writing.clear();
    // Dropped lines came after those written; the count goes before the next.
    if (dropped > 0) {
      lost_ += dropped;
      lostReason_ = "the log could not keep up";
    }
    if (rotation_.has_value()) {
      const Status rotated = rotation_->RotateIfFull();
      // Equal means the state changed (a first failure, or a first success after failures), so
      // each change is told once.
      if (rotated.ok() == rotationFailing_) {
        rotationFailing_ = !rotated.ok();
        Tell(rotated.ok() ? "the log " + rotation_->path() + " rotates again" : rotated.message());
      }
    }
  }
  // The last count, if any, closes the log.
  if (lost_ > 0 || cutOff_) Output("");
}

void LogWriter::Output(const std::string& lines) {
  int error = 0;
  if (lost_ > 0 || cutOff_) {
    // The gap is marked where it is, before the lines after it.
    std::string count = cutOff_ ? "\n" : "";
    if (lost_ > 0) {
      count +=
          "linkd: " + name_ + ": " + std::to_string(lost_) + " lines lost: " + lostReason_ + "\n";
    }
    const std::size_t written = WriteAll(fd_, count, &error);
    if (error == 0) {
      if (failing_) {
        Tell(name_ + " is written again; " + std::to_string(lost_) +
             " lines were lost meanwhile (" + lostReason_ + ")");
      }
      lost_ = 0;
      cutOff_ = false;
      failing_ = false;
    } else if (written > 0 && count[written - 1] != '\n') {
      cutOff_ = true;
    } else if (written > 0) {
      cutOff_ = false;
    }
  }
  std::size_t written = 0;
  // If the count failed, no lines are tried, and all of them are counted lost.
  if (error == 0 && !lines.empty()) written = WriteAll(fd_, lines, &error);
  if (error == 0) return;
  // Every line not written whole is lost.
  lost_ += static_cast<std::size_t>(
      std::count(lines.begin() + static_cast<std::ptrdiff_t>(written), lines.end(), '\n'));
  if (written > 0 && lines[written - 1] != '\n') cutOff_ = true;
  lostReason_ = std::strerror(error);
  if (!failing_) {
    failing_ = true;
    Tell("cannot write the " + name_ + ": " + lostReason_ +
         "; lost lines are counted until it can be written again");
  }
}

void WriteAllOrDrop(int fd, std::string_view text) {
  int error = 0;
  (void)WriteAll(fd, text, &error);
}

}  // namespace lumerin
