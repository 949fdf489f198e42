// Connection strings for the SQL Server drivers of both platforms.
#include "platform/sql_server_driver.h"

#include <gtest/gtest.h>

#include "platform/init_string.h"

namespace vx {
namespace {

SqlServerSettings sqlLogin() {
  SqlServerSettings s;
  s.provider = "SQLOLEDB";
  s.server = "server\\SQL2019";
  s.port = 1433;
  s.database = "servis";
  s.user = "sa";
  s.password = "p;a}ss";
  return s;
}

TEST(SqlServerDriver, WindowsDriverForEachProvider) {
  const std::vector<std::string> none;
  const std::vector<std::string> both = {"SQL Server", "ODBC Driver 17 for SQL Server",
                                         "ODBC Driver 18 for SQL Server"};
  const std::vector<std::string> only17 = {"SQL Server", "ODBC Driver 17 for SQL Server"};
  const struct {
    const char* provider;
    const std::vector<std::string>& installed;
    const char* driver;
  } cases[] = {
      {"MSOLEDBSQL", both, "ODBC Driver 18 for SQL Server"},
      {"MSOLEDBSQL19", only17, "ODBC Driver 17 for SQL Server"},
      {"MSOLEDBSQL", none, "SQL Server"},
      {"SQLOLEDB", both, "SQL Server"},
      {"SQLNCLI11", both, "SQL Server"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(windowsSqlServerDriver(c.provider, c.installed), c.driver) << c.provider;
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
  windowsLogin.port.reset();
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
  SqlServerSettings braces = sqlLogin();
  braces.password = "a};b";
  EXPECT_THROW(freeTdsConnectionString(braces, "x.udl"), DataLinkError);
}

}  // namespace
}  // namespace vx
