// The window's side of an export run.
#include "app/qt/qt_export_view.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>
#include <algorithm>
#include <climits>

#include "app/qt/database_combo_box.h"
#include "app/qt/error_report.h"
#include "app/qt/save_dialog.h"

namespace vx {

int progressBarMaximum(std::int64_t max) {
  return int(std::clamp<std::int64_t>(max, 1, INT_MAX));
}

QtExportView::QtExportView(QWidget& owner, DatabaseComboBox& dbcb, SaveDialog& sd1, QStatusBar& sb1,
                           QLabel& Label2, QProgressBar& pb1)
    : owner_(owner), dbcb_(dbcb), sd1_(sd1), sb1_(sb1), Label2_(Label2), pb1_(pb1) {
  sinceFlush_.start();
}

QtExportView::~QtExportView() {
  try {
    flush();
  } catch (...) {
    // Only widget updates happen here; nothing to report.
  }
  restoreCursor();
}

std::string QtExportView::databaseText() {
  return dbcb_.ansiText();
}

std::optional<std::string> QtExportView::chooseTargetFile(const std::string& initialDir,
                                                          const std::string& proposedName) {
  std::optional<QString> chosen = sd1_.execute(&owner_, QFile::decodeName(initialDir.c_str()),
                                               QString::fromStdString(proposedName));
  if (!chosen) return std::nullopt;
  return QFile::encodeName(*chosen).toStdString();
}

void QtExportView::setStatusText(const std::string& text) {
  // A new status means a table begins or the run ends: show the end of the table before it.
  flush();
  sb1_.showMessage(QString::fromStdString(text));
}

void QtExportView::setRowCounter(const std::string& text) {
  // Kept as bytes: the conversion for display happens only when the label is redrawn.
  counter_.assign(text);
  counterChanged_ = true;
}

void QtExportView::setProgressMax(std::int64_t max) {
  flush();
  pb1_.setRange(0, progressBarMaximum(max));
}

void QtExportView::setProgressPosition(std::int64_t position) {
  position_ = int(std::clamp<std::int64_t>(position, 0, INT_MAX));
}

void QtExportView::processMessages() {
  if (sinceFlush_.elapsed() >= kRedrawIntervalMs) flush();
  QCoreApplication::processEvents();
}

void QtExportView::showErrorBox(const std::string& text) {
  flush();
  restoreCursor();
  vx::showErrorBox(QString::fromStdString(text));
}

void QtExportView::sqlCursor(bool running) noexcept {
  if (running && !waitCursor_) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    waitCursor_ = true;
  }
}

void QtExportView::flush() {
  if (counterChanged_) {
    Label2_.setText(displayText(counter_));
    // The label is sized to its text.
    Label2_.resize(Label2_.sizeHint().width(), Label2_.height());
    counterChanged_ = false;
  }
  if (position_) {
    // A table that gained rows after its count runs past the maximum: the bar stays full.
    pb1_.setValue(std::min(*position_, pb1_.maximum()));
    position_.reset();
  }
  sinceFlush_.restart();
}

void QtExportView::restoreCursor() noexcept {
  if (!waitCursor_) return;
  QApplication::restoreOverrideCursor();
  waitCursor_ = false;
}

}  // namespace vx
