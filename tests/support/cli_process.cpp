// The command line as a child process for tests.
#include "tests/support/cli_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "export/target/leftover_work_files.h"
#include "tests/support/child_process.h"

// Starts a program with posix_spawn and follows it to its end, with helpers that examine what a
// run printed and left on disk. The constructor fills pid_, and running, wait and the destructor
// share reaped_ and status_: once the child has been collected, reaped_ keeps them from waiting
// for that pid again. runCommand is the simpler path, which goes through the shell, blocks until
// the command ends and then reads both output files back.
extern char** environ;

namespace vx {

CliProcess::CliProcess(const std::vector<std::string>& args, const std::string& outFile,
                       const std::string& errFile, const std::string& locale,
                       const std::string& runAs) {
  std::vector<std::string> all;
  // Changing the user takes root, so without it runAs has no effect. The "--" ends setpriv's own
  // options, which keeps it from reading the program's arguments as its own.
  if (!runAs.empty() && ::geteuid() == 0)
    all = {"/usr/bin/setpriv", "--reuid=" + runAs, "--regid=nogroup", "--clear-groups", "--"};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // argv points into the strings of all, so all must not change between here and posix_spawn.
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env;
  // An inherited LC_ALL would stand beside the one added below, so the locale variables are left
  // out first. LANGUAGE= does not match "LANG=" and is passed on.
  for (char** e = environ; *e; ++e)
    if (std::string(*e).rfind("LC_", 0) != 0 && std::string(*e).rfind("LANG=", 0) != 0)
      env.emplace_back(*e);
  env.push_back("LC_ALL=" + locale);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  // posix_spawn does not search PATH, so the first argument must be a path to the program. It
  // returns the error number instead of setting errno.
  const int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + all[0]);
}

CliProcess::~CliProcess() {
  // The pid_ > 0 test matters because kill with -1 would signal all processes the user may signal.
  // The waitpid after it leaves no zombie.
  if (!reaped_ && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status_, 0);
  }
}

void CliProcess::signal(int sig) {
  ::kill(pid_, sig);
}

bool CliProcess::running() {
  if (reaped_) return false;
  // A child found ended is reaped here, and its status stays in status_ for a later wait.
  reaped_ = ::waitpid(pid_, &status_, WNOHANG) == pid_;
  return !reaped_;
}

int CliProcess::wait(std::chrono::milliseconds limit) {
  if (!reaped_) {
    const std::optional<int> status = waitForExit(pid_, limit);
    // Set in both cases, since waitForExit has reaped the child even when the limit ran out.
    reaped_ = true;
    if (!status) return -1;
    status_ = *status;
  }
  if (WIFEXITED(status_)) return WEXITSTATUS(status_);
  // Follows the shell's convention: a child ended by SIGTERM (15) gives 143.
  return WIFSIGNALED(status_) ? 128 + WTERMSIG(status_) : -1;
}

std::string readWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::set<std::string> fileNamesIn(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    names.insert(e.path().filename().string());
  return names;
}

mode_t modeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  // The mask drops the file type: 0100644 becomes 0644.
  return st.st_mode & 07777;
}

std::map<std::string, std::uintmax_t> privateFilesIn(const std::filesystem::path& folder,
                                                     const std::string& target,
                                                     const std::set<std::string>& except) {
  std::map<std::string, std::uintmax_t> found;
  for (const std::string& name : fileNamesIn(folder)) {
    // Cuts a companion's name back to the file it belongs to: "x.tmp-journal" is judged as "x.tmp"
    // but reported under its full name.
    const std::string base = name.substr(0, name.find(".tmp") + 4);
    if (isWorkFileName(target, base) && !except.contains(name))
      found[name] = std::filesystem::file_size(folder / name);
  }
  return found;
}

std::set<std::string> removedFilesSaid(const std::string& said, const std::string& countLine) {
  std::set<std::string> named;
  const auto at = said.find(countLine + "\n");
  if (at == std::string::npos) return named;
  // Reads on while lines are indented by two spaces: after the count line, "  /a\n  /b\nend" gives
  // /a and /b. At the end of said the comparison fails, which ends the loop.
  for (std::size_t line = at + countLine.size() + 1; said.compare(line, 2, "  ") == 0;) {
    const auto end = said.find('\n', line);
    if (end == std::string::npos) break;
    named.insert(said.substr(line + 2, end - line - 2));
    line = end + 1;
  }
  return named;
}

CommandResult runCommand(std::string command, const std::vector<std::string>& args,
                         const std::string& outFile, const std::string& errFile) {
  // Only the arguments are quoted; command stays shell text, so it may hold several words or
  // variable assignments.
  for (const auto& a : args) command += " " + shellQuote(a);
  command += " >" + shellQuote(outFile) + " 2>" + shellQuote(errFile) + " </dev/null";
  CommandResult r;
  const int status = std::system(command.c_str());
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = readWholeFile(outFile);
  r.err = readWholeFile(errFile);
  return r;
}

std::string shellQuote(const std::string& s) {
  std::string out = "'";
  // A single quote cannot be escaped inside single quotes, so the word is closed, an escaped quote
  // added and the word reopened: it's becomes 'it'\''s'.
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string windowsPath(const std::string& path) {
  std::string out = "Z:";
  // /tmp/a becomes Z:\tmp\a.
  for (char c : path) out += c == '/' ? '\\' : c;
  return out;
}

}  // namespace vx
