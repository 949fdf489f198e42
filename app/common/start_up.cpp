// The start-up sequence.
#include "app/common/start_up.h"

#include "app/common/database_list.h"
#include "app/common/error_text.h"
#include "source/server_connection.h"

namespace vx {

// Runs connecting and listing under one handler. The typing rule is applied after it, so the edit
// field is set even when either step threw.
void FormCreate(ServerConnection& server, DatabaseListControl& dbcb, StartUpView& view) {
  try {
    if (!server.pripojksql()) view.showErrorBox(kMsgCannotConnect);
    server.nactidatabaze(dbcb);
  } catch (...) {
    view.showErrorReport(currentExceptionMessage());
  }
  dbcb.followStartUp(server);
}

}  // namespace vx
