// ODBC handle ownership and diagnostics.
#include "platform/odbc/odbc_handles.h"

#include <algorithm>
#include <cassert>
#include <cstdint>

#include "platform/locale/code_page.h"

namespace vx {

namespace {

constexpr int kUtf8CodePage = 65001;

// Only reinterprets the pointer, with no copy. A view need not end in a null, so callers pass the
// length too and keep the text alive during the call.
const SQLWCHAR* wide(std::u16string_view text) {
  return reinterpret_cast<const SQLWCHAR*>(text.data());
}

bool isWarning(const OdbcDiagRecord& record) {
  return record.sqlState.starts_with("01");
}

// Feeds the fallback message of an error. SQL_ERROR has no case of its own and reads "return code
// -1".
std::string returnCodeText(SQLRETURN rc) {
  switch (rc) {
    case SQL_INVALID_HANDLE:
      return "invalid handle";
    case SQL_NEED_DATA:
      return "data needed";
    case SQL_STILL_EXECUTING:
      return "still executing";
    case SQL_NO_DATA:
      return "no data";
    default:
      return "return code " + std::to_string(rc);
  }
}

}  // namespace

std::u16string odbcUtf8ToUtf16(std::string_view utf8) {
  return ansiToUtf16(utf8, kUtf8CodePage);
}

std::string odbcUtf16ToUtf8(std::u16string_view utf16) {
  return utf16ToAnsi(utf16, kUtf8CodePage);
}

// ---- diagnostics -----------------------------------------------------------------------------

std::vector<OdbcDiagRecord> odbcDiagnostics(SQLSMALLINT handleType, SQLHANDLE handle) {
  std::vector<OdbcDiagRecord> records;
  if (handle == SQL_NULL_HANDLE) return records;
  // One buffer serves all records and keeps its size once grown, so only `used` tells where the
  // current message ends.
  std::u16string message(512, u'\0');
  // Record numbers start at 1, and no count is asked for: the first call that fails ends the loop.
  for (SQLSMALLINT i = 1;; ++i) {
    SQLWCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    SQLRETURN rc = SQLGetDiagRecW(handleType, handle, i, state, &native,
                                  reinterpret_cast<SQLWCHAR*>(message.data()),
                                  static_cast<SQLSMALLINT>(message.size()), &length);
    // The length leaves out the terminator, so 512 units already overflow a buffer of 512. A
    // length of 600 grows it to 601, and the same record is read again; reading a record does not
    // remove it.
    if (rc == SQL_SUCCESS_WITH_INFO && length >= static_cast<SQLSMALLINT>(message.size())) {
      // The message did not fit: ask again with room for all of it.
      message.assign(static_cast<std::size_t>(length) + 1, u'\0');
      rc = SQLGetDiagRecW(handleType, handle, i, state, &native,
                          reinterpret_cast<SQLWCHAR*>(message.data()),
                          static_cast<SQLSMALLINT>(message.size()), &length);
    }
    if (!odbcSucceeded(rc)) break;  // SQL_NO_DATA after the last record
    std::size_t used = std::min<std::size_t>(static_cast<std::size_t>(length), message.size() - 1);
    OdbcDiagRecord record;
    record.sqlState = odbcUtf16ToUtf8(std::u16string_view(reinterpret_cast<char16_t*>(state), 5));
    record.nativeError = native;
    record.message = odbcUtf16ToUtf8(std::u16string_view(message.data(), used));
    records.push_back(std::move(record));
  }
  return records;
}

// The result points into `records`, which must outlive it and stay unchanged meanwhile.
std::vector<const OdbcDiagRecord*> reportedRecords(const std::vector<OdbcDiagRecord>& records) {
  bool anyError = false;
  // A first pass is needed because an error may come after a warning. States 01000 and 42S02
  // together report only the second; 01000 alone is reported.
  for (const auto& record : records) anyError = anyError || !isWarning(record);
  std::vector<const OdbcDiagRecord*> reported;
  for (const auto& record : records)
    if (!anyError || !isWarning(record)) reported.push_back(&record);
  return reported;
}

std::string odbcErrorText(const std::vector<OdbcDiagRecord>& records) {
  std::string text;
  for (const OdbcDiagRecord* record : reportedRecords(records)) {
    if (!text.empty()) text += '\n';
    text += record->message;
  }
  return text;
}

// The base class is built before the member, so the text is taken from `records` before they are
// moved away. The fallback counts only when there is no record at all.
OdbcError::OdbcError(std::vector<OdbcDiagRecord> records, std::string_view fallbackMessage)
    : EDatabaseError(records.empty() ? std::string(fallbackMessage) : odbcErrorText(records)),
      records_(std::move(records)) {}

// Searches the warnings too, so a state whose message what() leaves out is still found.
bool OdbcError::hasSqlState(std::string_view sqlState) const noexcept {
  for (const auto& record : records_)
    if (record.sqlState == sqlState) return true;
  return false;
}

bool OdbcError::hasNativeError(SQLINTEGER nativeError) const noexcept {
  for (const auto& record : records_)
    if (record.nativeError == nativeError) return true;
  return false;
}

// Call it before any other ODBC function uses the handle, since that would clear the records it is
// about to read.
void throwOdbcError(SQLSMALLINT handleType, SQLHANDLE handle, SQLRETURN rc,
                    std::string_view operation) {
  throw OdbcError(odbcDiagnostics(handleType, handle),
                  std::string(operation) + " failed (" + returnCodeText(rc) + ")");
}

// The code is handed back so that execDirect and moreResults can tell an allowed SQL_NO_DATA from
// a success.
SQLRETURN checkOdbc(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle,
                    std::string_view operation, SQLRETURN allowed) {
  if (odbcSucceeded(rc) || rc == allowed) return rc;
  throwOdbcError(handleType, handle, rc, operation);
}

// ---- environment -----------------------------------------------------------------------------

OdbcEnvironment::OdbcEnvironment() {
  SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &handle_);
  if (!odbcSucceeded(rc)) {
    handle_ = SQL_NULL_HENV;
    throw OdbcError({}, "SQLAllocHandle(SQL_HANDLE_ENV) failed (" + returnCodeText(rc) + ")");
  }
  // The version must be set before a connection handle can be allocated from this environment.
  rc = SQLSetEnvAttr(handle_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  if (!odbcSucceeded(rc)) {
    // The records are read before the handle holding them is freed. The free is done here because
    // the destructor does not run for an object whose constructor throws.
    OdbcError error(odbcDiagnostics(SQL_HANDLE_ENV, handle_), "SQLSetEnvAttr failed");
    SQLFreeHandle(SQL_HANDLE_ENV, handle_);
    throw error;
  }
}

OdbcEnvironment::~OdbcEnvironment() {
  if (handle_ != SQL_NULL_HENV) SQLFreeHandle(SQL_HANDLE_ENV, handle_);
}

// ---- connection ------------------------------------------------------------------------------

OdbcConnection::OdbcConnection(const OdbcEnvironment& environment) {
  SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_DBC, environment.get(), &handle_);
  if (!odbcSucceeded(rc)) {
    handle_ = SQL_NULL_HDBC;
    // A failed allocation leaves its records on the parent handle, here the environment.
    throwOdbcError(SQL_HANDLE_ENV, environment.get(), rc, "SQLAllocHandle(SQL_HANDLE_DBC)");
  }
}

