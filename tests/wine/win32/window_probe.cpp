// window_probe.exe: looks at the Windows window program from beside it, in the same Wine
// session, through the window manager's own calls (as an accessibility tool would), so the
// Linux-hosted tests can read what the real controls hold. Output: UTF-8 "key=value" lines.
//
//   window_probe find-window CLASS TIMEOUT_MS   a visible top-level window of that class
//   window_probe dump                           the main window TForm1 and its controls
//   window_probe box TIMEOUT_MS                 the next message box: caption, text, owner; OK
//   window_probe save-dialog TIMEOUT_MS         the save dialog: caption, file name
//   window_probe no-dialog MS                   exit 0 when no dialog shows for that long
//   window_probe resize-client W H              the main window's client area to W x H
//   window_probe close                          WM_CLOSE to the main window
//   window_probe gone TIMEOUT_MS                waits until no TForm1 window exists
//   window_probe icons PROGRAM.exe              the images of the program's icon
//   window_probe version PROGRAM.exe            the program's version resource, as Windows
//                                               shows it in the file's properties
#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

namespace {

std::string utf8(const std::wstring& w) {
  if (w.empty()) return {};
  const int n =
      WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), nullptr, 0, nullptr, nullptr);
  std::string out(std::size_t(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::wstring wide(const char* s) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, s, -1, nullptr, 0);
  std::wstring out(std::size_t(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s, -1, out.data(), n);
  out.resize(std::size_t(n > 0 ? n - 1 : 0));
  return out;
}

// One "key=value" line; a line end or '%' in the value is written as %0A, %0D or %25.
void line(const std::string& key, const std::string& value) {
  std::string l = key + "=";
  for (char c : value) {
    if (c == '\n')
      l += "%0A";
    else if (c == '\r')
      l += "%0D";
    else if (c == '%')
      l += "%25";
    else
      l += c;
  }
  l += "\n";
  std::fwrite(l.data(), 1, l.size(), stdout);
  std::fflush(stdout);
}

std::string hex(ULONG_PTR v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(v));
  return buf;
}

std::wstring text(HWND hwnd) {
  // WM_GETTEXT is carried across processes.
  const LRESULT n = SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0);
  std::wstring t(std::size_t(n) + 1, L'\0');
  const LRESULT got = SendMessageW(hwnd, WM_GETTEXT, WPARAM(t.size()), LPARAM(t.data()));
  t.resize(std::size_t(got));
  return t;
}

std::wstring className(HWND hwnd) {
  wchar_t cls[256] = {};
  GetClassNameW(hwnd, cls, 256);
  return cls;
}

// The X11 window Wine made for a top-level window, for xdotool.
std::string x11(HWND hwnd) {
  return hex(ULONG_PTR(GetPropW(hwnd, L"__wine_x11_whole_window")));
}

std::string rect(HWND hwnd) {
  RECT r{};
  GetWindowRect(hwnd, &r);
  MapWindowPoints(HWND_DESKTOP, GetParent(hwnd), reinterpret_cast<POINT*>(&r), 2);
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," +
         std::to_string(r.right - r.left) + "," + std::to_string(r.bottom - r.top);
}

struct Found {
  std::wstring cls;
  bool messageBox = false;  // a dialog with the message box's text control
  bool anyDialog = false;
  HWND hwnd = nullptr;
};

bool isMessageBox(HWND dlg) {
  return className(dlg) == L"#32770" && GetDlgItem(dlg, 0xFFFF) != nullptr;
}

HWND findTopLevel(const Found& want) {
  Found f = want;
  EnumWindows(
      [](HWND hwnd, LPARAM p) -> BOOL {
        auto* f = reinterpret_cast<Found*>(p);
        if (!IsWindowVisible(hwnd)) return TRUE;
        const std::wstring cls = className(hwnd);
        bool match = false;
        if (f->anyDialog)
          match = cls == L"#32770";
        else if (f->messageBox)
          match = isMessageBox(hwnd);
        else if (!f->cls.empty())
          match = cls == f->cls;
        if (!match) return TRUE;
        f->hwnd = hwnd;
        return FALSE;
      },
      LPARAM(&f));
  return f.hwnd;
}

