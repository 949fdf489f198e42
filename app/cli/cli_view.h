// The export's view on a terminal: progress on stderr, checks' messages, Ctrl-C.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "export/export_run.h"

namespace vx {

// Thrown from the message pump when the operator pressed Ctrl-C.
struct Interrupted {};

class CliView : public ExportView {
 public:
  // targetFile: the file the run writes, used as it is.
  CliView(std::string ansiDatabase, std::string targetFile);

  struct TableFigures {
    std::string name;
    std::int64_t sourceRows = 0;
  };

  std::string databaseText() override { return database_; }
  std::optional<std::string> chooseTargetFile(const std::string& initialDir,
                                              const std::string& proposedName) override;
  void setStatusText(const std::string& text) override;
  void setRowCounter(const std::string&) override {}
  void setProgressMax(std::int64_t max) override;
  void setProgressPosition(std::int64_t position) override;
  void processMessages() override;
  void showErrorBox(const std::string& text) override;

  // Ends the live line of the table being copied.
  void finish();

  const std::vector<TableFigures>& tables() const { return tables_; }
  const std::string& errorMessage() const { return error_; }

 private:
  void report(bool force);

  std::string database_;
  std::string output_;
  std::string error_;
  std::vector<TableFigures> tables_;
  std::int64_t done_ = 0;
  bool live_ = false;
  bool lineOpen_ = false;
  std::chrono::steady_clock::time_point tableStart_;
  std::chrono::steady_clock::time_point lastReport_;
};

}  // namespace vx
