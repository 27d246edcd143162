// lumerin-linkd: the link service. Parses the command line, binds its address
// (before touching the database, so the loser of two services started at once
// on one address leaves everything to the winner), opens the store, starts
// the HTTP server over it, and stops them in order on SIGTERM or SIGINT: no
// new connections, every queued create committed and answered, connections
// closed, then the store closed (a SQLite store is then one file again), and
// the access log written out. SIGHUP reopens an access log written to a
// file and reads the TLS certificate and key again. "lumerin-linkd migrate
// ..." copies links from one store to another instead.
//
// Every file it makes (database, -wal, -shm, pid file, logs) is the user's
// alone: the umask is 077 from the start. Outside systemd it stops by itself
// once its program file has been removed (the package was removed while
// the service the client programs started ran on), and it rotates the
// per-user log those programs give it as stderr.
#include <pthread.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/data_directory.h"
#include "base/version.h"
#include "service/accesslog/access_log.h"
#include "service/http/http_server.h"
#include "service/http/link_service.h"
#include "service/http/listen_socket.h"
#include "service/http/served_certificate.h"
#include "service/program/database_location.h"
#include "service/program/migrate_command.h"
#include "service/program/password_file.h"
#include "service/program/per_user_log.h"
#include "service/program/pid_file.h"
#include "service/program/program_removal.h"
#include "service/program/service_options.h"
#include "service/store/database_uri_secrets.h"
#include "service/store/link_cache.h"
#include "service/store/open_link_store.h"

namespace {

// Enough descriptors for the connection limit, the database and the pool.
constexpr rlim_t kWantedDescriptors = 4096;

// How long --stop-local waits for the service to store what it has and exit.
constexpr std::chrono::seconds kStopLocalTimeout(15);

// How often a service outside systemd looks whether its program file was
// removed.
constexpr std::chrono::seconds kProgramCheckInterval(5);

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

// Puts the password of --db-password-file into the PostgreSQL URIs of
// `options`.
lumerin::Status AddDatabasePassword(lumerin::ServiceOptions* options) {
  using namespace lumerin;
  if (options->databasePasswordFile.empty()) return Status();
  const StatusOr<std::string> password = ReadPasswordFile(options->databasePasswordFile);
  if (!password.ok()) return password.status();
  options->databasePath = UriWithPassword(options->databasePath, *password);
  for (std::string& uri : options->readDatabases) uri = UriWithPassword(uri, *password);
  return Status();
}

}  // namespace

int main(int argc, char** argv) {
  using namespace lumerin;
  // Nothing this process creates is for other users to read.
  umask(077);
  const std::span<const char* const> args(argv + 1, static_cast<std::size_t>(argc - 1));
  if (!args.empty() && std::string_view(args.front()) == "migrate") {
    return RunMigrateCommand(args.subspan(1));
  }
  StatusOr<ServiceOptions> parsed = ParseServiceOptions(args);
  if (!parsed.ok()) {
    std::fprintf(stderr, "lumerin-linkd: %s\n", parsed.status().message().c_str());
    return 2;
  }
  ServiceOptions options = std::move(parsed).value();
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
  const bool underSystemd = std::getenv("INVOCATION_ID") != nullptr;
  // Notes about the access log itself go to stderr.
  const AccessLog notes(STDERR_FILENO, stderrStyle, nullptr, stderrStyle);
  const LogNotice notice = [&notes](const std::string& message) { notes.Note(message); };
  std::unique_ptr<LogWriter> requestLog;
  Status requestLogOpened;
  if (options.accessLog == "stderr") {
    const std::string ownLog = underSystemd ? "" : PerUserLogPathOf(STDERR_FILENO);
    std::optional<SizeRotation> rotation;
    if (!ownLog.empty()) {
      rotation.emplace(ownLog, kPerUserLogMaxBytes, std::vector<int>{STDERR_FILENO, STDOUT_FILENO});
    }
    requestLog =
        std::make_unique<LogWriter>(STDERR_FILENO, "log on stderr", nullptr, std::move(rotation));
  } else if (options.accessLog != "off") {
    StatusOr<std::unique_ptr<LogWriter>> opened = LogWriter::OpenFile(options.accessLog, notice);
    requestLogOpened = opened.status();
    if (opened.ok()) requestLog = std::move(opened).value();
  }
  // A log file's lines carry their time, wherever stderr goes.
  const AccessLog log(STDERR_FILENO, stderrStyle, requestLog.get(),
                      options.accessLog == "stderr" ? stderrStyle : LogStyle::kTimestamped);
  if (!requestLogOpened.ok()) return Fail(log, requestLogOpened.message());
  if (Status status = AddDatabasePassword(&options); !status.ok()) {
    return Fail(log, status.message());
  }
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

  StatusOr<ListenSocket> listening =
      options.listenUnixPath.empty()
          ? OpenListenSocket(options.listenAddress, options.listenPort, options.listenIpv6)
          : OpenUnixListenSocket(options.listenUnixPath);
  if (!listening.ok()) return Fail(log, listening.status().message());
  ListenSocket socket = *listening;
  std::unique_ptr<PidFile> pidFile;
  if (!options.pidFilePath.empty()) {
    StatusOr<std::unique_ptr<PidFile>> claimed = PidFile::Claim(options.pidFilePath);
    if (!claimed.ok()) return Fail(log, claimed.status().message());
    pidFile = std::move(claimed).value();
  }
  StatusOr<std::unique_ptr<LinkStore>> opened =
      OpenLinkStore(options.databasePath, options.readDatabases,
                    [&log](const std::string& message) { log.Note(message); });
  if (!opened.ok()) return Fail(log, opened.status().message());
  const std::unique_ptr<LinkStore> store = std::move(opened).value();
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
  StatusOr<std::unique_ptr<HttpServer>> started =
      HttpServer::Start(socket, options.listenIpv6, service, log, config);
  if (!started.ok()) return Fail(log, started.status().message());
  const std::unique_ptr<HttpServer> server = std::move(started).value();
  std::printf("listening on %s%s\n", socket.unixPath.empty() ? "" : "unix:",
              socket.unixPath.empty() ? socket.hostAndPort.c_str() : socket.unixPath.c_str());
  std::fflush(stdout);

  std::string stopReason;
  while (stopReason.empty()) {
    const timespec wait{kProgramCheckInterval.count(), 0};
    const int received = sigtimedwait(&waitedSignals, nullptr, &wait);
    if (received == SIGHUP) {
      if (requestLog != nullptr) {
        if (Status status = requestLog->Reopen(); !status.ok()) log.Note(status.message());
      }
      if (certificate != nullptr) {
        const Status reloaded = certificate->Reload();
        log.Note(reloaded.ok() ? "serving HTTPS with " + certificate->Describe()
                               : "kept the TLS certificate served so far: " + reloaded.message());
      }
    } else if (received == SIGINT || received == SIGTERM) {
      stopReason = received == SIGINT ? "stopping on SIGINT" : "stopping on SIGTERM";
    } else if (!underSystemd) {
      // Under systemd the package's scripts stop the unit themselves.
      const std::string removed = RemovedProgramPath(OwnProgramLink());
      if (!removed.empty()) stopReason = "stopping: the program " + removed + " was removed";
    }
  }
  log.Note(stopReason);
  server->BeginShutdown();
  store->Stop();
  server->Finish();
  store->Close();
  RemoveUnixSocket(socket);
  if (requestLog != nullptr) requestLog->Stop();
  log.Note("stopped");
  return 0;
}
