// The data-access components through the FreeTDS driver against the sample server.
#include "platform/odbc/ado.h"

#include <netinet/in.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/errors.h"
#include "platform/locale/code_page.h"
#include "platform/locale/regional_settings.h"
#include "platform/odbc/odbc_handles.h"
#include "platform/odbc/odbc_result.h"
#include "tests/support/sample_server.h"

#include "tests/support/regional_fixtures.h"

namespace vx {
namespace {

namespace fs = std::filesystem;

// Drives the ADO-style classes, and the ODBC layer below them, over real sessions to a sample
// server whose databases are SQLite files made here. startShared writes the files, starts the
// server and writes a data-link file; connections go through such a file except where the ODBC
// layer is used directly. Tests that need faults or a log of batches start a server of their own
// on the same folder. Regional settings are process-wide and decide how values read, so SetUp
// returns them to Czech. Expected texts are therefore bytes in code page 1250 or 1252, not UTF-8.
const char* const kPassword = "Vx-Test-Pa55!";

RegionalSettings czech() {
  return czechRegionalSettings();
}
RegionalSettings plainC() {
  return cRegionalSettings();
}

void exec(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    // Copied before sqlite3_free, because the text belongs to SQLite and is gone after it.
    std::string message = error ? error : "?";
    sqlite3_free(error);
    throw std::runtime_error("fixture: " + message + " in " + sql);
  }
}

void makeDatabase(const fs::path& file, const std::string& sql) {
  sqlite3* db = nullptr;
  if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) throw std::runtime_error("fixture: open");
  // The guard closes the database even when exec throws, and closing it here leaves the file free
  // for the server.
  std::unique_ptr<sqlite3, int (*)(sqlite3*)> guard(db, sqlite3_close);
  exec(db, sql);
}

