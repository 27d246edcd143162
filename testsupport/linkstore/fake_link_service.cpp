/*
 * Handles requests for FakeLinkService. The ScriptedServer handler counts each request and routes
 * POST /create.php and /query.php to Create and Query; any other request gets a 404 JSON failure.
 * The records, the create and lookup histories and the request count are shared between server
 * threads and the public accessors under mutex_. Codes come from the running number of creates, so
 * refused creates still use up numbers.
 */
#include "testsupport/linkstore/fake_link_service.h"

#include <utility>

namespace lumerin::testsupport {

namespace {

// The value of form field `name` in `body`: the bytes after "name=" up to the
// next "&", undecoded, as the client sends them unencoded; nullopt when the
// body has no such field.
std::optional<std::string> FormField(std::string_view body, std::string_view name) {
  // The `<=` also examines the field after a trailing '&', and an empty body as one empty field;
  // in "a=1&url=x", "url" yields "x".
  for (std::size_t start = 0; start <= body.size();) {
    std::size_t end = body.find('&', start);
    if (end == std::string_view::npos) end = body.size();
    const std::string_view field = body.substr(start, end - start);
    // The '=' check keeps "urls=..." from matching "url", and "url=" yields an empty string, not
    // nullopt.
    if (field.size() > name.size() && field.starts_with(name) && field[name.size()] == '=') {
      return std::string(field.substr(name.size() + 1));
    }
    start = end + 1;
  }
  return std::nullopt;
}

Reply Failure(int status, std::string_view message,
              const std::vector<std::string>& headerLines = {}) {
  return Reply::Answer(status, "{\"status\":-1,\"err_msg\":\"" + std::string(message) + "\"}",
                       headerLines);
}

// `text` with every "/" written as "\/", as JSON encoders commonly do.
std::string EscapeSlashes(std::string_view text) {
  std::string escaped;
  for (const char c : text) {
    if (c == '/') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

}  // namespace

FakeLinkService::FakeLinkService(FakeLinkBehaviour behaviour)
    : behaviour_(std::move(behaviour)), server_(Handle()) {}

ScriptedServer::Handler FakeLinkService::Handle() {
  return [this](const ReceivedRequest& request) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++requests_;
    }
    Reply reply = Failure(404, "no such endpoint");
    if (request.Method() == "POST" && request.Target() == "/create.php") {
      reply = Create(request.body);
    } else if (request.Method() == "POST" && request.Target() == "/query.php") {
      reply = Query(request.body);
    }
    // Only 200 answers get the delay; failures go out at once.
    if (reply.bytes.starts_with("HTTP/1.1 200")) reply.delay = behaviour_.answerDelay;
    return reply;
  };
}

Reply FakeLinkService::Create(std::string_view body) {
  const std::optional<std::string> longUrl = FormField(body, "url");
  if (!longUrl || longUrl->empty()) return Failure(400, "no url");
  std::lock_guard<std::mutex> lock(mutex_);
  // The URL is recorded before the refuse and busy checks, so refused creates appear in
  // CreatedLongUrls and count as create numbers: if the first create is refused, the second gets
  // code "00002".
  created_.push_back(*longUrl);
  if (behaviour_.refuseCreate &&
      behaviour_.refuseCreate(*longUrl, static_cast<int>(created_.size()))) {
    return Failure(500, "refused");
  }
  if (behaviour_.busyCreate && behaviour_.busyCreate(*longUrl, static_cast<int>(created_.size()))) {
    return Failure(429, "busy", {"Retry-After: 1"});
  }
  std::string code = std::to_string(created_.size());
  // With codeLength 5, the 7th create gives "00007"; longer counters are kept whole, not cut.
  if (static_cast<int>(code.size()) < behaviour_.codeLength) {
    code.insert(0, static_cast<std::size_t>(behaviour_.codeLength) - code.size(), '0');
  }
  records_[code] = *longUrl;
  const std::string shortLink = "http://" + server_.Address() + "/" + code;
  return Reply::Answer(200, "{\"tinyurl\":\"" + EscapeSlashes(shortLink) + "\",\"status\":0}");
}

Reply FakeLinkService::Query(std::string_view body) {
  std::string code = FormField(body, "tinyurl").value_or("");
  const std::string prefix = "http://" + server_.Address() + "/";
  // Stripping the prefix lets a query name either the full short link or the bare code.
  if (code.starts_with(prefix)) code.erase(0, prefix.size());
  std::lock_guard<std::mutex> lock(mutex_);
  // Every lookup is recorded, including ones for unknown codes.
  lookedUp_.push_back(code);
  const auto record = records_.find(code);
  if (record == records_.end()) return Failure(404, "no such code");
  const std::string longUrl =
      behaviour_.answerLongUrl ? behaviour_.answerLongUrl(record->second) : record->second;
  return Reply::Answer(200, "{\"status\":0,\"longurl\":\"" + longUrl + "\"}");
}

ServiceAddress FakeLinkService::Address() const { return ServiceAddress{server_.Address()}; }

void FakeLinkService::Put(const std::string& code, const std::string& longUrl) {
  std::lock_guard<std::mutex> lock(mutex_);
  records_[code] = longUrl;
}

std::vector<std::string> FakeLinkService::CreatedLongUrls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return created_;
}

std::vector<std::string> FakeLinkService::LookedUpCodes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lookedUp_;
}

int FakeLinkService::RequestCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

}  // namespace lumerin::testsupport