HWND waitFor(const Found& want, DWORD timeoutMs) {
  const ULONGLONG end = GetTickCount64() + timeoutMs;
  for (;;) {
    if (HWND h = findTopLevel(want)) return h;
    if (GetTickCount64() >= end) return nullptr;
    Sleep(50);
  }
}

HWND mainWindow() {
  return FindWindowW(L"TForm1", nullptr);
}

int dump() {
  const HWND form = mainWindow();
  if (!form) {
    line("error", "no TForm1 window");
    return 1;
  }
  line("caption", utf8(text(form)));
  line("x11", x11(form));
  line("visible", IsWindowVisible(form) ? "1" : "0");
  const LONG style = GetWindowLongW(form, GWL_STYLE);
  const LONG exStyle = GetWindowLongW(form, GWL_EXSTYLE);
  line("style.caption", (style & WS_CAPTION) == WS_CAPTION ? "1" : "0");
  line("style.sysmenu", style & WS_SYSMENU ? "1" : "0");
  line("style.thickframe", style & WS_THICKFRAME ? "1" : "0");
  line("style.minimizebox", style & WS_MINIMIZEBOX ? "1" : "0");
  line("style.maximizebox", style & WS_MAXIMIZEBOX ? "1" : "0");
  line("exstyle.appwindow", exStyle & WS_EX_APPWINDOW ? "1" : "0");
  line("owner", hex(ULONG_PTR(GetWindow(form, GW_OWNER))));
  RECT client{};
  GetClientRect(form, &client);
  line("client", std::to_string(client.right) + "x" + std::to_string(client.bottom));
  RECT outer{};
  GetWindowRect(form, &outer);
  line("window", std::to_string(outer.left) + "," + std::to_string(outer.top) + "," +
                     std::to_string(outer.right - outer.left) + "," +
                     std::to_string(outer.bottom - outer.top));
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  line("workarea", std::to_string(work.left) + "," + std::to_string(work.top) + "," +
                       std::to_string(work.right - work.left) + "," +
                       std::to_string(work.bottom - work.top));
  HDC screen = GetDC(nullptr);
  line("dpi", std::to_string(GetDeviceCaps(screen, LOGPIXELSY)));
  ReleaseDC(nullptr, screen);

  for (HWND c = GetWindow(form, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    const std::string id = std::to_string(GetDlgCtrlID(c));
    line("control." + id + ".class", utf8(className(c)));
    line("control." + id + ".rect", rect(c));
    line("control." + id + ".style", hex(ULONG_PTR(GetWindowLongW(c, GWL_STYLE))));
    line("control." + id + ".text", utf8(text(c)));
  }
  // The tab order, from the first tab stop on.
  std::string order;
  HWND first = GetNextDlgTabItem(form, nullptr, FALSE);
  for (HWND c = first; c;) {
    if (!order.empty()) order += ',';
    order += std::to_string(GetDlgCtrlID(c));
    c = GetNextDlgTabItem(form, c, FALSE);
    if (c == first) break;
  }
  line("taborder", order);
  // The control with the keyboard focus (the combo for its edit field), read from the window's
  // thread: GetFocus answers only for the caller's own.
  GUITHREADINFO thread{};
  thread.cbSize = sizeof thread;
  if (GetGUIThreadInfo(GetWindowThreadProcessId(form, nullptr), &thread) && thread.hwndFocus) {
    HWND control = thread.hwndFocus;
    while (control && GetParent(control) != form) control = GetParent(control);
    if (control) line("focus", std::to_string(GetDlgCtrlID(control)));
  }

  if (HWND combo = GetDlgItem(form, 101)) {
    const int n = int(SendMessageW(combo, CB_GETCOUNT, 0, 0));
    line("dbcb.count", std::to_string(n));
    for (int i = 0; i < n; ++i) {
      const LRESULT len = SendMessageW(combo, CB_GETLBTEXTLEN, WPARAM(i), 0);
      std::wstring item(std::size_t(len) + 1, L'\0');
      const LRESULT got = SendMessageW(combo, CB_GETLBTEXT, WPARAM(i), LPARAM(item.data()));
      item.resize(got == CB_ERR ? 0 : std::size_t(got));
      line("dbcb.item", utf8(item));
    }
    line("dbcb.selected", std::to_string(SendMessageW(combo, CB_GETCURSEL, 0, 0)));
    // The edit field is the combo's Edit child (GetComboBoxInfo does not cross processes).
    if (HWND edit = FindWindowExW(combo, nullptr, L"Edit", nullptr)) {
      line("dbcb.text", utf8(text(edit)));
      line("dbcb.readonly", GetWindowLongW(edit, GWL_STYLE) & ES_READONLY ? "1" : "0");
    }
  }
  if (HWND sb = GetDlgItem(form, 106)) {
    line("sb1.simple", SendMessageW(sb, SB_ISSIMPLE, 0, 0) ? "1" : "0");
    line("sb1.text", utf8(text(sb)));
  }
  if (HWND pb = GetDlgItem(form, 107)) {
    line("pb1.position", std::to_string(SendMessageW(pb, PBM_GETPOS, 0, 0)));
    line("pb1.min", std::to_string(SendMessageW(pb, PBM_GETRANGE, TRUE, 0)));
    line("pb1.max", std::to_string(SendMessageW(pb, PBM_GETRANGE, FALSE, 0)));
  }
  return 0;
}

// The pixels of a window as the screen shows them.
std::vector<COLORREF> screenPixels(HWND hwnd) {
  RECT r{};
  GetWindowRect(hwnd, &r);
  std::vector<COLORREF> out;
  HDC screen = GetDC(nullptr);
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) out.push_back(GetPixel(screen, x, y));
  ReleaseDC(nullptr, screen);
  return out;
}

