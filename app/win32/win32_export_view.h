// The window's side of an export run on Win32: save dialog, status text, row counter, bar,
// message pump.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

#include "app/win32/export_window.h"
#include "export/export_run.h"

namespace vx::win32 {

// Redrawing the counter and the bar for every row would cost more than copying the row, so the
// latest values are kept and pushed to the controls at most every kRedrawIntervalMs, and at once
// when a table begins or ends and when the run ends (the destructor). The message pump itself
// runs once per row.
class Win32ExportView : public ExportView {
 public:
  static constexpr ULONGLONG kRedrawIntervalMs = 50;

  explicit Win32ExportView(ExportWindow& window);
  ~Win32ExportView() override;
  Win32ExportView(const Win32ExportView&) = delete;
  Win32ExportView& operator=(const Win32ExportView&) = delete;

  std::string databaseText() override;
  std::optional<std::string> chooseTargetFile(const std::string& initialDir,
                                              const std::string& proposedName) override;
  void setStatusText(const std::string& text) override;
  void setRowCounter(const std::string& text) override;
  void setProgressMax(std::int64_t max) override;
  void setProgressPosition(std::int64_t position) override;
  void processMessages() override;
  void showErrorBox(const std::string& text) override;

  // The SQLite query's statement hook: the SQL-wait pointer goes up with the first statement
  // and stays until the run ends or a box is shown.
  void sqlCursor(bool running) noexcept;

  void flush();

 private:
  ExportWindow& window_;
  ULONGLONG lastFlush_;
  std::string counter_;
  bool counterChanged_ = false;
  std::optional<int> position_;
  int maximum_ = 100;
};

}  // namespace vx::win32
