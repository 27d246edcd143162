#include "service/http/http_server.h"

#include <microhttpd.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "service/http/forwarded_proto.h"
#include "service/http/host_name.h"
#include "service/http/page_routes.h"
#include "service/http/tls_connections.h"

namespace lumerin {
namespace {

using Clock = std::chrono::steady_clock;

// How long Finish() waits for suspended creates to be answered.
constexpr auto kDrainTimeout = std::chrono::seconds(5);

constexpr const char* kJson = "application/json";

// An eighth of the connection limit is kept for addresses holding at most
// this many connections each: more than a client program opens at once.
constexpr unsigned kReservedShare = 8;
constexpr unsigned kLightClientConnections = 16;

}  // namespace

struct HttpServer::Reply {
  Answer answer;
  const char* contentType = kJson;
  const char* allow = nullptr;  // the Allow header of a 405, or none
  int retryAfterSeconds = 0;    // the Retry-After header of a 429, or none
  std::vector<std::pair<std::string, std::string>> headers{};  // any further ones (pages)
};

struct HttpServer::Exchange {
  enum class Route {
    kNone,    // answered, or to be answered, from the headers alone
    kCreate,  // POST /create.php
    kQuery,   // POST /query.php
  };

  Clock::time_point start = Clock::now();
  std::string method;
  std::string path;
  Route route = Route::kNone;
  std::optional<Reply> early;               // sent once a request without body is complete
  std::string client;                       // the rate-limit key
  bool holdsMissToken = false;              // an admitted query, until answered
  std::string shortLinkOrigin;              // of a create or query
  std::optional<BodyBuffer> body;           // of a create or query
  RequestDeadline::Watch* watch = nullptr;  // of the connection
  bool suspended = false;                   // counted in suspended_
  bool logged = false;
  // Written by the create's completion before it resumes the connection,
  // read by the connection's thread once resumed.
  std::atomic<bool> ready{false};
  CreateCompletion completion;
};

struct HttpCallbacks {
  static MHD_Result Request(void* cls, MHD_Connection* connection, const char* url,
                            const char* method, const char* /*version*/, const char* uploadData,
                            std::size_t* uploadDataSize, void** state) {
    return static_cast<HttpServer*>(cls)->OnRequest(connection, url, method, uploadData,
                                                    uploadDataSize, state)
               ? MHD_YES
               : MHD_NO;
  }

  static void Completed(void* cls, MHD_Connection* /*connection*/, void** state,
                        MHD_RequestTerminationCode /*reason*/) {
    auto* exchange = static_cast<HttpServer::Exchange*>(*state);
    if (exchange == nullptr) return;
    *state = nullptr;
    static_cast<HttpServer*>(cls)->OnCompleted(exchange);
  }

