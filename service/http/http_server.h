// The http room: everything between a socket and the store. The server
// and its routes (this file), the acceptor and its limits, the request
// deadline, rate limits, the body budget, client addresses and host names,
// the form decoder, the JSON answers, and LinkService, which turns a
// decoded request into a store call. A new route is one more branch where
// HttpServer sorts requests by path (http_server.cpp) and a handler of its
// own beside LinkService; a new page is such a route answering GET with its
// content compiled into the program. Nothing here knows a backend.
//
// The HTTP front end of the service, on GNU libmicrohttpd.
//
// Routes: POST /create.php and POST /query.php to LinkService, GET (or HEAD)
// /healthz to a plain 200 (503 once the service cannot store links), GET (or
// HEAD) of "/", a code's path and the assets to the web pages
// (page_routes.h); another method on those paths is 405, any other path 404. Request bodies are
// read up to kMaxBodyBytes; a larger declared Content-Length is answered 413 before the body is
// read.
//
// Short links name the configured public host, or else the Host the request
// was sent to when that is a plain host name or address (host_name.h), or
// else the listen address; their scheme is the configured public scheme, or
// else the one the request came by (forwarded_proto.h).
//
// TLS: with a ServedCertificate the server speaks HTTPS only, each new
// connection with the certificate current at its start (tls_connections.h).
//
// Threads: one acceptor (connection_acceptor.h) hands new connections to a
// small pool of libmicrohttpd workers, each polling its connections with
// epoll.
//
// Defences: from libmicrohttpd, epoll with a small pool of threads, so
// thousands of idle or slow connections cost no threads; a per-client-address
// connection limit; an idle time-out; a fixed memory pool per connection,
// which bounds the request headers. Of our own, the connection limit, with a
// reserve for addresses that hold few connections (connection_limit.h); a
// deadline on the arrival of each request (request_deadline.h), which also
// closes clients that trickle their request too slowly to ever be idle;
// per-address rate limits on every request but the health check
// (rate_limiter.h), answered 429 with Retry-After; and one memory budget for
// all request bodies, of which one client address holds at most a share
// (body_buffer.h): a body that does not fit is answered 503 when its length
// was declared, and cut off (the connection closed) when not.
//
// Creates do not hold a thread while their batch commits: the connection is
// suspended, and resumed by the store once the create's result is known, so
// every waiting create can join the same batch; the answer is then made on
// the connection's own worker.
#ifndef LUMERIN_SERVICE_HTTP_HTTP_SERVER_H_
#define LUMERIN_SERVICE_HTTP_HTTP_SERVER_H_

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>

#include "base/status.h"
#include "service/accesslog/access_log.h"
#include "service/http/body_buffer.h"
#include "service/http/client_address.h"
#include "service/http/connection_acceptor.h"
#include "service/http/connection_limit.h"
#include "service/http/link_service.h"
#include "service/http/listen_socket.h"
#include "service/http/rate_limiter.h"
#include "service/http/request_deadline.h"
#include "service/http/served_certificate.h"

struct MHD_Daemon;
struct MHD_Connection;

