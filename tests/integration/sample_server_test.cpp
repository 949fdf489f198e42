// The sample server as the FreeTDS ODBC driver sees it: types, values, errors, faults.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sql.h>
#include <sqlext.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/sample_server.h"

namespace vx {
namespace {

namespace fs = std::filesystem;

// Runs sample servers over SQLite files built here and checks, through ODBC calls, the column
// types, values, errors and timeouts a client gets. The fixture builds three databases and one
// shared server at the first test's SetUp, and later tests reuse them. A test opens its own
// Connection, runs a batch, then describes, fetches or reads diagnostics from that connection's
// single statement. Tests of faults copy the shared server's options, change a few and start a
// second server on the same data. The fixture values and the expected texts in the tests depend on
// each other, so a change to one needs a change to the other.
const std::string kCzech = "Příliš žluťoučký kůň úpěl ďábelské ódy";

// --- fixtures --------------------------------------------------------------------------------

void exec(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    // The message is copied before sqlite3_free because SQLite allocated it and the exception text
    // outlives it.
    const std::string message = error ? error : "?";
    sqlite3_free(error);
    throw std::runtime_error("fixture SQL failed: " + message + " in " + sql);
  }
}

// ASSERT_EQ returns from this helper only: a failed open is recorded as a failure of the running
// test, but the caller goes on to its next step.
void makeDatabase(const fs::path& file, const std::vector<std::string>& statements) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  for (const auto& s : statements) exec(db, s);
  sqlite3_close(db);
}

// Appends whole pieces until the size is reached, so the result can be longer than asked but never
// ends inside a multibyte character. The Czech sentence with its space is 54 bytes, so 100,000
// bytes take 1852 pieces, 100,008 bytes.
std::string repeated(const std::string& piece, size_t bytes) {
  std::string s;
  while (s.size() < bytes) s += piece;
  return s;
}

