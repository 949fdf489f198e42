// tds-sample-server: serves the SQLite files of a directory to SQL Server clients on loopback.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <list>
#include <memory>
#include <string>
#include <thread>

#include "browser.h"
#include "collation.h"
#include "server_log.h"
#include "session.h"

namespace {

// Parses the options, opens a loopback TCP listener and, when an instance is named, a UDP
// responder, then gives each accepted client its own thread until a signal arrives. The stop flag
// is the one piece of state shared by the signal handler, the accept loop, the responder and the
// sessions. Sockets are bound before any thread starts, so a failed start can simply return. On
// the way out the threads are joined before the configuration and log they use go out of scope.
std::atomic<bool> g_stop{false};

// Does nothing but set the flag, since little else is allowed in a signal handler; the loops
// notice it by polling.
void onSignal(int) {
  g_stop = true;
}

constexpr const char* kUsage =
    "usage: tds-sample-server --data DIR [--port N] [--user U --password P] [--log FILE]\n"
    "                         [--collation NAME] [--drop-after-rows N] [--row-delay-ms MS]\n"
    "                         [--stall] [--count-offset N]\n"
    "                         [--instance NAME [--browser-port N]]\n"
    "--instance answers SQL Browser requests for NAME on UDP 127.0.0.1:1434 (or --browser-port)\n"
    "with the TCP port; the server exits with status 1 when it cannot bind that port.\n";

// Accepts only a complete number within min and max, both included. The value may be overwritten
// even when the result is false, so use it only on true.
bool parseNumber(const char* text, long long& value, long long min, long long max) {
  const char* end = text + std::strlen(text);
  auto [p, ec] = std::from_chars(text, end, value);
  return ec == std::errc() && p == end && value >= min && value <= max;
}

// What the command line asks for beyond the server's own configuration.
struct Options {
  tds::ServerConfig config;
  long long port = 1433;
  std::string logPath;
  bool passwordGiven = false;
  std::string instance;
  long long browserPort = 1434;
};

// The options that take a whole number, with its range.
struct NumberOption {
  const char* name;
  long long min, max;
  void (*set)(Options&, long long);
};

const NumberOption kNumberOptions[] = {
    {"--port", 0, 65535, [](Options& o, long long n) { o.port = n; }},
    {"--drop-after-rows", 1, 1LL << 62,
     [](Options& o, long long n) { o.config.dropAfterRows = uint64_t(n); }},
    {"--row-delay-ms", 0, 600000, [](Options& o, long long n) { o.config.rowDelayMs = int(n); }},
    {"--count-offset", -(1LL << 62), 1LL << 62,
     [](Options& o, long long n) { o.config.countOffset = n; }},
    {"--browser-port", 1, 65535, [](Options& o, long long n) { o.browserPort = n; }},
};

// Reads one option at argv[i] (and its value); -1 to go on, else the exit status.
int readOption(int argc, char** argv, int& i, Options& o) {
  const std::string arg = argv[i];
  // Advances the caller's i, so the loop in readOptions does not read the value as another option.
  // The next argument is taken whatever it looks like, which lets --count-offset accept -5.
  auto value = [&]() -> const char* {
    if (i + 1 >= argc) {
      std::cerr << "tds-sample-server: " << arg << " needs a value\n" << kUsage;
      std::exit(2);
    }
    return argv[++i];
  };
  for (const NumberOption& option : kNumberOptions) {
    if (arg != option.name) continue;
    long long n = 0;
    if (!parseNumber(value(), n, option.min, option.max)) {
      std::cerr << "tds-sample-server: bad " << option.name << "\n";
      return 2;
    }
    option.set(o, n);
    return -1;
  }
  if (arg == "--data") {
    o.config.dataDir = value();
  } else if (arg == "--user") {
    o.config.user = value();
  } else if (arg == "--password") {
    o.config.password = value();
    o.passwordGiven = true;
  } else if (arg == "--log") {
    o.logPath = value();
  } else if (arg == "--collation") {
    const char* name = value();
    const auto c = tds::findCollation(name);
    if (!c) {
      std::cerr << "tds-sample-server: unknown collation " << name
                << " (known: Czech_CI_AS, Czech_CS_AS, SQL_Latin1_General_CP1_CI_AS, "
                   "SQL_Latin1_General_CP1_CS_AS, Latin1_General_CI_AS, Latin1_General_CS_AS)\n";
      return 2;
    }
    o.config.collation = *c;
  } else if (arg == "--instance") {
    o.instance = value();
    if (o.instance.empty() || o.instance.size() > 32) {
      std::cerr << "tds-sample-server: --instance needs a name of 1 to 32 characters\n";
      return 2;
    }
  } else if (arg == "--stall") {
    o.config.stall = true;
  } else if (arg == "--help" || arg == "-h") {
    std::cout << kUsage;
    // Zero is a real exit status here, which is why -1 is the sign to go on.
    return 0;
  } else {
    std::cerr << "tds-sample-server: unknown option " << arg << "\n" << kUsage;
    return 2;
  }
  return -1;
}

// -1 when the options make a server, else the exit status.
int readOptions(int argc, char** argv, Options& o) {
  // Set before the loop so that --collation can replace it. The dereference relies on
  // findCollation knowing this name.
  o.config.collation = *tds::findCollation("Czech_CI_AS");
  for (int i = 1; i < argc; ++i) {
    const int status = readOption(argc, argv, i, o);
    if (status >= 0) return status;
  }
  if (o.config.dataDir.empty() || !std::filesystem::is_directory(o.config.dataDir)) {
    std::cerr << "tds-sample-server: --data must name a directory\n" << kUsage;
    return 2;
  }
  // Checked after all options are read, so --password may come before --user.
  if (o.passwordGiven && !o.config.user) {
    std::cerr << "tds-sample-server: --password needs --user\n";
    return 2;
  }
  return -1;
}

void stopOnSignals() {
  struct sigaction sa {};
  sa.sa_handler = onSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  // Without this, writing to a socket whose client has gone would kill the whole process; now the
  // write fails with an error instead.
  signal(SIGPIPE, SIG_IGN);
}

// The listening socket on loopback, with the port it got; -1 when there is none.
int listenOnLoopback(long long port, uint16_t& tcpPort) {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) {
    std::perror("tds-sample-server: socket");
    return -1;
  }
  const int yes = 1;
  // Lets a restarted server bind its port again while old connections are still in TIME_WAIT.
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(uint16_t(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // loopback only, by design
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 64) != 0) {
    std::perror("tds-sample-server: bind/listen");
    return -1;
  }
  socklen_t length = sizeof address;
  // With --port 0 the system picks a free port, so the real number has to be read back for the
  // startup message and the instance replies.
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  tcpPort = ntohs(address.sin_port);
  return listener;
}