// A data-link file as the platform writes it: UTF-16LE with BOM, CR LF.
fs::path writeDataLink(const fs::path& dir, const std::string& name, int port,
                       const std::string& database, const std::string& password,
                       const std::string& extra = "") {
  const std::string text =
      "[oledb]\r\n; Everything after this line is an OLE DB initstring\r\n"
      "Provider=SQLOLEDB.1;Password=" +
      password + ";Persist Security Info=True;User ID=sa;Initial Catalog=" + database +
      ";Data Source=127.0.0.1," + std::to_string(port) + extra + "\r\n";
  // 65001 is the UTF-8 code page, so the text is widened from UTF-8, with the byte order mark put
  // in front.
  const std::u16string wide = u"\uFEFF" + ansiToUtf16(text, 65001);
  std::string bytes;
  for (char16_t c : wide) {
    // Low byte first makes it UTF-16LE: the mark FEFF is written as FF FE, and the letter P as 50
    // 00.
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  const fs::path path = dir / name;
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // its path is returned.
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

int freeLoopbackPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof a;
  // Port 0 asks the system for a free one, and getsockname reads which it was. After close nothing
  // listens there, so a connection to it is refused.
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
  close(fd);
  return ntohs(a.sin_port);
}

std::string repeat(std::string_view piece, int times) {
  std::string s;
  for (int i = 0; i < times; ++i) s += piece;
  return s;
}

// ---- fixture ---------------------------------------------------------------------------------

constexpr int kLargeRows = 100000;

// Holds one server, folder and data-link file for the whole suite. They are static pointers
// because each test gets a new fixture object, and TearDownTestSuite deletes them.
class AdoTest : public ::testing::Test {
 protected:
  // Started by the first test's SetUp, not in SetUpTestSuite: GoogleTest reports the tests of a
  // suite whose SetUpTestSuite failed as skipped, which ctest counts as passed.
  static void startShared() {
    // The process id keeps test processes that run at the same time out of each other's folder.
    dir_ = new fs::path(fs::temp_directory_path() / ("vx-ado-test-" + std::to_string(::getpid())));
    fs::create_directories(*dir_);
    // In typy the first two rows hold extremes and ordinary values and the third is NULL but for
    // its id. The money extremes have 19 digits, more than SQLite's 8-byte REAL keeps, so they are
    // stored as blobs of their text. In dlouhe, 35000 zero bytes become 70000 hex digits, and
    // replacing each pair by two letters gives a text of 70000 characters. The row limit of velka
    // must stay equal to kLargeRows.
    makeDatabase(*dir_ / "vzorek.sqlite", R"SQL(
      CREATE TABLE typy(id int, ti tinyint, si smallint, bi bigint, d decimal(18,4),
        d9 decimal(9,0), d10 numeric(10,0), n numeric(12,6), m money, sm smallmoney, f float,
        r real, dt datetime, sdt smalldatetime, dd date, b bit, v varchar(50), nv nvarchar(50),
        c char(5), nc nchar(5), g uniqueidentifier);
      INSERT INTO typy VALUES(1, 255, -32768, -9223372036854775808, -12345678.91, 123456789,
        1234567890, 0.00005, CAST('-922337203685477.5808' AS BLOB), 214748.3647, 1e20, 0.1,
        '2023-12-31 13:45:30', '2024-02-29 08:05:00', '2024-03-01', 1, 'Žluťoučký kůň',
        'Žluťoučký kůň', 'ab   ', 'čí   ', '6F9619FF-8B86-D011-B42D-00C04FC964FF');
      INSERT INTO typy VALUES(2, 0, 0, 9223372036854775807, 0.5, -5, -1, -0.00005,
        CAST('922337203685477.5807' AS BLOB), -214748.3648, 0.1, 1.5, '2024-01-05 00:00:00',
        '1900-01-01 00:00:00', '1753-01-01', 0, '12,5', '', '     ', 'x    ', NULL);
      INSERT INTO typy(id) VALUES(3);

      CREATE TABLE dlouhe(id int, tx text, ntx ntext, vm "varchar(max)", nvm "nvarchar(max)",
        v varchar(20));
      INSERT INTO dlouhe SELECT 1, x, x, x, x, 'konec'
        FROM (SELECT replace(hex(zeroblob(35000)), '00', 'řá') AS x);
      INSERT INTO dlouhe(id) VALUES(2);
      INSERT INTO dlouhe VALUES(3, '', '', '', '', '');

      CREATE TABLE prazdna(id int, nazev nvarchar(20));
      CREATE TABLE presne(id int, nazev varchar(10));
      WITH RECURSIVE k(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM k WHERE x < 256)
        INSERT INTO presne SELECT x, 'r' || x FROM k;
      CREATE TABLE velka(id int, nazev nvarchar(50), castka decimal(18,4), kdy datetime);
      WITH RECURSIVE k(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM k WHERE x < 100000)
        INSERT INTO velka SELECT x, 'řádek ' || x, x * 1.25, '2024-01-01 10:00:00' FROM k;
    )SQL");
    // The file's name is also the database's name, here with letters outside ASCII for the test
    // that lists it and switches to it.
    makeDatabase(*dir_ / "účetnictví.sqlite",
                 "CREATE TABLE material(id int, nazev nvarchar(20));"
                 "INSERT INTO material VALUES(7, 'šroub');");
    SampleServerOptions options;
    options.dataDir = dir_->string();
    options.password = kPassword;
    server_ = new SampleServer(options);
    udl_ = new fs::path(writeDataLink(*dir_, "mssql.udl", server_->port(), "vzorek", kPassword));
  }

  static void TearDownTestSuite() {
    // The server goes first because it works on the files in the folder. After a start that failed
    // half-way some pointers are still null: delete accepts that, and dir_ is checked before it is
    // used.
    delete server_;
    std::error_code ignored;
    if (dir_ != nullptr) fs::remove_all(*dir_, ignored);
    delete udl_;
    delete dir_;
    server_ = nullptr;
    udl_ = nullptr;
    dir_ = nullptr;
  }

  void SetUp() override {
    // udl_ is the last thing startShared sets, so a null here means the shared parts are not all
    // ready.
    if (udl_ == nullptr) startShared();
    // Several tests switch to the C settings and do not switch back; setting them here keeps that
    // from reaching the next test.
    setProcessRegionalSettings(czech());
  }

  // A connection to the shared server through its data-link file.
  static std::unique_ptr<TADOConnection> connect(const fs::path& udl = *udl_) {
    // The connection is returned closed; the first query or command that needs the session opens
    // it.
    auto connection = std::make_unique<TADOConnection>();
    connection->setConnectionString("FILE NAME=" + udl.string());
    return connection;
  }

  static void setSql(TADOQuery& query, const std::string& text) {
    // addSQL appends a line to the statement, so without clearing first the text of an earlier
    // query would stay in front.
    query.clearSQL();
    query.addSQL(text);
  }

  static fs::path* dir_;
  static fs::path* udl_;
  static SampleServer* server_;
};

fs::path* AdoTest::dir_ = nullptr;
fs::path* AdoTest::udl_ = nullptr;
SampleServer* AdoTest::server_ = nullptr;

// ---- text forms and numbers ------------------------------------------------------------------

struct ColumnCase {
  // One column of typy with its expected text in rows 1 to 3. An empty string stands both for
  // NULL, as in row 3, and for a value that is itself empty, such as nv in row 2.
  const char* column;
  const char* czech[3];  // rows 1-3 under cs_CZ / 1250
  const char* c[3];      // rows 1-3 under C / 1252
};

// "Žluťoučký kůň" in 1250, and as 1252 gives it (best fit for the letters it lacks).
#define ZLUTOUCKY_1250 "\x8Elu\x9Dou\xE8k\xFD k\xF9\xF2"
// 1252 has no ť, č, ů or ň, so they turn into t, c, u and n. Ž and ý exist in both pages under the
// same codes, 8E and FD.
#define ZLUTOUCKY_1252 \
  "\x8Elutou"          \
  "ck\xFD kun"

// Some entries fix a rule. The n value 0.00005 reads as 0,0001, so four decimals are kept and the
// half rounds away from zero, for negatives too. The r value shows 0.1 as a float at 15
// significant digits. A date at midnight loses its time part, c and nc keep their padding, and the
// text 12,5 in v stays as it is under both settings.
const ColumnCase kTypeCases[] = {
    {"id", {"1", "2", "3"}, {"1", "2", "3"}},
    {"ti", {"255", "0", ""}, {"255", "0", ""}},
    {"si", {"-32768", "0", ""}, {"-32768", "0", ""}},
    {"bi",
     {"-9223372036854775808", "9223372036854775807", ""},
     {"-9223372036854775808", "9223372036854775807", ""}},
    {"d", {"-12345678,91", "0,5", ""}, {"-12345678.91", "0.5", ""}},
    {"d9", {"123456789", "-5", ""}, {"123456789", "-5", ""}},
    {"d10", {"1234567890", "-1", ""}, {"1234567890", "-1", ""}},
    {"n", {"0,0001", "-0,0001", ""}, {"0.0001", "-0.0001", ""}},
    {"m",
     {"-922337203685477,5808", "922337203685477,5807", ""},
     {"-922337203685477.5808", "922337203685477.5807", ""}},
    {"sm", {"214748,3647", "-214748,3648", ""}, {"214748.3647", "-214748.3648", ""}},
    {"f", {"1E20", "0,1", ""}, {"1E20", "0.1", ""}},
    {"r", {"0,100000001490116", "1,5", ""}, {"0.100000001490116", "1.5", ""}},
    {"dt", {"31.12.2023 13:45:30", "5.1.2024", ""}, {"12/31/2023 13:45:30", "01/05/2024", ""}},
    {"sdt", {"29.2.2024 08:05:00", "1.1.1900", ""}, {"02/29/2024 08:05:00", "01/01/1900", ""}},
    {"dd", {"1.3.2024", "1.1.1753", ""}, {"03/01/2024", "01/01/1753", ""}},
    {"b", {"True", "False", ""}, {"True", "False", ""}},
    {"v", {ZLUTOUCKY_1250, "12,5", ""}, {ZLUTOUCKY_1252, "12,5", ""}},
    {"nv", {ZLUTOUCKY_1250, "", ""}, {ZLUTOUCKY_1252, "", ""}},
    {"c", {"ab   ", "     ", ""}, {"ab   ", "     ", ""}},
    {"nc", {"\xE8\xED   ", "x    ", ""}, {"c\xED   ", "x    ", ""}},
    {"g",
     {"{6F9619FF-8B86-D011-B42D-00C04FC964FF}", "", ""},
     {"{6F9619FF-8B86-D011-B42D-00C04FC964FF}", "", ""}},
};

TEST_F(AdoTest, EveryTypeHasItsTextFormUnderBothRegionalSettings) {
  auto connection = connect();
  TADOQuery query(*connection, "AdoQuery1pom");
  for (bool useCzech : {true, false}) {
    SCOPED_TRACE(useCzech ? "cs_CZ" : "C");
    setSql(query, "select * from typy");
    query.Open();
    ASSERT_EQ(query.RecordCount(), 3);
    for (int row = 0; row < 3; ++row) {
      ASSERT_FALSE(query.Eof());
      // The settings in force when a value is read count, not those at Open.
      setProcessRegionalSettings(useCzech ? czech() : plainC());
      for (const ColumnCase& c : kTypeCases) {
        SCOPED_TRACE(std::string(c.column) + " row " + std::to_string(row + 1));
        EXPECT_EQ(query.fieldText(c.column), useCzech ? c.czech[row] : c.c[row]);
      }
      query.Next();
    }
    EXPECT_TRUE(query.Eof());
    // Back to Czech, so that the second pass also opens its query under Czech settings and reads
    // it under C.
    setProcessRegionalSettings(czech());
  }
}

TEST_F(AdoTest, ColumnsAreFoundByNameInAnyCaseOrByPosition) {
  auto connection = connect();
  TADOQuery query(*connection, "AdoQuery1pom");
  setSql(query, "select * from typy");
  query.Open();
  EXPECT_EQ(query.fieldText("NV"), ZLUTOUCKY_1250);
  EXPECT_EQ(query.fieldText("Nv"), query.fieldText("nv"));
  // Positions count from 0: column 0 is id, and 3 is bi, after id, ti and si.
  EXPECT_EQ(query.fieldTextAt(0), "1");
  EXPECT_EQ(query.FieldName(3), "bi");
  EXPECT_EQ(query.FieldCount(), 21);
  try {
    query.fieldText("udaj9");
    FAIL() << "no error";
  } catch (const EDatabaseError& e) {
    // The message begins with the name given to the query object, which tells the operator's
    // queries apart in an error.
    EXPECT_STREQ(e.what(), "AdoQuery1pom: Field 'udaj9' not found");
  }
}

TEST_F(AdoTest, ColumnsReadAsDoubles) {
  auto connection = connect();
  TADOQuery query(*connection, "AdoQuery1pom");
  setSql(query, "select * from typy");
  query.Open();
  EXPECT_EQ(query.fieldDouble("id"), 1.0);
  EXPECT_EQ(query.fieldDouble("bi"), -9223372036854775808.0);
  EXPECT_EQ(query.fieldDouble("d"), -12345678.91);
  EXPECT_EQ(query.fieldDouble("m"), -922337203685477.5808);
  EXPECT_EQ(query.fieldDouble("f"), 1e20);
  // The column holds a 4-byte float, so the value is 0.1f widened to double, about
  // 0.100000001490116, and would not equal 0.1.
  EXPECT_EQ(query.fieldDouble("r"), static_cast<double>(0.1f));
  EXPECT_EQ(query.fieldDouble("b"), 1.0);
  // Dates read as days since 30 December 1899 plus a fraction of the day: 31 December 2023 is day
  // 45291, and 13:45:30 is 49530 of 86400 seconds.
  EXPECT_DOUBLE_EQ(query.fieldDouble("dt"), 45291.0 + (13 * 3600 + 45 * 60 + 30) / 86400.0);
  EXPECT_THROW(query.fieldDouble("v"), EConvertError);  // "Žluťoučký kůň"
  query.Next();
  EXPECT_EQ(query.fieldDouble("v"), 12.5);               // "12,5" with the Czech separator
  EXPECT_THROW(query.fieldDouble("nv"), EConvertError);  // empty text
  setProcessRegionalSettings(plainC());
  // The same 12,5 that read as 12.5 above now fails, because the decimal separator of the C
  // settings is a point.
  EXPECT_THROW(query.fieldDouble("v"), EConvertError);
  query.Next();
  for (const ColumnCase& c : kTypeCases) {
    // id is the one column of the third row with a value, 3; the others are NULL and read as 0
    // without an error.
    if (std::string_view(c.column) == "id") continue;
    EXPECT_EQ(query.fieldDouble(c.column), 0.0) << c.column << " NULL";
  }
}

TEST_F(AdoTest, LongTextsArriveWholeInPieces) {
  auto connection = connect();
  TADOQuery query(*connection, "AdoQuery1pom");
  setSql(query, "select * from dlouhe");
  query.Open();
  ASSERT_EQ(query.RecordCount(), 3);
  // Both letters take one byte in either code page, so the expected text is 70000 bytes long.
  const std::string expected1250 = repeat("\xF8\xE1", 35000);  // "řá" in 1250
  const std::string expected1252 = repeat("r\xE1", 35000);     // "řá" in 1252: ř best fit
  const char* const columns[] = {"tx", "ntx", "vm", "nvm"};
  // EXPECT_TRUE: a failure must not print 70,000 characters.
  for (const char* column : columns) EXPECT_TRUE(query.fieldText(column) == expected1250) << column;
  // The row is not fetched again: switching the settings changes how the value already held is
  // turned into bytes.
  setProcessRegionalSettings(plainC());
  EXPECT_TRUE(query.fieldText("ntx") == expected1252);
  // v comes after the long columns, so a right value here shows that reading them left the rest of
  // the row intact.
  EXPECT_EQ(query.fieldText("v"), "konec");
  query.Next();
  for (const char* column : columns) EXPECT_EQ(query.fieldText(column), "") << column << " NULL";
  EXPECT_EQ(query.fieldText("v"), "");
  EXPECT_EQ(query.fieldText("id"), "2");
  query.Next();
  for (const char* column : columns) EXPECT_EQ(query.fieldText(column), "") << column << " empty";
  // Moving on from the last row sets Eof but keeps that row current, which is why id still reads
  // 3.
  query.Next();
  EXPECT_TRUE(query.Eof());
  EXPECT_EQ(query.fieldText("id"), "3");
}

// Long values and the columns after them arrive whole whatever is bound. FreeTDS does not claim
// SQL_GD_ANY_COLUMN but takes SQLGetData after bound columns, so a trial keeps every short
// column bound; a refusal at the first row is the caller's to handle.
TEST_F(AdoTest, RowReaderReadsLongColumnsWithEveryBinding) {
  OdbcEnvironment environment;
  OdbcConnection connection(environment);
  connection.driverConnect(server_->connectionString("vzorek"), 10);
  EXPECT_EQ(odbcBindingFor(connection.getDataExtensions()), OdbcBinding::Trial);
  // With both abilities claimed the short columns can be bound at once and no trial is needed.
  EXPECT_EQ(odbcBindingFor(SQL_GD_ANY_COLUMN | SQL_GD_BLOCK), OdbcBinding::AllShort);
  struct Case {
    OdbcBinding binding;
    const char* forced;         // VORTAMEX2SQLITE_ODBC_READING, or null
    std::size_t bound;          // of id, tx, ntx, vm, nvm, v
    std::uint64_t callsPerRow;  // rows 2 and 3: one fetch, one SQLGetData per unbound column
  };
  // The counts follow from the six columns. Binding id and v leaves four for SQLGetData, and with
  // the fetch that makes 5 calls; binding id alone leaves five and makes 6; binding none makes 7.
  // The refused case ends at its first row, so its 0 is not used.
  const Case cases[] = {{OdbcBinding::AllShort, nullptr, 2, 5},
                        {OdbcBinding::Trial, nullptr, 2, 5},
                        {OdbcBinding::BeforeLong, nullptr, 1, 6},
                        {OdbcBinding::None, nullptr, 0, 7},
                        {OdbcBinding::Trial, "refused", 2, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.binding) << " " << (c.forced ? c.forced : "-"));
    if (c.forced)
      setenv("VORTAMEX2SQLITE_ODBC_READING", c.forced, 1);
    else
      unsetenv("VORTAMEX2SQLITE_ODBC_READING");
    // Made anew in each pass and released at its end, since the driver allows one open statement
    // on a connection.
    OdbcStatement statement(connection);
    ASSERT_TRUE(statement.execDirect(u"select * from dlouhe"));
    OdbcRowReader reader(statement, describeOdbcColumns(statement, 1250), c.binding);
    EXPECT_EQ(reader.blockRows(), 1u);
    EXPECT_EQ(reader.boundColumns(), c.bound);
    if (c.forced) {
      // The variable stays set until next has thrown, and is removed at once so that later cases
      // and tests read normally.
      EXPECT_THROW(reader.next(), OdbcGetDataRefused);
      unsetenv("VORTAMEX2SQLITE_ODBC_READING");
      continue;
    }
    const RegionalSettings rs = czech();
    auto text = [&](int column) {
      std::string out;
      appendOdbcCellText(out, reader.columns()[column], reader.cell(column), rs);
      return out;
    };
    ASSERT_TRUE(reader.next());
    EXPECT_EQ(text(0), "1");
    EXPECT_TRUE(text(4) == repeat("\xF8\xE1", 35000));
    EXPECT_EQ(text(5), "konec");
    // Counting starts after row 1, whose 70000-character values can take several SQLGetData calls
    // each; the values in rows 2 and 3 are NULL or empty.
    const std::uint64_t callsAfterFirst = reader.odbcCalls();
    ASSERT_TRUE(reader.next());
    EXPECT_EQ(text(0), "2");
    // NULL and empty both give an empty text, so the null flag is what tells row 2 from row 3.
    EXPECT_TRUE(reader.cell(2).null);
    EXPECT_TRUE(reader.cell(5).null);
    ASSERT_TRUE(reader.next());
    EXPECT_FALSE(reader.cell(2).null);
    EXPECT_EQ(text(2), "");
    EXPECT_EQ(text(5), "");
    // Checked before the closing next, whose fetch would add a call. With AllShort the two rows
    // make 2 * 5 = 10.
    EXPECT_EQ(reader.odbcCalls() - callsAfterFirst, 2 * c.callsPerRow);
    EXPECT_FALSE(reader.next());
    // The end of the rows does not clear the cells: the last row can still be read.
    EXPECT_EQ(text(0), "3");
    EXPECT_EQ(reader.rows(), 3u);
  }
}

