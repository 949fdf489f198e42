// open_recorder.exe: registered in a test's Wine prefix as the open action of .udl files; it
// appends the file it was asked to open (its first argument) as one UTF-8 line to the file that
// VX_OPEN_RECORDER_LOG names, and ends.
#include <windows.h>

#include <string>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  wchar_t log[32768] = {};
  if (!argv || !GetEnvironmentVariableW(L"VX_OPEN_RECORDER_LOG", log, 32768)) return 1;
  const std::wstring opened = argc > 1 ? argv[1] : L"";
  const int n = WideCharToMultiByte(CP_UTF8, 0, opened.data(), int(opened.size()), nullptr, 0,
                                    nullptr, nullptr);
  std::string bytes(std::size_t(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, opened.data(), int(opened.size()), bytes.data(), n, nullptr,
                      nullptr);
  bytes += '\n';
  const HANDLE file = CreateFileW(log, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  DWORD written = 0;
  WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr);
  CloseHandle(file);
  LocalFree(argv);
  return 0;
}
