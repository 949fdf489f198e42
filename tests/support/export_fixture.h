// Shared pieces of the end-to-end export tests: a sample server with a data-link file for it,
// a view that records what the export shows, and a reader of the target file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "export/export_run.h"
#include "tests/support/sample_server.h"

namespace vx {

// A fresh folder under the temp directory, removed with the object.
class TempDir {
 public:
  explicit TempDir(const std::string& tag);
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// Writes a data-link file for the server (SQL Server login, database master).
void writeSampleDataLink(const std::string& path, const SampleServer& server);

// The regional settings of a Czech workstation, independent of the machine's locale.
void useCzechRegionalSettings();

// Records every call of the export, in order, as "name:value" texts.
class RecordingView : public ExportView {
 public:
  std::string database;               // ANSI
  std::optional<std::string> answer;  // the dialog's answer; nullopt cancels
  std::function<void()> onRow;        // runs inside every processMessages

  std::vector<std::string> events;
  std::vector<std::string> errorBoxes;
  std::string status, counter;
  std::int64_t progressMax = 100, progressPosition = 0;
  std::string dialogDir, dialogName;

  std::string databaseText() override { return database; }
  std::optional<std::string> chooseTargetFile(const std::string& dir,
                                              const std::string& name) override;
  void setStatusText(const std::string& text) override;
  void setRowCounter(const std::string& text) override;
  void setProgressMax(std::int64_t max) override;
  void setProgressPosition(std::int64_t position) override;
  void processMessages() override;
  void showErrorBox(const std::string& text) override;
};

// A cell of the target as "NULL", "i:<int>", "r:<real>" or "t:<bytes>".
using Row = std::vector<std::string>;
std::vector<Row> readTarget(const std::string& path, const std::string& sql);
std::int64_t countRows(const std::string& path, const std::string& table);
std::vector<std::string> targetTables(const std::string& path);

// Runs statements on a .sqlite file of the sample server (to make a variant of a database).
void execOnFile(const std::string& path, const std::string& sql);

// folder/name.sqlite as a copy of the sample database `from` (a file of VX_SAMPLE_DATA_DIR)
// changed by sql, for a server on folder; the folder is made when missing. Returns the file.
std::string sampleVariant(const std::filesystem::path& folder, const std::string& name,
                          const std::string& from, const std::string& sql);

}  // namespace vx
