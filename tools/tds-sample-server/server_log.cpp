// One line per batch or event, safe to call from every connection thread.
#include "server_log.h"

namespace tds {

// Writes each batch or event as a single line: batch() and event() escape the text and pass it to
// write(), which holds the mutex across the file and stderr output so that lines cannot
// interleave. Until open() succeeds, batches are written nowhere and events reach only stderr.
ServerLog::~ServerLog() {
  if (file_) std::fclose(file_);
}

bool ServerLog::open(const std::string& path) {
  file_ = std::fopen(path.c_str(), "a");
  return file_ != nullptr;
}

// Doubling backslashes keeps a real line break, written \n, distinct from a typed backslash and n,
// which becomes \\n.
std::string escapeLine(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += c;
    }
  }
  return out;
}

void ServerLog::batch(uint32_t connection, std::string_view text) {
  write("conn " + std::to_string(connection) + " batch: " + escapeLine(text), false);
}

void ServerLog::event(uint32_t connection, std::string_view text) {
  write("conn " + std::to_string(connection) + " " + escapeLine(text), true);
}

void ServerLog::write(const std::string& line, bool toStderr) {
  std::lock_guard lock(mutex_);
  if (file_) {
    std::fputs(line.c_str(), file_);
    std::fputc('\n', file_);
    std::fflush(file_);
  }
  if (toStderr) {
    std::fputs(("tds-sample-server: " + line + "\n").c_str(), stderr);
    std::fflush(stderr);
  }
}

}  // namespace tds