// Long enough that Connection::text needs many chunks: at 4095 bytes a pass, these 100,000 bytes
// take 25 passes.
const std::string kLongText = repeated("0123456789abcdefghij", 100'000);
const std::string kLongCzech = repeated(kCzech + " ", 100'000);

// --- ODBC ------------------------------------------------------------------------------------

// The first record's state and number; the messages and numbers of all records.
struct Diagnostic {
  std::string state;
  SQLINTEGER native = 0;
  std::string message;
  std::vector<SQLINTEGER> natives;
};

// Collects at most 10 records and stops at the first number that has none. The records belong to
// the last call on the handle, so this must run before the handle is used again. With no records
// the state stays empty and native stays 0, which the tests read as no error.
Diagnostic diagnostic(SQLSMALLINT type, SQLHANDLE handle) {
  Diagnostic d;
  for (SQLSMALLINT record = 1; record <= 10; ++record) {
    // Five characters of SQLSTATE and the terminating zero.
    SQLCHAR state[6] = {};
    SQLCHAR text[1024] = {};
    SQLSMALLINT length = 0;
    SQLINTEGER native = 0;
    if (!SQL_SUCCEEDED(
            SQLGetDiagRec(type, handle, record, state, &native, text, sizeof text, &length)))
      break;
    if (record == 1) {
      d.state = reinterpret_cast<char*>(state);
      d.native = native;
    }
    d.natives.push_back(native);
    d.message += reinterpret_cast<char*>(text);
    d.message += '\n';
  }
  return d;
}

// Owns one environment, one connection and one statement, so a new batch replaces the result of
// the one before. The statement exists only after connect succeeds; the query methods need that.
class Connection {
 public:
  Connection() {
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_);
    // The version has to be set before a connection handle can be allocated. It also selects the
    // ODBC 3 state codes, such as the HYT00 that the login timeout test expects.
    SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_);
  }
  // Handles go in the reverse order of their creation: a connection must be disconnected before it
  // is freed, and the environment can go only after its connection. After a failed login there is
  // no statement and nothing to disconnect.
  ~Connection() {
    if (stmt_) SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
    if (connected_) SQLDisconnect(dbc_);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    SQLFreeHandle(SQL_HANDLE_ENV, env_);
  }
  // Empty diagnostic state on success.
  Diagnostic connect(const std::string& connectionString, int loginTimeout = 5) {
    // The timeout, in seconds, works only if set before the login. ODBC passes integer attributes
    // in the pointer argument, hence the casts.
    SQLSetConnectAttr(dbc_, SQL_ATTR_LOGIN_TIMEOUT,
                      reinterpret_cast<SQLPOINTER>(static_cast<intptr_t>(loginTimeout)), 0);
    const SQLRETURN rc = SQLDriverConnect(
        dbc_, nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(connectionString.c_str())),
        SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
    // No statement exists yet, so the login's errors are on the connection handle.
    if (!SQL_SUCCEEDED(rc)) return diagnostic(SQL_HANDLE_DBC, dbc_);
    connected_ = true;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt_);
    // Ten seconds, so that a server that stops answering fails a test instead of hanging it.
    SQLSetStmtAttr(stmt_, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(10), 0);
    return {};
  }
  // Runs one batch; empty diagnostic state on success.
  Diagnostic run(const std::string& sql) {
    // Discards what is left of the previous result; without it, executing while a cursor is open
    // is a sequence error. It lets tests start a new batch after reading only some rows.
    SQLFreeStmt(stmt_, SQL_CLOSE);
    const SQLRETURN rc =
        SQLExecDirect(stmt_, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS);
    // SQL_NO_DATA is not an error here, and success with informational messages also returns an
    // empty state. An error that comes with the rows is not seen here but at fetch.
    if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) return diagnostic(SQL_HANDLE_STMT, stmt_);
    return {};
  }
  // For batches a test needs to succeed. The assertion leaves only this method, so the test itself
  // continues after a failure.
  void mustRun(const std::string& sql) {
    const Diagnostic d = run(sql);
    ASSERT_EQ(d.state, "") << sql << ": " << d.message;
  }
  // SQL_SUCCESS/SQL_NO_DATA/error of SQLFetch.
  SQLRETURN fetch() { return SQLFetch(stmt_); }
  Diagnostic lastError() { return diagnostic(SQL_HANDLE_STMT, stmt_); }
  // Column as UTF-8 text, read in chunks; nullopt for NULL.
  std::optional<std::string> text(int column) {
    std::string value;
    char buffer[4096];
    SQLLEN indicator = 0;
    // At most one pass per chunk of the value.
    for (int pass = 0; pass < 100'000; ++pass) {
      // Repeated calls for the same column continue where the last one stopped.
      const SQLRETURN rc =
          SQLGetData(stmt_, SQLUSMALLINT(column), SQL_C_CHAR, buffer, sizeof buffer, &indicator);
      if (rc == SQL_NO_DATA) break;
      if (!SQL_SUCCEEDED(rc)) throw std::runtime_error("SQLGetData: " + lastError().message);
      // Tested before the indicator is used as a length, since SQL_NULL_DATA is negative.
      if (indicator == SQL_NULL_DATA) return std::nullopt;
      // The indicator is the number of bytes that were left before this call, not the number
      // copied. If they do not fit with the terminating zero, the buffer holds 4095 bytes of text:
      // with 4096 left, this pass takes 4095 and the next takes 1.
      const size_t got = (indicator == SQL_NO_TOTAL || size_t(indicator) >= sizeof buffer)
                             ? sizeof buffer - 1
                             : size_t(indicator);
      value.append(buffer, got);
      // A cut value returns SQL_SUCCESS_WITH_INFO and goes round again; plain SQL_SUCCESS marks
      // the last chunk.
      if (rc == SQL_SUCCESS) break;
    }
    return value;
  }
  // Column as UTF-16, converted to UTF-8 by the test for comparison.
  std::u16string wide(int column) {
    std::u16string value;
    char16_t buffer[2048];
    SQLLEN indicator = 0;
    for (int pass = 0; pass < 100'000; ++pass) {
      const SQLRETURN rc =
          SQLGetData(stmt_, SQLUSMALLINT(column), SQL_C_WCHAR, buffer, sizeof buffer, &indicator);
      // Unlike text(), an error or NULL does not stand out: it ends the loop and gives what was
      // read so far, so callers have to compare against a text that is not empty.
      if (rc == SQL_NO_DATA || !SQL_SUCCEEDED(rc) || indicator == SQL_NULL_DATA) break;
      // The indicator counts bytes while the buffer counts units of two bytes. A full buffer of
      // 4096 bytes holds 2047 units and the terminating zero.
      const size_t units = (indicator == SQL_NO_TOTAL || size_t(indicator) >= sizeof buffer)
                               ? std::size(buffer) - 1
                               : size_t(indicator) / 2;
      value.append(buffer, units);
      if (rc == SQL_SUCCESS) break;
    }
    return value;
  }
  // Size and digits are as the driver reports them: characters or digits by type, with size 0 for
  // the max types.
  struct Described {
    std::string name;
    SQLSMALLINT type = 0;
    SQLULEN size = 0;
    SQLSMALLINT digits = 0;
  };
  Described describe(int column) {
    Described d;
    SQLCHAR name[256] = {};
    SQLSMALLINT nameLength = 0, nullable = 0;
    SQLDescribeCol(stmt_, SQLUSMALLINT(column), name, sizeof name, &nameLength, &d.type, &d.size,
                   &d.digits, &nullable);
    d.name = reinterpret_cast<char*>(name);
    return d;
  }
  // Zero means the current result has no columns, as after SET or USE; tests of batches with
  // several statements use this to find the SELECT.
  int columns() {
    SQLSMALLINT n = 0;
    SQLNumResultCols(stmt_, &n);
    return n;
  }
  // Every row's first column as text.
  std::vector<std::string> firstColumn() {
    // Reads to the end of the result. A fetch error ends the list just as the end of the rows
    // does, so callers check the contents or the number of rows.
    std::vector<std::string> rows;
    while (SQL_SUCCEEDED(fetch())) rows.push_back(text(1).value_or("NULL"));
    return rows;
  }
  SQLHSTMT statement() { return stmt_; }

 private:
  SQLHENV env_ = SQL_NULL_HANDLE;
  SQLHDBC dbc_ = SQL_NULL_HANDLE;
  SQLHSTMT stmt_ = SQL_NULL_HANDLE;
  bool connected_ = false;
};

