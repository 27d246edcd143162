// lumerin-linkd: the link service. Parses the command line, binds its address
// (before touching the database, so the loser of two services started at once
// on one address leaves everything to the winner), opens the store, starts
// the HTTP server over it, and stops them in order on SIGTERM or SIGINT: no
// new connections, every queued create committed and answered, connections
// closed, then the store closed (a SQLite store is then one file again), and
// the access log written out. SIGHUP reopens an access log written to a
// file and reads the TLS certificate and key again. "lumerin-linkd migrate
// ..." copies a SQLite store into PostgreSQL instead.
#include <pthread.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "base/data_directory.h"
#include "base/version.h"
#include "service/accesslog/access_log.h"
#include "service/http/http_server.h"
#include "service/http/link_service.h"
#include "service/http/listen_socket.h"
#include "service/http/served_certificate.h"
#include "service/program/database_location.h"
#include "service/program/migrate_command.h"
#include "service/program/pid_file.h"
#include "service/program/service_options.h"
#include "service/store/link_cache.h"
#include "service/store/open_link_store.h"

namespace {

// Enough descriptors for the connection limit, the database and the pool.
constexpr rlim_t kWantedDescriptors = 4096;

// How long --stop-local waits for the service to store what it has and exit.
constexpr std::chrono::seconds kStopLocalTimeout(15);

void RaiseDescriptorLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= kWantedDescriptors) return;
  limit.rlim_cur = limit.rlim_max == RLIM_INFINITY || limit.rlim_max >= kWantedDescriptors
                       ? kWantedDescriptors
                       : limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
}

int Fail(const lumerin::AccessLog& log, const std::string& message) {
  log.Error(message);
  return 1;
}

// --stop-local: ends the per-user service through the pid file the client
// programs give it.
int StopLocalService() {
  using namespace lumerin;
  const StatusOr<std::string> directory = UserDataDirectoryFromEnvironment();
  StatusOr<pid_t> stopped =
      directory.ok() ? StopPidFileHolder(*directory + "/" + kServicePidFileName, kStopLocalTimeout)
                     : StatusOr<pid_t>(directory.status());
  if (!stopped.ok()) {
    std::fprintf(stderr, "lumerin-linkd: %s\n", stopped.status().message().c_str());
    return 1;
  }
  if (*stopped == 0) {
    std::printf("no local lumerin-linkd runs\n");
  } else {
    std::printf("stopped the local lumerin-linkd (pid %ld)\n", static_cast<long>(*stopped));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace lumerin;
  const std::span<const char* const> args(argv + 1, static_cast<std::size_t>(argc - 1));
  if (!args.empty() && std::string_view(args.front()) == "migrate") {
    return RunMigrateCommand(args.subspan(1));
  }
  ServiceOptions options;
  if (Status status = ParseServiceOptions(args, &options); !status.ok()) {
    std::fprintf(stderr, "lumerin-linkd: %s\n", status.message().c_str());
    return 2;
  }
  if (options.help) {
    std::fwrite(ServiceUsage().data(), 1, ServiceUsage().size(), stdout);
    return 0;
  }
  if (options.version) {
    std::printf("lumerin-linkd %.*s\n", static_cast<int>(kLumerinVersion.size()),
                kLumerinVersion.data());
    return 0;
  }
  if (options.stopLocal) return StopLocalService();

  // The stop signals and SIGHUP are taken by sigwait below; every thread started from
  // here on inherits the mask and never sees them.
  sigset_t waitedSignals;
  sigemptyset(&waitedSignals);
  sigaddset(&waitedSignals, SIGTERM);
  sigaddset(&waitedSignals, SIGINT);
  sigaddset(&waitedSignals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &waitedSignals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
  RaiseDescriptorLimit();
  // SQLite's allocation statistics take a process-wide mutex on every
  // allocation; nothing here reads them.
  sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);

  const LogStyle stderrStyle = LogStyleFor(STDERR_FILENO, std::getenv("JOURNAL_STREAM"));
  std::unique_ptr<LogWriter> requestLog;
  Status requestLogOpened;
  if (options.accessLog == "stderr") {
    requestLog = std::make_unique<LogWriter>(STDERR_FILENO);
  } else if (options.accessLog != "off") {
    requestLogOpened = LogWriter::OpenFile(options.accessLog, &requestLog);
  }
  // A log file's lines carry their time, wherever stderr goes.
  const AccessLog log(STDERR_FILENO, stderrStyle, requestLog.get(),
                      options.accessLog == "stderr" ? stderrStyle : LogStyle::kTimestamped);
  if (!requestLogOpened.ok()) return Fail(log, requestLogOpened.message());
  // Read before anything is bound or opened, so that a bad certificate or
  // key stops the start with its reason.
  std::unique_ptr<ServedCertificate> certificate;
  if (!options.tlsCertificatePath.empty()) {
    if (Status status =
            ServedCertificate::Load(options.tlsCertificatePath, options.tlsKeyPath, &certificate);
        !status.ok()) {
      return Fail(log, status.message());
    }
    log.Note("serving HTTPS with " + certificate->Describe());
  }
  if (options.databasePath.empty()) {
    StatusOr<std::string> path = DefaultDatabasePath(
        std::getenv("STATE_DIRECTORY"), std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
    if (!path.ok()) return Fail(log, path.status().message());
    options.databasePath = std::move(path).value();
  }

  ListenSocket socket;
  if (Status status =
          OpenListenSocket(options.listenAddress, options.listenPort, options.listenIpv6, &socket);
      !status.ok()) {
    return Fail(log, status.message());
  }
  std::unique_ptr<PidFile> pidFile;
  if (!options.pidFilePath.empty()) {
    if (Status status = PidFile::Claim(options.pidFilePath, &pidFile); !status.ok()) {
      return Fail(log, status.message());
    }
  }
  std::unique_ptr<LinkStore> store;
  if (Status status = OpenLinkStore(
          options.databasePath, options.readDatabases,
          [&log](const std::string& message) { log.Note(message); }, &store);
      !status.ok()) {
    return Fail(log, status.message());
  }
  LinkCache cache(options.cacheBytes);
  LinkService service(*store, cache, [&log](const std::string& message) { log.Note(message); });
  HttpConfig config;
  config.limits.perAddressLimit = options.maxConnectionsPerAddress;
  config.rates = options.rates;
  config.trustedProxies = options.trustedProxies;
  config.publicHost = options.publicHost;
  config.publicScheme = options.publicScheme;
  config.certificate = certificate.get();
  config.listenHost = socket.hostAndPort;
  std::unique_ptr<HttpServer> server;
  if (Status status = HttpServer::Start(socket, options.listenIpv6, service, log, config, &server);
      !status.ok()) {
    return Fail(log, status.message());
  }
  std::printf("listening on %s\n", socket.hostAndPort.c_str());
  std::fflush(stdout);

  int received = 0;
  while (sigwait(&waitedSignals, &received) == 0 && received == SIGHUP) {
    if (requestLog != nullptr) requestLog->Reopen();
    if (certificate != nullptr) {
      const Status reloaded = certificate->Reload();
      log.Note(reloaded.ok() ? "serving HTTPS with " + certificate->Describe()
                             : "kept the TLS certificate served so far: " + reloaded.message());
    }
  }
  log.Note(received == SIGINT ? "stopping on SIGINT" : "stopping on SIGTERM");
  server->BeginShutdown();
  store->Stop();
  server->Finish();
  store->Close();
  if (requestLog != nullptr) requestLog->Stop();
  log.Note("stopped");
  return 0;
}