namespace lumerin {

// The largest request body read; bodies are form fields of at most a few
// kilobytes.
inline constexpr std::size_t kMaxBodyBytes = 64 * 1024;

struct HttpLimits {
  // Enough for 500 slow clients and hundreds of well-behaved ones at once;
  // the per-address limit is high because local tools (and load tests) all
  // come from 127.0.0.1. An eighth of connectionLimit is kept for addresses
  // that hold few connections.
  unsigned connectionLimit = 2048;
  unsigned perAddressLimit = 1024;
  // A connection silent for this long is closed.
  unsigned idleTimeoutSeconds = 10;
  // A request (headers and body) must arrive in full within this long of
  // the connection's start or of the previous answer.
  unsigned requestDeadlineSeconds = 10;
  // Per-connection memory, holding the request line and headers and the
  // read and write buffers: headers of 8 KiB always fit (up to about 12 KiB
  // do); larger ones are refused by libmicrohttpd with 431.
  std::size_t connectionMemoryBytes = 16 * 1024;
  // All request bodies in flight together: 256 of the largest, or thousands
  // of the few KiB a real create or query sends; one client address holds
  // at most an eighth of it (BodyBudget::share()).
  std::size_t bodyMemoryBytes = 16 * 1024 * 1024;
};

struct HttpConfig {
  HttpLimits limits;
  RateLimits rates;
  TrustedProxies trustedProxies;
  // The host written into short links; empty: the request's Host header
  // when acceptable, else `listenHost`.
  std::string publicHost;
  std::string listenHost;
  // The scheme written into short links, "http" or "https"; empty: the one
  // the request came by.
  std::string publicScheme;
  // Serves HTTPS with this certificate, which must outlive the server;
  // null: plain HTTP.
  const ServedCertificate* certificate = nullptr;
};

class HttpServer {
 public:
  // Starts serving on `socket` (the server owns its fd from now on, also on
  // failure) with `service` and `log`, which must outlive the server.
  [[nodiscard]] static StatusOr<std::unique_ptr<HttpServer>> Start(const ListenSocket& socket,
                                                                   bool ipv6, LinkService& service,
                                                                   const AccessLog& log,
                                                                   const HttpConfig& config);

  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // BeginShutdown() and Finish().
  ~HttpServer();

  // Stops accepting connections; creates arriving from now on are answered
  // 503 at once. Requests in progress go on.
  void BeginShutdown();

  // Waits (a few seconds at most) until every suspended create has been
  // resumed and answered, then closes all connections and stops the
  // threads. Call after the writer has answered its queue.
  void Finish();

  // The size of the worker pool: one epoll thread per core, two to eight.
  [[nodiscard]] static unsigned WorkerThreads();

 private:
  friend struct HttpCallbacks;  // the libmicrohttpd callbacks
  struct Exchange;              // one request in progress
  struct Reply;                 // an answer with its HTTP headers

  HttpServer(LinkService& service, const AccessLog& log, const HttpConfig& config);

  // Each returns false when the connection must be closed.
  bool OnRequest(MHD_Connection* connection, const char* url, const char* method,
                 const char* uploadData, std::size_t* uploadDataSize, void** state);
  void OnCompleted(Exchange* exchange);
  void OnConnection(MHD_Connection* connection, void** socketContext, bool started);
  // Routes a request whose headers have arrived; answers what the headers
  // alone decide.
  bool BeginExchange(MHD_Connection* connection, Exchange* exchange);
  // Handles a request whose body has arrived (or a resumed create).
  bool FinishExchange(MHD_Connection* connection, Exchange* exchange);
  // Answers from the headers alone: at once when a body follows (which is
  // then left unread and the connection closed), else once the request is
  // complete, so that the connection stays open for the next request.
  bool AnswerEarly(MHD_Connection* connection, Exchange* exchange, Reply reply);
  bool Respond(MHD_Connection* connection, Exchange* exchange, const Reply& reply);
  // The rate-limit key of the request's client.
  std::string ClientOf(MHD_Connection* connection) const;
  // "SCHEME://HOST", the start of the short links of an answer.
  std::string ShortLinkOriginFor(MHD_Connection* connection) const;
  void ReleaseSuspension(Exchange* exchange);

  LinkService& service_;
  const AccessLog& log_;
  const HttpConfig config_;
  RateLimiter limiter_;
  BodyBudget bodyBudget_;
  RequestDeadline deadline_;
  ConnectionLimit connections_;
  MHD_Daemon* daemon_ = nullptr;
  std::unique_ptr<ConnectionAcceptor> acceptor_;
  std::atomic<bool> stopping_{false};
  std::atomic<int> suspended_{0};  // creates suspended and not yet answered
};

}  // namespace lumerin

#endif  // LUMERIN_SERVICE_HTTP_HTTP_SERVER_H_