// A driver that refuses SQLGetData after bound columns (forced): the query runs its statement
// once more under the rule, reads the same rows, and later queries keep to the rule at once.
TEST_F(AdoTest, RefusedGetDataRunsTheStatementAgainOnce) {
  SampleServerOptions options;
  options.dataDir = dir_->string();
  options.password = kPassword;
  // A server of its own gives this test a log that holds no batches from other tests.
  options.logFile = (*dir_ / "refused.log").string();
  SampleServer server(options);
  auto connection =
      connect(writeDataLink(*dir_, "refused.udl", server.port(), "vzorek", kPassword));
  setenv("VORTAMEX2SQLITE_ODBC_READING", "refused", 1);
  std::vector<std::string> seen;
  for (int run = 0; run < 2; ++run) {
    // The query is new in each run while the connection stays, so what the first run learnt about
    // the driver has to outlive the query.
    TADOQuery query(*connection, "AdoQuery1pom");
    setSql(query, "select * from dlouhe");
    query.Open();
    std::string ids;
    for (; !query.Eof(); query.Next())
      ids += query.fieldText("id") + ":" + query.fieldText("v") + ":" +
             std::to_string(query.fieldText("nvm").size()) + " ";
    seen.push_back(ids);
  }
  unsetenv("VORTAMEX2SQLITE_ODBC_READING");
  connection->Close();
  // Each item is id, v and the length of nvm. Rows 2 and 3 look alike because NULL and empty both
  // read as an empty text.
  EXPECT_EQ(seen[0], "1:konec:70000 2::0 3::0 ");
  EXPECT_EQ(seen[1], seen[0]);
  std::ifstream log(options.logFile);
  std::vector<std::string> batches;
  for (std::string line; std::getline(log, line);) {
    const auto at = line.find(" batch: ");
    // The marker is 8 characters long, so the statement starts at at + 8.
    if (at != std::string::npos) batches.push_back(line.substr(at + 8));
  }
  const std::string count = "SELECT COUNT_BIG(*) FROM dlouhe";
  // The log shows CR LF as the four characters of their escapes, hence the doubled backslashes.
  const std::string select = "select * from dlouhe\\r\\n";
  // The first run sends the count, the select that is refused, and the select again. The second
  // sends the count and a single select.
  EXPECT_EQ(batches, (std::vector<std::string>{count, select, select, count, select}));
}

