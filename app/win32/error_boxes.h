// The Error box and the Error report as Windows message boxes.
#pragma once

#include <string>

namespace vx::win32 {

// "Chyba.", the error icon, OK; owned by the active window (task-modal when there is none);
// returns when dismissed. UTF-8 text.
void showErrorBox(const std::string& text);

// The message by the Error report rule, the application title as caption, error icon, OK.
void showErrorReport(const std::string& message);

// Shows the exception being handled as an Error report; call inside a catch block.
void reportCurrentException() noexcept;

// The caption of the Error report: the running program's file name by the rule.
const std::wstring& applicationTitle();

}  // namespace vx::win32