// Turns expected text into the form that wide() returns. The first byte tells how many follow and
// each of those adds six bits: ř is C5 99, so 5 shifted by six, or 0x19, gives 0x159. Input must
// be well-formed UTF-8 with characters up to U+FFFF, as each one becomes a single unit.
std::u16string utf16(const std::string& utf8) {
  std::u16string out;
  for (size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    char32_t c;
    int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
    c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
    for (int k = 1; k <= extra; ++k) c = (c << 6) | (utf8[i + k] & 0x3F);
    i += extra + 1;
    out += char16_t(c);
  }
  return out;
}

// --- the shared server -----------------------------------------------------------------------

class SampleServerTest : public ::testing::Test {
 protected:
  // Started by the first test's SetUp, not in SetUpTestSuite: GoogleTest reports the tests of a
  // suite whose SetUpTestSuite failed as skipped, which ctest counts as passed.
  static void startShared() {
    // The process id keeps test processes that run at the same time out of each other's
    // directories; a leftover directory with the same id is removed first.
    dir_ =
        new fs::path(fs::temp_directory_path() / ("vx-sample-server-" + std::to_string(getpid())));
    fs::remove_all(*dir_);
    fs::create_directories(*dir_ / "data");
    // The name with a space and a hyphen makes USE need brackets. The max types are quoted because
    // SQLite's grammar takes only numbers in a type's parentheses. The money value is a BLOB since
    // a REAL could not hold all its digits. The second row sets only id, which leaves NULL in the
    // other 23 columns.
    makeDatabase(
        *dir_ / "data" / "servis 2019-b.sqlite",
        {"CREATE TABLE material (id int NOT NULL, small smallint, tiny tinyint, big bigint, "
         "flag bit, dec decimal(18,4), num numeric(10,2), m money, sm smallmoney, f float, "
         "r real, dt datetime, sdt smalldatetime, d date, d2 datetime2(7), c char(5), "
         "vc varchar(60), nc nchar(4), nvc nvarchar(60), t text, nt ntext, "
         "vmax \"varchar(max)\", nvmax [nvarchar(max)], g uniqueidentifier)",
         "INSERT INTO material VALUES (1, -32768, 255, 9223372036854775807, 1, "
         "'-12345678.91', 12.345, CAST('922337203685477.5807' AS BLOB), -214748.3648, 1.5, "
         "0.25, '2020-01-02 03:04:05.678', '2020-01-01 10:00:29.999', '2021-05-06', "
         "'2021-05-06 07:08:09.1234567', 'ab', '" +
             kCzech + "', 'xy', '" + kCzech + "', '" + kLongText + "', '" + kLongCzech + "', '" +
             kLongText + "', '" + kLongCzech + "', '6F9619FF-8B86-D011-B42D-00C04FC964FF')",
         "INSERT INTO material (id) VALUES (2)",
         "CREATE VIEW nabidka AS SELECT id, nvc FROM material"});
    // SQLite stores values that do not fit the declared type, so each of the first four tables
    // holds one value that fails on conversion: text in an int, five integer digits where
    // decimal(5,2) has room for three, month 13, and four characters in nvarchar(3). The table
    // many has ids 1 to 2000, the number that later counts rely on.
    makeDatabase(
        *dir_ / "data" / "beta.sqlite",
        {"CREATE TABLE bad_int (v int)", "INSERT INTO bad_int VALUES ('abc')",
         "CREATE TABLE bad_decimal (v decimal(5,2))", "INSERT INTO bad_decimal VALUES (12345.6)",
         "CREATE TABLE bad_date (v datetime)", "INSERT INTO bad_date VALUES ('2020-13-01')",
         "CREATE TABLE long_nchar (v nvarchar(3))", "INSERT INTO long_nchar VALUES ('abcd')",
         "CREATE TABLE many (id int, name nvarchar(20))",
         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
         "INSERT INTO many SELECT i, 'row ' || i FROM n"});
    makeDatabase(*dir_ / "data" / "Alpha.sqlite", {"CREATE TABLE x (id int)"});
    SampleServerOptions options;
    options.dataDir = (*dir_ / "data").string();
    // LogsEveryBatchOnALine reads this file; the other servers clear the option so that their
    // batches do not mix with it.
    options.logFile = (*dir_ / "batches.log").string();
    server_ = new SampleServer(options);
  }
  // The server goes before the directory it serves. The null check covers a run in which the
  // directory was never set up.
  static void TearDownTestSuite() {
    delete server_;
    if (dir_ != nullptr) fs::remove_all(*dir_);
    delete dir_;
    server_ = nullptr;
    dir_ = nullptr;
  }
  // A start that throws leaves server_ null, so the exception fails this test and the next one
  // tries again.
  void SetUp() override {
    if (server_ == nullptr) startShared();
  }

