#include "linkstore/adapters/slug_drawing.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

namespace lumerin {

StatusOr<Text> DrawSlug(std::string_view alphabet) {
  // Bytes at or above the largest multiple of the alphabet's size are thrown
  // away, so every character is equally likely.
  const std::size_t size = alphabet.size();
  const std::size_t usable = 256 - (256 % size);
  Text slug;
  std::array<std::uint8_t, 32> pool{};
  while (slug.size() < static_cast<std::size_t>(kSlugLength)) {
    const ssize_t got = getrandom(pool.data(), pool.size(), 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return InternalError(std::string("the random generator failed: ") + std::strerror(errno));
    }
    for (ssize_t i = 0; i < got && slug.size() < static_cast<std::size_t>(kSlugLength); ++i) {
      const std::uint8_t byte = pool[static_cast<std::size_t>(i)];
      if (byte < usable) slug += alphabet[byte % size];
    }
  }
  return slug;
}

}  // namespace lumerin
