#include "service/store/code_generator.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

#include "service/store/short_code.h"

namespace lumerin {
namespace {

// The largest multiple of the alphabet's size that fits a byte; bytes at or
// above it are dropped so that every character is equally likely.
constexpr std::size_t kUnbiasedLimit = 256 - 256 % kCodeAlphabet.size();

}  // namespace

Status KernelRandomBytes(std::span<std::uint8_t> bytes) {
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return Status::Error(std::string("getrandom failed: ") + std::strerror(errno));
    }
    filled += static_cast<std::size_t>(got);
  }
  return Status();
}

StatusOr<std::string> CodeGenerator::DrawAny(std::size_t length) {
  std::string code;
  while (code.size() < length) {
    if (used_ == pool_.size()) {
      if (Status status = source_(pool_); !status.ok()) return status;
      used_ = 0;
    }
    const std::uint8_t byte = pool_[used_++];
    if (byte < kUnbiasedLimit) code.push_back(kCodeAlphabet[byte % kCodeAlphabet.size()]);
  }
  return code;
}

StatusOr<std::string> CodeGenerator::Draw(std::size_t length) {
  while (true) {
    StatusOr<std::string> code = DrawAny(length);
    if (!code.ok() || !IsReservedName(*code)) return code;
  }
}

}  // namespace lumerin
