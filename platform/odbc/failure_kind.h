// The common failures an operator can act on, recognised from the driver's diagnostic records.
#pragma once

#include <vector>

#include "platform/odbc/odbc_handles.h"

namespace vx {

enum class FailureKind {
  Other,                  // none of these: the driver's text alone tells it
  LoginRefused,           // name or password, or a Windows login the server does not allow
  ServerNotFound,         // name, instance, port, SQL Browser or firewall: no server answered
  ConnectionLost,         // the connection broke after it was made
  Timeout,                // a connected server did not answer within the query time-out
  DatabaseNotAccessible,  // offline, or no access for this login
  ObjectMissing,          // a table or column the statement names
  NoPermission,           // no right to read a table
};

// Whether the records came from a connect or from a connection already made.
enum class FailureStage { Connect, Connected };

// The first record that carries a server error number decides; failing that, the first record's
// SQLSTATE; failing that, a number the driver gives its own messages, where it is known. Only the
// errors count, or the warnings when there is no error.
FailureKind failureKind(const std::vector<OdbcDiagRecord>& records, FailureStage stage);

// The error's records, at the connect when it is an OdbcConnectError.
FailureKind failureKind(const OdbcError& error);

// True when the record is the server's own message with its error number, not the driver's or
// the driver manager's.
bool carriesServerErrorNumber(const OdbcDiagRecord& record);

}  // namespace vx
