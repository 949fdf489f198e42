// What the Wine window tests share: processes, window_probe's lines, a prefix on Xvfb.
#include "tests/wine/wine_desktop_support.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>

#include "tests/support/child_process.h"
#include "tests/wine/wine_prefix_support.h"

// Starts child processes with a merged environment, collects their output and exit codes, and
// builds on that a Wine desktop: an Xvfb screen, a prefix and its running wineserver. spawn forks
// and executes, run adds a temporary file and a time limit, and WineDesktop sends its Wine
// programs through run. The number Xvfb reports becomes display_, which base() puts into the
// environment, so the screen must be up before the server starts. Teardown goes the other way: the
// server first, then Xvfb.
extern char** environ;

namespace vx::wine {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

pid_t spawn(const std::vector<std::string>& argv, const Env& env, const std::string& cwd,
            const std::string& out, int extraFd) {
  std::map<std::string, std::string> all;
  // Only the first '=' splits an entry: A=b=c gives A the value b=c. The caller's env is written
  // over these afterwards, so it wins over an inherited variable of the same name.
  for (char** e = environ; *e; ++e) {
    const std::string kv = *e;
    const auto eq = kv.find('=');
    if (eq != std::string::npos) all[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  for (const auto& [k, v] : env) all[k] = v;
  std::vector<std::string> envStrings;
  for (const auto& [k, v] : all) envStrings.push_back(k + "=" + v);
  // These pointers lead into envStrings and argvCopy, which must not change from here on. All of
  // it is built before fork, so the child has nothing left to allocate before execve.
  std::vector<char*> envp, args;
  for (auto& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argvCopy = argv;
  for (auto& s : argvCopy) args.push_back(s.data());
  args.push_back(nullptr);

  const pid_t pid = fork();
  if (pid == 0) {
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int null = open("/dev/null", O_RDONLY);
    if (fd >= 0) {
      dup2(fd, 1);
      dup2(fd, 2);
    }
    if (null >= 0) dup2(null, 0);
    // Comes last: fd or null may itself be descriptor 3, and by now both have been copied to their
    // places.
    if (extraFd >= 0 && extraFd != 3) dup2(extraFd, 3);
    execve(args[0], args.data(), envp.data());
    _exit(127);
  }
  return pid;
}

int waitExit(pid_t pid, std::chrono::milliseconds timeout) {
  const std::optional<int> status = waitForChild(pid, timeout);
  if (!status) return -1;
  // An exit with 3 gives 3; an end by SIGKILL (9) gives 137.
  return WIFEXITED(*status) ? WEXITSTATUS(*status) : 128 + WTERMSIG(*status);
}

// waitpid gives 0 only while the child still runs. A child that has ended is reaped by this very
// call and its status dropped, so its exit code cannot be asked for afterwards.
bool running(pid_t pid) {
  return waitpid(pid, nullptr, WNOHANG) == 0;
}

Output run(const std::vector<std::string>& argv, const Env& env, const std::string& cwd,
           std::chrono::milliseconds timeout) {
  char name[] = "/tmp/vx-wine-out-XXXXXX";
  const int fd = mkstemp(name);
  if (fd >= 0) close(fd);
  const pid_t pid = spawn(argv, env, cwd, name);
  Output o;
  o.code = waitExit(pid, timeout);
  // The killed child is still reaped, so no zombie stays, and what it wrote before the timeout is
  // read below.
  if (o.code == -1) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  o.text = readWholeFile(name);
  unlink(name);
  return o;
}

Lines parseLines(const std::string& text) {
  Lines lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string l = text.substr(start, end - start);
    if (!l.empty() && l.back() == '\r') l.pop_back();
    const auto eq = l.find('=');
    if (eq != std::string::npos) {
      std::string value;
      for (std::size_t i = eq + 1; i < l.size(); ++i) {
        // Two characters must follow the '%', otherwise it is kept as it is: "x%0Ay" becomes x, a
        // line feed and y, while "50%" stays "50%". Only values are decoded, not keys; two
        // characters that are no hex number make stoi throw.
        if (l[i] == '%' && i + 2 < l.size()) {
          value += char(std::stoi(l.substr(i + 1, 2), nullptr, 16));
          i += 2;
        } else {
          value += l[i];
        }
      }
      lines.emplace(l.substr(0, eq), value);
    }
    start = end + 1;
  }
  return lines;
}

std::string get(const Lines& lines, const std::string& key) {
  const auto it = lines.find(key);
  return it == lines.end() ? std::string("<none>") : it->second;
}

std::vector<std::string> all(const Lines& lines, const std::string& key) {
  std::vector<std::string> values;
  // Equal keys stay in the order they were inserted, so the values come in the order of their
  // lines.
  for (auto [it, end] = lines.equal_range(key); it != end; ++it) values.push_back(it->second);
  return values;
}

WineDesktop::WineDesktop(std::string prefix, std::string runAs)
    : prefix_(std::move(prefix)), runAs_(std::move(runAs)) {
  // system.reg marks a prefix that already exists. When there is no fresh prefix to copy, the call
  // returns false and the first Wine run below creates one.
  if (!fs::exists(prefix_ + "/system.reg")) copyFreshPrefix(prefix_, runAs_);
  fs::create_directories(prefix_);
  if (!runAs_.empty()) {
    // Wine takes only a prefix its user owns; HOME beside it, for what Wine keeps there.
    const passwd* user = getpwnam(runAs_.c_str());
    if (!user) throw std::runtime_error("no user " + runAs_);
    home_ = prefix_ + ".home";
    fs::create_directories(home_);
    // Changes the owner of the two folders themselves, not of what is in them.
    for (const std::string& d : {prefix_, home_}) {
      if (chown(d.c_str(), user->pw_uid, user->pw_gid) != 0) throw std::runtime_error("chown " + d);
    }
  }
  // A server of this prefix left from elsewhere may have another display.
  run(command({"/usr/bin/wineserver", "-k"}), {{"WINEPREFIX", prefix_}}, {}, 20s);
  startXvfb();
  try {
    const Env env = base();
    // -p keeps the server alive between programs, so the later ones find the same server, started
    // with this display.
    run(command({"/usr/bin/wineserver", "-p"}), env, {}, 20s);
    // The first run in a prefix that is no copy makes it (about half a minute); later ones find
    // it.
    run(command({kWine, "cmd", "/c", "ver"}), env, {}, 300s);
    // Debian's Wine does not load its own fonts: Tahoma comes from fonts-wine.
    const fs::path fonts = fs::path(prefix_) / "drive_c/windows/Fonts";
    fs::create_directories(fonts);
    for (const auto& f : fs::directory_iterator("/usr/share/wine/fonts")) {
      if (f.path().extension() == ".ttf" && !fs::exists(fonts / f.path().filename()))
        fs::copy_file(f.path(), fonts / f.path().filename());
    }
    // No window manager: Wine draws the frames itself.
    reg({"add", "HKCU\\Software\\Wine\\X11 Driver", "/v", "Decorated", "/t", "REG_SZ", "/d", "N",
         "/f"});
  } catch (...) {
    // No destructor runs for a half-made desktop: its display goes here.
    run(command({"/usr/bin/wineserver", "-k"}), {{"WINEPREFIX", prefix_}}, {}, 20s);
    kill(xvfb_, SIGTERM);
    waitExit(xvfb_, 5s);
    throw;
  }
}

WineDesktop::~WineDesktop() {
  run(command({"/usr/bin/wineserver", "-k"}), base(), {}, 20s);
  if (xvfb_ > 0) {
    kill(xvfb_, SIGTERM);
    waitExit(xvfb_, 5s);
  }
}

// display_ is empty until startXvfb has run, so an environment taken earlier names no screen.
Env WineDesktop::base() const {
  Env env{{"WINEPREFIX", prefix_},   {"WINEDEBUG", "-all"},   {"DISPLAY", display_},
          {"LC_ALL", "cs_CZ.UTF-8"}, {"LANG", "cs_CZ.UTF-8"}, {"TDSVER", "7.4"}};
  if (!home_.empty()) env["HOME"] = home_;
  return env;
}

std::vector<std::string> WineDesktop::command(std::vector<std::string> argv) const {
  if (runAs_.empty()) return argv;
  // The "--" ends setpriv's own options; without it the -k of "wineserver -k" would be read as one
  // of them.
  std::vector<std::string> all{"/usr/bin/setpriv", "--reuid=" + runAs_, "--regid=nogroup",
                               "--clear-groups", "--"};
  all.insert(all.end(), argv.begin(), argv.end());
  return all;
}

void WineDesktop::reg(std::vector<std::string> args) {
  args.insert(args.begin(), {kWine, "reg"});
  const Output o = run(command(args), base(), {}, 30s);
  // A timeout (-1) and an end by a signal (128 and up) count as failures too, not only reg's own
  // error codes.
  if (o.code != 0) throw std::runtime_error("wine reg failed: " + o.text);
}

void WineDesktop::registerUdlRecorder(const std::string& recorderExe) {
  // Two steps: the extension's default value names a class, and the class holds the open command.
  // The quotes around the program and %1 keep paths with spaces whole.
  reg({"add", "HKCR\\.udl", "/ve", "/d", "vx.udlrecorder", "/f"});
  reg({"add", "HKCR\\vx.udlrecorder\\shell\\open\\command", "/ve", "/d",
       "\"" + windowsPath(recorderExe) + "\" \"%1\"", "/f"});
}

void WineDesktop::startXvfb() {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe");
  // With -displayfd Xvfb picks a free display itself and writes its number and a line end to
  // descriptor 3, where spawn puts the pipe's write end.
  xvfb_ = spawn({"/usr/bin/Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten",
                 "tcp", "-br"},
                {}, {}, "/dev/null", fds[1]);
  // The parent must give up its write end: otherwise the read below would never see the end of the
  // pipe if Xvfb quits without a number. "99" and a line end give the display ":99".
  close(fds[1]);
  std::string number;
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (number.empty()) throw std::runtime_error("Xvfb did not start");
  display_ = ":" + number;
}

}  // namespace vx::wine
