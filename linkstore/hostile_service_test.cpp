// ShortenText and RestoreText against a link service that is out to harm its
// client: answers that are huge, never end, stall, stop half way, carry
// malformed JSON, markers in odd places, binary bytes, or an index record
// naming thousands of parts. Every call must end in a failure result within
// the client's time-outs, without crashing and without holding much memory.
//
// The servers whose memory would blur the measurement run in a child process
// of their own, so that what the test measures is the client alone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <future>
#include <string>
#include <utility>

#include "codec/seal.h"
#include "linkstore/record_format.h"
#include "linkstore/restoring.h"
#include "linkstore/shortening.h"
#include "linkstore/transfer.h"
#include "testsupport/http/scripted_server.h"
#include "testsupport/linkstore/sample_text.h"
#include "testsupport/process/child_process.h"

namespace lumerin {
namespace {

using testsupport::ForkChild;
using testsupport::KillChild;
using testsupport::ReceivedRequest;
using testsupport::Reply;
using testsupport::SampleText;
using testsupport::ScriptedServer;

constexpr char kKey[] = "5EC12E7";
constexpr char kCode[] = "Ab3dE";

// The most a call may add to the process's resident memory at its peak.
constexpr std::int64_t kMaxGrowthBytes = std::int64_t{64} << 20;

// AddressSanitizer keeps freed blocks in quarantine and pads every block, and
// ThreadSanitizer keeps shadow memory beside every byte touched, so a
// sanitized build's resident memory says little about the program's; there
// the memory bound is not checked (the results and time bounds still are).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kMemoryMeasured = false;
#else
constexpr bool kMemoryMeasured = true;
#endif
// How long a call may take when nothing makes it wait for the stall time-out.
constexpr auto kQuickBound = std::chrono::seconds(20);
// The client gives up on a transfer that delivers nothing for 30 s.
constexpr auto kStallBound = std::chrono::seconds(50);

// A value in kB from /proc/self/status ("VmRSS", "VmHWM"); -1 when missing.
std::int64_t StatusKb(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with(field + ":")) return std::stoll(line.substr(field.size() + 1));
  }
  return -1;
}

// The peak growth of resident memory since construction: the high-water mark
// is reset first, so earlier tests do not count.
class PeakMemory {
 public:
  PeakMemory() {
    std::ofstream("/proc/self/clear_refs") << "5";
    baselineKb_ = StatusKb("VmRSS");
  }
  [[nodiscard]] std::int64_t GrowthBytes() const {
    return (StatusKb("VmHWM") - baselineKb_) * 1024;
  }

 private:
  std::int64_t baselineKb_ = 0;
};