// ---- moving through rows ---------------------------------------------------------------------

TEST_F(AdoTest, NextStaysOnTheLastRowAndCountsAreExact) {
  struct Case {
    const char* table;
    std::int64_t rows;
    const char* lastId;
  };
  // An empty table, one of exactly 256 rows and a large one: a fault at the end of a block of rows
  // would show as a wrong count or a repeated last row.
  const Case cases[] = {
      {"prazdna", 0, ""}, {"presne", 256, "256"}, {"velka", kLargeRows, "100000"}};
  auto connection = connect();
  TADOQuery query(*connection, "AdoQuery1pom");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    setSql(query, std::string("select * from ") + c.table);
    query.Open();
    ASSERT_EQ(query.RecordCount(), c.rows);
    EXPECT_EQ(query.Eof(), c.rows == 0);
    std::int64_t visited = 0;
    std::string lastText;
    while (!query.Eof()) {
      ++visited;
      lastText = query.fieldText("id");
      // Fatal, so a row lost or read twice stops the test there and does not report each later row
      // of velka as well.
      ASSERT_EQ(lastText, std::to_string(visited));
      query.Next();
    }
    EXPECT_EQ(visited, c.rows);
    query.Next();  // past the end: no error, still on the last row
    EXPECT_TRUE(query.Eof());
    // In the empty table a known column reads as an empty text, while an unknown name is an error
    // even without a row, as the next line checks.
    EXPECT_EQ(query.fieldText("id"), c.lastId);
    EXPECT_THROW(query.fieldText("udaj9"), EDatabaseError);
  }
  // The query still stands on the last row of velka. The literal is split because d is a hex
  // digit, which the escape before it would otherwise take in.
  EXPECT_EQ(query.fieldText("nazev"),
            "\xF8\xE1"
            "dek 100000");  // "řádek" in 1250
  // 100000 * 1.25 is 125000; the zeros of the four decimals are not shown.
  EXPECT_EQ(query.fieldText("castka"), "125000");
  EXPECT_EQ(query.fieldText("kdy"), "1.1.2024 10:00:00");
}

