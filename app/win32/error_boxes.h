// The Error box and the Error report as Windows message boxes.
#pragma once

#include <windows.h>

#include <string>

namespace vx::win32 {

// "Chyba.", the error icon, OK; owned by the window setBoxOwner named (task-modal when none);
// returns when dismissed. UTF-8 text.
void showErrorBox(const std::string& text);

// The message by the Error report rule, the application title as caption, error icon, OK.
void showErrorReport(const std::string& message);

// The window that owns the boxes from now on: the main window once it has been shown; nullptr
// when it is gone.
void setBoxOwner(HWND owner);

// Shows the exception being handled as an Error report; call inside a catch block.
void reportCurrentException() noexcept;

// The caption of the Error report: the running program's file name by the rule.
const std::wstring& applicationTitle();

}  // namespace vx::win32
