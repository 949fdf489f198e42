// The window's side of an export run: dialog, status text, row counter, bar, message pump.
#pragma once

#include <QElapsedTimer>
#include <QString>
#include <cstdint>
#include <optional>
#include <string>

#include "export/export_run.h"

class QLabel;
class QProgressBar;
class QStatusBar;
class QWidget;

namespace vx {

class DatabaseComboBox;
class SaveDialog;

// Redrawing the counter and the bar for every row would cost more than copying the row, so the
// latest values are kept and pushed to the widgets at most every kRedrawIntervalMs, and at once
// when a table begins or ends and when the run ends (the destructor).
class QtExportView : public ExportView {
 public:
  static constexpr int kRedrawIntervalMs = 50;

  QtExportView(QWidget& owner, DatabaseComboBox& dbcb, SaveDialog& sd1, QStatusBar& sb1,
               QLabel& Label2, QProgressBar& pb1);
  ~QtExportView() override;
  QtExportView(const QtExportView&) = delete;
  QtExportView& operator=(const QtExportView&) = delete;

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
  // and stays until the run ends or a box is shown, so a row costs no cursor change.
  void sqlCursor(bool running) noexcept;

  // Pushes the values kept so far to the widgets.
  void flush();

 private:
  void restoreCursor() noexcept;

  QWidget& owner_;
  DatabaseComboBox& dbcb_;
  SaveDialog& sd1_;
  QStatusBar& sb1_;
  QLabel& Label2_;
  QProgressBar& pb1_;
  QElapsedTimer sinceFlush_;
  std::string counter_;
  bool counterChanged_ = false;
  std::optional<int> position_;
  bool waitCursor_ = false;
};

// A progress bar maximum that Qt can hold; 0 would turn the bar into a busy indicator, so an
// empty table shows an empty bar of 1.
int progressBarMaximum(std::int64_t max);

}  // namespace vx