  static void Connection(void* cls, MHD_Connection* connection, void** socketContext,
                         MHD_ConnectionNotificationCode code) {
    static_cast<HttpServer*>(cls)->OnConnection(connection, socketContext,
                                                code == MHD_CONNECTION_NOTIFY_STARTED);
  }
};

unsigned HttpServer::WorkerThreads() {
  return std::clamp(std::thread::hardware_concurrency(), 2u, 8u);
}

HttpServer::HttpServer(LinkService& service, const AccessLog& log, const HttpConfig& config)
    : service_(service),
      log_(log),
      config_(config),
      limiter_(config.rates),
      bodyBudget_(config.limits.bodyMemoryBytes),
      deadline_(std::chrono::seconds(config.limits.requestDeadlineSeconds)),
      connections_(ConnectionLimit::Limits{config.limits.connectionLimit,
                                           config.limits.connectionLimit / kReservedShare,
                                           kLightClientConnections}) {}

StatusOr<std::unique_ptr<HttpServer>> HttpServer::Start(const ListenSocket& socket, bool ipv6,
                                                        LinkService& service, const AccessLog& log,
                                                        const HttpConfig& config) {
  std::unique_ptr<HttpServer> created(new HttpServer(service, log, config));
  const HttpLimits& limits = config.limits;
  // The workers do not listen: the acceptor hands each new connection to
  // the pool, which spreads them over the workers.
  unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME |
                   MHD_USE_NO_LISTEN_SOCKET | MHD_USE_ITC;
  if (ipv6) flags |= MHD_USE_IPv6;
  if (config.certificate != nullptr) flags |= MHD_USE_TLS;
  // The connection limit is kept by connections_ before a connection is
  // handed over (connection_limit.h says why). The library splits its own
  // limit evenly over the workers; this one lets any worker hold them all.
  const unsigned unreachableLimit = limits.connectionLimit * WorkerThreads() + WorkerThreads();
  created->daemon_ =
      MHD_start_daemon(flags, 0, nullptr, nullptr, &HttpCallbacks::Request, created.get(),       //
                       MHD_OPTION_THREAD_POOL_SIZE, WorkerThreads(),                             //
                       MHD_OPTION_CONNECTION_LIMIT, unreachableLimit,                            //
                       MHD_OPTION_PER_IP_CONNECTION_LIMIT, limits.perAddressLimit,               //
                       MHD_OPTION_CONNECTION_TIMEOUT, limits.idleTimeoutSeconds,                 //
                       MHD_OPTION_CONNECTION_MEMORY_LIMIT, limits.connectionMemoryBytes,         //
                       MHD_OPTION_NOTIFY_COMPLETED, &HttpCallbacks::Completed, created.get(),    //
                       MHD_OPTION_NOTIFY_CONNECTION, &HttpCallbacks::Connection, created.get(),  //
                       MHD_OPTION_ARRAY, TlsDaemonOptions(config.certificate != nullptr),        //
                       MHD_OPTION_END);
  if (created->daemon_ == nullptr) {
    ::close(socket.fd);
    return Status::Error("cannot start the HTTP server on " + socket.hostAndPort);
  }
  MHD_Daemon* daemon = created->daemon_;
  ConnectionLimit& connections = created->connections_;
  auto handOver = [daemon, &connections](int fd, const sockaddr* address, socklen_t length) {
    if (!connections.Admit(fd, ClientKey(address))) {
      ::close(fd);
      return;
    }
    // libmicrohttpd closes the socket also when it refuses the connection
    // (over the per-address limit).
    if (MHD_add_connection(daemon, fd, address, length) != MHD_YES) connections.Release(fd);
  };
  StatusOr<std::unique_ptr<ConnectionAcceptor>> acceptor =
      ConnectionAcceptor::Start(socket.fd, handOver);
  if (!acceptor.ok()) return acceptor.status();
  created->acceptor_ = std::move(acceptor).value();
  return created;
}

HttpServer::~HttpServer() {
  BeginShutdown();
  Finish();
}

void HttpServer::BeginShutdown() {
  stopping_.store(true);
  if (acceptor_ != nullptr) acceptor_->Stop();
}

void HttpServer::Finish() {
  if (daemon_ == nullptr) return;
  // No connection may be handed to a stopped daemon.
  if (acceptor_ != nullptr) acceptor_->Stop();
  const auto deadline = Clock::now() + kDrainTimeout;
  while (suspended_.load() > 0 && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  MHD_stop_daemon(daemon_);
  daemon_ = nullptr;
}

bool HttpServer::OnRequest(MHD_Connection* connection, const char* url, const char* method,
                           const char* uploadData, std::size_t* uploadDataSize, void** state) {
  auto* exchange = static_cast<Exchange*>(*state);
  if (exchange == nullptr) {
    exchange = new Exchange;
    exchange->method = method;
    exchange->path = url;
    const MHD_ConnectionInfo* info =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    exchange->watch =
        info != nullptr ? static_cast<RequestDeadline::Watch*>(info->socket_context) : nullptr;
    *state = exchange;
    return BeginExchange(connection, exchange);
  }
  if (*uploadDataSize == 0) return FinishExchange(connection, exchange);

  const std::size_t size = *uploadDataSize;
  *uploadDataSize = 0;
  if (exchange->route == Exchange::Route::kNone) return true;  // discarded
  const BodyBuffer::Appended appended = exchange->body->Append({uploadData, size});
  if (appended == BodyBuffer::Appended::kOk) return true;
  // A body without a declared length has grown too large, or past the
  // budget. No answer can be queued while a body arrives, so the connection
  // is closed instead of reading on.
  log_.Record(exchange->method, exchange->path,
              appended == BodyBuffer::Appended::kTooLong ? 413 : 503,
              Clock::now() - exchange->start);
  exchange->logged = true;
  return false;
}

std::string HttpServer::ClientOf(MHD_Connection* connection) const {
  const MHD_ConnectionInfo* info =
      MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
  const sockaddr* peer = info != nullptr ? info->client_addr : nullptr;
  if (config_.trustedProxies.Contains(peer)) {
    // A proxy adds a header line of its own after any the client sent, so
    // only the last line names the client the proxy saw.
    const char* forwarded = nullptr;
    const auto keepLast = [](void* last, MHD_ValueKind /*kind*/, const char* key,
                             const char* value) {
      if (strcasecmp(key, "X-Forwarded-For") == 0) *static_cast<const char**>(last) = value;
      return MHD_YES;
    };
    MHD_get_connection_values(connection, MHD_HEADER_KIND, keepLast, &forwarded);
    if (forwarded != nullptr) {
      if (std::optional<std::string> client = ForwardedClientKey(forwarded)) return *client;
    }
  }
  return ClientKey(peer);
}

std::string HttpServer::ShortLinkOriginFor(MHD_Connection* connection) const {
  std::string origin;
  if (!config_.publicScheme.empty()) {
    origin = config_.publicScheme;
  } else {
    const MHD_ConnectionInfo* info =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    origin = RequestScheme(
        connection, config_.certificate != nullptr,
        config_.trustedProxies.Contains(info != nullptr ? info->client_addr : nullptr));
  }
  origin += "://";
  if (!config_.publicHost.empty()) return origin + config_.publicHost;
  const char* host = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_HOST);
  return origin +
         (host != nullptr && IsAcceptableHost(host) ? std::string(host) : config_.listenHost);
}

bool HttpServer::BeginExchange(MHD_Connection* connection, Exchange* exchange) {
  const std::string_view path = exchange->path;
  const std::string_view method = exchange->method;
  if (path == "/healthz") {
    if (method != MHD_HTTP_METHOD_GET && method != MHD_HTTP_METHOD_HEAD) {
      return AnswerEarly(connection, exchange,
                         Reply{ErrorAnswer(405, "use GET"), kJson, "GET, HEAD"});
    }
    if (!service_.healthy()) {
      return AnswerEarly(
          connection, exchange,
          Reply{{503, "unhealthy: the database cannot store links\n"}, "text/plain"});
    }
    return AnswerEarly(connection, exchange, Reply{{200, "ok\n"}, "text/plain"});
  }
  exchange->client = ClientOf(connection);
  const bool isQuery = path == "/query.php" && method == MHD_HTTP_METHOD_POST;
  const RateLimiter::Verdict verdict = limiter_.Admit(exchange->client, isQuery, Clock::now());
  if (!verdict.admitted) {
    Reply refused{ErrorAnswer(429, "too many requests from this address; retry after " +
                                       std::to_string(verdict.retryAfterSeconds) + " s")};
    refused.retryAfterSeconds = verdict.retryAfterSeconds;
    return AnswerEarly(connection, exchange, std::move(refused));
  }
  exchange->holdsMissToken = isQuery;
  if (path != "/create.php" && path != "/query.php") {
    if (std::optional<PageAnswer> page = AnswerPage(method, path)) {
      return AnswerEarly(connection, exchange,
                         Reply{{page->httpStatus, std::move(page->body)},
                               page->contentType,
                               page->allow,
                               0,
                               std::move(page->headers)});
    }
    return AnswerEarly(connection, exchange, Reply{ErrorAnswer(404, "no such path")});
  }
  if (method != MHD_HTTP_METHOD_POST) {
    return AnswerEarly(connection, exchange, Reply{ErrorAnswer(405, "use POST"), kJson, "POST"});
  }
  const char* declared =
      MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
  std::size_t length = kMaxBodyBytes;
  if (declared != nullptr) {
    const char* end = declared + std::strlen(declared);
    const auto parsed = std::from_chars(declared, end, length);
    if (parsed.ec != std::errc() || parsed.ptr != end || length > kMaxBodyBytes) {
      return Respond(connection, exchange,
                     Reply{ErrorAnswer(413, "request body larger than 64 KiB")});
    }
  }
  // A declared length is charged to the budget at once (nothing is
  // allocated for it yet); a body of unknown length is charged as it grows.
  exchange->body.emplace(bodyBudget_, exchange->client, length);
  if (declared != nullptr && !exchange->body->ChargeLimit()) {
    return Respond(connection, exchange,
                   Reply{ErrorAnswer(503, "too many request bodies in flight; try again")});
  }
  exchange->shortLinkOrigin = ShortLinkOriginFor(connection);
  exchange->route = path == "/create.php" ? Exchange::Route::kCreate : Exchange::Route::kQuery;
  return true;
}

bool HttpServer::FinishExchange(MHD_Connection* connection, Exchange* exchange) {
  if (exchange->ready.load(std::memory_order_acquire)) {
    ReleaseSuspension(exchange);
    return Respond(
        connection, exchange,
        Reply{service_.AnswerCreate(std::move(exchange->completion), exchange->shortLinkOrigin)});
  }
  if (exchange->early.has_value()) {
    const Reply reply = std::move(*exchange->early);
    exchange->early.reset();
    return Respond(connection, exchange, reply);
  }
  switch (exchange->route) {
    case Exchange::Route::kNone:
      return true;
    case Exchange::Route::kQuery:
      return Respond(connection, exchange,
                     Reply{service_.Query(exchange->body->view(), exchange->shortLinkOrigin)});
    case Exchange::Route::kCreate:
      break;
  }
  // Counted before stopping_ is read, so that Finish() either sees this
  // create in suspended_ or this create sees stopping_.
  suspended_.fetch_add(1);
  if (stopping_.load()) {
    suspended_.fetch_sub(1);
    return Respond(connection, exchange, Reply{ErrorAnswer(503, "service is stopping")});
  }
  exchange->suspended = true;
  if (exchange->watch != nullptr) exchange->watch->StopWaiting();
  MHD_suspend_connection(connection);
  service_.Create(exchange->body->view(), [exchange, connection](CreateCompletion completion) {
    exchange->completion = std::move(completion);
    exchange->ready.store(true, std::memory_order_release);
    MHD_resume_connection(connection);
  });
  return true;
}

bool HttpServer::AnswerEarly(MHD_Connection* connection, Exchange* exchange, Reply reply) {
  const char* length =
      MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
  const bool hasBody = (length != nullptr && std::strcmp(length, "0") != 0) ||
                       MHD_lookup_connection_value(connection, MHD_HEADER_KIND,
                                                   MHD_HTTP_HEADER_TRANSFER_ENCODING) != nullptr;
  if (hasBody) return Respond(connection, exchange, reply);
  exchange->early = std::move(reply);
  return true;
}

bool HttpServer::Respond(MHD_Connection* connection, Exchange* exchange, const Reply& reply) {
  exchange->route = Exchange::Route::kNone;
  // Only a query answered 404 (a code that stands for nothing) is a miss.
  if (exchange->holdsMissToken && reply.answer.httpStatus != 404) {
    limiter_.ReturnMissToken(exchange->client, Clock::now());
  }
  exchange->holdsMissToken = false;
  if (exchange->watch != nullptr) exchange->watch->StopWaiting();
  MHD_Response* response = MHD_create_response_from_buffer(
      reply.answer.body.size(), const_cast<char*>(reply.answer.body.data()), MHD_RESPMEM_MUST_COPY);
  if (response == nullptr) return false;
  MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, reply.contentType);
  if (reply.allow != nullptr) MHD_add_response_header(response, MHD_HTTP_HEADER_ALLOW, reply.allow);
  for (const auto& [name, value] : reply.headers) {
    MHD_add_response_header(response, name.c_str(), value.c_str());
  }
  if (reply.retryAfterSeconds > 0) {
    MHD_add_response_header(response, MHD_HTTP_HEADER_RETRY_AFTER,
                            std::to_string(reply.retryAfterSeconds).c_str());
  }
  // Logged before the answer leaves, so a client that has its answer can
  // count on the line being queued (and written by a clean stop).
  log_.Record(exchange->method, exchange->path, reply.answer.httpStatus,
              Clock::now() - exchange->start);
  exchange->logged = true;
  const MHD_Result queued =
      MHD_queue_response(connection, static_cast<unsigned>(reply.answer.httpStatus), response);
  MHD_destroy_response(response);
  return queued == MHD_YES;
}

