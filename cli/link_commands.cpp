#include "cli/link_commands.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include "cli/command_input.h"
#include "cli/exit_status.h"
#include "cli/progress_line.h"
#include "cli/standard_streams.h"
#include "cli/terminal_text.h"
#include "linkstore/contract_link_service.h"
#include "linkstore/record_format.h"
#include "linkstore/transfer.h"
#include "settings/service_location.h"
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

// Tells why a transfer with `service` failed and gives the exit status for it.
int TransferFailed(const ServiceAddress& service, const TransferOutcome& outcome) {
  const Status status = TransferStatus(outcome);
  const bool unreachable = IsUnavailable(status) || IsDeadlineExceeded(status);
  std::string message = status.message();
  if (unreachable) message += " (" + service.host + ")";
  PrintError(message);
  return unreachable ? kExitUnreachable : kExitFailure;
}

// Lets main's preparation run (the embedded default service); a failure
// means no service can be reached.
int PrepareService(const CommandContext& context) {
  if (!context.environment.prepareService) return kExitSuccess;
  const Status ready = context.environment.prepareService();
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
  options.onProgress = [&progress](int done, int total) { progress.Update(done, total); };
  return options;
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

// The code in `operand` (trimmed): of a whole short link only what follows
// its last "/".
std::string_view CodeOf(std::string_view operand) {
  const std::size_t slash = operand.rfind('/');
  return slash == std::string_view::npos ? operand : operand.substr(slash + 1);
}

// The service a short link (trimmed) names: for "http://" and "https://"
// links, the scheme, host and port before the code, with the configured
// ca-file; nullopt for a bare code. Fails when the link's service is
// malformed.
StatusOr<std::optional<ServiceAddress>> ServiceOfLink(std::string_view operand,
                                                      const ServiceAddress& configured) {
  if (!operand.starts_with("http://") && !operand.starts_with("https://")) {
    return std::optional<ServiceAddress>();
  }
  const StatusOr<ServiceLocation> location =
      ParseServiceLocation(operand.substr(0, operand.rfind('/') + 1));
  if (!location.ok()) {
    return Status::Error("the link " + std::string(operand) +
                         " names no usable service: " + location.status().message());
  }
  return std::optional<ServiceAddress>(
      ServiceAddress{location->Authority(), Text(), location->scheme, configured.caFile});
}

}  // namespace

int RunShortenCommand(const CommandContext& context) {
  const StatusOr<CommandKey> key = ReadCommandKey(context, /*confirm=*/true);
  if (!key.ok()) return Failure(key.status().message());
  const StatusOr<Text> text =
      ReadCommandInput(context.options.raw, "the text", static_cast<std::size_t>(kMaxTextBytes));
  if (!text.ok()) return Failure(text.status().message());
  if (text->empty()) return Failure("the text is empty; its code could never be restored");
  if (!key->given) {
    PrintError("warning: no key given; anyone with the code can read the text");
  } else if (key->key.empty()) {
    // An empty key seals with a key everybody knows.
    PrintError("warning: the key is empty; anyone with the code can read the text");
  }
  const auto deadline = CommandDeadline(context);
  if (const int status = PrepareService(context); status != kExitSuccess) return status;

  const ContractLinkService service(context.environment.service);
  TransferOutcome outcome;
  {
    ProgressLine progress(ShowsProgress(context));
    outcome = ShortenText(service, *text, key->key, OptionsFor(context, deadline, progress));
  }
  if (outcome.failure != TransferFailure::kNone) {
    return TransferFailed(context.environment.service, outcome);
  }
  const Text& code = outcome.text;
  if (context.options.verify) {
    ProgressLine progress(ShowsProgress(context));
    const TransferOutcome readBack =
        RestoreText(service, code, key->key, OptionsFor(context, deadline, progress));
    if (readBack.failure != TransferFailure::kNone) {
      return Failure("verify: reading code " + code +
                     " back failed: " + DescribeTransferFailure(readBack));
    }
    if (const std::string difference = Difference(*text, readBack.text); !difference.empty()) {
      return Failure("verify: code " + code + ": " + difference);
    }
  }
  return WriteResult((context.options.link ? service.ShortLink(code) : code) + "\n");
}

int RunRestoreCommand(const CommandContext& context) {
  const StatusOr<CommandKey> key = ReadCommandKey(context, /*confirm=*/false);
  if (!key.ok()) return Failure(key.status().message());
  const std::string_view operand = Trimmed(context.options.operands.at(0));
  const StatusOr<std::optional<ServiceAddress>> linked =
      ServiceOfLink(operand, context.environment.service);
  if (!linked.ok()) {
    PrintError(linked.status().message());
    return kExitUsage;
  }
  const StatusOr<Text> code = TextFromTerminal(CodeOf(operand), context.options.raw);
  if (!code.ok()) return Failure("the code cannot be used: " + code.status().message());
  const auto deadline = CommandDeadline(context);
  // A link's own service is never the per-user one, so it needs no start.
  if (!linked->has_value()) {
    if (const int status = PrepareService(context); status != kExitSuccess) return status;
  }
  const ServiceAddress& address = linked->has_value() ? **linked : context.environment.service;

  const ContractLinkService service(address);
  TransferOutcome outcome;
  {
    ProgressLine progress(ShowsProgress(context));
    outcome = RestoreText(service, *code, key->key, OptionsFor(context, deadline, progress));
  }
  if (outcome.failure != TransferFailure::kNone) return TransferFailed(address, outcome);
  if (outcome.notValidText) {
    // An unsealing that gave nothing at all leaves only the failure result.
    if (outcome.text == kFailureResult) return Failure(DescribeTransferFailure(outcome));
    // Raw bytes need not be GB18030 text, so only the conversion warns.
    if (!context.options.raw) PrintError("warning: " + DescribeTransferFailure(outcome));
  }
  return WriteResult(TerminalFromText(outcome.text, context.options.raw));
}

}  // namespace lumerin