// A system icon drawn as a message box draws it in the control like: on the box's background,
// at the control's size.
std::vector<COLORREF> drawnIcon(const wchar_t* id, HWND like) {
  RECT r{};
  GetWindowRect(like, &r);
  const int w = r.right - r.left, h = r.bottom - r.top;
  HDC screen = GetDC(nullptr);
  const COLORREF background = GetPixel(screen, r.left, r.top);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bmp = CreateCompatibleBitmap(screen, w, h);
  const HGDIOBJ old = SelectObject(dc, bmp);
  HBRUSH brush = CreateSolidBrush(background);
  RECT all{0, 0, w, h};
  FillRect(dc, &all, brush);
  DeleteObject(brush);
  DrawIconEx(dc, 0, 0, LoadIconW(nullptr, id), 0, 0, 0, nullptr, DI_NORMAL | DI_DEFAULTSIZE);
  std::vector<COLORREF> out;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) out.push_back(GetPixel(dc, x, y));
  SelectObject(dc, old);
  DeleteObject(bmp);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  return out;
}

// The sizes and colour counts of the images of a program's first icon group, as "WxH/colours".
std::vector<std::string> programIcons(const wchar_t* path) {
  std::vector<std::string> out;
  HMODULE module = LoadLibraryExW(path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!module) return out;
  // The name is copied in the callback: the system's copy ends with it.
  struct Group {
    bool found = false;
    std::wstring name;
    ULONG_PTR id = 0;
  } group;
  EnumResourceNamesW(
      module, RT_GROUP_ICON,
      [](HMODULE, LPCWSTR, LPWSTR name, LONG_PTR p) -> BOOL {
        auto* g = reinterpret_cast<Group*>(p);
        g->found = true;
        if (IS_INTRESOURCE(name))
          g->id = ULONG_PTR(name);
        else
          g->name = name;
        return FALSE;
      },
      LONG_PTR(&group));
  const wchar_t* name = group.id ? MAKEINTRESOURCEW(group.id) : group.name.c_str();
  HRSRC res = group.found ? FindResourceW(module, name, RT_GROUP_ICON) : nullptr;
  const auto* data =
      res ? static_cast<const BYTE*>(LockResource(LoadResource(module, res))) : nullptr;
  if (data) {
    const WORD count = *reinterpret_cast<const WORD*>(data + 4);
    for (WORD i = 0; i < count; ++i) {
      const BYTE* e = data + 6 + 14 * i;  // GRPICONDIRENTRY
      const int w = e[0] ? e[0] : 256, h = e[1] ? e[1] : 256;
      const int colours = e[2] ? e[2] : (1 << *reinterpret_cast<const WORD*>(e + 6));
      out.push_back(std::to_string(w) + "x" + std::to_string(h) + "/" + std::to_string(colours));
    }
  }
  FreeLibrary(module);
  return out;
}

