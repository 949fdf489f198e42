// Connection strings for the SQL Server drivers of both platforms.
#include "platform/sql_server_driver.h"

#include <gtest/gtest.h>

#include "platform/init_string.h"

namespace vx {
namespace {

SqlServerSettings sqlLogin() {
  SqlServerSettings s;
  s.provider = "SQLOLEDB";
  s.dataSource = "server\\SQL2019,1433";
  s.database = "servis";
  s.user = "sa";
  s.password = "p;a}ss";
  return s;
}

SqlServerSettings settings(std::string provider, std::string dataSource) {
  SqlServerSettings s;
  s.provider = std::move(provider);
  s.dataSource = std::move(dataSource);
  return s;
}

TEST(SqlServerDriver, WindowsDriverForEachProvider) {
  const std::vector<std::string> none;
  const std::vector<std::string> both = {"SQL Server", "ODBC Driver 17 for SQL Server",
                                         "ODBC Driver 18 for SQL Server"};
  const std::vector<std::string> only17 = {"SQL Server", "ODBC Driver 17 for SQL Server"};
  const struct {
    const char* provider;
    const char* dataSource;
    const std::vector<std::string>& installed;
    const char* driver;
  } cases[] = {
      {"MSOLEDBSQL", "h", both, "ODBC Driver 18 for SQL Server"},
      {"MSOLEDBSQL19", "h", only17, "ODBC Driver 17 for SQL Server"},
      {"MSOLEDBSQL", "h", none, "SQL Server"},
      {"SQLOLEDB", "h", both, "SQL Server"},
      {"SQLNCLI11", "h", both, "SQL Server"},
      {"SQLOLEDB", "(localdb)\\MSSQLLocalDB", both, "ODBC Driver 18 for SQL Server"},
      {"SQLNCLI11", "(LocalDB)\\v11.0", only17, "ODBC Driver 17 for SQL Server"},
  };
  for (const auto& c : cases) {
    const SqlServerSettings s = settings(c.provider, c.dataSource);
    EXPECT_EQ(windowsSqlServerDriver(s, c.installed, "x.udl"), c.driver) << c.provider;
  }
  SqlServerSettings localDb;
  localDb.provider = "MSOLEDBSQL";
  localDb.dataSource = "(localdb)\\MSSQLLocalDB";
  try {
    windowsSqlServerDriver(localDb, {"SQL Server"}, "x.udl");
    FAIL() << "LocalDB without a driver that reaches it";
  } catch (const DataLinkError& e) {
    EXPECT_STREQ(e.what(),
                 "Chyba v souboru připojení 'x.udl': zdroj dat (localdb) vyžaduje ovladač ODBC "
                 "Driver 18 nebo 17 for SQL Server, který v systému není nainstalován.");
  }
}

// The Windows drivers take the Data Source as written; only an empty one is spelled out.
TEST(SqlServerDriver, WindowsDataSourceAsWritten) {
  for (const char* ds : {".", "(local)", "localhost", "SERVIS-PC", ".\\SQLEXPRESS",
                         "(local)\\SQLEXPRESS", "SERVIS-PC\\SQLEXPRESS,1433", "tcp:10.0.0.5,1433",
                         "np:\\\\SERVIS-PC\\pipe\\sql\\query", "lpc:SERVIS-PC", "h,abc"}) {
    const SqlServerSettings s = settings("SQLOLEDB", ds);
    EXPECT_EQ(windowsConnectionString(s, "SQL Server", "x.udl"),
              std::string("DRIVER={SQL Server};SERVER={") + ds + "};Trusted_Connection=No");
  }
  SqlServerSettings empty;
  empty.provider = "SQLOLEDB";
  empty.trusted = true;
  EXPECT_EQ(windowsConnectionString(empty, "SQL Server", "x.udl"),
            "DRIVER={SQL Server};SERVER={(local)};Trusted_Connection=Yes");
}

// Each file keeps the encryption default of the provider it names; its own setting wins.
TEST(SqlServerDriver, WindowsEncryptionFollowsTheProvider) {
  const struct {
    const char* provider;
    const char* driver;
    std::optional<bool> encrypt;
    const char* expected;  // the Encrypt item, empty for none
  } cases[] = {
      {"MSOLEDBSQL", "ODBC Driver 18 for SQL Server", std::nullopt, ";Encrypt=no"},
      {"MSOLEDBSQL", "ODBC Driver 17 for SQL Server", std::nullopt, ";Encrypt=no"},
      {"MSOLEDBSQL", "SQL Server", std::nullopt, ";Encrypt=no"},
      {"MSOLEDBSQL", "ODBC Driver 18 for SQL Server", true, ";Encrypt=yes"},
      {"MSOLEDBSQL19", "ODBC Driver 18 for SQL Server", std::nullopt, ";Encrypt=yes"},
      {"MSOLEDBSQL19", "ODBC Driver 18 for SQL Server", false, ";Encrypt=no"},
      {"SQLOLEDB", "SQL Server", std::nullopt, ""},
      {"SQLOLEDB", "ODBC Driver 18 for SQL Server", std::nullopt, ";Encrypt=no"},
  };
  for (const auto& c : cases) {
    SqlServerSettings s = settings(c.provider, "h");
    s.encrypt = c.encrypt;
    EXPECT_EQ(
        windowsConnectionString(s, c.driver, "x.udl"),
        std::string("DRIVER={") + c.driver + "};SERVER={h}" + c.expected + ";Trusted_Connection=No")
        << c.provider << " " << c.driver;
  }
}

TEST(SqlServerDriver, BracesByEachRule) {
  EXPECT_EQ(braceOdbcValue("ab};c", OdbcQuoting::Standard), "{ab}};c}");
  EXPECT_EQ(braceOdbcValue("a}b", OdbcQuoting::FreeTds), "{a}b}");
  EXPECT_EQ(braceOdbcValue("ab};c", OdbcQuoting::FreeTds), std::nullopt);
}

TEST(SqlServerDriver, WindowsStringsUseOnlyTheDriversKeywords) {
  SqlServerSettings s = sqlLogin();
  s.encrypt = true;
  s.trustServerCertificate = true;
  s.intent = "ReadOnly";
  s.packetSize = "8192";
  s.appName = "Vortamex";
  EXPECT_EQ(windowsConnectionString(s, "SQL Server", "x.udl"),
            "DRIVER={SQL Server};SERVER={server\\SQL2019,1433};DATABASE={servis};UID={sa};"
            "PWD={p;a}}ss};Encrypt=yes;APP={Vortamex};Trusted_Connection=No");
  EXPECT_EQ(windowsConnectionString(s, "ODBC Driver 18 for SQL Server", "x.udl"),
            "DRIVER={ODBC Driver 18 for SQL Server};SERVER={server\\SQL2019,1433};"
            "DATABASE={servis};UID={sa};PWD={p;a}}ss};Encrypt=yes;TrustServerCertificate=yes;"
            "APP={Vortamex};ApplicationIntent={ReadOnly};Trusted_Connection=No");

  SqlServerSettings windowsLogin = sqlLogin();
  windowsLogin.trusted = true;
  windowsLogin.encrypt = false;
  windowsLogin.dataSource = "server\\SQL2019";
  EXPECT_EQ(windowsConnectionString(windowsLogin, "ODBC Driver 17 for SQL Server", ""),
            "DRIVER={ODBC Driver 17 for SQL Server};SERVER={server\\SQL2019};DATABASE={servis};"
            "Encrypt=no;Trusted_Connection=Yes");
}

TEST(SqlServerDriver, WindowsRefusals) {
  SqlServerSettings strict = sqlLogin();
  strict.encrypt = true;
  strict.strictEncryption = true;
  EXPECT_NE(windowsConnectionString(strict, "ODBC Driver 18 for SQL Server", "x.udl")
                .find(";Encrypt=strict"),
            std::string::npos);
  EXPECT_THROW(windowsConnectionString(strict, "SQL Server", "x.udl"), DataLinkError);

  SqlServerSettings nul = sqlLogin();
  nul.password = std::string("se\0cret", 7);
  try {
    windowsConnectionString(nul, "SQL Server", "x.udl");
    FAIL() << "a NUL was passed on";
  } catch (const DataLinkError& e) {
    EXPECT_EQ(std::string(e.what()).find("cret"), std::string::npos) << e.what();
  }
}

TEST(SqlServerDriver, FreeTds) {
  EXPECT_EQ(freeTdsConnectionString(sqlLogin(), "x.udl")
                .find("DRIVER=FreeTDS;Server={server\\SQL2019};Port=1433;"),
            0u);
  SqlServerSettings local = sqlLogin();
  local.dataSource = ".\\SQLEXPRESS";
  EXPECT_EQ(freeTdsConnectionString(local, "x.udl")
                .find("DRIVER=FreeTDS;Server={127.0.0.1\\SQLEXPRESS};"),
            0u);
  SqlServerSettings braces = sqlLogin();
  braces.password = "a};b";
  EXPECT_THROW(freeTdsConnectionString(braces, "x.udl"), DataLinkError);
}

}  // namespace
}  // namespace vx
