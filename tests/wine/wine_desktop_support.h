// What the Wine window tests share: starting programs with an environment, waiting for them,
// reading window_probe's lines, and a Wine prefix on its own Xvfb screen.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/cli_process.h"
#include "tests/wine/wine_prefix_support.h"

namespace vx::wine {

using Env = std::map<std::string, std::string>;

// Starts a program with the environment's overrides, in a folder, its output to a file.
pid_t spawn(const std::vector<std::string>& argv, const Env& env, const std::string& cwd = {},
            const std::string& out = "/dev/null", int extraFd = -1);

// The exit code, or -1 when the process has not ended within the time.
int waitExit(pid_t pid, std::chrono::milliseconds timeout);

bool running(pid_t pid);

struct Output {
  int code = -1;
  std::string text;
};

// Runs a program to its end (killed after the time: code -1), its stdout and stderr together.
Output run(const std::vector<std::string>& argv, const Env& env, const std::string& cwd = {},
           std::chrono::milliseconds timeout = std::chrono::seconds(60));

// "key=value" lines (%0A, %0D, %25 for a line end or '%'); a key may repeat (the list's items).
using Lines = std::multimap<std::string, std::string>;
Lines parseLines(const std::string& text);
// The first value of a key, "<none>" when there is none.
std::string get(const Lines& lines, const std::string& key);
std::vector<std::string> all(const Lines& lines, const std::string& key);

// Xvfb and a Wine prefix with its server on that screen; a prefix that does not exist yet is a
// copy of the Windows build's fresh one. With runAs ("nobody"), every Wine program of the prefix
// runs as that user (through setpriv), and the prefix and HOME are made that user's own.
class WineDesktop {
 public:
  WineDesktop(std::string prefix, std::string runAs = {});
  ~WineDesktop();
  WineDesktop(const WineDesktop&) = delete;
  WineDesktop& operator=(const WineDesktop&) = delete;

  // The environment of every Wine program of the prefix.
  Env base() const;
  // argv as it is run for the prefix's user.
  std::vector<std::string> command(std::vector<std::string> argv) const;
  const std::string& display() const { return display_; }
  const std::string& prefix() const { return prefix_; }

  // Runs `wine reg ARGS`; throws when it fails.
  void reg(std::vector<std::string> args);
  // Registers recorderExe (a host path) as the open action of .udl files.
  void registerUdlRecorder(const std::string& recorderExe);

 private:
  void startXvfb();

  std::string prefix_;
  std::string runAs_;
  std::string home_;
  std::string display_;
  pid_t xvfb_ = -1;
};

}  // namespace vx::wine
