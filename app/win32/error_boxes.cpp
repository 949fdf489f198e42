// The Error box and the Error report as Windows message boxes.
#include "app/win32/error_boxes.h"

#include <windows.h>

#include <vector>

#include "app/common/error_text.h"
#include "app/win32/win32_text.h"

namespace vx::win32 {

namespace {

// The shown main window; a box in the background would otherwise have no owner and could
// hide behind other programs' windows.
HWND boxOwner = nullptr;

void showBox(const std::wstring& caption, const std::wstring& text) {
  // Owned by the main window once it is shown, active or not, which it disables meanwhile; before
  // that (the start-up) every window of the thread is disabled instead.
  const HWND owner = boxOwner && IsWindow(boxOwner) ? boxOwner : nullptr;
  MessageBoxW(owner, text.c_str(), caption.c_str(),
              MB_OK | MB_ICONERROR | (owner ? 0 : MB_TASKMODAL));
}

std::wstring executablePath() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
    if (n == 0) return {};
    if (n < buffer.size()) return std::wstring(buffer.data(), n);
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

void setBoxOwner(HWND owner) {
  boxOwner = owner;
}

const std::wstring& applicationTitle() {
  static const std::wstring title = wide(vx::applicationTitle(utf8(executablePath())));
  return title;
}

void showErrorBox(const std::string& text) {
  showBox(L"Chyba.", wide(text));
}

void showErrorReport(const std::string& message) {
  showBox(applicationTitle(), wide(errorReportText(message)));
}

void reportCurrentException() noexcept {
  try {
    showErrorReport(currentExceptionMessage());
  } catch (...) {
    // Showing the box itself failed (no memory); there is nothing left to show it with.
  }
}

}  // namespace vx::win32
