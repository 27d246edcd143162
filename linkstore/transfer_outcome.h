// Building the results of the transfer routines (inside linkstore/ only).
#ifndef LUMERIN_LINKSTORE_TRANSFER_OUTCOME_H_
#define LUMERIN_LINKSTORE_TRANSFER_OUTCOME_H_

#include <string>
#include <utility>

#include "linkstore/short_link_client.h"
#include "linkstore/transfer.h"

namespace lumerin {

[[nodiscard]] inline TransferOutcome MakeOutcome(Text text,
                                                 TransferFailure failure = TransferFailure::kNone,
                                                 std::string detail = {}) {
  TransferOutcome outcome;
  outcome.text = std::move(text);
  outcome.failure = failure;
  outcome.detail = std::move(detail);
  return outcome;
}

// An answer that brought nothing, for `failure`.
[[nodiscard]] inline ServiceAnswer FailedAnswer(TransferFailure failure, std::string detail = {}) {
  ServiceAnswer answer;
  answer.failure = failure;
  answer.detail = std::move(detail);
  return answer;
}

// An answer that brought `value`.
[[nodiscard]] inline ServiceAnswer ValueAnswer(Text value) {
  ServiceAnswer answer;
  answer.value = std::move(value);
  return answer;
}

}  // namespace lumerin

#endif  // LUMERIN_LINKSTORE_TRANSFER_OUTCOME_H_
