// Random short codes from the kernel's cryptographically secure generator.
//
// Codes must not be guessable from one another (a code is the only key to a
// record), so they come from getrandom(2), never from a seeded engine. Each
// character is drawn without bias from the 31 of kCodeAlphabet, and a code
// that spells one of kReservedNames is drawn again: no backend can store one.
#ifndef LUMERIN_SERVICE_STORE_CODE_GENERATOR_H_
#define LUMERIN_SERVICE_STORE_CODE_GENERATOR_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "base/status.h"

namespace lumerin {

// Fills its span with random bytes, or says why it could not.
using RandomBytes = std::function<Status(std::span<std::uint8_t>)>;

// getrandom(2), retried when a signal interrupts it.
[[nodiscard]] Status KernelRandomBytes(std::span<std::uint8_t> bytes);

// Draws codes; keeps a buffer of random bytes so that a code rarely costs a
// system call. Not thread-safe: each thread that draws owns a generator.
class CodeGenerator {
 public:
  // Draws from the kernel's generator.
  CodeGenerator() = default;
  // Draws from `source` instead, for tests that must see what a given byte
  // stream gives.
  explicit CodeGenerator(RandomBytes source) : source_(std::move(source)) {}

  // `length` random characters of kCodeAlphabet, never one of
  // kReservedNames. Fails only when the random source fails.
  [[nodiscard]] StatusOr<std::string> Draw(std::size_t length);

 private:
  [[nodiscard]] StatusOr<std::string> DrawAny(std::size_t length);

  RandomBytes source_ = KernelRandomBytes;
  std::array<std::uint8_t, 256> pool_{};
  std::size_t used_ = pool_.size();
};

}  // namespace lumerin

#endif  // LUMERIN_SERVICE_STORE_CODE_GENERATOR_H_
