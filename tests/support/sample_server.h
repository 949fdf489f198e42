// Starts tds-sample-server on a free loopback port for a test and stops it afterwards.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace vx {

struct SampleServerOptions {
  std::string dataDir;  // holds <name>.sqlite files, one database each
  // With a user, only that user and password may log in; with an empty user, anyone may.
  std::string user = "sa";
  std::string password = "Vx-Test-Pa55!";
  std::string logFile;                 // --log: every batch text received, one per line
  std::string collation;               // --collation, empty for the server's default (Czech_CI_AS)
  std::vector<std::string> extraArgs;  // e.g. {"--drop-after-rows", "10"} or {"--stall"}
};

class SampleServer {
 public:
  // Starts the server and waits (at most 10 s) for its "listening on" line; throws
  // std::runtime_error with the server's output when it does not start.
  explicit SampleServer(SampleServerOptions options);
  // Stops the server with SIGTERM (SIGKILL after 5 s) and reaps it.
  ~SampleServer();
  SampleServer(const SampleServer&) = delete;
  SampleServer& operator=(const SampleServer&) = delete;

  int port() const { return port_; }
  const SampleServerOptions& options() const { return options_; }

  // DRIVER=FreeTDS;Server=127.0.0.1;Port=P;Database=D;UID=U;PWD={P};TDS_Version=7.4;
  // ClientCharset=UTF-8 — with the configured user and password unless others are given.
  std::string connectionString(const std::string& database = "master") const;
  std::string connectionString(const std::string& database, const std::string& user,
                               const std::string& password) const;

  // Path of the server binary this build made.
  static std::string binaryPath();

 private:
  SampleServerOptions options_;
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace vx
