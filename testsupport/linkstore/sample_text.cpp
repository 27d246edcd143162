/*
 * Fills a Text with `length` bytes, each from 1 to 255, drawn by a Mersenne Twister seeded with
 * `seed`.
 */
#include "testsupport/linkstore/sample_text.h"

#include <random>

namespace lumerin::testsupport {

Text SampleText(int length, std::uint32_t seed) {
  std::mt19937 generator(seed);
  std::uniform_int_distribution<int> byte(1, 255);
  Text text;
  // A zero or negative length reserves nothing and skips the loop, giving an empty text.
  text.reserve(static_cast<std::size_t>(length > 0 ? length : 0));
  for (int k = 0; k < length; ++k) text.push_back(static_cast<char>(byte(generator)));
  return text;
}

}  // namespace lumerin::testsupport