int box(DWORD timeoutMs) {
  Found want;
  want.messageBox = true;
  const HWND dlg = waitFor(want, timeoutMs);
  if (!dlg) {
    line("error", "no message box");
    return 1;
  }
  Sleep(100);  // let it finish drawing: the test may look at the screen
  line("caption", utf8(text(dlg)));
  line("text", utf8(text(GetDlgItem(dlg, 0xFFFF))));
  const HWND owner = GetWindow(dlg, GW_OWNER);
  line("owner", owner ? utf8(className(owner)) : "none");
  line("ok", GetDlgItem(dlg, IDOK) ? "1" : "0");
  line("cancel", GetDlgItem(dlg, IDCANCEL) ? "1" : "0");
  // The box's icon as the screen shows it, against the system's error and warning icons drawn
  // here (icon handles do not cross processes).
  const HWND icon = GetDlgItem(dlg, 0x0440);
  const std::vector<COLORREF> shown = icon ? screenPixels(icon) : std::vector<COLORREF>();
  line("icon.error", !shown.empty() && shown == drawnIcon(IDI_HAND, icon) ? "1" : "0");
  line("icon.warning", !shown.empty() && shown == drawnIcon(IDI_WARNING, icon) ? "1" : "0");
  PostMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), LPARAM(GetDlgItem(dlg, IDOK)));
  const ULONGLONG end = GetTickCount64() + 5000;
  while (IsWindow(dlg) && GetTickCount64() < end) Sleep(20);
  return IsWindow(dlg) ? 1 : 0;
}

int saveDialog(DWORD timeoutMs) {
  Found want;
  want.anyDialog = true;
  const ULONGLONG end = GetTickCount64() + timeoutMs;
  HWND dlg = nullptr;
  while (!dlg && GetTickCount64() < end) {
    dlg = waitFor(want, 100);
    if (dlg && isMessageBox(dlg)) dlg = nullptr;
  }
  if (!dlg) {
    line("error", "no save dialog");
    return 1;
  }
  Sleep(300);  // the dialog fills its controls after it shows
  line("caption", utf8(text(dlg)));
  line("x11", x11(dlg));
  const HWND owner = GetWindow(dlg, GW_OWNER);
  line("owner", owner ? utf8(className(owner)) : "none");
  // The file name field: edt1 (0x480) or the combo cmb13 (0x47c) of the Explorer-style dialog.
  for (int id : {0x47c, 0x480}) {
    if (HWND field = GetDlgItem(dlg, id)) line("filename", utf8(text(field)));
  }
  // The file type list (cmb1, 0x470) is empty: no filter.
  if (HWND types = GetDlgItem(dlg, 0x470))
    line("filetypes", std::to_string(SendMessageW(types, CB_GETCOUNT, 0, 0)));
  return 0;
}