  // A failed login is recorded here, but the assertion does not stop the calling test.
  static void connect(Connection& c, const std::string& database = "servis 2019-b") {
    const Diagnostic d = c.connect(server_->connectionString(database));
    ASSERT_EQ(d.state, "") << d.message;
  }

  // Static because GoogleTest creates a new fixture object for each test, while the server has to
  // outlive them.
  static fs::path* dir_;
  static SampleServer* server_;
};

fs::path* SampleServerTest::dir_ = nullptr;
SampleServer* SampleServerTest::server_ = nullptr;

TEST_F(SampleServerTest, DescribesEveryTypeAsSqlServerDoes) {
  Connection c;
  connect(c);
  c.mustRun("SELECT * FROM material");
  struct Expected {
    const char* name;
    SQLSMALLINT type;
    SQLULEN size;
    SQLSMALLINT digits;
  };
  // In the order of the CREATE TABLE in startShared, as rows are matched by position. The sizes of
  // float and real are binary digits, 53 and 24; those of the date types are the length of their
  // text, so datetime2(7) has 27.
  const Expected expected[] = {
      {"id", SQL_INTEGER, 10, 0},
      {"small", SQL_SMALLINT, 5, 0},
      {"tiny", SQL_TINYINT, 3, 0},
      {"big", SQL_BIGINT, 19, 0},
      {"flag", SQL_BIT, 1, 0},
      {"dec", SQL_NUMERIC, 18, 4},
      {"num", SQL_NUMERIC, 10, 2},
      {"m", SQL_DECIMAL, 19, 4},
      {"sm", SQL_DECIMAL, 10, 4},
      {"f", SQL_DOUBLE, 53, 0},
      {"r", SQL_REAL, 24, 0},
      {"dt", SQL_TYPE_TIMESTAMP, 23, 3},
      {"sdt", SQL_TYPE_TIMESTAMP, 16, 0},
      {"d", SQL_TYPE_DATE, 10, 0},
      {"d2", SQL_TYPE_TIMESTAMP, 27, 7},
      {"c", SQL_CHAR, 5, 0},
      {"vc", SQL_VARCHAR, 60, 0},
      {"nc", SQL_WCHAR, 4, 0},
      {"nvc", SQL_WVARCHAR, 60, 0},
      {"t", SQL_LONGVARCHAR, 2147483647, 0},
      {"nt", SQL_WLONGVARCHAR, 1073741823, 0},
      {"vmax", SQL_VARCHAR, 0, 0},
      {"nvmax", SQL_WVARCHAR, 0, 0},
      {"g", SQL_GUID, 36, 0},
  };
  // Fatal, so the loop below describes only columns that exist.
  ASSERT_EQ(c.columns(), int(std::size(expected)));
  for (size_t i = 0; i < std::size(expected); ++i) {
    const auto d = c.describe(int(i + 1));
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(d.name, expected[i].name);
    EXPECT_EQ(d.type, expected[i].type);
    EXPECT_EQ(d.size, expected[i].size);
    EXPECT_EQ(d.digits, expected[i].digits);
  }
}