void HttpServer::ReleaseSuspension(Exchange* exchange) {
  if (!exchange->suspended) return;
  exchange->suspended = false;
  suspended_.fetch_sub(1);
}

void HttpServer::OnConnection(MHD_Connection* connection, void** socketContext, bool started) {
  const MHD_ConnectionInfo* info =
      MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
  if (!started) {
    // Called before libmicrohttpd closes the socket.
    deadline_.Remove(static_cast<RequestDeadline::Watch*>(*socketContext));
    *socketContext = nullptr;
    if (info != nullptr) connections_.Release(info->connect_fd);
    return;
  }
  if (info != nullptr) *socketContext = deadline_.Add(info->connect_fd);
  if (config_.certificate != nullptr) ServeCertificateOn(connection, *config_.certificate);
}

void HttpServer::OnCompleted(Exchange* exchange) {
  ReleaseSuspension(exchange);
  // The connection waits for its next request, if it stays open.
  if (exchange->watch != nullptr) exchange->watch->StartWaiting();
  if (!exchange->logged) {
    // The client went away, or the request was cut off, before an answer;
    // status 0 says that none was sent.
    log_.Record(exchange->method, exchange->path, 0, Clock::now() - exchange->start);
  }
  delete exchange;
}

}  // namespace lumerin
