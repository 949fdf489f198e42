// ODBC handles as owning objects, and the driver's diagnostics turned into exceptions.
#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/errors.h"
#include "platform/odbc/odbc_api.h"

namespace vx {

static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "the driver manager must use UTF-16 SQLWCHAR");

// One diagnostic record of a handle, as SQLGetDiagRecW gives it.
struct OdbcDiagRecord {
  std::string sqlState;    // five characters, e.g. "42S02"
  SQLINTEGER nativeError;  // the server's error number (208, 18456, ...) or the driver's
  std::string message;     // UTF-8, e.g. "[FreeTDS][SQL Server]Invalid object name 'x'."
};

// A failed ODBC call. what() is the driver's messages in UTF-8, one per line, without SQLSTATE or
// native code (those stay in records()). Warnings (SQLSTATE class 01) are left out of the text
// when the call also reported an error. A connection string never goes into one of these.
class OdbcError : public EDatabaseError {
 public:
  explicit OdbcError(std::vector<OdbcDiagRecord> records, std::string_view fallbackMessage = {});
  const std::vector<OdbcDiagRecord>& records() const noexcept { return records_; }
  // True when some record has this SQLSTATE or native error number.
  bool hasSqlState(std::string_view sqlState) const noexcept;
  bool hasNativeError(SQLINTEGER nativeError) const noexcept;

 private:
  std::vector<OdbcDiagRecord> records_;
};

// An OdbcError of a connect (the driver's refusal, or no answer in time): the same SQLSTATE means
// another thing there than on a connection already made.
class OdbcConnectError : public OdbcError {
 public:
  explicit OdbcConnectError(OdbcError error) : OdbcError(std::move(error)) {}
};

// Every diagnostic record of the handle, in the driver's order; empty when there are none or the
// handle is null.
std::vector<OdbcDiagRecord> odbcDiagnostics(SQLSMALLINT handleType, SQLHANDLE handle);

// The records that tell what went wrong: the errors, or the warnings (SQLSTATE class 01) when
// there is no error; in the driver's order.
std::vector<const OdbcDiagRecord*> reportedRecords(const std::vector<OdbcDiagRecord>& records);

// The text OdbcError::what() gives for these records.
std::string odbcErrorText(const std::vector<OdbcDiagRecord>& records);

inline bool odbcSucceeded(SQLRETURN rc) noexcept {
  return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO;
}

// Throws OdbcError with the handle's records; `operation` (an ODBC function name) makes the
// message when the driver left no record, e.g. for SQL_INVALID_HANDLE.
[[noreturn]] void throwOdbcError(SQLSMALLINT handleType, SQLHANDLE handle, SQLRETURN rc,
                                 std::string_view operation);

// Returns rc when it is SQL_SUCCESS, SQL_SUCCESS_WITH_INFO or one of the allowed codes (e.g.
// SQL_NO_DATA); throws OdbcError otherwise.
SQLRETURN checkOdbc(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle,
                    std::string_view operation, SQLRETURN allowed = SQL_SUCCESS);

// The text with every occurrence of each secret of four or more characters replaced by "***",
// longer secrets first. Shorter ones stay: "sa" would mask half of every message.
std::string maskSecrets(std::string text, const std::vector<std::string>& secrets);

// An OdbcError whose messages (what() and every record) have the secrets masked.
OdbcError maskedOdbcError(const OdbcError& error, const std::vector<std::string>& secrets);

// What a connect needs besides the connection string.
struct OdbcConnectOptions {
  int loginTimeoutSeconds = 0;  // 0: none
  // SQL_ATTR_PACKET_SIZE, set before the connect; nothing leaves the driver's own.
  std::optional<SQLUINTEGER> packetSize;
  // Masked in every message the connect throws (the password, as the driver may quote it).
  std::vector<std::string> secrets;
};