TEST_F(SampleServerTest, ReadsValuesExactlyAndNullsAsNull) {
  Connection c;
  connect(c);
  c.mustRun("SELECT * FROM material");
  ASSERT_EQ(c.fetch(), SQL_SUCCESS);
  // Columns 1 to 19, in order. The datetime value shows the rounding: .678 s is 203.4 steps of
  // 1/300 s, and 203 steps are .6767 s, printed as .677.
  const char* expected[] = {
      "1",
      "-32768",
      "255",
      "9223372036854775807",
      "1",
      "-12345678.9100",        // REAL read as its 15 digits, at the column's scale
      "12.35",                 // rounded half away from zero
      "922337203685477.5807",  // exact decimal text in a BLOB
      "-214748.3648",
      "1.5",
      "0.25",
      "2020-01-02 03:04:05.677",  // datetime keeps 1/300 s
      "2020-01-01 10:01:00",      // 29.999 s rounds up to the next minute
      "2021-05-06",
      "2021-05-06 07:08:09.1234567",
      "ab   ",  // char(n) is padded
      kCzech.c_str(),
      "xy  ",
      kCzech.c_str(),
  };
  // Columns are read from left to right, since ODBC lets a driver refuse SQLGetData on an earlier
  // column.
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(c.describe(int(i + 1)).name);
    EXPECT_EQ(c.text(int(i + 1)).value_or("NULL"), expected[i]);
  }
  EXPECT_EQ(c.text(20), kLongText);
  EXPECT_EQ(c.text(21), kLongCzech);
  EXPECT_EQ(c.text(22), kLongText);
  EXPECT_EQ(c.text(23), kLongCzech);
  EXPECT_EQ(c.text(24), "6F9619FF-8B86-D011-B42D-00C04FC964FF");

  ASSERT_EQ(c.fetch(), SQL_SUCCESS);
  EXPECT_EQ(c.text(1), "2");
  // Comparing with nullopt tells NULL from an empty string.
  for (int i = 2; i <= 24; ++i) EXPECT_EQ(c.text(i), std::nullopt) << c.describe(i).name;
  EXPECT_EQ(c.fetch(), SQL_NO_DATA);
}

TEST_F(SampleServerTest, CzechTextSurvivesCodePageAndUtf16) {
  Connection c;
  connect(c);
  c.mustRun("SELECT * FROM material");
  ASSERT_EQ(c.fetch(), SQL_SUCCESS);
  // The same sentence is stored in both columns, so a difference between this line and the next
  // points to the code page conversion.
  EXPECT_EQ(c.wide(17), utf16(kCzech));  // varchar in CP1250
  EXPECT_EQ(c.wide(19), utf16(kCzech));  // nvarchar in UTF-16
  EXPECT_EQ(c.wide(21), utf16(kLongCzech));
}

// Each case gets one part of the login wrong and keeps the others valid. A refused database
// reports two errors, 4060 and 18456, so the numbers are searched for among all records, in any
// order.
TEST_F(SampleServerTest, LoginFailures) {
  struct Case {
    const char* what;
    std::string database, user, password;
    std::vector<SQLINTEGER> natives;
    std::string message;
  };
  const std::string password = server_->options().password;
  const Case cases[] = {
      {"wrong password", "master", "sa", "nope", {18456}, "Login failed for user 'sa'."},
      {"wrong user", "master", "joe", password, {18456}, "Login failed for user 'joe'."},
      {"unknown database",
       "nothere",
       "sa",
       password,
       {18456, 4060},
       "Cannot open database \"nothere\" requested by the login. The login failed."},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    Connection c;
    const Diagnostic d = c.connect(server_->connectionString(k.database, k.user, k.password));
    EXPECT_NE(d.state, "");
    for (SQLINTEGER native : k.natives)
      EXPECT_NE(std::find(d.natives.begin(), d.natives.end(), native), d.natives.end()) << native;
    EXPECT_NE(d.message.find(k.message), std::string::npos) << d.message;
  }
}

// All cases share one connection, so the ones after a failure also show that a refused USE leaves
// it working. Names match regardless of case, and a name with a space fails as syntax (102), not
// as an unknown database (911), unless it is in brackets.
TEST_F(SampleServerTest, UseFollowsIdentifierRules) {
  struct Case {
    const char* statement;
    SQLINTEGER native;  // 0: succeeds
  };
  const Case cases[] = {
      {"USE [servis 2019-b]", 0}, {"use beta", 0},
      {"USE [BETA]", 0},          {"  USE\n\tmaster ;", 0},
      {"USE servis 2019-b", 102}, {"USE nothere", 911},
      {"USE [nothere]", 911},     {"USE", 102},
  };
  Connection c;
  connect(c, "master");
  for (const auto& k : cases) {
    SCOPED_TRACE(k.statement);
    const Diagnostic d = c.run(k.statement);
    EXPECT_EQ(d.native, k.native) << d.message;
  }
  const Diagnostic missing = c.run("USE nothere");
  EXPECT_NE(missing.message.find("Database 'nothere' does not exist. Make sure that the name is "
                                 "entered correctly."),
            std::string::npos)
      << missing.message;
  // The database switch takes effect for later statements.
  c.mustRun("USE [servis 2019-b]");
  // The login was to master, so a count of 2 can come only from the database just selected. The
  // schema prefix, brackets and capitals check name lookup as well.
  c.mustRun("SELECT COUNT(*) FROM dbo.[MATERIAL]");
  ASSERT_EQ(c.fetch(), SQL_SUCCESS);
  EXPECT_EQ(c.text(1), "2");
  c.mustRun("SELECT COUNT_BIG(*) FROM nabidka");
  EXPECT_EQ(c.describe(1).type, SQL_BIGINT);
}

