// The main window TForm1 on Win32.
#include "app/win32/Unit1.h"

#include <commctrl.h>
#include <shellapi.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/common/export_error.h"
#include "app/common/settings_file.h"
#include "app/common/start_up.h"
#include "app/win32/error_boxes.h"
#include "app/win32/win32_export_view.h"
#include "app/win32/win32_text.h"

namespace vx::win32 {

namespace {

// Builds the form from plain Win32 controls, fills its database list at start-up and turns window
// messages into button handlers, type-ahead and layout. Messages reach dispatch, which offers them
// to preTranslate for dialog keys before windowProc passes them to handleMessage. A running export
// pumps messages through the same dispatch, so handlers can run in the middle of it;
// exporter.running() and closeAfterExport_ keep a second press or a close from disturbing it.
// hwnd_ is set during WM_NCCREATE and cleared during WM_NCDESTROY, and the other methods rely on
// it in between.
constexpr int kClientWidth = 492;
constexpr int kClientHeight = 173;
constexpr int kStatusBarHeight = 19;
constexpr int kProgressBarHeight = 16;
constexpr int kComboHeight = 21;
constexpr int kComboDropDownItems = 12;

// No WS_VISIBLE, so the window stays hidden until show. WS_CLIPCHILDREN keeps the form's
// background painting off the controls.
constexpr DWORD kFormStyle =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
// The window is the program's own taskbar entry.
constexpr DWORD kFormExStyle = WS_EX_APPWINDOW | WS_EX_CONTROLPARENT;

const wchar_t* const kCaption = L"převod databáze vortamex3 z MSSQL do SQLite";

// The one main window, for the message loop's keyboard handling.
TForm1* mainForm = nullptr;

std::wstring windowText(HWND hwnd) {
  // One extra character holds the terminating null. The reported length may exceed the real one,
  // so the text is cut to the count actually copied.
  std::wstring text(std::size_t(GetWindowTextLengthW(hwnd)) + 1, L'\0');
  text.resize(std::size_t(GetWindowTextW(hwnd, text.data(), int(text.size()))));
  return text;
}

bool isPushButton(HWND hwnd) {
  wchar_t cls[16] = {};
  GetClassNameW(hwnd, cls, 16);
  if (lstrcmpiW(cls, WC_BUTTONW) != 0) return false;
  // The button type is a number in the low style bits, not a set of flags, so it is masked out and
  // compared whole.
  const LONG type = GetWindowLongW(hwnd, GWL_STYLE) & BS_TYPEMASK;
  return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
}

}  // namespace

// ---- dbcb ---------------------------------------------------------------------------------

HWND Dbcb::edit() const {
  COMBOBOXINFO info{};
  // GetComboBoxInfo fails unless cbSize is filled in first; a failure gives a null edit handle.
  info.cbSize = sizeof info;
  return GetComboBoxInfo(hwnd, &info) ? info.hwndItem : nullptr;
}

void Dbcb::setTypingAllowed(bool allowed) {
  // The read-only state lives in the edit field's own style bit, which typingAllowed reads back,
  // so no separate flag can drift from it.
  SendMessageW(edit(), EM_SETREADONLY, allowed ? FALSE : TRUE, 0);
}

bool Dbcb::typingAllowed() const {
  return (GetWindowLongW(edit(), GWL_STYLE) & ES_READONLY) == 0;
}

void Dbcb::clearControlItems() {
  SendMessageW(hwnd, CB_RESETCONTENT, 0, 0);
}

void Dbcb::appendControlItem(const std::u16string& text) {
  const std::wstring w = wide(text);
  SendMessageW(hwnd, CB_ADDSTRING, 0, LPARAM(w.c_str()));  // unsorted: at the end
}

int Dbcb::controlItemCount() const {
  return int(SendMessageW(hwnd, CB_GETCOUNT, 0, 0));
}

std::u16string Dbcb::controlItemText(int index) const {
  // The length excludes the terminating null, hence the extra character below. An index outside
  // the list gives CB_ERR and so an empty text.
  const LRESULT n = SendMessageW(hwnd, CB_GETLBTEXTLEN, WPARAM(index), 0);
  if (n == CB_ERR) return {};
  std::wstring text(std::size_t(n) + 1, L'\0');
  const LRESULT got = SendMessageW(hwnd, CB_GETLBTEXT, WPARAM(index), LPARAM(text.data()));
  text.resize(got == CB_ERR ? 0 : std::size_t(got));
  return utf16(text);
}

void Dbcb::selectControlItem(int index) {
  SendMessageW(hwnd, CB_SETCURSEL, WPARAM(index), 0);
}

void Dbcb::setControlEditText(const std::u16string& text) {
  // Dropping the selection also empties the edit field, so the text has to be set after it, not
  // before.
  SendMessageW(hwnd, CB_SETCURSEL, WPARAM(-1), 0);
  SetWindowTextW(hwnd, wide(text).c_str());
}

std::u16string Dbcb::controlEditText() const {
  return utf16(windowText(hwnd));
}

// ---- the window ---------------------------------------------------------------------------

TForm1::TForm1(HINSTANCE instance, std::string exeDir)
    : sqlServer(exeDir + "mssql.udl"),
      exporter(sqlServer, ASQLite3DB1, query1, exeDir),
      exeDir_(std::move(exeDir)),
      dataLinkPath_(wide(exeDir_ + "mssql.udl")) {
  // The members above are initialised in the header's declaration order: sqlServer and exporter
  // read exeDir before it is moved into exeDir_, and dataLinkPath_ reads exeDir_ after that.
  mainForm = this;
  if (HDC screen = GetDC(nullptr)) {
    dpi_ = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
  }
  // A DPI of zero would make every scaled length zero. The font height is negative to mean
  // character height without internal leading: 8 pt at 96 dpi is 8 * 96 / 72 = 10.67, rounded to
  // -11.
  if (dpi_ <= 0) dpi_ = 96;
  // Tahoma 8 pt, regular, the default character set.
  font_ = CreateFontW(-MulDiv(8, dpi_, 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                      DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                      DEFAULT_PITCH | FF_DONTCARE, L"Tahoma");

  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = &TForm1::windowProc;
  wc.hInstance = instance;
  wc.hIcon = HICON(LoadImageW(instance, L"MAINICON", IMAGE_ICON, GetSystemMetrics(SM_CXICON),
                              GetSystemMetrics(SM_CYICON), 0));
  wc.hIconSm = HICON(LoadImageW(instance, L"MAINICON", IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                GetSystemMetrics(SM_CYSMICON), 0));
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  // Windows takes a system colour in place of a brush only as its index plus one.
  wc.hbrBackground = HBRUSH(COLOR_BTNFACE + 1);
  wc.lpszClassName = kFormClass;
  RegisterClassExW(&wc);

  // The layout gives the client area, so the frame and caption are added around it. At 144 dpi the
  // client area is 738 by 260 pixels, 259.5 being rounded up by MulDiv.
  RECT outer{0, 0, scaled(kClientWidth), scaled(kClientHeight)};
  AdjustWindowRectEx(&outer, kFormStyle, FALSE, kFormExStyle);
  // The last argument hands this object to windowProc, which stores the handle in hwnd_ during
  // WM_NCCREATE; the returned handle is therefore not needed.
  CreateWindowExW(kFormExStyle, kFormClass, kCaption, kFormStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                  outer.right - outer.left, outer.bottom - outer.top, nullptr, nullptr, instance,
                  this);
  if (!hwnd_) throw std::runtime_error("CreateWindowEx failed");
  // The taskbar entry and the title bar show the window's own icon.
  SendMessageW(hwnd_, WM_SETICON, ICON_BIG, LPARAM(wc.hIcon));
  SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, LPARAM(wc.hIconSm));
  // The controls must exist before FormCreate, which works on dbcb.
  createControls();
  FormCreate();
}

TForm1::~TForm1() {
  // After a normal close hwnd_ is already null. Otherwise the window goes first, while the members
  // its handlers use are alive and before the font its controls draw with is deleted.
  if (hwnd_) DestroyWindow(hwnd_);
  if (font_) DeleteObject(font_);
  if (mainForm == this) mainForm = nullptr;
}

void TForm1::createControls() {
  const HINSTANCE instance = HINSTANCE(GetWindowLongPtrW(hwnd_, GWLP_HINSTANCE));
  auto make = [&](DWORD exStyle, const wchar_t* cls, const wchar_t* text, DWORD style, int x, int y,
                  int w, int h, int id) {
    // Positions and sizes are given at 96 dpi and scaled here. For a child window the menu
    // argument carries the control identifier that WM_COMMAND reports back.
    HWND control =
        CreateWindowExW(exStyle, cls, text, WS_CHILD | WS_VISIBLE | style, scaled(x), scaled(y),
                        scaled(w), scaled(h), hwnd_, HMENU(INT_PTR(id)), instance, nullptr);
    SendMessageW(control, WM_SETFONT, WPARAM(font_), FALSE);
    return control;
  };
  // The tab order is the order of creation: dbcb, nastavitsqlb, exportsqliteb.
  dbcb.hwnd = make(0, WC_COMBOBOXW, L"", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL,
                   18, 70, 145, kComboHeight, kIdDbcb);
  // The edit field's height follows the font; the list drops below it.
  const int listItemHeight = int(SendMessageW(dbcb.hwnd, CB_GETITEMHEIGHT, 0, 0));
  // The height of a drop-down combo includes its open list. With 13-pixel items at 96 dpi this
  // gives 21 + 12 * 13 + 2 = 179.
  SetWindowPos(dbcb.hwnd, nullptr, 0, 0, scaled(145),
               scaled(kComboHeight) + kComboDropDownItems * listItemHeight + 2,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  nastavitsqlb = make(0, WC_BUTTONW, L"nastavit připojení  na MS SQL server",
                      WS_TABSTOP | BS_PUSHBUTTON, 16, 13, 195, 25, kIdNastavitsqlb);
  exportsqliteb = make(0, WC_BUTTONW, L"export do SQLite", WS_TABSTOP | BS_PUSHBUTTON, 186, 68, 141,
                       25, kIdExportsqliteb);
  Label1 = make(0, WC_STATICW, L"Vybrat databázi na serveru", SS_LEFT | SS_NOPREFIX, 20, 54, 131,
                13, kIdLabel1);
  // 24 spaces: nothing shows until the export writes the row counter.
  Label2 = make(0, WC_STATICW, std::wstring(24, L' ').c_str(), SS_LEFT | SS_NOPREFIX, 256, 18, 72,
                13, kIdLabel2);
  // Measuring uses the font and the text already in place, so it follows the creation of both
  // labels.
  fitLabelToText(Label1);
  fitLabelToText(Label2);
  // The bars are placed by layoutBars: docked to the bottom, the progress bar lowest.
  sb1 = make(0, STATUSCLASSNAMEW, L"", CCS_NOPARENTALIGN | CCS_NORESIZE | CCS_NODIVIDER, 0, 138,
             kClientWidth, kStatusBarHeight, kIdSb1);
  SendMessageW(sb1, SB_SIMPLE, TRUE, 0);
  pb1 = make(0, PROGRESS_CLASSW, L"", 0, 0, 157, kClientWidth, kProgressBarHeight, kIdPb1);
  SendMessageW(pb1, PBM_SETRANGE32, 0, 100);
  SendMessageW(pb1, PBM_SETPOS, 0, 0);
  // layoutBars skips a bar that is still null, so a WM_SIZE arriving before this point places
  // nothing; this call does the first placement.
  layoutBars();
}

void TForm1::layoutBars() {
  RECT client{};
  GetClientRect(hwnd_, &client);
  const int w = client.right - client.left;
  const int h = client.bottom - client.top;
  // At 96 dpi and a client height of 173 the progress bar starts at 173 - 16 = 157 and the status
  // bar at 157 - 19 = 138.
  const int pbH = scaled(kProgressBarHeight);
  const int sbH = scaled(kStatusBarHeight);
  if (pb1) SetWindowPos(pb1, nullptr, 0, h - pbH, w, pbH, SWP_NOZORDER | SWP_NOACTIVATE);
  if (sb1) SetWindowPos(sb1, nullptr, 0, h - pbH - sbH, w, sbH, SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm1::show(int showCommand) {
  // Centred on the work area of the screen the window is on.
  RECT r{};
  GetWindowRect(hwnd_, &r);
  MONITORINFO mi{};
  mi.cbSize = sizeof mi;
  GetMonitorInfoW(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTOPRIMARY), &mi);
  const RECT& area = mi.rcWork;
  const int w = r.right - r.left;
  const int h = r.bottom - r.top;
  // Moved while still hidden, so the window does not jump. The area's left and top are added
  // because a second monitor or a docked taskbar can make them non-zero: a width of 500 in an area
  // from 100 to 1900 starts at 750.
  SetWindowPos(hwnd_, nullptr, area.left + (area.right - area.left - w) / 2,
               area.top + (area.bottom - area.top - h) / 2, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  // A request to start minimised is honoured; any other, a maximised start included, becomes a
  // normal window.
  ShowWindow(hwnd_, showCommand == SW_SHOWMINIMIZED || showCommand == SW_MINIMIZE ||
                            showCommand == SW_SHOWMINNOACTIVE
                        ? showCommand
                        : SW_SHOWNORMAL);
  UpdateWindow(hwnd_);
  // Named only now, so boxes raised by FormCreate during construction have no owner and are
  // task-modal.
  setBoxOwner(hwnd_);
  focusControl(dbcb.hwnd);
}

void TForm1::FormCreate() {
  // The sequence is the shared one (app/common); the boxes are Windows message boxes.
  struct Win32StartUpView : StartUpView {
    // The win32:: prefix is needed: the bare name would find this override and call itself without
    // end.
    void showErrorBox(const std::string& text) override { win32::showErrorBox(text); }
    void showErrorReport(const std::string& message) override { win32::showErrorReport(message); }
  } view;
  // The vx:: prefix picks the shared function; the bare name would find this member.
  vx::FormCreate(sqlServer, dbcb, view);
}

void TForm1::nastavitsqlbClick() {
  // On first use there is no file yet and the shell would open nothing: write a new one, or
  // say why that cannot be done here.
  if (const auto problem = prepareSettingsFile(exeDir_)) {
    showErrorBox(*problem);
    return;
  }
  // The file the connection reads, whatever the current folder; no verb, shown normally. The
  // program neither waits for the editor nor reconnects; the result is not looked at.
  ShellExecuteW(nullptr, nullptr, dataLinkPath_.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void TForm1::exportsqlitebClick() {
  // The message pump lets the button be pressed again mid-run; that press starts nothing.
  if (exporter.running()) return;
  std::optional<std::string> report;  // shown once the view has gone, with its display and cursor
  try {
    Win32ExportView view(*this);
    report =
        runWindowExport(exporter, view, query1, [&view](bool running) { view.sqlCursor(running); });
  } catch (...) {
    reportCurrentException();
  }
  if (report) showErrorReport(*report);
  if (closeAfterExport_) {
    closeAfterExport_ = false;
    PostMessageW(hwnd_, WM_CLOSE, 0, 0);
  }
}

void TForm1::fitLabelToText(HWND label) {
  const std::wstring text = windowText(label);
  HDC dc = GetDC(label);
  if (!dc) return;
  // A fresh device context holds the system font, and measuring with that would give the wrong
  // width. The old font goes back before the context is released.
  const HGDIOBJ old = SelectObject(dc, font_);
  SIZE size{};
  GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &size);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  SelectObject(dc, old);
  ReleaseDC(label, dc);
  SetWindowPos(label, nullptr, 0, 0, size.cx, metrics.tmHeight,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm1::processMessages() {
  win32::processMessages();
}

void TForm1::setWaitCursor(bool on) {
  // Repeated calls with the same value leave the pointer alone.
  if (on == waitCursor_) return;
  waitCursor_ = on;
  POINT p{};
  GetCursorPos(&p);
  HWND under = WindowFromPoint(p);
  // Windows asks for a pointer through WM_SETCURSOR when the mouse moves, so a resting pointer is
  // changed here at once. The arrow is restored only over this window, as elsewhere the pointer
  // belongs to another one.
  if (on)
    SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  else if (under == hwnd_ || IsChild(hwnd_, under))
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
}

HWND TForm1::controlOf(HWND hwnd) const {
  // For the combo's edit field the first parent is the combo, so the walk climbs one step and
  // stops there. The form itself gives null.
  while (hwnd && GetParent(hwnd) != hwnd_) {
    if (hwnd == hwnd_) return nullptr;
    hwnd = GetParent(hwnd);
  }
  return hwnd;
}

void TForm1::focusControl(HWND control) {
  if (!control) return;
  SetFocus(control);
  // As a dialog does: a list reached from the keyboard has its text selected.
  if (control == dbcb.hwnd) SendMessageW(dbcb.hwnd, CB_SETEDITSEL, 0, MAKELPARAM(0, -1));
}

void TForm1::completeDbcb() {
  if (dbcbDeleting_) return;  // a deletion is never undone by completing the text again
  const HWND edit = dbcb.edit();
  const int length = GetWindowTextLengthW(edit);
  DWORD start = 0, end = 0;
  SendMessageW(edit, EM_GETSEL, WPARAM(&start), LPARAM(&end));
  // Text with a selection, or with the caret before its end, is being edited in the middle and is
  // left alone.
  if (length == 0 || start != end || int(end) != length) return;  // only typing at the end
  std::wstring typed(std::size_t(length) + 1, L'\0');
  typed.resize(std::size_t(GetWindowTextW(edit, typed.data(), length + 1)));
  // Searching from -1 covers the whole list from the top and ignores case. With "vor" typed and
  // "vortamex3" found, the field takes the whole name and characters 3 to 9 are selected, so the
  // next key replaces "tamex3".
  const LRESULT index = SendMessageW(dbcb.hwnd, CB_FINDSTRING, WPARAM(-1), LPARAM(typed.c_str()));
  if (index == CB_ERR) return;
  const LRESULT itemLength = SendMessageW(dbcb.hwnd, CB_GETLBTEXTLEN, WPARAM(index), 0);
  // An item no longer than the typed text has nothing to add.
  if (itemLength == CB_ERR || itemLength <= length) return;
  std::wstring item(std::size_t(itemLength) + 1, L'\0');
  SendMessageW(dbcb.hwnd, CB_GETLBTEXT, WPARAM(index), LPARAM(item.data()));
  item.resize(std::size_t(itemLength));
  SetWindowTextW(edit, item.c_str());
  SendMessageW(edit, EM_SETSEL, WPARAM(length), LPARAM(itemLength));
}

bool TForm1::preTranslate(const MSG& msg) {
  // Noted before the key is dispatched, because the edit update it causes calls completeDbcb,
  // which reads the flag. Any other key in the field clears it.
  if (msg.message == WM_KEYDOWN && msg.hwnd == dbcb.edit())
    dbcbDeleting_ = msg.wParam == VK_BACK || msg.wParam == VK_DELETE;
  if (msg.message != WM_KEYDOWN || !hwnd_) return false;
  const HWND control = controlOf(msg.hwnd);
  // With the focus on the form itself there is no control, yet Tab must still lead into the
  // controls.
  if (!control && msg.hwnd != hwnd_) return false;
  // A negative key state means the key is down. Combinations with Ctrl or Alt take their normal
  // path.
  if (GetKeyState(VK_CONTROL) < 0 || GetKeyState(VK_MENU) < 0) return false;
  switch (msg.wParam) {
    case VK_TAB: {
      // An open drop-down list closes first, taking the highlighted name.
      if (control == dbcb.hwnd && SendMessageW(dbcb.hwnd, CB_GETDROPPEDSTATE, 0, 0))
        SendMessageW(dbcb.hwnd, CB_SHOWDROPDOWN, FALSE, 0);
      const bool back = GetKeyState(VK_SHIFT) < 0;
      // Tab goes from dbcb to nastavitsqlb to exportsqliteb and round again, since the labels and
      // bars have no WS_TABSTOP.
      focusControl(GetNextDlgTabItem(hwnd_, control, back ? TRUE : FALSE));
      return true;
    }
    case VK_RETURN:
      // Return sends the same WM_COMMAND as a mouse click. In the combo it is passed on, so the
      // list handles it itself.
      if (control && isPushButton(control)) {
        SendMessageW(hwnd_, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), BN_CLICKED),
                     LPARAM(control));
        return true;
      }
      return false;
    default:
      return false;
  }
}

LRESULT CALLBACK TForm1::windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Null for messages that come before WM_NCCREATE or after WM_NCDESTROY; those get the default
  // handling.
  TForm1* self = reinterpret_cast<TForm1*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (message == WM_NCCREATE) {
    self = static_cast<TForm1*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, LONG_PTR(self));
    self->hwnd_ = hwnd;
  }
  if (!self) return DefWindowProcW(hwnd, message, wParam, lParam);
  // The edge: an error that leaves a handler is shown as an Error report and the program goes
  // on with its message loop.
  try {
    return self->handleMessage(message, wParam, lParam);
  } catch (...) {
    // An exception must not travel through the Windows code that called this procedure.
    reportCurrentException();
    return 0;
  }
}

LRESULT TForm1::handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      if (HIWORD(wParam) == CBN_EDITUPDATE && HWND(lParam) == dbcb.hwnd) {
        completeDbcb();
        return 0;
      }
      if (HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
          case kIdNastavitsqlb:
            nastavitsqlbClick();
            return 0;
          case kIdExportsqliteb:
            exportsqlitebClick();
            return 0;
        }
      }
      break;
    case WM_SIZE:
      layoutBars();
      return 0;
    case WM_SETCURSOR:
      // A child's default handling offers WM_SETCURSOR to its parent first, so this covers the
      // controls as well; TRUE stops them from setting their own pointer.
      if (waitCursor_) {
        SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        return TRUE;
      }
      break;
    case WM_ACTIVATE:
      // The focus leaves with the window and comes back to the same control.
      if (LOWORD(wParam) == WA_INACTIVE) {
        const HWND focus = controlOf(GetFocus());
        if (focus) lastFocus_ = focus;
      } else if (!IsIconic(hwnd_)) {
        // On the first activation nothing is remembered and the list gets the focus. Returning 0
        // skips the default handling, which would put the focus on the form itself.
        focusControl(lastFocus_ && IsWindow(lastFocus_) ? lastFocus_ : dbcb.hwnd);
        return 0;
      }
      break;
    case WM_CLOSE:
      // The export runs to its end; the window closes when it returns.
      if (exporter.running()) {
        closeAfterExport_ = true;
        return 0;
      }
      DestroyWindow(hwnd_);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    case WM_NCDESTROY: {
      // The default handling still needs the handle after the member is cleared, hence the copy.
      // Clearing the stored pointer keeps later messages from reaching this object.
      const HWND hwnd = hwnd_;
      setBoxOwner(nullptr);
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      hwnd_ = nullptr;
      dbcb.hwnd = nullptr;
      return DefWindowProcW(hwnd, message, wParam, lParam);
    }
  }
  return DefWindowProcW(hwnd_, message, wParam, lParam);
}

// ---- the message loop and the pump ----------------------------------------------------------

namespace {

void dispatch(MSG& msg) {
  // Both loops come through here, so the keyboard behaves the same during an export.
  if (mainForm && mainForm->preTranslate(msg)) return;
  TranslateMessage(&msg);
  DispatchMessageW(&msg);
}

}  // namespace

void processMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // The loop that waits for it takes it.
      PostQuitMessage(int(msg.wParam));
      // Going on would fetch the reposted WM_QUIT again and never end.
      return;
    }
    dispatch(msg);
  }
}

int runMessageLoop() {
  MSG msg;
  for (;;) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) return int(msg.wParam);
    // GetMessageW has three outcomes; -1 is an error and would pass as true in a plain test, so it
    // ends the loop with exit code 1.
    if (got == -1) return 1;
    dispatch(msg);
  }
}

}  // namespace vx::win32
