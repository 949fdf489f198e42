// The command line's ends on Windows: the UTF-16 command line, console output as UTF-16,
// UTF-8 into pipes and files, and the console's control handler.
#include <windows.h>

#include <shellapi.h>

#include <atomic>
#include <string>

#include "platform/base/unicode.h"
#include "platform/os/console.h"

namespace vx::console {

namespace {

std::atomic<StopSignal> requested{StopSignal::None};
std::function<void()> stopAction;

// The system runs this on a thread of its own; after a close event it ends the process when
// this returns (or after a few seconds), so the stop action runs to its end first.
BOOL WINAPI onControl(DWORD type) {
  StopSignal kind = StopSignal::None;
  switch (type) {
    case CTRL_C_EVENT:
      kind = StopSignal::Interrupt;
      break;
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
      kind = StopSignal::Terminate;
      break;
    default:
      return FALSE;
  }
  StopSignal none = StopSignal::None;
  if (requested.compare_exchange_strong(none, kind) && stopAction) stopAction();
  return TRUE;
}

HANDLE handleOf(Stream stream) {
  return GetStdHandle(stream == Stream::Out ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

bool isConsole(HANDLE h) {
  DWORD mode = 0;
  return h != nullptr && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode) != 0;
}

std::string toUtf8(const wchar_t* text) {
  std::string out;
  const std::u16string_view wide(reinterpret_cast<const char16_t*>(text), wcslen(text));
  unicode::appendUtf16AsUtf8(out, wide);
  return out;
}

}  // namespace

std::vector<std::string> arguments(int, char**) {
  std::vector<std::string> out;
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!wide) return out;
  for (int i = 1; i < count; ++i) out.push_back(toUtf8(wide[i]));
  LocalFree(wide);
  return out;
}

void write(Stream stream, std::string_view utf8) {
  HANDLE h = handleOf(stream);
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  if (isConsole(h)) {
    std::u16string wide;
    unicode::appendUtf8AsUtf16(wide, utf8);
    WriteConsoleW(h, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
  } else {
    WriteFile(h, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
  }
}

bool isTerminal(Stream stream) {
  return isConsole(handleOf(stream));
}

void installInterruptHandler(std::function<void()> onStop) {
  stopAction = std::move(onStop);
  SetConsoleCtrlHandler(onControl, TRUE);
}

bool interruptRequested() {
  return requested != StopSignal::None;
}

StopSignal stopSignal() {
  return requested;
}

}  // namespace vx::console
