// Connection strings for the SQL Server drivers of both platforms.
#include "platform/connect/sql_server_driver.h"

#include <gtest/gtest.h>

#include "platform/connect/init_string.h"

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
  const std::vector<std::string> only18 = {"SQL Server", "ODBC Driver 18 for SQL Server"};
  const std::vector<std::string> clients = {"SQL Server", "SQL Native Client",
                                            "SQL Server Native Client 10.0",
                                            "SQL Server Native Client 11.0"};
  const struct {
    const char* provider;
    const char* dataSource;
    const std::vector<std::string>& installed;
    const char* driver;
  } cases[] = {
      // The OLE DB driver of major version 18 behaves as ODBC Driver 17 does.
      {"MSOLEDBSQL", "h", both, "ODBC Driver 17 for SQL Server"},
      {"MSOLEDBSQL", "h", only18, "ODBC Driver 18 for SQL Server"},
      {"MSOLEDBSQL19", "h", both, "ODBC Driver 18 for SQL Server"},
      {"MSOLEDBSQL19", "h", only17, "ODBC Driver 17 for SQL Server"},
      {"MSOLEDBSQL", "h", none, "SQL Server"},
      {"SQLOLEDB", "h", clients, "SQL Server"},
      {"SQLNCLI11", "h", both, "SQL Server"},
      {"SQLNCLI11", "h", clients, "SQL Server Native Client 11.0"},
      {"SQLNCLI10", "h", clients, "SQL Server Native Client 10.0"},
      {"SQLNCLI", "h", clients, "SQL Native Client"},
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

// Encryption as each provider does it, on each kind of driver: every cell of the README's table.
TEST(SqlServerDriver, WindowsEncryptionAsTheProviderDoesIt) {
  constexpr const char* k18 = "ODBC Driver 18 for SQL Server";
  constexpr const char* k17 = "ODBC Driver 17 for SQL Server";
  constexpr const char* kNc = "SQL Server Native Client 11.0";
  constexpr const char* kLegacy = "SQL Server";
  constexpr const char* kRefused = "!";
  struct Cell {
    const char* use;  // Use Encryption for Data; nullptr when not set
    bool trust;       // Trust Server Certificate
    const char* driver;
    const char* items;  // after SERVER, before Trusted_Connection; "!" for a refusal
  };
  const Cell older[] = {
      {nullptr, false, k17, ";Encrypt=no"},
      {nullptr, true, kNc, ";Encrypt=no"},
      {"False", true, k17, ";Encrypt=no"},
      {nullptr, false, k18, ";Encrypt=no;TrustServerCertificate=yes"},
      {"False", false, k18, ";Encrypt=no;TrustServerCertificate=yes"},
      {"False", false, kLegacy, ";Encrypt=no"},
      {"True", false, k17, ";Encrypt=yes;TrustServerCertificate=no"},
      {"True", false, kNc, ";Encrypt=yes;TrustServerCertificate=no"},
      {"True", false, k18, ";Encrypt=yes;TrustServerCertificate=no"},
      {"True", false, kLegacy, ";Encrypt=yes"},
      {"True", true, k17, ";Encrypt=yes;TrustServerCertificate=yes"},
      {"True", true, kNc, ";Encrypt=yes;TrustServerCertificate=yes"},
      {"True", true, k18, ";Encrypt=yes;TrustServerCertificate=yes"},
      {"True", true, kLegacy, kRefused},
  };
  const Cell version19[] = {
      {nullptr, false, k18, ";Encrypt=yes"},
      {"Mandatory", true, k18, ";Encrypt=yes;TrustServerCertificate=yes"},
      {"Optional", false, k18, ";Encrypt=no"},
      {"Optional", true, k18, ";Encrypt=no;TrustServerCertificate=yes"},
      {"Strict", false, k18, ";Encrypt=strict"},
      {nullptr, false, kLegacy, ";Encrypt=yes"},
      {nullptr, true, kLegacy, kRefused},
      {"Optional", false, kLegacy, kRefused},
      {"Strict", false, kLegacy, kRefused},
      {"Strict", false, k17, kRefused},
      {"Optional", true, k17, kRefused},
      {"Mandatory", true, k17, ";Encrypt=yes;TrustServerCertificate=yes"},
  };
  auto check = [](const char* provider, const Cell& c) {
    SqlServerSettings s = settings(provider, "h");
    if (c.use) {
      const std::string_view use = c.use;
      s.encrypt = use != "False" && use != "Optional";
      s.strictEncryption = use == "Strict";
    }
    s.trustServerCertificate = c.trust;
    const std::string trace = std::string(provider) + " " + (c.use ? c.use : "-") + " " +
                              (c.trust ? "trust" : "") + " " + c.driver;
    if (std::string_view(c.items) == kRefused) {
      try {
        windowsConnectionString(s, c.driver, "x.udl");
        ADD_FAILURE() << trace << ": not refused";
      } catch (const DataLinkError& e) {
        EXPECT_NE(std::string(e.what()).find("nainstalujte ovladač ODBC Driver 18 for SQL Server"),
                  std::string::npos)
            << trace << ": " << e.what();
      }
      return;
    }
    EXPECT_EQ(
        windowsConnectionString(s, c.driver, "x.udl"),
        std::string("DRIVER={") + c.driver + "};SERVER={h}" + c.items + ";Trusted_Connection=No")
        << trace;
  };
  for (const char* provider : {"SQLOLEDB", "SQLNCLI11", "MSOLEDBSQL"}) {
    for (const Cell& c : older) check(provider, c);
  }
  for (const Cell& c : version19) check("MSOLEDBSQL19", c);
  // The legacy driver gets nothing when an older provider's file says nothing, as before.
  EXPECT_EQ(windowsConnectionString(settings("SQLOLEDB", "h"), kLegacy, "x.udl"),
            "DRIVER={SQL Server};SERVER={h};Trusted_Connection=No");
  EXPECT_EQ(windowsConnectionString(settings("MSOLEDBSQL", "h"), kLegacy, "x.udl"),
            "DRIVER={SQL Server};SERVER={h};Encrypt=no;Trusted_Connection=No");
}

// Network Address takes the address's place wherever it stands in the file.
TEST(SqlServerDriver, NetworkAddressReplacesTheAddress) {
  const struct {
    const char* dataSource;
    const char* address;
    const char* expected;
  } cases[] = {
      {"SERVIS-PC\\SQLEXPRESS", "10.0.0.5", "10.0.0.5\\SQLEXPRESS"},
      {"SERVIS-PC\\SQLEXPRESS", "10.0.0.5,1500", "10.0.0.5,1500"},
      {"SERVIS-PC\\SQLEXPRESS,1433", "10.0.0.5", "10.0.0.5\\SQLEXPRESS,1433"},
      {"SERVIS-PC,1433", "10.0.0.5", "10.0.0.5,1433"},
      {"tcp:SERVIS-PC", "10.0.0.5", "tcp:10.0.0.5"},
      {"np:\\\\SERVIS-PC\\pipe\\sql\\query", "10.0.0.5", "np:10.0.0.5"},
      {"", "10.0.0.5", "10.0.0.5"},
      {"SERVIS-PC", "", "SERVIS-PC"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(withNetworkAddress(c.dataSource, c.address), c.expected) << c.dataSource;
  }
}

// Network Library as each driver takes it; a protocol the Data Source names itself wins.
TEST(SqlServerDriver, NetworkLibraryAsEachDriverTakesIt) {
  const struct {
    const char* library;
    const char* dataSource;
    const char* driver;
    const char* items;
  } cases[] = {
      {"DBMSSOCN", "h", "SQL Server", ";SERVER={h};Network=DBMSSOCN"},
      {"dbnmpntw", "h", "SQL Server Native Client 11.0", ";SERVER={h};Network=DBNMPNTW;Encrypt=no"},
      {"DBMSLPCN", "h", "SQL Native Client", ";SERVER={h};Network=DBMSLPCN;Encrypt=no"},
      {"DBMSSOCN", "h", "ODBC Driver 17 for SQL Server", ";SERVER={tcp:h};Encrypt=no"},
      {"DBNMPNTW", "h", "ODBC Driver 17 for SQL Server", ";SERVER={np:h};Encrypt=no"},
      {"DBMSLPCN", "h", "ODBC Driver 18 for SQL Server",
       ";SERVER={lpc:h};Encrypt=no;TrustServerCertificate=yes"},
      {"DBNMPNTW", "tcp:h,1433", "SQL Server", ";SERVER={tcp:h,1433}"},
      {"DBNMPNTW", "tcp:h,1433", "ODBC Driver 17 for SQL Server",
       ";SERVER={tcp:h,1433};Encrypt=no"},
  };
  for (const auto& c : cases) {
    SqlServerSettings s = settings("SQLOLEDB", c.dataSource);
    s.networkLibrary = c.library;
    EXPECT_EQ(windowsConnectionString(s, c.driver, "x.udl"),
              std::string("DRIVER={") + c.driver + "}" + c.items + ";Trusted_Connection=No")
        << c.library << " " << c.driver;
  }
  SqlServerSettings multiprotocol = settings("SQLOLEDB", "h");
  multiprotocol.networkLibrary = "DBMSRPCN";
  EXPECT_THROW(windowsConnectionString(multiprotocol, "SQL Server", "x.udl"), DataLinkError);
}

// Every other setting: the driver's keyword, dropped where it changes nothing the program relies
// on, or refused (naming the setting and the driver to install) for security and routing.
TEST(SqlServerDriver, EverySettingHasItsFateOnEachDriver) {
  using Field = std::optional<std::string> SqlServerSettings::*;
  constexpr const char* kRefused = "!";
  const struct {
    Field field;
    const char* value;
    const char* driver;
    const char* items;  // after SERVER (and Encrypt), "!" for a refusal
  } cases[] = {
      {&SqlServerSettings::failoverPartner, "ZALOHA", "SQL Server", kRefused},
      {&SqlServerSettings::failoverPartner, "ZALOHA", "SQL Native Client",
       ";Encrypt=no;Failover_Partner={ZALOHA}"},
      {&SqlServerSettings::failoverPartner, "ZALOHA", "ODBC Driver 17 for SQL Server",
       ";Encrypt=no;Failover_Partner={ZALOHA}"},
      {&SqlServerSettings::multiSubnetFailover, "True", "SQL Server Native Client 10.0", kRefused},
      {&SqlServerSettings::multiSubnetFailover, "True", "SQL Server Native Client 11.0",
       ";Encrypt=no;MultiSubnetFailover=Yes"},
      {&SqlServerSettings::multiSubnetFailover, "False", "SQL Server", ""},
      {&SqlServerSettings::intent, "ReadOnly", "SQL Server", kRefused},
      {&SqlServerSettings::intent, "ReadOnly", "ODBC Driver 17 for SQL Server",
       ";Encrypt=no;ApplicationIntent={ReadOnly}"},
      {&SqlServerSettings::intent, "ReadWrite", "SQL Server", ""},
      {&SqlServerSettings::mars, "True", "SQL Server", ""},
      {&SqlServerSettings::mars, "True", "SQL Native Client", ";Encrypt=no;MARS_Connection=Yes"},
      {&SqlServerSettings::serverSpn, "MSSQLSvc/h", "SQL Native Client", kRefused},
      {&SqlServerSettings::serverSpn, "MSSQLSvc/h", "SQL Server Native Client 10.0",
       ";Encrypt=no;ServerSPN={MSSQLSvc/h}"},
      {&SqlServerSettings::failoverPartnerSpn, "MSSQLSvc/z", "SQL Server", kRefused},
      {&SqlServerSettings::hostNameInCertificate, "h.firma.cz", "ODBC Driver 17 for SQL Server",
       kRefused},
      {&SqlServerSettings::hostNameInCertificate, "h.firma.cz", "ODBC Driver 18 for SQL Server",
       ";Encrypt=no;TrustServerCertificate=yes;HostnameInCertificate={h.firma.cz}"},
      {&SqlServerSettings::serverCertificate, "c:\\h.cer", "ODBC Driver 17 for SQL Server",
       kRefused},
      {&SqlServerSettings::authentication, "ActiveDirectoryPassword", "SQL Server", kRefused},
      {&SqlServerSettings::authentication, "ActiveDirectoryPassword",
       "ODBC Driver 17 for SQL Server", ";Encrypt=no;Authentication={ActiveDirectoryPassword}"},
      {&SqlServerSettings::connectRetryCount, "3", "SQL Server", ""},
      {&SqlServerSettings::connectRetryCount, "3", "ODBC Driver 17 for SQL Server",
       ";Encrypt=no;ConnectRetryCount={3}"},
      {&SqlServerSettings::networkIpResolution, "False", "ODBC Driver 17 for SQL Server",
       ";Encrypt=no;TransparentNetworkIPResolution=Disabled"},
      {&SqlServerSettings::networkIpResolution, "False", "SQL Server", ""},
      {&SqlServerSettings::oldPassword, "Stare-Jq8", "ODBC Driver 18 for SQL Server", kRefused},
      {&SqlServerSettings::language, "čeština", "SQL Server", ";Language={čeština}"},
  };
  for (const auto& c : cases) {
    SqlServerSettings s = settings("SQLOLEDB", "h");
    s.*c.field = c.value;
    const std::string trace = std::string(c.value) + " on " + c.driver;
    if (std::string_view(c.items) == kRefused) {
      try {
        windowsConnectionString(s, c.driver, "x.udl");
        ADD_FAILURE() << trace << ": not refused";
      } catch (const DataLinkError& e) {
        EXPECT_NE(std::string(e.what()).find("' ovladač " + std::string(c.driver) +
                                             " nepodporuje; nainstalujte ovladač ODBC Driver 18 "
                                             "for SQL Server"),
                  std::string::npos)
            << trace << ": " << e.what();
        EXPECT_EQ(std::string(e.what()).find(c.value), std::string::npos) << e.what();
      }
      continue;
    }
    EXPECT_EQ(
        windowsConnectionString(s, c.driver, "x.udl"),
        std::string("DRIVER={") + c.driver + "};SERVER={h}" + c.items + ";Trusted_Connection=No")
        << trace;
  }
}

// The provider's own driver is named when another is used; Packet Size becomes the attribute.
TEST(SqlServerDriver, WindowsConnectionSaysWhichDriverWasWanted) {
  SqlServerSettings s = settings("SQLNCLI11", "h");
  s.packetSize = "8192";
  const DriverConnection legacy = windowsDriverConnection(s, {"SQL Server"}, "x.udl");
  EXPECT_EQ(legacy.driver, "SQL Server");
  EXPECT_EQ(legacy.wantedDriver, "SQL Server Native Client 11.0");
  EXPECT_EQ(legacy.packetSize, 8192u);
  EXPECT_EQ(legacy.connectionString.find("8192"), std::string::npos);
  const DriverConnection own =
      windowsDriverConnection(s, {"SQL Server", "SQL Server Native Client 11.0"}, "x.udl");
  EXPECT_EQ(own.driver, "SQL Server Native Client 11.0");
  EXPECT_EQ(own.wantedDriver, "");
  SqlServerSettings localDb = settings("SQLOLEDB", "(localdb)\\MSSQLLocalDB");
  EXPECT_EQ(
      windowsDriverConnection(localDb, {"ODBC Driver 17 for SQL Server"}, "x.udl").wantedDriver,
      "");
  for (const char* bad : {"abc", "511", "32768", "4096 B", ""}) {
    s.packetSize = bad;
    EXPECT_THROW(windowsDriverConnection(s, {"SQL Server"}, "x.udl"), DataLinkError) << bad;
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
  s.intent = "ReadWrite";
  s.packetSize = "8192";
  s.appName = "Vortamex";
  EXPECT_EQ(windowsConnectionString(s, "SQL Server", "x.udl"),
            "DRIVER={SQL Server};SERVER={server\\SQL2019,1433};DATABASE={servis};UID={sa};"
            "PWD={p;a}}ss};Encrypt=yes;APP={Vortamex};Trusted_Connection=No");
  s.trustServerCertificate = true;
  s.intent = "ReadOnly";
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