OdbcConnection::~OdbcConnection() {
  // A connection handle cannot be freed while it is still connected, so this comes first.
  disconnect();
  if (handle_ != SQL_NULL_HDBC) SQLFreeHandle(SQL_HANDLE_DBC, handle_);
}

std::string maskSecrets(std::string text, const std::vector<std::string>& secrets) {
  // Counts UTF-8 characters by skipping continuation bytes (10xxxxxx): three accented letters of
  // two bytes each count as 3, not 6, and so stay below the limit of four.
  auto characters = [](std::string_view s) {
    std::size_t n = 0;
    for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
  };
  std::vector<std::string_view> order;
  for (const auto& secret : secrets) {
    if (characters(secret) >= 4) order.push_back(secret);
  }
  // A secret may contain another. With "pass" and "password1", masking the short one first would
  // leave "***word1" in the text.
  std::sort(order.begin(), order.end(),
            [](std::string_view a, std::string_view b) { return a.size() > b.size(); });
  for (std::string_view secret : order) {
    // The search goes on behind the three asterisks just written, so the mask itself is never
    // matched again.
    for (std::size_t at = text.find(secret); at != std::string::npos;
         at = text.find(secret, at + 3)) {
      text.replace(at, secret.size(), "***");
    }
  }
  return text;
}

