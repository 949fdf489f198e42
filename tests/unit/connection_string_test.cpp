// The ODBC connection strings the program builds: every form, byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/connect/data_link.h"
#include "platform/connect/init_string.h"
#include "platform/connect/sql_server_driver.h"

namespace vx {
namespace {

using Field = std::optional<std::string> SqlServerSettings::*;

constexpr const char* kLegacy = "SQL Server";
constexpr const char* kNc9 = "SQL Native Client";
constexpr const char* kNc10 = "SQL Server Native Client 10.0";
constexpr const char* kNc11 = "SQL Server Native Client 11.0";
constexpr const char* k17 = "ODBC Driver 17 for SQL Server";
constexpr const char* k18 = "ODBC Driver 18 for SQL Server";

// Every setting a data link can give, each with a value no driver refuses for its form.
SqlServerSettings everySetting() {
  SqlServerSettings s;
  s.provider = "SQLOLEDB";
  s.dataSource = "SERVIS-PC\\SQLEXPRESS";
  s.encrypt = true;
  s.database = "vortamex";
  s.user = "sa";
  s.password = "p;a}ss";
  s.appName = "Vortamex";
  s.workstation = "DILNA";
  s.packetSize = "4096";
  s.language = "čeština";
  s.intent = "ReadOnly";
  s.mars = "True";
  s.serverSpn = "MSSQLSvc/h";
  s.attachFile = "C:\\db.mdf";
  s.hostNameInCertificate = "h.firma.cz";
  s.networkLibrary = "DBNMPNTW";
  s.failoverPartner = "ZALOHA";
  s.failoverPartnerSpn = "MSSQLSvc/z";
  s.multiSubnetFailover = "Yes";
  s.connectRetryCount = "3";
  s.connectRetryInterval = "10";
  s.networkIpResolution = "False";
  s.authentication = "ActiveDirectoryPassword";
  s.serverCertificate = "c:\\h.cer";
  return s;
}

// Every setting at once on each driver: the settings it refuses, in the order it names them
// (each left out in turn), and the string it gets for the rest.
TEST(ConnectionString, EachWindowsDriverWithEverySetting) {
  const std::pair<std::string_view, Field> refusable[] = {
      {"Application Intent", &SqlServerSettings::intent},
      {"Server SPN", &SqlServerSettings::serverSpn},
      {"Failover Partner", &SqlServerSettings::failoverPartner},
      {"Failover Partner SPN", &SqlServerSettings::failoverPartnerSpn},
      {"MultiSubnetFailover", &SqlServerSettings::multiSubnetFailover},
      {"Host Name In Certificate", &SqlServerSettings::hostNameInCertificate},
      {"Server Certificate", &SqlServerSettings::serverCertificate},
      {"Authentication", &SqlServerSettings::authentication},
  };
  const struct {
    const char* driver;
    const char* refused;
    const char* expected;
  } rows[] = {
      {kLegacy,
       "Application Intent, Server SPN, Failover Partner, Failover Partner SPN, "
       "MultiSubnetFailover, Host Name In Certificate, Server Certificate, Authentication",
       "DRIVER={SQL Server};SERVER={SERVIS-PC\\SQLEXPRESS};Network=DBNMPNTW;DATABASE={vortamex};"
       "UID={sa};PWD={p;a}}ss};Encrypt=yes;APP={Vortamex};WSID={DILNA};Language={čeština};"
       "AttachDBFileName={C:\\db.mdf};Trusted_Connection=No"},
      {kNc9,
       "Application Intent, Server SPN, Failover Partner SPN, MultiSubnetFailover, Host Name In "
       "Certificate, Server Certificate, Authentication",
       "DRIVER={SQL Native Client};SERVER={SERVIS-PC\\SQLEXPRESS};Network=DBNMPNTW;"
       "DATABASE={vortamex};UID={sa};PWD={p;a}}ss};Encrypt=yes;TrustServerCertificate=no;"
       "APP={Vortamex};WSID={DILNA};Language={čeština};AttachDBFileName={C:\\db.mdf};"
       "MARS_Connection=Yes;Failover_Partner={ZALOHA};Trusted_Connection=No"},
      {kNc10,
       "Application Intent, MultiSubnetFailover, Host Name In Certificate, Server Certificate, "
       "Authentication",
       "DRIVER={SQL Server Native Client 10.0};SERVER={SERVIS-PC\\SQLEXPRESS};Network=DBNMPNTW;"
       "DATABASE={vortamex};UID={sa};PWD={p;a}}ss};Encrypt=yes;TrustServerCertificate=no;"
       "APP={Vortamex};WSID={DILNA};Language={čeština};AttachDBFileName={C:\\db.mdf};"
       "MARS_Connection=Yes;ServerSPN={MSSQLSvc/h};Failover_Partner={ZALOHA};"
       "FailoverPartnerSPN={MSSQLSvc/z};Trusted_Connection=No"},
      {kNc11, "Host Name In Certificate, Server Certificate, Authentication",
       "DRIVER={SQL Server Native Client 11.0};SERVER={SERVIS-PC\\SQLEXPRESS};Network=DBNMPNTW;"
       "DATABASE={vortamex};UID={sa};PWD={p;a}}ss};Encrypt=yes;TrustServerCertificate=no;"
       "APP={Vortamex};WSID={DILNA};Language={čeština};AttachDBFileName={C:\\db.mdf};"
       "ApplicationIntent={ReadOnly};MARS_Connection=Yes;ServerSPN={MSSQLSvc/h};"
       "Failover_Partner={ZALOHA};FailoverPartnerSPN={MSSQLSvc/z};MultiSubnetFailover=Yes;"
       "ConnectRetryCount={3};ConnectRetryInterval={10};Trusted_Connection=No"},
      {k17, "Host Name In Certificate, Server Certificate",
       "DRIVER={ODBC Driver 17 for SQL Server};SERVER={np:SERVIS-PC\\SQLEXPRESS};"
       "DATABASE={vortamex};UID={sa};PWD={p;a}}ss};Encrypt=yes;TrustServerCertificate=no;"
       "APP={Vortamex};WSID={DILNA};Language={čeština};AttachDBFileName={C:\\db.mdf};"
       "ApplicationIntent={ReadOnly};MARS_Connection=Yes;ServerSPN={MSSQLSvc/h};"
       "Failover_Partner={ZALOHA};FailoverPartnerSPN={MSSQLSvc/z};MultiSubnetFailover=Yes;"
       "Authentication={ActiveDirectoryPassword};ConnectRetryCount={3};"
       "ConnectRetryInterval={10};TransparentNetworkIPResolution=Disabled;Trusted_Connection=No"},
      {k18, "",
       "DRIVER={ODBC Driver 18 for SQL Server};SERVER={np:SERVIS-PC\\SQLEXPRESS};"
       "DATABASE={vortamex};UID={sa};PWD={p;a}}ss};Encrypt=yes;TrustServerCertificate=no;"
       "APP={Vortamex};WSID={DILNA};Language={čeština};AttachDBFileName={C:\\db.mdf};"
       "ApplicationIntent={ReadOnly};MARS_Connection=Yes;ServerSPN={MSSQLSvc/h};"
       "Failover_Partner={ZALOHA};FailoverPartnerSPN={MSSQLSvc/z};MultiSubnetFailover=Yes;"
       "HostnameInCertificate={h.firma.cz};ServerCertificate={c:\\h.cer};"
       "Authentication={ActiveDirectoryPassword};ConnectRetryCount={3};"
       "ConnectRetryInterval={10};TransparentNetworkIPResolution=Disabled;Trusted_Connection=No"},
  };
  const std::string prefix = "Chyba v souboru připojení 'x.udl': nastavení '";
  for (const auto& row : rows) {
    SqlServerSettings s = everySetting();
    std::string refused;
    std::string text;
    for (std::size_t tries = 0; text.empty() && tries <= std::size(refusable); ++tries) {
      try {
        text = windowsConnectionString(s, row.driver, "x.udl");
      } catch (const DataLinkError& e) {
        const std::string message = e.what();
        ASSERT_EQ(message.rfind(prefix, 0), 0u) << message;
        const std::string name =
            message.substr(prefix.size(), message.find('\'', prefix.size()) - prefix.size());
        EXPECT_EQ(message, prefix + name + "' ovladač " + row.driver +
                               " nepodporuje; nainstalujte ovladač ODBC Driver 18 for SQL Server.");
        bool known = false;
        for (const auto& [setting, field] : refusable) {
          if (setting != name) continue;
          known = true;
          s.*field = std::nullopt;
        }
        ASSERT_TRUE(known) << message;
        refused += (refused.empty() ? "" : ", ") + name;
      }
    }
    EXPECT_EQ(refused, row.refused) << row.driver;
    EXPECT_EQ(text, row.expected) << row.driver;
  }
}

// The encryption items of every provider on every driver, for each file setting: "no/yes" is
// Encrypt=no;TrustServerCertificate=yes, "" no item, "!use" and "!trust" the refusal of Use
// Encryption for Data or Trust Server Certificate.
TEST(ConnectionString, EncryptionOfEveryProviderOnEveryDriver) {
  const std::vector<std::string> older = {"SQLOLEDB", "SQLNCLI", "SQLNCLI10", "SQLNCLI11"};
  std::vector<std::string> olderAndMsoledbsql = older;
  olderAndMsoledbsql.push_back("MSOLEDBSQL");
  const std::vector<std::string> middle = {kNc9, kNc10, kNc11, k17};
  const struct {
    std::vector<std::string> providers;
    std::vector<std::string> drivers;
    // Not set, False (Optional), True (Mandatory), Strict; each without and with trust.
    const char* cells[8];
  } rows[] = {
      {older, {kLegacy}, {"", "", "no", "no", "yes", "!trust", "!use", "!use"}},
      {{"MSOLEDBSQL"}, {kLegacy}, {"no", "no", "no", "no", "yes", "!trust", "!use", "!use"}},
      {olderAndMsoledbsql, middle, {"no", "no", "no", "no", "yes/no", "yes/yes", "!use", "!use"}},
      {olderAndMsoledbsql,
       {k18},
       {"no/yes", "no/yes", "no/yes", "no/yes", "yes/no", "yes/yes", "strict", "strict/yes"}},
      {{"MSOLEDBSQL19"},
       {kLegacy},
       {"yes", "!trust", "!use", "!use", "yes", "!trust", "!use", "!use"}},
      {{"MSOLEDBSQL19"},
       middle,
       {"yes", "yes/yes", "!use", "!use", "yes", "yes/yes", "!use", "!use"}},
      {{"MSOLEDBSQL19"},
       {k18},
       {"yes", "yes/yes", "no", "no/yes", "yes", "yes/yes", "strict", "strict/yes"}},
  };
  std::size_t pairs = 0;
  for (const auto& row : rows) {
    for (const std::string& provider : row.providers) {
      for (const std::string& driver : row.drivers) {
        ++pairs;
        for (int cell = 0; cell < 8; ++cell) {
          SqlServerSettings s;
          s.provider = provider;
          s.dataSource = "h";
          if (cell / 2 == 1) s.encrypt = false;
          if (cell / 2 >= 2) s.encrypt = true;
          s.strictEncryption = cell / 2 == 3;
          s.trustServerCertificate = cell % 2 == 1;
          const std::string expected = row.cells[cell];
          const std::string trace = provider + " on " + driver + ", cell " + std::to_string(cell);
          if (expected.starts_with("!")) {
            const std::string setting =
                expected == "!use" ? "Use Encryption for Data" : "Trust Server Certificate";
            try {
              windowsConnectionString(s, driver, "x.udl");
              ADD_FAILURE() << trace << ": not refused";
            } catch (const DataLinkError& e) {
              EXPECT_EQ(std::string(e.what()),
                        "Chyba v souboru připojení 'x.udl': nastavení '" + setting + "' ovladač " +
                            driver +
                            " nepodporuje; nainstalujte ovladač ODBC Driver 18 for SQL Server.")
                  << trace;
            }
            continue;
          }
          std::string items;
          if (!expected.empty()) {
            const auto slash = expected.find('/');
            items = ";Encrypt=" + expected.substr(0, slash);
            if (slash != std::string::npos)
              items += ";TrustServerCertificate=" + expected.substr(slash + 1);
          }
          EXPECT_EQ(windowsConnectionString(s, driver, "x.udl"),
                    "DRIVER={" + driver + "};SERVER={h}" + items + ";Trusted_Connection=No")
              << trace;
        }
      }
    }
  }
  EXPECT_EQ(pairs, 36u) << "every provider with every driver, once";
}

TEST(ConnectionString, FreeTdsWithEverySetting) {
  SqlServerSettings windowsLogin = everySetting();
  windowsLogin.trusted = true;
  windowsLogin.encrypt = false;
  windowsLogin.dataSource = "tcp:localhost,1500";
  SqlServerSettings bare;
  bare.provider = "SQLOLEDB";
  bare.dataSource = " ";
  bare.trusted = true;
  const std::pair<SqlServerSettings, const char*> rows[] = {
      {everySetting(),
       "DRIVER=FreeTDS;Server={SERVIS-PC\\SQLEXPRESS};Database={vortamex};UID={sa};"
       "PWD={p;a}ss};Encryption=require;APP={Vortamex};WSID={DILNA};PacketSize={4096};"
       "Language={čeština};ApplicationIntent={ReadOnly};MARS_Connection={True};"
       "ServerSPN={MSSQLSvc/h};AttachDbFilename={C:\\db.mdf};TDS_Version=7.4;"
       "ClientCharset=UTF-8"},
      {windowsLogin,
       "DRIVER=FreeTDS;Server={127.0.0.1};Port=1500;Database={vortamex};Trusted_Connection=Yes;"
       "Encryption=off;APP={Vortamex};WSID={DILNA};PacketSize={4096};Language={čeština};"
       "ApplicationIntent={ReadOnly};MARS_Connection={True};ServerSPN={MSSQLSvc/h};"
       "AttachDbFilename={C:\\db.mdf};TDS_Version=7.4;ClientCharset=UTF-8"},
      {bare,
       "DRIVER=FreeTDS;Server={127.0.0.1};Trusted_Connection=Yes;TDS_Version=7.4;"
       "ClientCharset=UTF-8"},
  };
  for (const auto& [settings, expected] : rows) {
    EXPECT_EQ(freeTdsConnectionString(settings, "x.udl"), expected);
  }
}

// MSDASQL strings by both rules, with what they name to connect to.
TEST(ConnectionString, MsdasqlByEachRule) {
  const struct {
    const char* properties;  // after "Provider=MSDASQL.1;"
    const char* freeTds;
    const char* standard;
    const char* driver;
    const char* dsn;
    const char* fileDsn;
  } rows[] = {
      {"Extended Properties=\"DRIVER={SQL Server};SERVER=h\";User ID=sa;Password=p;"
       "Initial Catalog=d",
       "DRIVER={SQL Server};SERVER=h;UID={sa};PWD={p};DATABASE={d};TDS_Version=7.4;"
       "ClientCharset=UTF-8",
       "DRIVER={SQL Server};SERVER=h;UID={sa};PWD={p};DATABASE={d};", "SQL Server", "", ""},
      {"Extended Properties=\"dsn=s;uid=x;Pwd=y;database=z;tds_version=8;clientcharset=q\";"
       "User ID=sa;Password=p;Initial Catalog=d",
       "dsn=s;uid=x;Pwd=y;database=z;tds_version=8;clientcharset=q",
       "dsn=s;uid=x;Pwd=y;database=z;tds_version=8;clientcharset=q", "", "s", ""},
      {"Extended Properties=\"  DSN = q  ;\";Data Source=Servis;Password=\"a}b\"",
       "DSN = q  ;PWD={a}b};TDS_Version=7.4;ClientCharset=UTF-8", "DSN = q  ;PWD={a}}b};", "",
       " q  ", ""},
      {"Extended Properties=\"Driver=x;DSN=y\";Data Source=Servis;User ID=\"\"",
       "Driver=x;DSN=y;TDS_Version=7.4;ClientCharset=UTF-8", "Driver=x;DSN=y", "", "y", ""},
      {"Extended Properties=\"FILEDSN=f.dsn;Password=z\";Password=p",
       "FILEDSN=f.dsn;Password=z;TDS_Version=7.4;ClientCharset=UTF-8", "FILEDSN=f.dsn;Password=z",
       "", "", "f.dsn"},
      {"Data Source=Servis;Password=\"{p}\";Initial Catalog=\"ž ř\"",
       "DSN=Servis;PWD={{p}};DATABASE={ž ř};TDS_Version=7.4;ClientCharset=UTF-8",
       "DSN=Servis;PWD={{p}}};DATABASE={ž ř};", "", "Servis", ""},
  };
  for (const auto& row : rows) {
    const DataLink link = parseInitString(std::string("Provider=MSDASQL.1;") + row.properties, {});
    const OdbcConnectSettings tds = msdasqlToOdbc(link, "f.udl", OdbcQuoting::FreeTds);
    EXPECT_EQ(tds.connectionString, row.freeTds) << row.properties;
    EXPECT_EQ(tds.driver, row.driver) << row.properties;
    EXPECT_EQ(tds.dsn, row.dsn) << row.properties;
    EXPECT_EQ(tds.fileDsn, row.fileDsn) << row.properties;
    EXPECT_EQ(msdasqlToOdbc(link, "f.udl", OdbcQuoting::Standard).connectionString, row.standard)
        << row.properties;
  }
}

}  // namespace
}  // namespace vx