// A ScriptedServer running in a child process until destruction. The child
// is forked before the server starts its threads and dies with the test.
class ServerProcess {
 public:
  explicit ServerProcess(ScriptedServer::Handler handler) {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = ForkChild([&] {
      close(fds[0]);
      ScriptedServer server(std::move(handler));
      const int port = server.port();
      if (write(fds[1], &port, sizeof port) != sizeof port) _exit(1);
      close(fds[1]);
      for (;;) pause();
    });
    close(fds[1]);
    if (pid_ > 0 && read(fds[0], &port_, sizeof port_) != sizeof port_) port_ = 0;
    close(fds[0]);
  }
  ~ServerProcess() {
    if (pid_ > 0) KillChild(pid_);
  }
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  [[nodiscard]] bool Started() const { return port_ > 0; }
  [[nodiscard]] ServiceAddress Address() const {
    return ServiceAddress{"127.0.0.1:" + std::to_string(port_)};
  }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

// What one call gave, how long it took and how much memory it added.
struct Outcome {
  Text result;
  std::chrono::steady_clock::duration took{};
  std::int64_t growthBytes = 0;
};

template <typename Call>
Outcome Measure(Call call) {
  const PeakMemory memory;
  const auto start = std::chrono::steady_clock::now();
  Outcome outcome;
  outcome.result = call();
  outcome.took = std::chrono::steady_clock::now() - start;
  outcome.growthBytes = memory.GrowthBytes();
  return outcome;
}

void ExpectWithinMemoryBound(const Outcome& outcome) {
  if (!kMemoryMeasured) return;
  EXPECT_LT(outcome.growthBytes, kMaxGrowthBytes) << "MiB: " << (outcome.growthBytes >> 20);
}

void ExpectFailedQuicklyAndSmall(const Outcome& outcome, std::string_view failure) {
  EXPECT_EQ(outcome.result, failure);
  EXPECT_LT(outcome.took, kQuickBound);
  ExpectWithinMemoryBound(outcome);
}

// A complete 200 answer head announcing `length` body bytes.
std::string Head(std::uint64_t length) {
  return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
         std::to_string(length) + "\r\n\r\n";
}

// A body holding both answer shapes, so that one reply serves creates and
// queries alike: a code for creates and `longUrl` for queries.
std::string BothAnswers(std::string_view code, std::string_view longUrl) {
  return "{\"tinyurl\":\"http:\\/\\/h\\/" + std::string(code) + "\",\"status\":0,\"longurl\":\"" +
         std::string(longUrl) + "\"}";
}

// Every request answered alike, by replies that break the exchange or its
// answer. Both calls must fail: a short text gets "0", so does a code.
TEST(HostileService, EveryBrokenAnswerEndsInZeroQuicklyAndWithLittleMemory) {
  const std::string partial = BothAnswers(kCode, "http://txt1?" + SealText("hello", kKey));
  struct Case {
    const char* name;
    Reply reply;
  };
  const Case cases[] = {
      {"100 MiB body, streamed", Reply::Filler(std::uint64_t{100} << 20)},
      {"a body that never ends", Reply::Filler(Reply::kEndless)},
      {"100 MiB head line",
       [] {
         Reply reply = Reply::Raw("HTTP/1.1 200 OK\r\nX-Pad: ");
         reply.fillerBytes = std::uint64_t{100} << 20;
         return reply;
       }()},
      {"closed before any answer", Reply::CloseAfter("")},
      {"closed within the status line", Reply::CloseAfter("HTTP/1.1 20")},
      {"closed within the head", Reply::CloseAfter("HTTP/1.1 200 OK\r\nContent-Le")},
      {"closed mid-body", Reply::CloseAfter(Head(partial.size() + 1000) + partial)},
      {"garbage instead of HTTP", Reply::CloseAfter("\x01\xFF\x7F garbage\r\n\r\n{}")},
      {"a negative length",
       Reply::CloseAfter("HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\n" + partial)},
      {"an endless chunked body",
       [] {
         Reply reply = Reply::Raw(
             "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
             "FFFFFFF\r\n");
         reply.fillerBytes = Reply::kEndless;
         return reply;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ServerProcess server([&c](const ReceivedRequest&) { return c.reply; });
    ASSERT_TRUE(server.Started());
    ExpectFailedQuicklyAndSmall(
        Measure([&] { return ShortenText(server.Address(), "a short text", kKey); }), "0");
    ExpectFailedQuicklyAndSmall(Measure([&] { return RestoreText(server.Address(), kCode, kKey); }),
                                "0");
  }
}

// Complete answers whose bodies are malformed. The markers decide: without
// them both calls fail; markers in odd places never make a wrong success.
TEST(HostileService, MalformedAnswersGiveZero) {
  struct Case {
    const char* name;
    std::string body;
  };
  const Case cases[] = {
      {"empty object", "{}"},
      {"unterminated strings", "{\"tinyurl\":\"http:\\/\\/h\\/Ab3dE{\"longurl\":\"http://txt1?41"},
      {"empty code and long URL", "{\"tinyurl\":\"\",\"status\":0,\"longurl\":\"\"}"},
      {"markers only", "{\"tinyurl\":\"\",\"\"longurl\":\"\"}"},
      {"binary with zero bytes ahead of the markers",
       std::string("\x00\xFF\xFE", 3) + BothAnswers(kCode, "http://txt1?41")},
      {"long URL without a marker", BothAnswers(kCode, "http://example.org/?41")},
      {"marker without anything behind it", BothAnswers(kCode, "http://txt1?")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedServer server([&c](const ReceivedRequest&) { return Reply::Answer(200, c.body); });
    const ServiceAddress service{server.Address()};
    EXPECT_EQ(RestoreText(service, kCode, kKey), "0");
  }
  // A create answered without a code stores nothing the user could keep.
  for (const Case& c : {cases[0], cases[1], cases[2], cases[4]}) {
    SCOPED_TRACE(c.name);
    ScriptedServer server([&c](const ReceivedRequest&) { return Reply::Answer(200, c.body); });
    EXPECT_EQ(ShortenText(ServiceAddress{server.Address()}, "a short text", kKey), "0");
  }
}

// Binary bytes inside the long URL: whatever the unsealing gives is a text,
// so it never holds a zero byte, and nothing crashes.
TEST(HostileService, BinaryBytesInTheLongUrlGiveATextWithoutZeroBytes) {
  std::string binary;
  for (int byte = 1; byte < 256; ++byte) {
    if (byte != '"') binary += static_cast<char>(byte);
  }
  for (const std::string& longUrl :
       {"http://txt1?" + binary, "http://idx1?" + binary, binary + "http://txt1?" + binary}) {
    ScriptedServer server([&longUrl](const ReceivedRequest&) {
      return Reply::Answer(200, BothAnswers(kCode, longUrl));
    });
    const Text restored = RestoreText(ServiceAddress{server.Address()}, kCode, kKey);
    EXPECT_FALSE(restored.empty());
    EXPECT_EQ(restored.find('\0'), Text::npos);
  }
}

// An index record naming 10,000 parts: refused at once, no part looked up.
TEST(HostileService, IndexRecordOfTenThousandPiecesIsRefusedWithoutLookups) {
  std::string codeList = "P0000";
  for (int piece = 1; piece < 10'000; ++piece) codeList += "-P" + std::to_string(piece);
  const std::string body = BothAnswers(kCode, "http://idx1?" + SealText(codeList, kKey));
  ScriptedServer server([&body](const ReceivedRequest&) { return Reply::Answer(200, body); });
  const Outcome outcome =
      Measure([&] { return RestoreText(ServiceAddress{server.Address()}, kCode, kKey); });
  ExpectFailedQuicklyAndSmall(outcome, "0");
  EXPECT_EQ(server.Requests().size(), 1u);
}

// An index record as long as an answer may be, that unseals with the empty
// key to "-" repeated: millions of empty pieces if it were split. It is
// longer than any index record shortening writes, so it gives "0" before
// anything is unsealed or split, within the memory bound.
TEST(HostileService, SplitBombIndexRecordIsRefusedBeforeItIsSplit) {
  const std::size_t dashes = (std::size_t{16} << 20) / 2 - 1024;
  const ServerProcess server([dashes](const ReceivedRequest&) {
    return Reply::Answer(
        200, BothAnswers(kCode, "http://idx1?" + SealText(std::string(dashes, '-'), "")));
  });
  ASSERT_TRUE(server.Started());
  TransferOutcome outcome;
  const Outcome measured = Measure([&] {
    outcome = RestoreText(server.Address(), kCode, "", TransferOptions{});
    return outcome.text;
  });
  ExpectFailedQuicklyAndSmall(measured, "0");
  EXPECT_EQ(outcome.failure, TransferFailure::kNotOurRecord);
}

// A body trickled at two bytes a second ends as timed out at the deadline.
TEST(HostileService, TrickledAnswerTimesOutAtTheDeadline) {
  ScriptedServer server(
      [](const ReceivedRequest&) { return Reply::Trickle(1000, std::chrono::milliseconds(500)); });
  TransferOptions options;
  options.requestDeadline = std::chrono::seconds(2);
  const auto start = std::chrono::steady_clock::now();
  const TransferOutcome outcome =
      RestoreText(ServiceAddress{server.Address()}, kCode, kKey, options);
  EXPECT_EQ(outcome.text, "0");
  EXPECT_EQ(outcome.failure, TransferFailure::kTimedOut);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

// A server in a child process answering every query with a part record of
// 15 MiB of hexadecimal digits (just under the client's body limit), except
// the query of kCode, which gets an index record over five such parts.
ServerProcess OversizedRecordServer() {
  const std::string index =
      BothAnswers(kCode, "http://idx1?" + SealText("PARTA-PARTB-PARTC-PARTD-PARTE", kKey));
  return ServerProcess([index](const ReceivedRequest& request) {
    if (request.body.find(kCode) != std::string::npos) return Reply::Answer(200, index);
    const std::string start = "{\"longurl\":\"http://txt1?";
    return Reply::Answer(200, start + std::string(std::size_t{15} << 20, 'A') + "\"}");
  });
}

// The client must read an answer up to its limit; a part record of that size
// still stays within the memory bound.
TEST(HostileService, PartRecordJustUnderTheBodyLimitStaysWithinTheMemoryBound) {
  const ServerProcess server = OversizedRecordServer();
  ASSERT_TRUE(server.Started());
  const Outcome outcome = Measure([&] { return RestoreText(server.Address(), "PARTA", kKey); });
  EXPECT_LT(outcome.took, kQuickBound);
  ExpectWithinMemoryBound(outcome);
}

// No stored part is longer than kPartSize digits, so an index over oversized
// parts is damaged or hostile and must give "0" without joining them. Disabled
// until restoring bounds the parts it joins: today five such parts make it
// hold about 200 MiB, and 150 of them would take gigabytes.
TEST(HostileService, IndexRecordOverOversizedPartsIsRefused) {
  const ServerProcess server = OversizedRecordServer();
  ASSERT_TRUE(server.Started());
  ExpectFailedQuicklyAndSmall(Measure([&] { return RestoreText(server.Address(), kCode, kKey); }),
                              "0");
}

// A service that answers a head and half a body and then goes quiet: the
// client gives up once a rate window passes without the minimum bytes. The
// two calls stall side by side, so the test waits the time-out once.
TEST(HostileService, StalledAnswersEndInZeroAtTheStallTimeOut) {
  const std::string partial = BothAnswers(kCode, "http://txt1?" + SealText("hello", kKey));
  const Reply stall = Reply::StallAfter(Head(partial.size() * 2) + partial);
  ScriptedServer shortenServer([&stall](const ReceivedRequest&) { return stall; });
  ScriptedServer restoreServer([&stall](const ReceivedRequest&) { return stall; });
  auto shortened = std::async(std::launch::async, [&] {
    return Measure(
        [&] { return ShortenText(ServiceAddress{shortenServer.Address()}, "a short text", kKey); });
  });
  auto restored = std::async(std::launch::async, [&] {
    return Measure(
        [&] { return RestoreText(ServiceAddress{restoreServer.Address()}, kCode, kKey); });
  });
  for (const Outcome& outcome : {shortened.get(), restored.get()}) {
    EXPECT_EQ(outcome.result, "0");
    EXPECT_LT(outcome.took, kStallBound);
  }
}

}  // namespace
}  // namespace lumerin