OdbcError maskedOdbcError(const OdbcError& error, const std::vector<std::string>& secrets) {
  std::vector<OdbcDiagRecord> records = error.records();
  // The new error builds its text from these records, so each one is masked. The masked what()
  // serves only as the fallback when there are none.
  for (auto& record : records) record.message = maskSecrets(std::move(record.message), secrets);
  return OdbcError(std::move(records), maskSecrets(error.what(), secrets));
}

void OdbcConnection::driverConnect(std::string_view utf8ConnectionString, int loginTimeoutSeconds) {
  OdbcConnectOptions options;
  options.loginTimeoutSeconds = loginTimeoutSeconds;
  driverConnect(utf8ConnectionString, options);
}

void OdbcConnection::driverConnect(std::string_view utf8ConnectionString,
                                   const OdbcConnectOptions& options) {
  // Failures of the attribute calls and of the connect itself all pass through this one catch, so
  // none leaves with its secrets unmasked.
  try {
    connectWith(utf8ConnectionString, options);
  } catch (const OdbcError& e) {
    throw OdbcConnectError(maskedOdbcError(e, options.secrets));
  }
}

void OdbcConnection::connectWith(std::string_view utf8ConnectionString,
                                 const OdbcConnectOptions& options) {
  assert(!connected_);
  const int loginTimeoutSeconds = options.loginTimeoutSeconds;
  // The number travels in the pointer argument itself, not behind it. A negative value becomes 0,
  // no limit.
  checkOdbc(SQLSetConnectAttrW(handle_, SQL_ATTR_LOGIN_TIMEOUT,
                               reinterpret_cast<SQLPOINTER>(static_cast<std::intptr_t>(
                                   loginTimeoutSeconds < 0 ? 0 : loginTimeoutSeconds)),
                               SQL_IS_UINTEGER),
            SQL_HANDLE_DBC, handle_, "SQLSetConnectAttr(SQL_ATTR_LOGIN_TIMEOUT)");
  if (options.packetSize) {
    checkOdbc(SQLSetConnectAttrW(
                  handle_, SQL_ATTR_PACKET_SIZE,
                  reinterpret_cast<SQLPOINTER>(static_cast<std::uintptr_t>(*options.packetSize)),
                  SQL_IS_UINTEGER),
              SQL_HANDLE_DBC, handle_, "SQLSetConnectAttr(SQL_ATTR_PACKET_SIZE)");
  }
  std::u16string text = odbcUtf8ToUtf16(utf8ConnectionString);
  SQLWCHAR completed[1024];
  SQLSMALLINT completedLength = 0;
  // The completed string may hold the password: it is dropped unread.
  SQLRETURN rc = SQLDriverConnectW(handle_, nullptr, const_cast<SQLWCHAR*>(wide(text)),
                                   static_cast<SQLSMALLINT>(text.size()), completed,
                                   static_cast<SQLSMALLINT>(std::size(completed)), &completedLength,
                                   SQL_DRIVER_NOPROMPT);
  // connected_ is still false here, so the destructor will free the handle without a disconnect.
  if (!odbcSucceeded(rc)) throwOdbcError(SQL_HANDLE_DBC, handle_, rc, "SQLDriverConnect");
  connected_ = true;
}

void OdbcConnection::disconnect() noexcept {
  if (!connected_) return;
  SQLDisconnect(handle_);
  connected_ = false;
}

