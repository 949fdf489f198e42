// vortamex2sqlite.exe: the window program on Windows. It takes no arguments.
#include <windows.h>

#include <commctrl.h>
#include <objbase.h>

#include "app/win32/Unit1.h"
#include "app/win32/error_boxes.h"
#include "platform/os/files.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
  // The server connection needs COM on the program's one thread, in a single-threaded apartment.
  const HRESULT com = CoInitialize(nullptr);
  INITCOMMONCONTROLSEX controls{};
  controls.dwSize = sizeof controls;
  controls.dwICC = ICC_STANDARD_CLASSES | ICC_BAR_CLASSES | ICC_PROGRESS_CLASS;
  InitCommonControlsEx(&controls);

  int code = 0;
  try {
    vx::win32::TForm1 Form1(instance, vx::files::executableDir());
    Form1.show(showCommand);
    code = vx::win32::runMessageLoop();
  } catch (...) {
    // Only creating the window itself can fail here; the handlers report their own errors.
    vx::win32::reportCurrentException();
    code = 1;
  }
  if (SUCCEEDED(com)) CoUninitialize();
  return code;
}
