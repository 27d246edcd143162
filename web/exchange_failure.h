// Why an HTTP exchange brought no answer, as the layers above tell it apart:
// a service that cannot be reached, one that is too slow, a caller that gave
// up, and an answer that could not be read.
#ifndef LUMERIN_WEB_EXCHANGE_FAILURE_H_
#define LUMERIN_WEB_EXCHANGE_FAILURE_H_

namespace lumerin {

enum class ExchangeFailure {
  kNone,         // an answer arrived (of any HTTP status), or nothing was sent yet
  kUnreachable,  // no connection: the name did not resolve, or the connection was refused
  kTimedOut,     // the connection, the answer or the whole exchange took too long
  kCancelled,    // the caller's stop token asked the exchange to end
  kBadAnswer,    // an answer arrived but was malformed, too large or looped in redirects
};

}  // namespace lumerin

#endif  // LUMERIN_WEB_EXCHANGE_FAILURE_H_
