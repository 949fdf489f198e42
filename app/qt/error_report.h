// The two ways the program shows an error: the Error box and the Error report.
#pragma once

#include <QString>
#include <exception>
#include <string_view>

namespace vx {

// The texts come from app/common/error_text.h; these are their Qt forms.

// The executable's file name without its folder, cut before its first '.', every character
// after the first in lower case.
QString applicationTitle(const QString& executablePath);
// The same for the running program.
QString applicationTitle();

// The message with "." appended unless it is empty or ends in a character coded 46 or lower.
QString errorReportText(const QString& message);

// Message bytes for display: UTF-8 when they are valid UTF-8, else the ANSI code page (SQLite
// echoes statement text, which is ANSI).
QString displayText(std::string_view bytes);
QString exceptionMessage(const std::exception& e);

// "Chyba.", error icon, OK; modal, owned by the active window; returns when dismissed.
void showErrorBox(const QString& text);

// The error's message by the Error report rule, the application title as caption.
void showErrorReport(const QString& message);

// Shows whatever the current exception is as an Error report; call inside a catch block.
void reportCurrentException() noexcept;

// Runs f; an exception that leaves it is shown as an Error report and goes no further, so none
// reaches Qt's event loop.
template <class F>
void guarded(F&& f) noexcept {
  try {
    f();
  } catch (...) {
    reportCurrentException();
  }
}

}  // namespace vx