TEST_F(AdoTest, StatementsOtherThanSelectAllAreReadWhole) {
  auto connection = connect();
  TADOQuery tables(*connection, "AdoQuery1pom");
  setSql(tables, "select * from INFORMATION_SCHEMA.TABLES where TABLE_NAME='velka'");
  tables.Open();
  EXPECT_EQ(tables.RecordCount(), 1);
  EXPECT_EQ(tables.fieldText("table_name"), "velka");
  tables.Next();
  EXPECT_TRUE(tables.Eof());
  // First goes back to the row after the end was reached, so Eof is false again.
  tables.First();
  EXPECT_FALSE(tables.Eof());

  setSql(tables, "select * from INFORMATION_SCHEMA.TABLES where TABLE_NAME='nic'");
  tables.Open();
  EXPECT_EQ(tables.RecordCount(), 0);
  EXPECT_TRUE(tables.Eof());
}

TEST_F(AdoTest, AnotherStatementEndsAStreamedQueryButNotItsCurrentRow) {
  auto connection = connect();
  TADOQuery streamed(*connection, "AdoQuery1pom");
  setSql(streamed, "select * from velka");
  streamed.Open();
  streamed.Next();
  TADOQuery list(*connection, "adoquerydb");
  setSql(list, "SELECT name FROM sys.databases");
  list.Open();  // the driver allows one open statement: the stream is closed first
  // At least the two databases made by startShared must be listed.
  EXPECT_GE(list.RecordCount(), 2);
  // The row was read before the other statement began and is held by the query, so it outlives the
  // stream.
  EXPECT_EQ(streamed.fieldText("id"), "2");
  // An error and not Eof: a caller that took the cut for the end would believe it had read all
  // rows of velka.
  EXPECT_THROW(streamed.Next(), EDatabaseError);
  setSql(streamed, "select * from velka");
  streamed.Open();
  EXPECT_EQ(streamed.fieldText("id"), "1");
}