SQLUINTEGER OdbcConnection::getDataExtensions() const noexcept {
  // A failed query and a driver without extensions both give 0, which odbcBindingFor turns into a
  // trial.
  SQLUINTEGER flags = 0;
  if (!odbcSucceeded(SQLGetInfoW(handle_, SQL_GETDATA_EXTENSIONS, &flags, sizeof flags, nullptr)))
    return 0;
  return flags;
}

void OdbcConnection::cancel() noexcept {
  // Set before the list is walked, so execDirect also refuses on a statement created later.
  // Nothing resets it: the connection stays cancelled.
  cancelled_ = true;
  // Held during the SQLCancel calls: a statement's destructor needs the same lock to take its
  // handle off the list, so no listed handle is freed meanwhile.
  std::lock_guard lock(statementsMutex_);
  for (SQLHSTMT statement : statements_) SQLCancel(statement);
}

// ---- statement -------------------------------------------------------------------------------

OdbcStatement::OdbcStatement(const OdbcConnection& connection) : connection_(connection) {
  assert(connection.connected());
  SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_STMT, connection.get(), &handle_);
  if (!odbcSucceeded(rc)) {
    handle_ = SQL_NULL_HSTMT;
    throwOdbcError(SQL_HANDLE_DBC, connection.get(), rc, "SQLAllocHandle(SQL_HANDLE_STMT)");
  }
  // Only a handle that was really allocated gets on the list. The list and its mutex are mutable
  // because the connection is const here.
  std::lock_guard lock(connection_.statementsMutex_);
  connection_.statements_.push_back(handle_);
}

OdbcStatement::~OdbcStatement() {
  if (handle_ == SQL_NULL_HSTMT) return;
  {
    // A cancel from another thread must not meet a freed handle.
    std::lock_guard lock(connection_.statementsMutex_);
    std::erase(connection_.statements_, handle_);
  }
  SQLFreeHandle(SQL_HANDLE_STMT, handle_);
}

void OdbcStatement::fail(SQLRETURN rc, std::string_view operation) const {
  throwOdbcError(SQL_HANDLE_STMT, handle_, rc, operation);
}

void OdbcStatement::setQueryTimeout(int seconds) {
  check(SQLSetStmtAttrW(
            handle_, SQL_ATTR_QUERY_TIMEOUT,
            reinterpret_cast<SQLPOINTER>(static_cast<std::intptr_t>(seconds < 0 ? 0 : seconds)),
            SQL_IS_UINTEGER),
        "SQLSetStmtAttr(SQL_ATTR_QUERY_TIMEOUT)");
}

bool OdbcStatement::execDirect(std::u16string_view text) {
  // Shaped like a driver's record, so hasSqlState("HY008") finds it in the same way.
  if (connection_.cancelled()) throw OdbcError({{"HY008", 0, "Operation canceled"}});
  SQLRETURN rc = SQLExecDirectW(handle_, const_cast<SQLWCHAR*>(wide(text)),
                                static_cast<SQLINTEGER>(text.size()));
  // An UPDATE or DELETE that touches no row may return SQL_NO_DATA, so that is an answer and not a
  // failure.
  return check(rc, "SQLExecDirect", SQL_NO_DATA) != SQL_NO_DATA;
}

bool OdbcStatement::moreResults() {
  return check(SQLMoreResults(handle_), "SQLMoreResults", SQL_NO_DATA) != SQL_NO_DATA;
}

int OdbcStatement::resultColumns() {
  SQLSMALLINT count = 0;
  check(SQLNumResultCols(handle_, &count), "SQLNumResultCols");
  return count;
}

void OdbcStatement::closeCursor() noexcept {
  // SQL_CLOSE keeps the handle and its column bindings, and is no error when no cursor is open.
  SQLFreeStmt(handle_, SQL_CLOSE);
}

void OdbcStatement::drainResults() {
  // Each step is checked, so an error from a later statement of a batch is thrown out of this
  // loop.
  while (moreResults()) {
  }
}

}  // namespace vx