// The four system databases come first although the fixture has no files for them; the fixture's
// three follow by name. The type and size are those of nvarchar(128).
TEST_F(SampleServerTest, ListsDatabasesSystemFirstThenByName) {
  Connection c;
  connect(c, "master");
  c.mustRun("SELECT name FROM sys.databases");
  EXPECT_EQ(c.describe(1).type, SQL_WVARCHAR);
  EXPECT_EQ(c.describe(1).size, 128u);
  EXPECT_EQ(c.firstColumn(), (std::vector<std::string>{"master", "tempdb", "model", "msdb", "Alpha",
                                                       "beta", "servis 2019-b"}));
}

TEST_F(SampleServerTest, InformationSchemaFindsTablesAndViews) {
  struct Case {
    const char* name;
    std::vector<std::string> row;  // empty: no row
  };
  const Case cases[] = {
      {"material", {"servis 2019-b", "dbo", "material", "BASE TABLE"}},
      {"MATERIAL", {"servis 2019-b", "dbo", "material", "BASE TABLE"}},
      {"nabidka", {"servis 2019-b", "dbo", "nabidka", "VIEW"}},
      {"nothing", {}},
      {"mat''erial", {}},
  };
  Connection c;
  connect(c);
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    // The name goes into the literal as it stands, so a case has to double its own quotes:
    // mat''erial asks for a table called mat'erial, which gives no row and no syntax error.
    c.mustRun(std::string("select * from INFORMATION_SCHEMA.TABLES where TABLE_NAME='") + k.name +
              "'");
    ASSERT_EQ(c.columns(), 4);
    std::vector<std::string> row;
    if (SQL_SUCCEEDED(c.fetch()))
      for (int i = 1; i <= 4; ++i) row.push_back(c.text(i).value_or("NULL"));
    EXPECT_EQ(row, k.row);
    // Shows that a found name gives exactly one row.
    EXPECT_EQ(c.fetch(), SQL_NO_DATA);
  }
}

// Errors reach the client in two ways: syntax and missing objects fail the execution, bad values
// can fail a later fetch. Both end in the same check of number and message.
TEST_F(SampleServerTest, ReportsErrorsAsSqlServerDoes) {
  struct Case {
    const char* sql;
    SQLINTEGER native;
    const char* message;
  };
  const Case cases[] = {
      {"SELECT * FROM missing", 208, "Invalid object name 'missing'."},
      {"SELECT * FROM bad_int", 245,
       "Conversion failed when converting the varchar value 'abc' to data type int."},
      {"SELECT * FROM bad_decimal", 8115, "Arithmetic overflow error"},
      {"SELECT * FROM bad_date", 241, "Conversion failed when converting date and/or time"},
      {"SELECT * FROM long_nchar", 8152, "String or binary data would be truncated."},
      {"DELETE FROM many", 50000, "not supported by the sample server: DELETE FROM many"},
      {"SELECT id FROM many", 50000, "not supported by the sample server"},
      {"SELECT * FROM", 102, "Incorrect syntax near 'FROM'."},
      {"SELECT 'abc", 105, "Unclosed quotation mark"},
  };
  Connection c;
  connect(c, "beta");
  for (const auto& k : cases) {
    SCOPED_TRACE(k.sql);
    Diagnostic d = c.run(k.sql);
    // A value error arrives with the row, after the column metadata.
    if (d.state.empty()) {
      // Fetches until a call fails. If the rows ended normally, the number would be 0 and the
      // check below would fail.
      while (SQL_SUCCEEDED(c.fetch())) {
      }
      d = c.lastError();
    }
    EXPECT_EQ(d.native, k.native) << d.message;
    EXPECT_NE(d.message.find(k.message), std::string::npos) << d.message;
  }
  // The connection still serves after every error.
  c.mustRun("SELECT COUNT(*) FROM many");
  ASSERT_EQ(c.fetch(), SQL_SUCCESS);
  EXPECT_EQ(c.text(1), "2000");
}

