// The command line's ends on POSIX: the locale's character set through iconv, and signals.
#include <iconv.h>
#include <langinfo.h>
#include <unistd.h>

#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <thread>

#include "platform/os/console.h"

namespace vx::console {

namespace {

std::string terminalCodeset() {
  const char* cs = nl_langinfo(CODESET);
  std::string s = cs ? cs : "";
  // A "C" locale reports ASCII; terminals there show UTF-8 in practice.
  if (s.empty() || s == "ANSI_X3.4-1968" || s == "UTF-8" || s == "utf8") return "UTF-8";
  return s;
}

std::string convert(std::string_view in, const std::string& from, const std::string& to) {
  iconv_t cd = iconv_open(to.c_str(), from.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(in);
  std::string out(in.size() * 4 + 16, '\0');
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  char* dst = out.data();
  size_t dstLeft = out.size();
  while (srcLeft > 0) {
    if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == static_cast<size_t>(-1)) {
      if (errno == E2BIG) break;
      // Skip what cannot be converted, leave a mark.
      ++src;
      --srcLeft;
      if (dstLeft > 0) {
        *dst++ = '?';
        --dstLeft;
      }
    }
  }
  iconv_close(cd);
  out.resize(out.size() - dstLeft);
  return out;
}

std::atomic<StopSignal> requested{StopSignal::None};

}  // namespace

std::vector<std::string> arguments(int argc, char** argv) {
  const std::string cs = terminalCodeset();
  std::vector<std::string> out;
  for (int i = 1; i < argc; ++i)
    out.push_back(cs == "UTF-8" ? std::string(argv[i]) : convert(argv[i], cs, "UTF-8"));
  return out;
}

void write(Stream stream, std::string_view utf8) {
  const std::string cs = terminalCodeset();
  const std::string text =
      cs == "UTF-8" ? std::string(utf8) : convert(utf8, "UTF-8", cs + "//TRANSLIT");
  std::FILE* f = stream == Stream::Out ? stdout : stderr;
  std::fwrite(text.data(), 1, text.size(), f);
  std::fflush(f);
}

bool isTerminal(Stream stream) {
  return ::isatty(stream == Stream::Out ? STDOUT_FILENO : STDERR_FILENO) != 0;
}

void installInterruptHandler(std::function<void()> onStop) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  // Threads started from here on inherit the mask; only the waiter below takes the signals, so
  // no system call of the work is cut short by them and the reaction runs outside a handler.
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::thread([set, onStop = std::move(onStop)] {
    for (;;) {
      int signal = 0;
      if (sigwait(&set, &signal) != 0) continue;
      StopSignal none = StopSignal::None;
      const StopSignal kind = signal == SIGINT   ? StopSignal::Interrupt
                              : signal == SIGHUP ? StopSignal::Hangup
                                                 : StopSignal::Terminate;
      if (!requested.compare_exchange_strong(none, kind)) continue;
      if (onStop) onStop();
    }
  }).detach();
}

bool interruptRequested() {
  return requested != StopSignal::None;
}

StopSignal stopSignal() {
  return requested;
}

}  // namespace vx::console
