// Sets of bytes tested by table lookup, for the checks that run over every
// byte of a request body (a long URL is checked byte by byte twice per
// create: once as it is form-decoded, once as it is validated).
#ifndef LUMERIN_SERVICE_STORE_BYTE_CLASS_H_
#define LUMERIN_SERVICE_STORE_BYTE_CLASS_H_

#include <array>
#include <cstddef>
#include <string_view>

namespace lumerin {

class ByteClass {
 public:
  // The bytes for which `member(byte)` holds.
  template <typename Predicate>
  static constexpr ByteClass Of(Predicate member) {
    ByteClass byteClass;
    for (std::size_t b = 0; b < byteClass.members_.size(); ++b) {
      byteClass.members_[b] = member(static_cast<unsigned char>(b));
    }
    return byteClass;
  }

  [[nodiscard]] constexpr bool Contains(char c) const {
    return members_[static_cast<unsigned char>(c)];
  }

  // The index of the first byte of `text` at or after `from` that is not a
  // member, or text.size() when there is none.
  [[nodiscard]] constexpr std::size_t FirstNonMember(std::string_view text,
                                                     std::size_t from = 0) const {
    while (from < text.size() && Contains(text[from])) ++from;
    return from;
  }

  [[nodiscard]] constexpr bool ContainsAll(std::string_view text) const {
    return FirstNonMember(text) == text.size();
  }

 private:
  std::array<bool, 256> members_{};
};

}  // namespace lumerin

#endif  // LUMERIN_SERVICE_STORE_BYTE_CLASS_H_
