// A stand-in for a link service in the codec's tests: long URLs kept under
// codes in memory, and the part fetcher OpenStrong takes over them. The codec
// sends nothing, so nothing real is needed here.
#ifndef LUMERIN_CODEC_STRONG_STRONG_TEST_SERVICE_H_
#define LUMERIN_CODEC_STRONG_STRONG_TEST_SERVICE_H_

#include <map>
#include <string>
#include <vector>

#include "codec/strong/strong_open.h"
#include "codec/strong/strong_seal.h"

namespace lumerin::strong {

class MemoryLinks {
 public:
  // Keeps each record under a new code of `codeLength` characters of
  // 0-9A-Za-z, and gives the codes in order.
  std::vector<std::string> StoreAll(const std::vector<std::string>& records, int codeLength = 5);

  // Stores `sealed`'s records and, when needed, its index record; the text's
  // code. Fails the calling test on an error.
  std::string StoreText(const StrongSealedText& sealed);

  // The record under `code`, for tests that damage it.
  std::string& at(const std::string& code) { return links_.at(code); }

  // Removes the record under `code`.
  void Forget(const std::string& code) { links_.erase(code); }

  // Looks each code up; a code without a record is a missing part.
  [[nodiscard]] StrongPartFetcher Fetcher() const;

  // OpenStrong of the record under `code`.
  [[nodiscard]] StatusOr<Text> Restore(const std::string& code, std::string_view key) const;

 private:
  std::map<std::string, std::string> links_;
  int next_ = 0;
};

// The message of `result`'s failure, or "text:" and the text.
std::string Outcome(const StatusOr<Text>& result);

}  // namespace lumerin::strong

#endif  // LUMERIN_CODEC_STRONG_STRONG_TEST_SERVICE_H_