// An ODBC 3 environment.
class OdbcEnvironment {
 public:
  // Throws OdbcError when the driver manager cannot allocate it.
  OdbcEnvironment();
  ~OdbcEnvironment();
  OdbcEnvironment(const OdbcEnvironment&) = delete;
  OdbcEnvironment& operator=(const OdbcEnvironment&) = delete;
  SQLHENV get() const noexcept { return handle_; }

 private:
  SQLHENV handle_ = SQL_NULL_HENV;
};

// A connection handle; disconnects (when connected) and frees itself on destruction. Its
// statements must be gone first.
class OdbcConnection {
 public:
  explicit OdbcConnection(const OdbcEnvironment& environment);
  ~OdbcConnection();
  OdbcConnection(const OdbcConnection&) = delete;
  OdbcConnection& operator=(const OdbcConnection&) = delete;

  // Connects without any prompt. A login timeout of 0 means none. Throws OdbcConnectError with
  // the driver's messages (never the connection string) when the driver refuses or times out.
  void driverConnect(std::string_view utf8ConnectionString, int loginTimeoutSeconds);
  // The same with the options: throws OdbcConnectError with the secrets masked, also when the
  // driver refuses the packet size.
  void driverConnect(std::string_view utf8ConnectionString, const OdbcConnectOptions& options);
  void disconnect() noexcept;
  bool connected() const noexcept { return connected_; }
  SQLHDBC get() const noexcept { return handle_; }

  // SQLGetInfo SQL_GETDATA_EXTENSIONS (SQL_GD_* flags); 0 when the driver does not say.
  SQLUINTEGER getDataExtensions() const noexcept;

  // May be called from any thread: SQLCancel for every statement of the connection, so a call
  // waiting on the server returns with the driver's "canceled" error; a statement run afterwards
  // fails at once with SQLSTATE HY008. A connect in progress is not affected.
  void cancel() noexcept;
  bool cancelled() const noexcept { return cancelled_; }

 private:
  friend class OdbcStatement;
  void connectWith(std::string_view utf8ConnectionString, const OdbcConnectOptions& options);
  SQLHDBC handle_ = SQL_NULL_HDBC;
  bool connected_ = false;
  mutable std::mutex statementsMutex_;
  mutable std::vector<SQLHSTMT> statements_;
  std::atomic<bool> cancelled_{false};
};

// A statement handle, freed on destruction.
class OdbcStatement {
 public:
  explicit OdbcStatement(const OdbcConnection& connection);
  ~OdbcStatement();
  OdbcStatement(const OdbcStatement&) = delete;
  OdbcStatement& operator=(const OdbcStatement&) = delete;
  SQLHSTMT get() const noexcept { return handle_; }

  // Sets SQL_ATTR_QUERY_TIMEOUT (0: none). Throws OdbcError.
  void setQueryTimeout(int seconds);
  // Runs a UTF-16 text without parameter markers. Gives false when the statement produced no
  // result at all (SQL_NO_DATA). Throws OdbcError.
  bool execDirect(std::u16string_view text);
  // SQLMoreResults: true when another result follows. Throws OdbcError.
  bool moreResults();
  // Columns of the current result (0 when it has none). Throws OdbcError.
  int resultColumns();
  // Closes the cursor (unread rows are discarded); never throws.
  void closeCursor() noexcept;
  // Reads and discards every remaining result, so errors of later statements surface. Throws
  // OdbcError.
  void drainResults();

  [[noreturn]] void fail(SQLRETURN rc, std::string_view operation) const;
  SQLRETURN check(SQLRETURN rc, std::string_view operation, SQLRETURN allowed = SQL_SUCCESS) const {
    return checkOdbc(rc, SQL_HANDLE_STMT, handle_, operation, allowed);
  }

 private:
  const OdbcConnection& connection_;
  SQLHSTMT handle_ = SQL_NULL_HSTMT;
};

// UTF-8 and UTF-16 for the driver's wide calls.
std::u16string odbcUtf8ToUtf16(std::string_view utf8);
std::string odbcUtf16ToUtf8(std::u16string_view utf16);

}  // namespace vx
