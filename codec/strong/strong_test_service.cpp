/*
 * An in-memory link service for the tests. StoreAll gives each record a code from a counter shared
 * by all calls on one MemoryLinks and keeps it in a map; StoreText stores a sealed text's records
 * and, when needed, its index record; Fetcher and Restore read records back through OpenStrong.
 */
#include "codec/strong/strong_test_service.h"

#include <gtest/gtest.h>

namespace lumerin::strong {

std::vector<std::string> MemoryLinks::StoreAll(const std::vector<std::string>& records,
                                               int codeLength) {
  static constexpr std::string_view kDigits =
      "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  std::vector<std::string> codes;
  for (const std::string& record : records) {
    std::string code;
    // The counter is written in base 62, lowest digit first and padded with "0" to codeLength; 63
    // at length 3 gives "110". Codes hold only letters and digits, so they pass the code-list
    // rules.
    for (int n = next_++, i = 0; i < codeLength; ++i, n /= static_cast<int>(kDigits.size())) {
      code += kDigits[static_cast<std::size_t>(n) % kDigits.size()];
    }
    links_[code] = record;
    codes.push_back(code);
  }
  return codes;
}

std::string MemoryLinks::StoreText(const StrongSealedText& sealed) {
  const std::vector<std::string> codes = StoreAll(sealed.records());
  // A whole-text record's code is the text's code.
  if (!sealed.NeedsIndex()) return codes.at(0);
  StatusOr<std::string> index = sealed.MakeIndexRecord(codes);
  EXPECT_TRUE(index.ok()) << index.status().message();
  // A failing index marks the test failed and returns an empty code.
  return index.ok() ? StoreAll({*index}).at(0) : std::string();
}

StrongPartFetcher MemoryLinks::Fetcher() const {
  // The fetcher holds `this`, so it must not outlive the MemoryLinks; it stops at the first
  // unknown code.
  return [this](const std::vector<std::string>& codes) -> StatusOr<std::vector<std::string>> {
    std::vector<std::string> records;
    for (const std::string& code : codes) {
      const auto found = links_.find(code);
      if (found == links_.end())
        return Status::Error("damaged record: part " + code + " is missing");
      records.push_back(found->second);
    }
    return records;
  };
}

StatusOr<Text> MemoryLinks::Restore(const std::string& code, std::string_view key) const {
  // An unknown code throws from map::at rather than returning a status.
  return OpenStrong(links_.at(code), key, Fetcher());
}

std::string Outcome(const StatusOr<Text>& result) {
  return result.ok() ? "text:" + *result : result.status().message();
}

}  // namespace lumerin::strong
