// tools/serve_delay_proxy.py in front of a server: 10 ms added to every chunk
// each way (a 20 ms round trip), for the benchmarks that measure what the
// round trips cost; and, when asked, the connections it accepted and the TLS
// handshakes they began.
#ifndef LUMERIN_BENCH_DELAY_PROXY_H_
#define LUMERIN_BENCH_DELAY_PROXY_H_

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace lumerin {

// What the proxy has seen since it started.
struct ProxyCounts {
  long connections = 0;
  long tlsHandshakes = 0;  // connections a client opened with a ClientHello
};

// The proxy before `target` ("127.0.0.1:PORT"), running from construction
// until the object ends; aborts the run when it does not start. With
// `countsFile`, the proxy keeps its counts there (Counts()).
class DelayProxy {
 public:
  explicit DelayProxy(const std::string& target, std::string countsFile = "")
      : countsFile_(std::move(countsFile)) {
    int fds[2];
    if (pipe(fds) != 0) Fail("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<std::string> arguments = {
        "python3",    LUMERIN_SOURCE_DIR "/tools/serve_delay_proxy.py",
        "--target",   target,
        "--delay-ms", "10",
        "--duration", "1800"};
    if (!countsFile_.empty()) {
      arguments.push_back("--counts-file");
      arguments.push_back(countsFile_);
    }
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, "python3", &actions, nullptr, argv.data(), environ) != 0) {
      Fail("spawn");
    }
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string line;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n') line += c;
    close(fds[0]);
    const std::string prefix = "listening on ";
    if (!line.starts_with(prefix)) Fail("no listening line");
    address_ = line.substr(prefix.size());
  }
  ~DelayProxy() {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  DelayProxy(const DelayProxy&) = delete;
  DelayProxy& operator=(const DelayProxy&) = delete;

  // "127.0.0.1:PORT", where the proxy listens.
  [[nodiscard]] const std::string& address() const { return address_; }

  // The counts so far; zeros when no counts file was asked for. The proxy
  // writes them before it forwards a connection's first bytes, so every
  // connection a finished exchange used is counted.
  [[nodiscard]] ProxyCounts Counts() const {
    ProxyCounts counts;
    std::ifstream in(countsFile_);
    std::string word;
    in >> word >> counts.connections >> word >> counts.tlsHandshakes;
    return counts;
  }

 private:
  [[noreturn]] static void Fail(const char* what) {
    std::fprintf(stderr, "delay proxy: %s\n", what);
    std::abort();
  }

  std::string countsFile_;
  pid_t pid_ = -1;
  std::string address_;
};

}  // namespace lumerin

#endif  // LUMERIN_BENCH_DELAY_PROXY_H_
