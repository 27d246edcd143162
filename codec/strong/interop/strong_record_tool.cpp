// The strong codec behind a line protocol, for the known-answer scripts beside
// it that hold an independent implementation of the format. Not installed.
//
// Input on stdin, first line "seal" or "open", then "name value" lines, with
// bytes in hexadecimal (the key too: no secret in argv or the environment):
//   seal: iterations N, key HEX, text HEX, and optionally salt, nonce and
//         listnonce HEX (fresh random values when left out).
//         Prints "CODE LONGURL" per record, part records coded p1, p2, ...
//         and an index record coded "index", then "start CODE", the code of
//         the text.
//   open: key HEX, start LONGURL, and "link CODE LONGURL" for each part.
//         Prints "text HEX" (upper-case digits), or "error MESSAGE".
// Exit status 0 when the request was understood, 2 otherwise.
#include <charconv>
#include <cstdint>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "codec/hex.h"
#include "codec/strong/strong_open.h"
#include "codec/strong/strong_seal.h"

namespace lumerin {
namespace {

std::string Unhex(const std::string& hex) {
  const ByteArray bytes = HexDecode(hex);
  return std::string(bytes.begin(), bytes.end());
}

int Seal(const std::map<std::string, std::string>& fields, std::uint32_t iterations) {
  StrongSealOptions options;
  options.iterations = iterations;
  if (fields.contains("salt")) options.salt = HexDecode(fields.at("salt"));
  if (fields.contains("nonce")) options.nonce = HexDecode(fields.at("nonce"));
  if (fields.contains("listnonce")) options.listNonce = HexDecode(fields.at("listnonce"));
  StatusOr<StrongSealedText> sealed =
      SealStrong(Unhex(fields.at("text")), Unhex(fields.at("key")), options);
  if (!sealed.ok()) {
    std::cout << "error " << sealed.status().message() << "\n";
    return 0;
  }
  std::vector<std::string> codes;
  for (const std::string& record : sealed->records()) {
    codes.push_back("p" + std::to_string(codes.size() + 1));
    std::cout << codes.back() << " " << record << "\n";
  }
  if (!sealed->NeedsIndex()) {
    std::cout << "start p1\n";
    return 0;
  }
  StatusOr<std::string> index = sealed->MakeIndexRecord(codes);
  if (!index.ok()) {
    std::cout << "error " << index.status().message() << "\n";
    return 0;
  }
  std::cout << "index " << *index << "\nstart index\n";
  return 0;
}

int Open(const std::map<std::string, std::string>& fields,
         const std::map<std::string, std::string>& links) {
  StatusOr<Text> text =
      OpenStrong(fields.at("start"), Unhex(fields.at("key")),
                 [&](const std::vector<std::string>& codes) -> StatusOr<std::vector<std::string>> {
                   std::vector<std::string> records;
                   for (const std::string& code : codes) {
                     const auto found = links.find(code);
                     if (found == links.end())
                       return Status::Error("damaged record: no part " + code);
                     records.push_back(found->second);
                   }
                   return records;
                 });
  if (text.ok()) {
    std::cout << "text "
              << HexEncode(
                     ByteView(reinterpret_cast<const std::uint8_t*>(text->data()), text->size()))
              << "\n";
  } else {
    std::cout << "error " << text.status().message() << "\n";
  }
  return 0;
}

int Run() {
  std::string command;
  std::getline(std::cin, command);
  std::map<std::string, std::string> fields;
  std::map<std::string, std::string> links;
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream words(line);
    std::string name, value, record;
    words >> name >> value;
    if (name == "link" && words >> record) {
      links[value] = record;
    } else if (!name.empty()) {
      fields[name] = value;
    }
  }
  if (!fields.contains("key")) return 2;
  if (command == "seal" && fields.contains("text")) {
    std::uint32_t iterations = 0;
    const std::string& digits = fields["iterations"];
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), iterations);
    if (error != std::errc() || end != digits.data() + digits.size()) return 2;
    return Seal(fields, iterations);
  }
  if (command == "open" && fields.contains("start")) return Open(fields, links);
  return 2;
}

}  // namespace
}  // namespace lumerin

int main() { return lumerin::Run(); }
