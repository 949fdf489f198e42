// The window's side of an export run on Win32.
#include "app/win32/win32_export_view.h"

#include <cderr.h>
#include <commctrl.h>
#include <commdlg.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "app/common/error_text.h"
#include "app/win32/error_boxes.h"
#include "app/win32/save_dialog.h"
#include "app/win32/win32_text.h"

namespace vx::win32 {

Win32ExportView::Win32ExportView(ExportWindow& window)
    : window_(window), lastFlush_(GetTickCount64()) {
  maximum_ = int(SendMessageW(window_.progressBar(), PBM_GETRANGE, FALSE, 0));
}

Win32ExportView::~Win32ExportView() {
  try {
    flush();
  } catch (...) {
    // Only control updates happen here; nothing to report.
  }
  window_.setWaitCursor(false);
}

std::string Win32ExportView::databaseText() {
  return window_.databaseList().ansiText();
}

std::optional<std::string> Win32ExportView::chooseTargetFile(const std::string& initialDir,
                                                             const std::string& proposedName) {
  const auto chosen = runSaveDialog(window_.handle(), wide(initialDir), wide(proposedName));
  if (!chosen) return std::nullopt;
  return utf8(*chosen);
}

void Win32ExportView::setStatusText(const std::string& text) {
  // A new status means a table begins or the run ends: show the end of the table before it.
  flush();
  const std::wstring w = wide(text);
  SendMessageW(window_.statusBar(), SB_SETTEXTW, SB_SIMPLEID, LPARAM(w.c_str()));
  // The first part holds the same text, which is what WM_GETTEXT (and so a screen reader or
  // another program) reads from a status bar.
  SendMessageW(window_.statusBar(), SB_SETTEXTW, 0, LPARAM(w.c_str()));
}

void Win32ExportView::setRowCounter(const std::string& text) {
  // Kept as bytes: converted for display only when the label is redrawn.
  counter_.assign(text);
  counterChanged_ = true;
}

void Win32ExportView::setProgressMax(std::int64_t max) {
  flush();
  // An empty table shows an empty bar.
  maximum_ = int(std::clamp<std::int64_t>(max, 1, INT_MAX));
  SendMessageW(window_.progressBar(), PBM_SETRANGE32, 0, maximum_);
}

void Win32ExportView::setProgressPosition(std::int64_t position) {
  position_ = int(std::clamp<std::int64_t>(position, 0, INT_MAX));
}

void Win32ExportView::processMessages() {
  if (GetTickCount64() - lastFlush_ >= kRedrawIntervalMs) flush();
  window_.processMessages();
}

void Win32ExportView::showErrorBox(const std::string& text) {
  flush();
  window_.setWaitCursor(false);
  win32::showErrorBox(text);
}

void Win32ExportView::sqlCursor(bool running) noexcept {
  if (running) window_.setWaitCursor(true);
}

void Win32ExportView::flush() {
  if (counterChanged_) {
    const std::wstring text = wide(messageForDisplay(counter_));
    SetWindowTextW(window_.rowCounter(), text.c_str());
    // The label is sized to its text.
    window_.fitLabelToText(window_.rowCounter());
    counterChanged_ = false;
  }
  if (position_) {
    // A table that gained rows after its count runs past the maximum: the bar stays full.
    SendMessageW(window_.progressBar(), PBM_SETPOS, std::min(*position_, maximum_), 0);
    position_.reset();
  }
  lastFlush_ = GetTickCount64();
}

}  // namespace vx::win32