int noDialog(DWORD ms) {
  Found want;
  want.anyDialog = true;
  if (HWND dlg = waitFor(want, ms)) {
    line("dialog", utf8(text(dlg)));
    return 1;
  }
  return 0;
}

// The fixed file and product versions and the strings of the first translation.
int versionInfo(const wchar_t* program) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(program, &ignored);
  if (size == 0) return 1;
  std::vector<char> data(size);
  if (!GetFileVersionInfoW(program, 0, size, data.data())) return 1;
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) && fixed) {
    auto dotted = [](DWORD ms, DWORD ls) {
      return std::to_string(HIWORD(ms)) + "." + std::to_string(LOWORD(ms)) + "." +
             std::to_string(HIWORD(ls)) + "." + std::to_string(LOWORD(ls));
    };
    line("fixed.file", dotted(fixed->dwFileVersionMS, fixed->dwFileVersionLS));
    line("fixed.product", dotted(fixed->dwProductVersionMS, fixed->dwProductVersionLS));
  }
  struct Translation {
    WORD language, codePage;
  }* translation = nullptr;
  if (!VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation",
                      reinterpret_cast<void**>(&translation), &length) ||
      length < sizeof(Translation))
    return 1;
  wchar_t block[64];
  std::swprintf(block, 64, L"\\StringFileInfo\\%04x%04x\\", translation->language,
                translation->codePage);
  line("translation", utf8(block));
  for (const wchar_t* key : {L"FileDescription", L"FileVersion", L"ProductName", L"ProductVersion",
                             L"OriginalFilename"}) {
    wchar_t* value = nullptr;
    if (VerQueryValueW(data.data(), (std::wstring(block) + key).c_str(),
                       reinterpret_cast<void**>(&value), &length) &&
        value)
      line(utf8(key), utf8(std::wstring(value, length > 0 ? length - 1 : 0)));
  }
  return 0;
}

int resizeClient(int w, int h) {
  const HWND form = mainWindow();
  if (!form) return 1;
  RECT r{0, 0, w, h};
  AdjustWindowRectEx(&r, DWORD(GetWindowLongW(form, GWL_STYLE)), FALSE,
                     DWORD(GetWindowLongW(form, GWL_EXSTYLE)));
  SetWindowPos(form, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  const std::wstring command = argv[1];
  auto number = [&](int i, long fallback) {
    return argc > i ? std::wcstol(argv[i], nullptr, 10) : fallback;
  };
  if (command == L"find-window" && argc >= 3) {
    Found want;
    want.cls = argv[2];
    const HWND h = waitFor(want, DWORD(number(3, 10000)));
    if (!h) {
      line("error", "no window of class " + utf8(argv[2]));
      return 1;
    }
    line("hwnd", hex(ULONG_PTR(h)));
    line("x11", x11(h));
    return 0;
  }
  if (command == L"dump") return dump();
  if (command == L"icons" && argc >= 3) {
    for (const std::string& icon : programIcons(argv[2])) line("icon", icon);
    return 0;
  }
  if (command == L"version" && argc >= 3) return versionInfo(argv[2]);
  if (command == L"box") return box(DWORD(number(2, 10000)));
  if (command == L"save-dialog") return saveDialog(DWORD(number(2, 10000)));
  if (command == L"no-dialog") return noDialog(DWORD(number(2, 1000)));
  if (command == L"resize-client" && argc >= 4)
    return resizeClient(int(number(2, 0)), int(number(3, 0)));
  if (command == L"close") {
    const HWND form = mainWindow();
    if (!form) return 1;
    PostMessageW(form, WM_CLOSE, 0, 0);
    return 0;
  }
  if (command == L"gone") {
    const ULONGLONG end = GetTickCount64() + DWORD(number(2, 10000));
    while (mainWindow() && GetTickCount64() < end) Sleep(50);
    return mainWindow() ? 1 : 0;
  }
  (void)wide;
  return 2;
}
