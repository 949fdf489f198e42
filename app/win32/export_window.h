// The main window as an export run shows itself in it: the controls it updates and the
// window's ways it calls on.
#pragma once

#include <windows.h>

#include "app/common/database_list.h"

namespace vx::win32 {

// TForm1 is the one. The view of a run stands on this rather than on the window, which
// creates the view.
class ExportWindow {
 public:
  // Owns the save dialog.
  virtual HWND handle() const = 0;
  virtual const DatabaseListControl& databaseList() const = 0;  // dbcb
  virtual HWND statusBar() const = 0;                           // sb1
  virtual HWND rowCounter() const = 0;                          // Label2
  virtual HWND progressBar() const = 0;                         // pb1

  // A label is sized to its text (the component library's AutoSize).
  virtual void fitLabelToText(HWND label) = 0;
  // The SQL-wait pointer, while a statement of the export has run and the run goes on.
  virtual void setWaitCursor(bool on) = 0;
  // The export's message pump: every pending message of the thread, then back.
  virtual void processMessages() = 0;

 protected:
  ~ExportWindow() = default;
};

}  // namespace vx::win32
