// Terminal progress: a live line on a terminal, one line per table otherwise.
#include "app/cli/cli_view.h"

#include <cstdio>

#include "platform/os/console.h"

namespace vx {

// Reports an export's progress on stderr and keeps the name and source row count of each table for
// the caller. A status text first closes the open line through finish(), and one that names a
// table adds an entry to tables_; the progress calls then work on the last entry. On a terminal,
// processMessages redraws that line in place; otherwise a table gets one line, printed by
// finish().
CliView::CliView(std::string ansiDatabase, std::string targetFile)
    : database_(std::move(ansiDatabase)), output_(std::move(targetFile)) {
  live_ = console::isTerminal(console::Stream::Err);
}

std::optional<std::string> CliView::chooseTargetFile(const std::string&, const std::string&) {
  return output_;
}

void CliView::setStatusText(const std::string& text) {
  finish();
  const std::string prefix = "export tabulky ";
  if (text.rfind(prefix, 0) == 0) {
    tables_.push_back({text.substr(prefix.size()), 0});
    done_ = 0;
    tableStart_ = lastReport_ = std::chrono::steady_clock::now();
    lineOpen_ = true;
  }
}

void CliView::setProgressMax(std::int64_t max) {
  if (tables_.empty()) return;
  const bool first = done_ == 0 && tables_.back().sourceRows == 0;
  tables_.back().sourceRows = max;
  // The table's line appears once its count is known: "material 0 / 312", never "0 / 0".
  if (first && live_) report(true);
}

// Positions count from 0: position 4 makes done_ 5, and a 0 that follows leaves the 5 standing.
void CliView::setProgressPosition(std::int64_t position) {
  // Position 0 after the last row marks the committed table.
  if (position > 0 || done_ == 0) done_ = position + 1;
}

void CliView::processMessages() {
  if (console::interruptRequested()) throw Interrupted{};
  if (live_) report(false);
}

void CliView::showErrorBox(const std::string& text) {
  finish();
  error_ = text;
}

void CliView::report(bool force) {
  if (tables_.empty()) return;
  auto now = std::chrono::steady_clock::now();
  // The forced calls, for a table's first and closing line, pass this limit, so the final count is
  // shown however soon it comes.
  if (!force && now - lastReport_ < std::chrono::milliseconds(200)) return;
  lastReport_ = now;
  const auto& t = tables_.back();
  double secs = std::chrono::duration<double>(now - tableStart_).count();
  // Position 0 sets done_ to 1 even for an empty table, which has to read 0 / 0.
  std::int64_t done = t.sourceRows == 0 ? 0 : done_;
  double rate = secs > 0 ? done / secs : 0.0;
  char line[256];
  std::snprintf(line, sizeof line, "%s%-12s %10lld / %-10lld %10.0f řádků/s%s", live_ ? "\r" : "",
                t.name.c_str(), static_cast<long long>(done), static_cast<long long>(t.sourceRows),
                rate, live_ ? "" : "\n");
  console::write(console::Stream::Err, line);
}

void CliView::finish() {
  if (!lineOpen_) return;
  lineOpen_ = false;
  if (live_) {
    report(true);
    console::write(console::Stream::Err, "\n");
  } else {
    report(true);
  }
}

}  // namespace vx
