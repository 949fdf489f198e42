// The start-up sequence FormCreate, the same for every window toolkit.
#pragma once

#include <string>

namespace vx {

class ServerConnection;
class DatabaseListControl;

inline constexpr const char* kMsgCannotConnect =
    "Nejde se připojit k databázi MSSQL, zkontrolujte nastavení připojení.";

// How a window shows the two kinds of error box; texts are UTF-8. Both return when the box is
// dismissed.
class StartUpView {
 public:
  virtual ~StartUpView() = default;
  // "Chyba.", error icon, OK.
  virtual void showErrorBox(const std::string& text) = 0;
  // The message by the Error report rule (errorReportText), the application title as caption.
  virtual void showErrorReport(const std::string& message) = 0;
};

// Connects (pripojksql); when that fails, shows the Error box kMsgCannotConnect; lists the
// databases (nactidatabaze) in every case. An error that leaves either is shown as an Error report
// and ends the sequence there; nothing escapes, so the window opens all the same. The list then
// takes typing only when it could be read.
void FormCreate(ServerConnection& server, DatabaseListControl& dbcb, StartUpView& view);

}  // namespace vx
