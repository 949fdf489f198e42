// Runs the command line as a child process for a test: its streams into files, signals, exit.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace vx {

class CliProcess {
 public:
  // Starts program with args under the locale; stdout and stderr go to the files, stdin is
  // /dev/null. With runAs ("nobody"), the program runs as that user (through setpriv) when the
  // test runs as root. Throws std::runtime_error when it cannot start.
  CliProcess(const std::vector<std::string>& args, const std::string& outFile,
             const std::string& errFile, const std::string& locale = "cs_CZ.UTF-8",
             const std::string& runAs = {});
  ~CliProcess();  // kills a process still running
  CliProcess(const CliProcess&) = delete;
  CliProcess& operator=(const CliProcess&) = delete;

  void signal(int sig);
  // The exit code once the process ended within limit; -1 when it did not (it is then killed),
  // 128 + n when a signal n ended it.
  int wait(std::chrono::milliseconds limit);
  bool running();

 private:
  pid_t pid_ = -1;
  int status_ = 0;
  bool reaped_ = false;
};

// The whole file, or "" when it cannot be read.
std::string readWholeFile(const std::string& path);

// The names of what folder holds.
std::set<std::string> fileNamesIn(const std::filesystem::path& folder);

// The permission bits of path (07777); a path that cannot be read fails the test.
mode_t modeOf(const std::string& path);

// The private files of target (a file name) in folder and their companions, with their sizes;
// not those named in except.
std::map<std::string, std::uintmax_t> privateFilesIn(const std::filesystem::path& folder,
                                                     const std::string& target,
                                                     const std::set<std::string>& except = {});

// The files a run said it removed: the lines "  <path>" right under countLine in said. Empty
// when countLine is not there.
std::set<std::string> removedFilesSaid(const std::string& said, const std::string& countLine);

// What a command printed and how it ended.
struct CommandResult {
  int code = -1;  // the exit status; -1 when it did not exit (a signal)
  std::string out, err;
};

// Runs command (shell text) with args quoted after it, without input, its stdout and stderr into
// outFile and errFile, and waits for it.
CommandResult runCommand(std::string command, const std::vector<std::string>& args,
                         const std::string& outFile, const std::string& errFile);

// s as one word for /bin/sh, in single quotes.
std::string shellQuote(const std::string& s);

// The Wine name of a host path (drive Z: is the host's root).
std::string windowsPath(const std::string& path);

}  // namespace vx
