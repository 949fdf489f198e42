// bench-measure: runs a command and appends its wall time and peak memory to a file.
//
//   bench-measure OUT -- COMMAND [ARGS...]
// appends "seconds=S peak_kb=K exit=E user=U sys=S vcsw=V ivcsw=I" to OUT (E is 128 + signal
// when killed; CPU seconds in user and kernel mode, voluntary and involuntary context switches);
// the command's own output passes through. Exits with the command's code.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc < 4 || std::strcmp(argv[2], "--") != 0) {
    std::fprintf(stderr, "usage: bench-measure OUT -- COMMAND [ARGS...]\n");
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child < 0) return std::perror("fork"), 2;
  if (child == 0) {
    execvp(argv[3], argv + 3);
    std::perror(argv[3]);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) < 0) return std::perror("wait4"), 2;
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  FILE* out = std::fopen(argv[1], "a");
  if (out == nullptr) return std::perror(argv[1]), 2;
  auto cpu = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  std::fprintf(out, "seconds=%.3f peak_kb=%ld exit=%d user=%.3f sys=%.3f vcsw=%ld ivcsw=%ld\n",
               seconds, usage.ru_maxrss, code, cpu(usage.ru_utime), cpu(usage.ru_stime),
               usage.ru_nvcsw, usage.ru_nivcsw);
  std::fclose(out);
  return code;
}
