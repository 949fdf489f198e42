// The batch log (--log FILE) and event lines on stderr.
#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

namespace tds {

class ServerLog {
 public:
  ServerLog() = default;
  ~ServerLog();
  // Opens FILE for appending; false when it cannot be opened.
  bool open(const std::string& path);

  // "conn <id> batch: <text>" with line breaks and backslashes escaped, flushed at once.
  void batch(uint32_t connection, std::string_view text);
  // Events (logins, dropped connections, malformed packets) go to stderr and to the file.
  void event(uint32_t connection, std::string_view text);

 private:
  void write(const std::string& line, bool toStderr);
  std::mutex mutex_;
  FILE* file_ = nullptr;
};

std::string escapeLine(std::string_view text);

}  // namespace tds
