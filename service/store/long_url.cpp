/*
 * Checks a long URL against four rules in turn (non-empty, length, scheme, bytes) and returns the
 * first broken rule's message for the client.
 */
#include "service/store/long_url.h"

#include "service/store/byte_class.h"

namespace lumerin {
namespace {

constexpr ByteClass kStorableBytes = ByteClass::Of([](unsigned char b) {
  return b > 0x20 && b < 0x7F && b != '"' && b != '\\' && b != '<' && b != '>';
});

}  // namespace

Status CheckLongUrl(std::string_view url) {
  if (url.empty()) return Status::Error("url is empty");
  if (url.size() > kMaxLongUrlLength) return Status::Error("url longer than 4096 bytes");
  if (!url.starts_with("http://") && !url.starts_with("https://")) {
    return Status::Error("url must begin with http:// or https://");
  }
  if (!kStorableBytes.ContainsAll(url)) {
    return Status::Error("url may hold only printable ASCII without space, \", \\, < and >");
  }
  return Status();
}

}  // namespace lumerin
