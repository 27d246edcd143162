#include "service/accesslog/log_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace lumerin {
namespace {

int OpenForAppend(const std::string& path) {
  return ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0640);
}

}  // namespace

LogWriter::LogWriter(int fd) : LogWriter(fd, std::string()) {}

LogWriter::LogWriter(int fd, std::string path) : fd_(fd), path_(std::move(path)) {
  thread_.Start([this] { Run(); });
}

StatusOr<std::unique_ptr<LogWriter>> LogWriter::OpenFile(const std::string& path) {
  const int fd = OpenForAppend(path);
  if (fd < 0) {
    return Status::Error("cannot open the access log " + path + ": " + std::strerror(errno));
  }
  return std::unique_ptr<LogWriter>(new LogWriter(fd, path));
}

LogWriter::~LogWriter() {
  Stop();
  if (!path_.empty()) ::close(fd_);
}

void LogWriter::Write(std::string_view line) {
  std::lock_guard<std::mutex> lock(mutex_);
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

void LogWriter::Reopen() {
  if (path_.empty()) return;
  std::lock_guard<std::mutex> lock(mutex_);
  reopen_ = true;
  wake_.notify_one();
}

void LogWriter::Stop() {
  thread_.StopAndJoin([this] {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    wake_.notify_one();
  });
}

void LogWriter::Run() {
  std::string writing;
  while (true) {
    bool reopen = false;
    std::size_t dropped = 0;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || reopen_ || !buffered_.empty(); });
      // Lines gather for a moment, so that a busy service writes many with
      // one call and its threads seldom have to wake this one.
      wake_.wait_for(lock, kGatherTime,
                     [this] { return stopping_ || buffered_.size() >= kGatherBytes; });
      if (stopping_ && buffered_.empty()) return;
      writing.swap(buffered_);
      std::swap(reopen, reopen_);
      std::swap(dropped, dropped_);
    }
    if (reopen) OpenPathAgain();
    WriteAllOrDrop(fd_, writing);
    writing.clear();
    if (dropped > 0) {
      WriteAllOrDrop(fd_, "linkd: " + std::to_string(dropped) +
                              " log lines dropped: the log could not keep up\n");
    }
  }
}

void LogWriter::OpenPathAgain() {
  const int fd = OpenForAppend(path_);
  if (fd < 0) return;
  ::close(fd_);
  fd_ = fd;
}

void WriteAllOrDrop(int fd, std::string_view text) {
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    written += static_cast<std::size_t>(n);
  }
}

}  // namespace lumerin
