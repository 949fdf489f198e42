// Launches the sample server as a child process and reads the port it picked.
#include "tests/support/sample_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

#include "tests/support/child_process.h"

// Runs the server binary as a child process for the life of the object. The constructor spawns it
// with its stdout on a pipe and reads that pipe until the line naming the port is complete; the
// destructor ends the child through pid_. port_ doubles as the sign of a successful start, 0
// meaning that no port has been read, and the connection strings are built from it.
extern char** environ;

namespace vx {
namespace {

constexpr std::string_view kListening = "listening on 127.0.0.1:";

// A failing waitpid counts as exited too, since it means that there is no such child left to reap.
bool waitExited(pid_t pid, std::chrono::milliseconds limit) {
  return waitForChild(pid, limit).has_value() || (waitpid(pid, nullptr, WNOHANG) < 0);
}

}  // namespace

std::string SampleServer::binaryPath() {
#ifdef VX_SAMPLE_SERVER
  return VX_SAMPLE_SERVER;
#else
  return "tds-sample-server";
#endif
}

SampleServer::SampleServer(SampleServerOptions options) : options_(std::move(options)) {
  std::vector<std::string> args = {binaryPath(), "--data", options_.dataDir, "--port", "0"};
  if (!options_.user.empty()) {
    args.insert(args.end(), {"--user", options_.user, "--password", options_.password});
  }
  if (!options_.logFile.empty()) args.insert(args.end(), {"--log", options_.logFile});
  if (!options_.collation.empty()) args.insert(args.end(), {"--collation", options_.collation});
  args.insert(args.end(), options_.extraArgs.begin(), options_.extraArgs.end());
  // argv points into the strings of args, so args must not change between here and the spawn.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int out[2];
  // O_CLOEXEC keeps both pipe ends out of the child; only the copy made on stdout survives the
  // exec.
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("sample server: pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  const int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // With the parent's write end closed, read returns 0 once the server has gone, instead of the
  // loop running to the deadline.
  close(out[1]);
  if (rc != 0) {
    close(out[0]);
    throw std::runtime_error("sample server: cannot start " + args[0]);
  }

  // Read stdout until the listening line, at most 10 s.
  std::string text;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (port_ == 0 && std::chrono::steady_clock::now() < deadline) {
    pollfd p{out[0], POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buffer[512];
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;  // the server ended before it listened
    text.append(buffer, size_t(n));
    const size_t at = text.find(kListening);
    // A read may end inside the number: "54" now and "321\n" next must give 54321, so the port is
    // parsed only once its newline is there.
    const size_t eol = at == std::string::npos ? at : text.find('\n', at);
    if (eol != std::string::npos)
      port_ = std::stoi(text.substr(at + kListening.size(), eol - at - kListening.size()));
  }
  close(out[0]);
  // The destructor does not run when a constructor throws, so the child is killed and reaped here.
  if (port_ == 0) {
    kill(pid_, SIGKILL);
    waitExited(pid_, std::chrono::seconds(5));
    throw std::runtime_error("sample server did not start; its output: " + text);
  }
}

SampleServer::~SampleServer() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  if (!waitExited(pid_, std::chrono::seconds(5))) {
    kill(pid_, SIGKILL);
    waitExited(pid_, std::chrono::seconds(5));
  }
}

std::string SampleServer::connectionString(const std::string& database) const {
  return connectionString(database, options_.user.empty() ? "sa" : options_.user,
                          options_.password);
}

std::string SampleServer::connectionString(const std::string& database, const std::string& user,
                                           const std::string& password) const {
  return "DRIVER=FreeTDS;Server=127.0.0.1;Port=" + std::to_string(port_) + ";Database=" + database +
         ";UID=" + user + ";PWD={" + password + "};TDS_Version=7.4;ClientCharset=UTF-8";
}

}  // namespace vx
