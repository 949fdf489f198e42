// The main window TForm1 on Win32: the controls of the window description, start-up, the two
// buttons and the export.
#pragma once

#include <windows.h>

#include <string>

#include "app/common/database_list.h"
#include "app/win32/export_window.h"
#include "export/export_run.h"
#include "platform/sqlite/asqlite3.h"
#include "source/server_connection.h"

namespace vx::win32 {

// Control identifiers; the creation order (dbcb, nastavitsqlb, exportsqliteb) is the tab order.
enum ControlId : int {
  kIdDbcb = 101,
  kIdNastavitsqlb = 102,
  kIdExportsqliteb = 103,
  kIdLabel1 = 104,
  kIdLabel2 = 105,
  kIdSb1 = 106,
  kIdPb1 = 107,
};

// The window's class name, as the component library names it.
inline constexpr const wchar_t* kFormClass = L"TForm1";

// dbcb: a CBS_DROPDOWN combo box (an edit field over the list), unsorted.
class Dbcb : public DatabaseListControl {
 public:
  HWND hwnd = nullptr;
  // The combo's edit field.
  HWND edit() const;

  void setTypingAllowed(bool allowed) override;
  bool typingAllowed() const override;

 protected:
  void clearControlItems() override;
  void appendControlItem(const std::u16string& text) override;
  int controlItemCount() const override;
  std::u16string controlItemText(int index) const override;
  void selectControlItem(int index) override;
  void setControlEditText(const std::u16string& text) override;
  std::u16string controlEditText() const override;
};

class TForm1 : public ExportWindow {
 public:
  // Creates the window, hidden, with its controls, then runs FormCreate (its boxes are shown
  // without the window). exeDir is UTF-8 and ends with a separator.
  TForm1(HINSTANCE instance, std::string exeDir);
  ~TForm1();
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;

  // Shows the window centred on the screen's work area and gives the list the focus.
  void show(int showCommand);

  // Connects, says so when it could not, and lists the databases in every case.
  void FormCreate();
  // Hands the full path of mssql.udl beside the executable to the shell's open action; the
  // result is ignored and nothing waits for the editor. A missing file is first written with
  // the default settings; when the folder takes no file, an Error box says so instead.
  void nastavitsqlbClick();
  // The export; a press while one runs starts nothing.
  void exportsqlitebClick();

  // Keyboard handling of a dialog for the window's messages (Tab, Shift+Tab, Return on a
  // button); true when the message was used up.
  bool preTranslate(const MSG& msg);

  // Pixels at the system's DPI for a length laid out at 96 dpi.
  int scaled(int px) const { return MulDiv(px, dpi_, 96); }
  HFONT font() const { return font_; }

  HWND handle() const override { return hwnd_; }
  const DatabaseListControl& databaseList() const override { return dbcb; }
  HWND statusBar() const override { return sb1; }
  HWND rowCounter() const override { return Label2; }
  HWND progressBar() const override { return pb1; }
  void fitLabelToText(HWND label) override;
  void setWaitCursor(bool on) override;
  void processMessages() override;

  ServerConnection sqlServer;  // ADOConnection1, ADOCommand1, AdoQuery1pom, adoquerydb
  TASQLite3DB ASQLite3DB1;
  TASQLite3Query query1{ASQLite3DB1};
  Exporter exporter;

  Dbcb dbcb;
  HWND nastavitsqlb = nullptr;
  HWND exportsqliteb = nullptr;
  HWND Label1 = nullptr;
  HWND Label2 = nullptr;
  HWND sb1 = nullptr;
  HWND pb1 = nullptr;

 private:
  static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void createControls();
  void layoutBars();
  // The direct child of the window that holds hwnd (the combo for its edit field).
  HWND controlOf(HWND hwnd) const;
  void focusControl(HWND control);
  // Type-ahead: what was typed into the list's edit field is completed with the first name of
  // the list that starts with it, the added part selected so that typing goes on over it.
  void completeDbcb();

  std::string exeDir_;
  std::wstring dataLinkPath_;
  HWND hwnd_ = nullptr;
  HFONT font_ = nullptr;
  int dpi_ = 96;
  HWND lastFocus_ = nullptr;
  bool closeAfterExport_ = false;
  bool waitCursor_ = false;
  bool dbcbDeleting_ = false;  // the last key in the list's edit field deleted text
};

// Processes every pending message of the thread, then returns: the export's message pump.
void processMessages();

// Runs the message loop until the window is closed; the exit code of WM_QUIT.
int runMessageLoop();

}  // namespace vx::win32