// The session thread holds a pointer to its entry, so entries must not move; std::list guarantees
// that. The thread sets done as its last step, and the descriptor is closed only after the join,
// so its number cannot be reused while the session still needs it.
struct Connection {
  int fd;
  std::thread thread;
  std::atomic<bool> done{false};
};

// Runs until SIGTERM or SIGINT; each pass waits at most 200 ms.
void acceptUntilStopped(int listener, const tds::ServerConfig& config,
                        std::list<Connection>& connections) {
  uint32_t nextId = 1;
  while (!g_stop) {
    // Finished sessions are collected at the start of each pass, so an ended one waits for the
    // next client or the poll timeout.
    for (auto it = connections.begin(); it != connections.end();) {
      if (it->done) {
        it->thread.join();
        close(it->fd);
        it = connections.erase(it);
      } else {
        ++it;
      }
    }
    pollfd p{listener, POLLIN, 0};
    // A timeout and a poll interrupted by a signal both end up here and go back to test the stop
    // flag.
    if (poll(&p, 1, 200) <= 0) continue;
    const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // A client that stops reading must not hold a connection thread for ever.
    timeval sendTimeout{600, 0};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &sendTimeout, sizeof sendTimeout);
    const int bufferSize = 1 << 20;
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &bufferSize, sizeof bufferSize);
    auto& c = connections.emplace_back();
    c.fd = fd;
    const uint32_t id = nextId++;
    // The pointer and id are captured by value because these locals end with the pass, while
    // config is captured by reference and must outlive the thread.
    Connection* self = &c;
    c.thread = std::thread([self, id, &config] {
      tds::runSession(self->fd, id, config, g_stop);
      self->done = true;
    });
  }
}

void closeConnections(std::list<Connection>& connections) {
  // Wake threads blocked in a send; reads notice the stop flag by themselves.
  for (auto& c : connections) shutdown(c.fd, SHUT_RDWR);
  for (auto& c : connections) {
    c.thread.join();
    close(c.fd);
  }
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (const int status = readOptions(argc, argv, options); status >= 0) return status;
  tds::ServerConfig& config = options.config;
  tds::ServerLog log;
  if (!options.logPath.empty() && !log.open(options.logPath)) {
    std::cerr << "tds-sample-server: cannot open log file " << options.logPath << "\n";
    return 2;
  }
  config.log = &log;
  stopOnSignals();

  uint16_t tcpPort = 0;
  const int listener = listenOnLoopback(options.port, tcpPort);
  if (listener < 0) return 1;

  tds::Browser browser;
  std::thread browserThread;
  const std::string& instance = options.instance;
  // Comes after the TCP listener because the replies carry its port. A failed bind returns before
  // browserThread is started, so no joinable thread is destroyed.
  if (!instance.empty()) {
    std::string error;
    if (!browser.open(uint16_t(options.browserPort), error)) {
      std::cerr << "tds-sample-server: cannot answer for instance " << instance
                << ": UDP 127.0.0.1:" << options.browserPort << " cannot be bound (" << error
                << ")\n";
      close(listener);
      return 1;
    }
    browserThread = std::thread([&] { browser.run(instance, tcpPort, g_stop); });
    std::printf("instance %s answered on UDP 127.0.0.1:%lld\n", instance.c_str(),
                options.browserPort);
  }
  std::printf("listening on 127.0.0.1:%u\n", unsigned(tcpPort));
  // Stdout is buffered when it goes to a pipe or file, so without the flush a waiting script would
  // not see the port.
  std::fflush(stdout);

  std::list<Connection> connections;
  acceptUntilStopped(listener, config, connections);
  close(listener);
  // Joinable only when an instance was named. Destroying a thread that is still joinable would
  // terminate the process.
  if (browserThread.joinable()) browserThread.join();
  closeConnections(connections);
  return 0;
}
