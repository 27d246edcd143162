#include "cli/link_commands.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "cli/command_input.h"
#include "cli/exit_status.h"
#include "cli/progress_line.h"
#include "cli/standard_streams.h"
#include "cli/terminal_text.h"
#include "codec/strong/strong_record_format.h"
#include "linkstore/record_format.h"
#include "linkstore/transfer.h"
#include "localservice/pasted_link.h"
#include "text/text_convert.h"

namespace lumerin {
namespace {

constexpr std::string_view kBlanks = " \t\r\n";

std::string Decimal(std::size_t value) { return NumberToText(static_cast<long long>(value)); }

int WriteResult(std::string_view bytes) {
  if (WriteStandardOutput(bytes)) return kExitSuccess;
  PrintError("cannot write standard output");
  return kExitFailure;
}

int Failure(std::string_view message) {
  PrintError(message);
  return kExitFailure;
}

// Tells why a transfer with the service at `host` failed and gives the exit
// status for it.
int TransferFailed(const std::string& host, const TransferOutcome& outcome) {
  const Status status = TransferStatus(outcome);
  const bool unreachable = IsUnavailable(status) || IsDeadlineExceeded(status);
  std::string message = status.message();
  if (unreachable) message += " (" + host + ")";
  PrintError(message);
  return unreachable ? kExitUnreachable : kExitFailure;
}

// The configured service's host for messages: "localhost" for the per-user
// service.
std::string HostOf(const CommandContext& context) {
  return context.service->label.empty() ? context.environment.service.host : context.service->label;
}

// Runs `prepare` (the embedded default service's start), when there is one;
// a failure means no service can be reached.
int PrepareService(const std::function<Status()>& prepare) {
  if (!prepare) return kExitSuccess;
  const Status ready = prepare();
  if (ready.ok()) return kExitSuccess;
  PrintError(ready.message());
  return kExitUnreachable;
}

// When the whole command must have ended: --timeout from now, or no bound
// (each request then has its own default deadline).
std::chrono::steady_clock::time_point CommandDeadline(const CommandContext& context) {
  if (!context.options.timeoutSeconds) return std::chrono::steady_clock::time_point::max();
  return std::chrono::steady_clock::now() + std::chrono::seconds(*context.options.timeoutSeconds);
}

TransferOptions OptionsFor(const CommandContext& context,
                           std::chrono::steady_clock::time_point deadline, ProgressLine& progress) {
  TransferOptions options;
  options.parallelism = context.options.parallel;
  options.deadline = deadline;
  if (context.options.timeoutSeconds) {
    options.requestDeadline = std::chrono::seconds(*context.options.timeoutSeconds);
  }
  options.seal = context.options.seal;
  options.onProgress = [&progress](int done, int total) { progress.Update(done, total); };
  return options;
}

// The longest text `seal`'s format takes, in bytes.
std::size_t LongestText(SealFormat seal) {
  return seal == SealFormat::kStrong ? strong::kMaxTextBytes
                                     : static_cast<std::size_t>(kMaxTextBytes);
}

bool ShowsProgress(const CommandContext& context) {
  return context.environment.errorsToTerminal && !context.options.quiet;
}

// Why `readBack` is not `sent`; empty when they are the same bytes.
std::string Difference(std::string_view sent, std::string_view readBack) {
  if (sent == readBack) return std::string();
  const auto [sentAt, readAt] =
      std::mismatch(sent.begin(), sent.end(), readBack.begin(), readBack.end());
  const std::size_t offset = static_cast<std::size_t>(sentAt - sent.begin());
  return "the text read back differs from the text sent from byte offset " + Decimal(offset) +
         " on (sent " + Decimal(sent.size()) + " bytes, read back " + Decimal(readBack.size()) +
         ")";
}

// `operand` without the blanks around it.
std::string_view Trimmed(std::string_view operand) {
  const std::size_t first = operand.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return operand.substr(first, operand.find_last_not_of(kBlanks) - first + 1);
}

// The most bytes a code or link read from standard input may have.
constexpr std::size_t kMaxOperandBytes = 4096;

// The operand as given, or for "-" what standard input holds; trimmed.
StatusOr<std::string> ReadOperand(const CommandContext& context) {
  const std::string_view operand = Trimmed(context.options.operands.at(0));
  if (operand != "-") return std::string(operand);
  const std::optional<std::string> input = ReadStandardInput(kMaxOperandBytes);
  if (!input) return Status::Error("cannot read standard input");
  if (input->size() > kMaxOperandBytes) {
    return Status::Error("the code on standard input is longer than " + Decimal(kMaxOperandBytes) +
                         " bytes");
  }
  return std::string(Trimmed(*input));
}

// The key of a restore: the link's own `linkKey` when it has one (no prompt,
// nothing else asked), else the command's.
StatusOr<CommandKey> RestoreKey(const CommandContext& context, std::string_view linkKey) {
  if (linkKey.empty()) return ReadCommandKey(context, /*confirm=*/false);
  StatusOr<Text> key = TextFromTerminal(linkKey, context.options.raw);
  if (!key.ok()) return Status::Error("the link's key cannot be used: " + key.status().message());
  return CommandKey{std::move(key).value(), true};
}

}  // namespace

int RunShortenCommand(const CommandContext& context) {
  const StatusOr<CommandKey> key = ReadCommandKey(context, /*confirm=*/true);
  if (!key.ok()) return Failure(key.status().message());
  const SealFormat seal = context.options.seal;
  const StatusOr<Text> text = ReadCommandInput(context.options.raw, "the text", LongestText(seal));
  if (!text.ok()) return Failure(text.status().message());
  if (text->empty() && seal == SealFormat::kCompatible) {
    return Failure("the text is empty; its code could never be restored");
  }
  if (seal == SealFormat::kStrong && key->key.empty()) {
    PrintError(
        "warning: no key given; the text is sealed with a random key that only the printed link "
        "carries: anyone with the link can read the text");
  } else if (!key->given) {
    PrintError("warning: no key given; anyone with the code can read the text");
  } else if (key->key.empty()) {
    // An empty key seals with a key everybody knows.
    PrintError("warning: the key is empty; anyone with the code can read the text");
  }
  const auto deadline = CommandDeadline(context);
  if (const int status = PrepareService(context.service->prepare); status != kExitSuccess) {
    return status;
  }

  const LinkService& service = *context.service->service;
  TransferOutcome outcome;
  {
    ProgressLine progress(ShowsProgress(context));
    outcome = ShortenText(service, *text, key->key, OptionsFor(context, deadline, progress));
  }
  if (outcome.failure != TransferFailure::kNone) {
    return TransferFailed(HostOf(context), outcome);
  }
  const Text& code = outcome.text;
  // A keyless strong text opens with its random key only.
  const std::string& readKey = outcome.linkKey.empty() ? key->key : outcome.linkKey;
  if (context.options.verify) {
    ProgressLine progress(ShowsProgress(context));
    const TransferOutcome readBack =
        RestoreText(service, code, readKey, OptionsFor(context, deadline, progress));
    if (readBack.failure != TransferFailure::kNone) {
      return Failure("verify: reading code " + code +
                     " back failed: " + DescribeTransferFailure(readBack));
    }
    if (const std::string difference = Difference(*text, readBack.text); !difference.empty()) {
      return Failure("verify: code " + code + ": " + difference);
    }
  }
  // The random key travels in the link's fragment, which no browser sends.
  if (!outcome.linkKey.empty()) {
    return WriteResult(service.ShortLink(code) + "#" + outcome.linkKey + "\n");
  }
  return WriteResult((context.options.link ? service.ShortLink(code) : code) + "\n");
}

int RunRestoreCommand(const CommandContext& context) {
  const StatusOr<std::string> given = ReadOperand(context);
  if (!given.ok()) return Failure(given.status().message());
  const auto [operand, linkKey] = SplitLinkKey(*given);
  if (!linkKey.empty() && (context.options.given & (kOptionKey | kOptionKeyFile)) != 0) {
    PrintError("the link carries its key; give no --key or --key-file with it");
    return kExitUsage;
  }
  const StatusOr<CommandKey> key = RestoreKey(context, linkKey);
  if (!key.ok()) return Failure(key.status().message());
  StatusOr<std::optional<PastedLinkService>> linked =
      ServiceOfPastedLink(operand, *context.service, context.environment.service.caFile);
  if (!linked.ok()) {
    PrintError(linked.status().message());
    return kExitUsage;
  }
  std::optional<PastedLinkService>& link = *linked;
  const StatusOr<Text> code =
      TextFromTerminal(link ? std::string_view(link->code) : operand, context.options.raw);
  if (!code.ok()) return Failure("the code cannot be used: " + code.status().message());
  if (link) link->code = *code;
  const auto deadline = CommandDeadline(context);
  if (const int status = PrepareService(link ? link->prepare : context.service->prepare);
      status != kExitSuccess) {
    return status;
  }

  TransferOutcome outcome;
  {
    ProgressLine progress(ShowsProgress(context));
    const TransferOptions options = OptionsFor(context, deadline, progress);
    outcome = link ? RestorePastedLink(*link, key->key, options)
                   : RestoreText(*context.service->service, *code, key->key, options);
  }
  if (outcome.failure != TransferFailure::kNone) {
    return TransferFailed(link && !link->host.empty() ? link->host : HostOf(context), outcome);
  }
  if (outcome.notValidText) {
    // An unsealing that gave nothing at all leaves only the failure result.
    if (outcome.text == kFailureResult) return Failure(DescribeTransferFailure(outcome));
    // Raw bytes need not be GB18030 text, so only the conversion warns.
    if (!context.options.raw) PrintError("warning: " + DescribeTransferFailure(outcome));
  }
  return WriteResult(TerminalFromText(outcome.text, context.options.raw));
}

}  // namespace lumerin