TEST_F(SampleServerTest, AcceptsSetOptionsAndSeveralStatementsPerBatch) {
  Connection c;
  connect(c, "master");
  c.mustRun("SET DATEFIRST 1");
  c.mustRun("SET DATEFORMAT dmy");
  c.mustRun("set ansi_nulls on; SET TEXTSIZE 2147483647");
  // Three statements separated only by line ends, without semicolons.
  c.mustRun("SET DATEFIRST 1\nUSE beta\nSELECT COUNT(*) FROM many");
  // The batch's last result comes after the results of SET and USE.
  SQLRETURN rc = SQL_SUCCESS;
  // Steps over results without columns. It stops at the first with columns, when no results are
  // left, or after five steps.
  for (int i = 0; i < 5 && c.columns() == 0 && SQL_SUCCEEDED(rc); ++i)
    rc = SQLMoreResults(c.statement());
  ASSERT_EQ(c.fetch(), SQL_SUCCESS);
  EXPECT_EQ(c.text(1), "2000");
  // SET DATEFIRST takes 1 to 7, so 9 is refused.
  EXPECT_EQ(c.run("SET DATEFIRST 9").native, 1005);
}

// freebcp asks for a table's columns this way before it copies the rows.
TEST_F(SampleServerTest, FmtOnlyGivesColumnsWithoutRows) {
  Connection c;
  connect(c, "beta");
  c.mustRun("SET FMTONLY ON select * from many SET FMTONLY OFF");
  SQLRETURN rc = SQL_SUCCESS;
  for (int i = 0; i < 5 && c.columns() == 0 && SQL_SUCCEEDED(rc); ++i)
    rc = SQLMoreResults(c.statement());
  // The columns are there although the fetch that follows finds no row.
  EXPECT_GT(c.columns(), 0);
  EXPECT_EQ(c.fetch(), SQL_NO_DATA);
  // A real count shows that the OFF at the end of the batch took effect and later statements
  // return rows again.
  c.mustRun("SELECT COUNT(*) FROM many");
  ASSERT_EQ(c.fetch(), SQL_SUCCESS);
  EXPECT_EQ(c.text(1), "2000");
}

// Each round leaves 1999 rows unread, and the next run closes that cursor. Rows left over from an
// earlier result would show up as a wrong first id or a wrong count.
TEST_F(SampleServerTest, ClosingACursorEarlyLeavesTheConnectionUsable) {
  Connection c;
  connect(c, "beta");
  for (int round = 0; round < 3; ++round) {
    c.mustRun("SELECT * FROM many");
    ASSERT_EQ(c.fetch(), SQL_SUCCESS);
    EXPECT_EQ(c.text(1), "1");
  }
  c.mustRun("SELECT COUNT(*) FROM many");
  ASSERT_EQ(c.fetch(), SQL_SUCCESS);
  EXPECT_EQ(c.text(1), "2000");
}

TEST_F(SampleServerTest, LogsEveryBatchOnALine) {
  Connection c;
  connect(c, "master");
  c.mustRun("SET DATEFIRST 1");
  // The line break inside the batch must reach the log as the characters \r\n, or the batch would
  // take two lines.
  c.mustRun("SELECT name\r\nFROM sys.databases");
  std::ifstream in(*dir_ / "batches.log");
  std::vector<std::string> batches;
  for (std::string line; std::getline(in, line);) {
    // The marker is 8 characters long, so the batch text starts at at + 8.
    const size_t at = line.find(" batch: ");
    if (at != std::string::npos) batches.push_back(line.substr(at + 8));
  }
  // Earlier tests log to the same file, so only the last two batches are compared; this check
  // keeps size() - 2 from wrapping around.
  ASSERT_GE(batches.size(), 2u);
  EXPECT_EQ(batches[batches.size() - 2], "SET DATEFIRST 1");
  EXPECT_EQ(batches.back(), "SELECT name\\r\\nFROM sys.databases");
}

