// Texts for the benchmarks that shorten and restore.
#ifndef LUMERIN_BENCH_BENCH_TEXT_H_
#define LUMERIN_BENCH_BENCH_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <random>

#include "text/text_types.h"

namespace lumerin {

// `length` bytes from 1 to 255, different for every seed.
inline Text BenchText(int length, std::uint32_t seed) {
  std::mt19937 generator(seed);
  std::uniform_int_distribution<int> byte(1, 255);
  Text text(static_cast<std::size_t>(length), ' ');
  for (char& c : text) c = static_cast<char>(byte(generator));
  return text;
}

}  // namespace lumerin

#endif  // LUMERIN_BENCH_BENCH_TEXT_H_
