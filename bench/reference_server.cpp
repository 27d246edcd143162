// linkd-reference: the yardstick tools/bench_service.sh measures lumerin-linkd
// against. It runs libmicrohttpd exactly as the service does (one acceptor
// handing connections to the same pool of epoll workers, suspend and resume
// allowed) and answers every
// request, once its body has been read, 200 with one fixed JSON body of a
// given size: what the HTTP library costs with no work behind it.
//
//   linkd-reference BODY_BYTES      prints "listening on 127.0.0.1:PORT"
//
// Stops on SIGTERM or SIGINT.
#include <microhttpd.h>
#include <pthread.h>
#include <unistd.h>

#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "service/http/connection_acceptor.h"
#include "service/http/http_server.h"
#include "service/http/listen_socket.h"

namespace {

struct FixedAnswer {
  MHD_Response* response = nullptr;
};

MHD_Result Answer(void* cls, MHD_Connection* connection, const char* /*url*/,
                  const char* /*method*/, const char* /*version*/, const char* /*uploadData*/,
                  std::size_t* uploadDataSize, void** state) {
  // The first call brings the headers, later ones the body; the answer goes
  // out once the body is complete.
  if (*state == nullptr) {
    *state = connection;
    return MHD_YES;
  }
  if (*uploadDataSize != 0) {
    *uploadDataSize = 0;
    return MHD_YES;
  }
  const auto* answer = static_cast<const FixedAnswer*>(cls);
  return MHD_queue_response(connection, MHD_HTTP_OK, answer->response);
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t bodyBytes = 0;
  const char* sizeArgument = argc == 2 ? argv[1] : "";
  const char* sizeEnd = sizeArgument + std::strlen(sizeArgument);
  if (argc != 2 || std::from_chars(sizeArgument, sizeEnd, bodyBytes).ptr != sizeEnd) {
    std::fprintf(stderr, "usage: linkd-reference BODY_BYTES\n");
    return 2;
  }
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  const lumerin::StatusOr<lumerin::ListenSocket> listening =
      lumerin::OpenListenSocket("127.0.0.1", 0, false);
  if (!listening.ok()) {
    std::fprintf(stderr, "linkd-reference: %s\n", listening.status().message().c_str());
    return 1;
  }
  const lumerin::ListenSocket socket = *listening;
  std::string body = "{\"status\":0,\"data\":\"";
  if (body.size() + 2 < bodyBytes) body.append(bodyBytes - body.size() - 2, 'x');
  body += "\"}";
  FixedAnswer answer;
  answer.response =
      MHD_create_response_from_buffer(body.size(), body.data(), MHD_RESPMEM_PERSISTENT);
  MHD_add_response_header(answer.response, MHD_HTTP_HEADER_CONTENT_TYPE, "application/json");
  MHD_Daemon* daemon =
      MHD_start_daemon(MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME |
                           MHD_USE_NO_LISTEN_SOCKET | MHD_USE_ITC,
                       0, nullptr, nullptr, &Answer, &answer,                              //
                       MHD_OPTION_THREAD_POOL_SIZE, lumerin::HttpServer::WorkerThreads(),  //
                       MHD_OPTION_CONNECTION_LIMIT, 2048u,                                 //
                       MHD_OPTION_CONNECTION_TIMEOUT, 10u,                                 //
                       MHD_OPTION_END);
  if (daemon == nullptr) {
    std::fprintf(stderr, "linkd-reference: cannot start the HTTP server\n");
    return 1;
  }
  lumerin::StatusOr<std::unique_ptr<lumerin::ConnectionAcceptor>> acceptor =
      lumerin::ConnectionAcceptor::Start(
          socket.fd, [daemon](int fd, const sockaddr* address, socklen_t length) {
            MHD_add_connection(daemon, fd, address, length);
          });
  if (!acceptor.ok()) {
    std::fprintf(stderr, "linkd-reference: %s\n", acceptor.status().message().c_str());
    return 1;
  }
  std::printf("listening on %s\n", socket.hostAndPort.c_str());
  std::fflush(stdout);
  int received = 0;
  sigwait(&stopSignals, &received);
  (*acceptor)->Stop();
  MHD_stop_daemon(daemon);
  MHD_destroy_response(answer.response);
  return 0;
}