// ---- sessions --------------------------------------------------------------------------------

TEST_F(AdoTest, ClosedSessionConnectsAgainOnOpenAndExecute) {
  auto connection = connect();
  // Setting the connection string does not connect; Open of the query below does.
  EXPECT_FALSE(connection->Connected());
  TADOQuery query(*connection, "AdoQuery1pom");
  setSql(query, "select * from presne");
  query.Open();
  EXPECT_TRUE(connection->Connected());
  connection->Close();
  EXPECT_FALSE(connection->Connected());
  EXPECT_EQ(query.fieldText("id"), "1");  // the current row outlives the session
  EXPECT_THROW(query.Next(), EDatabaseError);
  // The query still counts as open on the lost session, so it is closed first; Open then brings up
  // a new session and starts from the first row.
  query.Close();
  query.Open();
  EXPECT_TRUE(connection->Connected());
  EXPECT_EQ(query.RecordCount(), 256);
  connection->Close();
  TADOCommand command(*connection);
  command.CommandText = "SET DATEFORMAT dmy";
  command.Execute();
  EXPECT_TRUE(connection->Connected());
}

TEST_F(AdoTest, CzechDatabaseNameIsListedComparedAndSwitchedTo) {
  // Split after the second escape because the e that follows is a hex digit and would be read as
  // part of it.
  const std::string name1250 =
      "\xFA\xE8"
      "etnictv\xED";  // "účetnictví"
  auto connection = connect();
  TADOQuery list(*connection, "adoquerydb");
  setSql(list, "SELECT name FROM sys.databases");
  list.Open();
  std::vector<std::string> names;
  // The count is taken once, before the loop moves through the rows.
  for (std::int64_t i = 0, n = list.RecordCount(); i < n; ++i) {
    names.push_back(list.fieldTextAt(0));
    list.Next();
  }
  EXPECT_NE(std::find(names.begin(), names.end(), name1250), names.end());
  // The name goes out in 1250 bytes, as the list gave it. The data link starts in vzorek, which
  // has no table material, so the select below succeeds only if the switch worked.
  connection->Execute("USE [" + name1250 + "]");
  TADOQuery query(*connection, "AdoQuery1pom");
  setSql(query, "select * from material");
  query.Open();
  EXPECT_EQ(query.fieldText("nazev"), "\x9Aroub");  // "šroub"
  query.Next();  // its only row: First goes back to it and Next ends there again
  EXPECT_TRUE(query.Eof());
  query.First();
  EXPECT_FALSE(query.Eof());
  query.Next();
  EXPECT_TRUE(query.Eof());
  EXPECT_EQ(query.fieldText("id"), "7");
  EXPECT_THROW(connection->Execute("USE [neni]"), EDatabaseError);
}