TEST_F(SampleServerTest, MalformedPacketsEndOnlyTheirConnection) {
  // Lengths are given explicitly because the bytes contain zeros, which would end a C string
  // early.
  const std::vector<std::string> garbage = {
      std::string("\x12\x01\x00\x02\x00\x00\x01\x00", 8),           // length shorter than header
      std::string("\x10\x01\x00\x10\x00\x00\x01\x00garbage!", 16),  // LOGIN7 too short
      std::string("\x01\x00\xff\xff", 4),                           // truncated header
      std::string(5000, '\xff'),
  };
  for (const auto& bytes : garbage) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(server_->port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The leading :: picks the socket function over the fixture's own connect.
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // MSG_NOSIGNAL turns a write to a connection the server has already closed into an error;
    // otherwise SIGPIPE would end the test process.
    ASSERT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
    // Tells the server that no more bytes will come, so it does not have to wait for the rest of a
    // cut packet.
    shutdown(fd, SHUT_WR);
    timeval timeout{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    char sink[256];
    // Waits until the server closes its side, an error occurs or five seconds pass without data.
    // How it ends is not checked; the query after the loop shows that the server still serves
    // others.
    while (recv(fd, sink, sizeof sink, 0) > 0) {
    }
    close(fd);
  }
  Connection c;
  connect(c, "beta");
  c.mustRun("SELECT COUNT(*) FROM many");
  ASSERT_EQ(c.fetch(), SQL_SUCCESS);
  EXPECT_EQ(c.text(1), "2000");
}

// --- servers with faults ---------------------------------------------------------------------

TEST_F(SampleServerTest, DroppedConnectionGivesTheClientAnError) {
  // A copy of the shared options keeps the same data directory, while the shared server goes on
  // running unchanged.
  SampleServerOptions options = server_->options();
  options.logFile.clear();
  options.extraArgs = {"--drop-after-rows", "700"};
  SampleServer dropping(options);
  Connection c;
  ASSERT_EQ(c.connect(dropping.connectionString("beta")).state, "");
  const auto start = std::chrono::steady_clock::now();
  Diagnostic d = c.run("SELECT * FROM many");
  int rows = 0;
  if (d.state.empty()) {
    while (SQL_SUCCEEDED(c.fetch())) ++rows;
    d = c.lastError();
  }
  // The limit is loose on purpose, as the error may come at execution or after any number of rows;
  // what counts is that not all 2000 arrive.
  EXPECT_LT(rows, 2000);
  EXPECT_NE(d.state, "") << "the client saw a complete result";
  // The client has to notice the closed connection itself within this time.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

// The offset is added to the true count of 2000, so -2001 gives -1, a count no real table could
// have. COUNT and the rows themselves must stay as they are, so that only the announced number
// disagrees with the data.
TEST_F(SampleServerTest, CountOffsetShiftsOnlyCountBig) {
  struct Case {
    const char* offset;
    const char* countBig;
  } cases[] = {{"5", "2005"}, {"-3", "1997"}, {"-2001", "-1"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.offset);
    SampleServerOptions options = server_->options();
    options.logFile.clear();
    options.extraArgs = {"--count-offset", k.offset};
    SampleServer shifted(options);
    Connection c;
    ASSERT_EQ(c.connect(shifted.connectionString("beta")).state, "");
    c.mustRun("SELECT COUNT_BIG(*) FROM many");
    EXPECT_EQ(c.firstColumn(), std::vector<std::string>{k.countBig});
    c.mustRun("SELECT COUNT(*) FROM many");
    EXPECT_EQ(c.firstColumn(), std::vector<std::string>{"2000"});
    c.mustRun("SELECT * FROM many");
    EXPECT_EQ(c.firstColumn().size(), 2000u);
  }
}

TEST_F(SampleServerTest, StalledServerHitsTheLoginTimeout) {
  SampleServerOptions options = server_->options();
  options.logFile.clear();
  options.extraArgs = {"--stall"};
  SampleServer stalled(options);
  Connection c;
  // Two seconds instead of the default five keep the test short; HYT00 is the ODBC state for an
  // expired timeout.
  const Diagnostic d = c.connect(stalled.connectionString("master"), 2);
  EXPECT_EQ(d.state, "HYT00") << d.message;
}

TEST_F(SampleServerTest, AcceptsAnyLoginWithoutAConfiguredUser) {
  SampleServerOptions options = server_->options();
  options.logFile.clear();
  options.user.clear();
  // A Latin collation changes the code page of varchar but not nvarchar, so the same stored
  // sentence reads differently in columns 17 and 19.
  options.collation = "SQL_Latin1_General_CP1_CI_AS";
  SampleServer open(options);
  Connection c;
  ASSERT_EQ(c.connect(open.connectionString("servis 2019-b", "anyone", "anything")).state, "");
  c.mustRun("SELECT * FROM material");
  ASSERT_EQ(c.fetch(), SQL_SUCCESS);
  // CP1252 lacks most Czech letters: SQL Server turns them into '?', nvarchar keeps them.
  EXPECT_EQ(c.text(17), "P?íliš žlu?ou?ký k?? úp?l ?ábelské ódy");
  EXPECT_EQ(c.text(19), kCzech);
}

}  // namespace
}  // namespace vx
