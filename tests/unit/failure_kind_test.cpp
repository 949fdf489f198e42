// The rule that puts a failure among the common ones, on the records drivers give.
#include "platform/odbc/failure_kind.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vx {
namespace {

// Hands hand-written ODBC diagnostic records (SQLSTATE, native number, message) to failureKind and
// compares the kind it returns with the expected one. Small helpers put the drivers' prefixes
// before the messages, because the prefix takes part in deciding whose number a record carries.
// One test runs a table of record lists, each with the stage at which the failure arose. Another
// pins carriesServerErrorNumber, which tells server numbers from client ones, and the last covers
// the overload that takes an error object and no separate stage.
constexpr FailureStage kConnect = FailureStage::Connect;
constexpr FailureStage kConnected = FailureStage::Connected;

// What FreeTDS and the Microsoft driver put before a message.
std::string tds(const std::string& text) {
  // FreeTDS puts this same prefix before server messages and its own: 18456 from the server and
  // 20009 from the library both appear behind it here. The prefix alone therefore cannot settle
  // whose number it is.
  return "[FreeTDS][SQL Server]" + text;
}
std::string msServer(const std::string& text) {
  // The closing [SQL Server] tag marks a message that came from the server. The driver's own name
  // also ends in "SQL Server]", so a search for the tag has to include its opening bracket.
  return "[Microsoft][ODBC Driver 18 for SQL Server][SQL Server]" + text;
}
std::string msClient(const std::string& text) {
  // Without the last tag the text is the driver's own, and a native number beside it, such as
  // 10061, is a client or system code.
  return "[Microsoft][ODBC Driver 18 for SQL Server]" + text;
}

// A general record that accompanies a more specific one, after it for a wrong password and before
// it for an unknown host. Its 08001 must not outweigh the specific record: with 18456 beside it
// the result is LoginRefused, not ServerNotFound.
const OdbcDiagRecord kTdsUnableToConnect{"08001", 0, tds("Unable to connect to data source")};

TEST(FailureKind, TheTableOfCases) {
  struct Case {
    const char* name;
    // Order matters: 102 followed by 208 gives Other, because the first server number decides even
    // when it has no kind of its own. An empty list is valid input and also gives Other.
    std::vector<OdbcDiagRecord> records;
    // The same record can mean two things: HYT01 gives ServerNotFound at the connect and Timeout
    // once connected.
    FailureStage stage;
    FailureKind kind;
  };
  using K = FailureKind;
  // Two groups of cases limit the simple rules. 4060 beats 18456 whichever comes first, since it
  // gives the reason for the refused login. SQLSTATE 01000 is not enough to discard a record: 5701
  // under it is a mere warning, yet 20017 under it means the connection is lost.
  const Case cases[] = {
      // Login refused.
      {"FreeTDS wrong password",
       {{"42000", 18456, tds("Login failed for user 'sa'.")}, kTdsUnableToConnect},
       kConnect,
       K::LoginRefused},
      {"Microsoft wrong password",
       {{"28000", 18456, msServer("Login failed for user 'sa'.")}},
       kConnect,
       K::LoginRefused},
      {"Windows login not trusted",
       {{"28000", 18452,
         msServer("Login failed. The login is from an untrusted domain and cannot be used with "
                  "Integrated authentication.")}},
       kConnect,
       K::LoginRefused},
      {"28000 without a number",
       {{"28000", 0, msClient("Invalid authorization")}},
       kConnect,
       K::LoginRefused},
      // Server not found or not answering.
      {"FreeTDS nothing listening",
       {{"08S01", 20009,
         tds("Unable to connect: Adaptive Server is unavailable or does not exist")},
        kTdsUnableToConnect},
       kConnect,
       K::ServerNotFound},
      {"FreeTDS unknown host",
       {kTdsUnableToConnect, {"01000", 20013, tds("Unknown host machine name.")}},
       kConnect,
       K::ServerNotFound},
      {"FreeTDS login time-out",
       {{"HYT00", 0, tds("Timeout expired")}, kTdsUnableToConnect},
       kConnect,
       K::ServerNotFound},
      {"Microsoft refused: the client's number is not the server's",
       {{"08001", 10061,
         msClient("TCP Provider: No connection could be made because the target machine actively "
                  "refused it.")}},
       kConnect,
       K::ServerNotFound},
      {"Microsoft login time-out",
       {{"HYT00", 0, msClient("Login timeout expired")},
        {"08001", -1, msClient("SQL Server Network Interfaces: Error Locating Server/Instance")}},
       kConnect,
       K::ServerNotFound},
      {"HYT01 at the connect",
       {{"HYT01", 0, msClient("Connection timeout expired")}},
       kConnect,
       K::ServerNotFound},
      // The connection lost.
      {"FreeTDS dropped mid-table: SQLSTATE 01000, the driver's number tells",
       {{"01000", 20017, tds("Unexpected EOF from the server")}},
       kConnected,
       K::ConnectionLost},
      {"Microsoft link failure",
       {{"08S01", 10054,
         msClient("TCP Provider: An existing connection was forcibly closed by the remote host.")}},
       kConnected,
       K::ConnectionLost},
      {"FreeTDS read failed",
       {{"HY000", 20004, tds("Read from the server failed")}},
       kConnected,
       K::ConnectionLost},
      // No answer in time.
      {"FreeTDS query time-out", {{"HYT00", 0, tds("Timeout expired")}}, kConnected, K::Timeout},
      {"HYT01 after the connect",
       {{"HYT01", 0, msClient("Connection timeout expired")}},
       kConnected,
       K::Timeout},
      {"FreeTDS timed out",
       {{"HY000", 20003, tds("Adaptive Server connection timed out")}},
       kConnected,
       K::Timeout},
      // The database not accessible.
      {"FreeTDS: the reason after 18456",
       {{"42000", 18456, tds("Login failed for user 'sa'.")},
        {"42000", 4060,
         tds("Cannot open database \"x\" requested by the login. The login failed.")},
        kTdsUnableToConnect},
       kConnect,
       K::DatabaseNotAccessible},
      {"Microsoft: the reason before 18456",
       {{"42000", 4060, msServer("Cannot open database \"x\" requested by the login.")},
        {"28000", 18456, msServer("Login failed for user 'sa'.")}},
       kConnect,
       K::DatabaseNotAccessible},
      {"no user in the database",
       {{"08004", 916,
         msServer("The server principal \"u\" is not able to access the database \"x\" under the "
                  "current security context.")}},
       kConnected,
       K::DatabaseNotAccessible},
      {"offline",
       {{"42000", 942, msServer("Database 'x' cannot be opened because it is offline.")}},
       kConnected,
       K::DatabaseNotAccessible},
      {"no such database",
       {{"08004", 911,
         tds("Database 'x' does not exist. Make sure that the name is entered "
             "correctly.")}},
       kConnected,
       K::DatabaseNotAccessible},
      // A table or column missing.
      {"invalid object",
       {{"42S02", 208, tds("Invalid object name 'users'.")}},
       kConnected,
       K::ObjectMissing},
      {"invalid column",
       {{"42S22", 207, msServer("Invalid column name 'x'.")}},
       kConnected,
       K::ObjectMissing},
      {"42S02 from the driver",
       {{"42S02", 0, msClient("Base table or view not found")}},
       kConnected,
       K::ObjectMissing},
      // No permission.
      {"no SELECT on a table",
       {{"42000", 229,
         msServer("The SELECT permission was denied on the object 'users', database 'x', schema "
                  "'dbo'.")}},
       kConnected,
       K::NoPermission},
      {"no SELECT on a column",
       {{"42000", 230, tds("The SELECT permission was denied on the column 'heslo'.")}},
       kConnected,
       K::NoPermission},
      // The first record with a server number decides.
      {"42000 without those numbers",
       {{"42000", 102, tds("Incorrect syntax near 'x'.")}},
       kConnected,
       K::Other},
      {"a first server number the table does not know",
       {{"42000", 102, tds("Incorrect syntax near 'x'.")},
        {"42S02", 208, tds("Invalid object name 'y'.")}},
       kConnected,
       K::Other},
      {"the server's number before another record's SQLSTATE",
       {{"HYT00", 0, tds("Timeout expired")}, {"42S02", 208, tds("Invalid object name 'y'.")}},
       kConnected,
       K::ObjectMissing},
      {"a warning beside an error does not count",
       {{"01000", 5701, tds("Changed database context to 'x'.")},
        {"42S02", 208, tds("Invalid object name 'y'.")}},
       kConnected,
       K::ObjectMissing},
      {"warnings alone",
       {{"01000", 5701, tds("Changed database context to 'x'.")}},
       kConnected,
       K::Other},
      // Anything else.
      {"driver manager",
       {{"IM002", 0, "[unixODBC][Driver Manager]Data source name not found"}},
       kConnect,
       K::Other},
      {"cancelled", {{"HY008", 0, tds("Operation canceled")}}, kConnected, K::Other},
      {"no record", {}, kConnected, K::Other},
  };
  // EXPECT_EQ lets the remaining cases run after a mismatch, and the name tells which one failed.
  for (const Case& c : cases) EXPECT_EQ(failureKind(c.records, c.stage), c.kind) << c.name;
}

TEST(FailureKind, OnlyTheServersOwnMessagesCarryItsNumbers) {
  EXPECT_TRUE(carriesServerErrorNumber({"42000", 18456, tds("Login failed for user 'sa'.")}));
  EXPECT_TRUE(carriesServerErrorNumber({"42S02", 208, msServer("Invalid object name 'x'.")}));
  EXPECT_FALSE(carriesServerErrorNumber({"08S01", 20009, tds("Unable to connect")}));
  // A native number of 0 carries no server error, even behind a prefix that server messages share.
  EXPECT_FALSE(carriesServerErrorNumber({"08001", 0, tds("Unable to connect to data source")}));
  // If 10061 passed for a server number, it would be looked up among the server's errors instead
  // of leaving the SQLSTATE to decide.
  EXPECT_FALSE(carriesServerErrorNumber({"08001", 10061, msClient("TCP Provider: refused")}));
  // Same SQLSTATE and number as the accepted 208 above; the missing driver prefix alone makes the
  // difference.
  EXPECT_FALSE(carriesServerErrorNumber({"42S02", 208, "Invalid object name 'x'."}));
}

// Here the stage follows from the error's type: one HYT00 record is a Timeout in a plain OdbcError
// and ServerNotFound once wrapped in OdbcConnectError.
TEST(FailureKind, AConnectErrorIsJudgedAtTheConnect) {
  const OdbcError timedOut({{"HYT00", 0, tds("Timeout expired")}});
  EXPECT_EQ(failureKind(timedOut), FailureKind::Timeout);
  EXPECT_EQ(failureKind(OdbcConnectError(timedOut)), FailureKind::ServerNotFound);
  // Masking must keep what the classification reads. The word to mask does not occur in this
  // message, so the check concerns the kind after masking, not the replaced text.
  const OdbcConnectError masked(maskedOdbcError(timedOut, {"secret"}));
  EXPECT_EQ(failureKind(masked), FailureKind::ServerNotFound);
}

}  // namespace
}  // namespace vx
