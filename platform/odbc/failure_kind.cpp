// The rule that puts a failure among the common ones, as tables.
#include "platform/odbc/failure_kind.h"

#include <optional>
#include <string_view>

namespace vx {

namespace {

constexpr SQLINTEGER kLoginFailed = 18456;
constexpr SQLINTEGER kCannotOpenDatabase = 4060;

struct ServerNumber {
  SQLINTEGER number;
  FailureKind kind;
};

// SQL Server's error numbers.
constexpr ServerNumber kServerNumbers[] = {
    {kLoginFailed, FailureKind::LoginRefused},
    {18452, FailureKind::LoginRefused},  // a Windows login the server does not trust
    {kCannotOpenDatabase, FailureKind::DatabaseNotAccessible},
    {916, FailureKind::DatabaseNotAccessible},  // the login has no user in the database
    {942, FailureKind::DatabaseNotAccessible},  // offline
    {911, FailureKind::DatabaseNotAccessible},  // no such database
    {208, FailureKind::ObjectMissing},          // invalid object name
    {207, FailureKind::ObjectMissing},          // invalid column name
    {229, FailureKind::NoPermission},           // permission denied on an object
    {230, FailureKind::NoPermission},           // permission denied on a column
};

struct SqlStateKind {
  std::string_view sqlState;
  FailureKind atConnect;
  FailureKind connected;
};

// At the connect there is no connection to lose and no query to wait for: a broken link or a
// time-out there means no server answered.
constexpr SqlStateKind kSqlStates[] = {
    {"28000", FailureKind::LoginRefused, FailureKind::LoginRefused},
    {"08001", FailureKind::ServerNotFound, FailureKind::ServerNotFound},
    {"08S01", FailureKind::ServerNotFound, FailureKind::ConnectionLost},
    {"HYT00", FailureKind::ServerNotFound, FailureKind::Timeout},
    {"HYT01", FailureKind::ServerNotFound, FailureKind::Timeout},
    {"42S02", FailureKind::ObjectMissing, FailureKind::ObjectMissing},
    {"42S22", FailureKind::ObjectMissing, FailureKind::ObjectMissing},
};

struct ClientNumber {
  SQLINTEGER number;
  FailureKind atConnect;
  FailureKind connected;
};

// FreeTDS's own numbers (those of db-lib, SYBE...). FreeTDS gives a connection that ends in the
// middle of a result as SQLSTATE 01000, which says nothing.
constexpr ClientNumber kFreeTdsNumbers[] = {
    {20002, FailureKind::ServerNotFound, FailureKind::ConnectionLost},  // connection failed
    {20003, FailureKind::ServerNotFound, FailureKind::Timeout},         // timed out
    {20004, FailureKind::ServerNotFound, FailureKind::ConnectionLost},  // read failed
    {20006, FailureKind::ServerNotFound, FailureKind::ConnectionLost},  // write failed
    {20008, FailureKind::ServerNotFound, FailureKind::ServerNotFound},  // no socket
    {20009, FailureKind::ServerNotFound, FailureKind::ServerNotFound},  // server unavailable
    {20013, FailureKind::ServerNotFound, FailureKind::ServerNotFound},  // unknown host
    {20017, FailureKind::ServerNotFound, FailureKind::ConnectionLost},  // unexpected EOF
};

// The last "[...]" before the text: "[SQL Server]" marks what the server said, e.g.
// "[Microsoft][ODBC Driver 18 for SQL Server][SQL Server]Login failed for user 'sa'.".
std::string_view lastTag(std::string_view message) {
  std::string_view tag;
  while (message.starts_with('[')) {
    const std::size_t end = message.find(']');
    if (end == std::string_view::npos) break;
    tag = message.substr(0, end + 1);
    message.remove_prefix(end + 1);
  }
  return tag;
}

// FreeTDS tags its own messages "[SQL Server]" as well; its numbers tell them apart.
bool fromFreeTds(const OdbcDiagRecord& record) {
  return std::string_view(record.message).starts_with("[FreeTDS]");
}

bool isFreeTdsNumber(SQLINTEGER number) {
  return number >= 20000 && number <= 20999;
}

FailureKind pick(FailureStage stage, FailureKind atConnect, FailureKind connected) {
  return stage == FailureStage::Connect ? atConnect : connected;
}

FailureKind byServerNumber(SQLINTEGER number) {
  for (const ServerNumber& entry : kServerNumbers)
    if (entry.number == number) return entry.kind;
  return FailureKind::Other;
}

// A failed login ends with 18456 after its reason (4060 for a database that cannot be opened);
// FreeTDS gives the two the other way round.
FailureKind byServerNumbers(const std::vector<const OdbcDiagRecord*>& counted, std::size_t first) {
  const SQLINTEGER number = counted[first]->nativeError;
  if (number == kLoginFailed) {
    for (std::size_t i = first + 1; i < counted.size(); ++i)
      if (counted[i]->nativeError == kCannotOpenDatabase && carriesServerErrorNumber(*counted[i]))
        return FailureKind::DatabaseNotAccessible;
  }
  return byServerNumber(number);
}

std::optional<FailureKind> bySqlState(std::string_view sqlState, FailureStage stage) {
  for (const SqlStateKind& entry : kSqlStates)
    if (entry.sqlState == sqlState) return pick(stage, entry.atConnect, entry.connected);
  return std::nullopt;
}

std::optional<FailureKind> byClientNumber(const OdbcDiagRecord& record, FailureStage stage) {
  if (!fromFreeTds(record)) return std::nullopt;
  for (const ClientNumber& entry : kFreeTdsNumbers)
    if (entry.number == record.nativeError) return pick(stage, entry.atConnect, entry.connected);
  return std::nullopt;
}

}  // namespace

bool carriesServerErrorNumber(const OdbcDiagRecord& record) {
  if (record.nativeError == 0 || lastTag(record.message) != "[SQL Server]") return false;
  return !(fromFreeTds(record) && isFreeTdsNumber(record.nativeError));
}

FailureKind failureKind(const std::vector<OdbcDiagRecord>& records, FailureStage stage) {
  const std::vector<const OdbcDiagRecord*> counted = reportedRecords(records);
  if (counted.empty()) return FailureKind::Other;

  for (std::size_t i = 0; i < counted.size(); ++i)
    if (carriesServerErrorNumber(*counted[i])) return byServerNumbers(counted, i);
  if (const auto kind = bySqlState(counted.front()->sqlState, stage)) return *kind;
  for (const OdbcDiagRecord* record : counted)
    if (const auto kind = byClientNumber(*record, stage)) return *kind;
  return FailureKind::Other;
}

FailureKind failureKind(const OdbcError& error) {
  const bool atConnect = dynamic_cast<const OdbcConnectError*>(&error) != nullptr;
  return failureKind(error.records(), atConnect ? FailureStage::Connect : FailureStage::Connected);
}

}  // namespace vx