TEST_F(AdoTest, ServerErrorsCarryTheDriversMessages) {
  auto connection = connect();
  TADOQuery query(*connection, "AdoQuery1pom");
  setSql(query, "select * from neni");
  try {
    query.Open();
    FAIL() << "no error";
  } catch (const OdbcError& e) {
    // The whole text is compared, so a prefix added on the way or a second message joined to it
    // would fail the test.
    EXPECT_STREQ(e.what(), "[FreeTDS][SQL Server]Invalid object name 'neni'.");
    EXPECT_TRUE(e.hasNativeError(208));
    EXPECT_TRUE(e.hasSqlState("42S02"));
  }
  // A failed Open leaves the query closed, and the next setSql and Open start afresh.
  EXPECT_FALSE(query.Active());
  setSql(query, "SET DATEFIRST 1");
  EXPECT_THROW(query.Open(), EDatabaseError);  // no result set
}

TEST_F(AdoTest, WrongPasswordGivesTheLoginErrorWithoutThePassword) {
  const std::string wrong = "Spatne-Heslo-42";
  auto connection = connect(writeDataLink(*dir_, "wrong.udl", server_->port(), "vzorek", wrong));
  try {
    connection->Open();
    FAIL() << "no error";
  } catch (const OdbcError& e) {
    const std::string text = e.what();
    EXPECT_NE(text.find("[FreeTDS][SQL Server]Login failed for user 'sa'."), std::string::npos)
        << text;
    // The driver's text reaches the user, so the password that was tried must not be in it.
    EXPECT_EQ(text.find(wrong), std::string::npos);
    EXPECT_TRUE(e.hasNativeError(18456));
  }
  EXPECT_FALSE(connection->Connected());
}

