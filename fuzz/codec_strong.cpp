// Fuzzes the strong record format: the base64url form both ways, opening
// arbitrary long URLs (also framed with a matching check, so that the
// parsing behind the check is reached), and opening a sealed text after one
// character of one of its records was changed.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "codec/strong/base64url.h"
#include "codec/strong/record_framing.h"
#include "codec/strong/strong_open.h"
#include "codec/strong/strong_record_format.h"
#include "codec/strong/strong_seal.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_input.h"

namespace lumerin::fuzz {
namespace {

bool StartsWithAReason(const Status& status) {
  const std::string& message = status.message();
  return message.starts_with("wrong key") || message.starts_with("damaged record") ||
         message.starts_with("not a text");
}

void CheckBase64Url(const std::string& raw) {
  const ByteArray bytes(raw.begin(), raw.end());
  const std::string text = strong::Base64UrlEncode(bytes);
  Require(strong::Base64UrlDecode(text) == bytes, "Base64UrlDecode reads Base64UrlEncode back",
          {{"bytes", raw}});
  if (const std::optional<ByteArray> decoded = strong::Base64UrlDecode(raw)) {
    Require(strong::Base64UrlEncode(*decoded) == raw,
            "Base64UrlDecode accepts only the one form Base64UrlEncode writes", {{"text", raw}});
  }
}

// No long URL opens without the key's authentication; each is refused with
// a reason. The parts handed out are `raw` itself.
void CheckArbitraryRecords(const std::string& raw, const std::string& key) {
  ByteArray framed(raw.begin(), raw.end());
  // Few iterations, so that a framed header never makes the run slow.
  if (framed.size() > strong::kIterationsSize) {
    framed[1] = framed[2] = framed[3] = 0;
    framed[4] %= 64;
  }
  if (framed.size() + strong::kCheckSize > strong::kMaxRecordBytes) {
    framed.resize(strong::kMaxRecordBytes - strong::kCheckSize);
  }
  const std::string records[] = {
      raw,
      std::string(strong::kPartMarker) + raw,
      std::string(strong::kIndexMarker) + raw,
      strong::FrameRecord(strong::kPartMarker, framed),
      strong::FrameRecord(strong::kIndexMarker, framed),
  };
  const StrongPartFetcher fetch = [&](const std::vector<std::string>& codes) {
    return StatusOr<std::vector<std::string>>(std::vector<std::string>(codes.size(), raw));
  };
  for (const std::string& record : records) {
    const StatusOr<Text> opened = OpenStrong(record, key, fetch);
    Require(!opened.ok() && StartsWithAReason(opened.status()),
            "An unauthenticated record is refused with a reason",
            {{"record", record}, {"key", key}});
  }
}

// A sealed text opens; after one character of one record changed, it never
// does, and the reason is damage.
void CheckChangedCharacter(const std::string& text, const std::string& key, std::size_t which,
                           std::size_t at, char replacement) {
  StrongSealOptions options;
  options.iterations = 1;
  StatusOr<StrongSealedText> sealed = SealStrong(text, key, options);
  Require(sealed.ok(), "A text within the limit is sealed", {{"text", text}, {"key", key}});
  std::map<std::string, std::string> links;
  std::vector<std::string> codes;
  for (const std::string& record : sealed->records()) {
    codes.push_back("p" + std::to_string(codes.size()));
    links[codes.back()] = record;
  }
  std::string start = codes[0];
  if (sealed->NeedsIndex()) {
    start = "index";
    links[start] = *sealed->MakeIndexRecord(codes);
  }
  const StrongPartFetcher fetch = [&](const std::vector<std::string>& wanted) {
    std::vector<std::string> records;
    for (const std::string& code : wanted) records.push_back(links.at(code));
    return StatusOr<std::vector<std::string>>(records);
  };
  const StatusOr<Text> opened = OpenStrong(links[start], key, fetch);
  Require(opened.ok() && *opened == text, "A sealed text opens to itself",
          {{"text", text}, {"key", key}});

  auto changed = links.begin();
  std::advance(changed, static_cast<std::ptrdiff_t>(which % links.size()));
  std::string& record = changed->second;
  const std::size_t position = at % record.size();
  if (record[position] == replacement) return;
  const std::string intact = record;
  record[position] = replacement;
  const StatusOr<Text> damaged = OpenStrong(links[start], key, fetch);
  Require(!damaged.ok() && damaged.status().message().starts_with("damaged record"),
          "A record with one character changed is refused as damaged",
          {{"record", intact}, {"changed", record}, {"key", key}});
}

}  // namespace
}  // namespace lumerin::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  using namespace lumerin::fuzz;
  FuzzedDataProvider data(bytes, size);
  const std::string key = "k" + ConsumeText(data, 64);
  const std::string text = ConsumeText(data, 3000);
  const auto which = data.ConsumeIntegral<std::size_t>();
  const auto at = data.ConsumeIntegral<std::size_t>();
  const char replacement = data.ConsumeIntegral<char>();
  const std::string raw = data.ConsumeRemainingBytesAsString();

  CheckBase64Url(raw);
  CheckArbitraryRecords(raw, key);
  CheckChangedCharacter(text, key, which, at, replacement);
  return 0;
}