TEST_F(AdoTest, UnreachableOrSilentServersFailWithinTheLoginTimeout) {
  auto refused =
      connect(writeDataLink(*dir_, "refused.udl", freeLoopbackPort(), "vzorek", kPassword));
  try {
    refused->Open();
    FAIL() << "no error";
  } catch (const OdbcError& e) {
    EXPECT_NE(std::string(e.what()).find("Unable to connect"), std::string::npos) << e.what();
  }

  SampleServerOptions options;
  options.dataDir = dir_->string();
  options.extraArgs = {"--stall"};
  SampleServer stalled(options);
  auto silent = connect(writeDataLink(*dir_, "stall.udl", stalled.port(), "vzorek", kPassword));
  // In seconds. The server accepts no login in this time, and HYT00 below is the ODBC state for an
  // expired timeout.
  silent->ConnectionTimeout = 2;
  try {
    silent->Open();
    FAIL() << "no error";
  } catch (const OdbcError& e) {
    EXPECT_TRUE(e.hasSqlState("HYT00")) << e.what();
  }
  EXPECT_FALSE(silent->Connected());

  // The data link's own timeout wins; were it ignored, no limit would apply and this would hang.
  auto limited = connect(writeDataLink(*dir_, "stall1.udl", stalled.port(), "vzorek", kPassword,
                                       ";Connect Timeout=1"));
  // Zero means no limit for the component, which leaves the one second of the data link as the
  // limit that can end the wait.
  limited->ConnectionTimeout = 0;
  EXPECT_THROW(limited->Open(), OdbcError);

  // A file asking for no limit at all still gets the component's own.
  auto unlimited = connect(writeDataLink(*dir_, "stall0.udl", stalled.port(), "vzorek", kPassword,
                                         ";Connect Timeout=0"));
  // Here it is the other way round: the file says 0, and the component's one second has to apply.
  unlimited->ConnectionTimeout = 1;
  EXPECT_THROW(unlimited->Open(), OdbcError);
}

TEST_F(AdoTest, BrokenOrSlowStreamsEndInAnError) {
  struct Case {
    std::vector<std::string> serverArgs;
    const char* what;
  };
  // The first server breaks off after 1000 of the 100000 rows. The second waits 3000 ms between
  // rows, longer than the CommandTimeout of one second set below.
  const Case cases[] = {{{"--drop-after-rows", "1000"}, "dropped"},
                        {{"--row-delay-ms", "3000"}, "timeout"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SampleServerOptions options;
    options.dataDir = dir_->string();
    options.password = kPassword;
    options.extraArgs = c.serverArgs;
    SampleServer server(options);
    auto connection =
        connect(writeDataLink(*dir_, "fault.udl", server.port(), "vzorek", kPassword));
    connection->CommandTimeout = 1;
    TADOQuery query(*connection, "AdoQuery1pom");
    setSql(query, "select * from velka");
    bool failed = false;
    // The error may come from Open or from a later Next, and either will do. What must not happen
    // is a loop that ends quietly at Eof with part of the rows.
    try {
      query.Open();
      while (!query.Eof()) query.Next();
    } catch (const EDatabaseError& e) {
      failed = true;
      EXPECT_STRNE(e.what(), "");
    }
    EXPECT_TRUE(failed);
  }
}

TEST_F(AdoTest, ServerSeesOnlyTheCountAndTheSelect) {
  SampleServerOptions options;
  options.dataDir = dir_->string();
  options.password = kPassword;
  options.logFile = (*dir_ / "batches.log").string();
  SampleServer server(options);
  auto connection = connect(writeDataLink(*dir_, "logged.udl", server.port(), "vzorek", kPassword));
  TADOQuery query(*connection, "AdoQuery1pom");
  query.clearSQL();
  // The double space and the brackets are there on purpose: the statement must still be recognised
  // as a plain select of a whole table, yet be sent as it was written.
  query.addSQL("SELECT *  FROM [velka]");
  query.Open();
  while (!query.Eof()) query.Next();
  connection->Close();
  std::ifstream log(options.logFile);
  std::vector<std::string> batches;
  for (std::string line; std::getline(log, line);) {
    const auto at = line.find(" batch: ");
    if (at != std::string::npos) batches.push_back(line.substr(at + 8));
  }
  // The count takes over the table name with its brackets, and the select gains just the line end
  // that addSQL puts after each line. A further batch, such as a session setting, would make the
  // lists differ.
  const std::vector<std::string> expected = {"SELECT COUNT_BIG(*) FROM [velka]",
                                             "SELECT *  FROM [velka]\\r\\n"};
  EXPECT_EQ(batches, expected);
}

}  // namespace
}  // namespace vx
