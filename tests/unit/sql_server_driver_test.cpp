// The SQL Server driver for each provider on Windows, and the parts of a data link's address.
#include "platform/connect/sql_server_driver.h"

#include <gtest/gtest.h>

#include "platform/connect/init_string.h"

namespace vx {
namespace {

// Sets only the two fields that the driver choice varies by; the others keep their defaults, so a
// test adds what it needs, such as packetSize.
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
  // The installed member is a reference, so the driver lists above have to outlive this table. An
  // empty list still gives "SQL Server", and SQLNCLI11 without its own client falls back to it
  // even when ODBC Drivers 17 and 18 are there. A (localdb) source, in either spelling, takes 18
  // before 17 regardless of the provider.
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
    // LocalDB has no fallback to "SQL Server": with neither ODBC Driver 17 nor 18 the call throws,
    // and the message names the data link file it was given.
    windowsSqlServerDriver(localDb, {"SQL Server"}, "x.udl");
    FAIL() << "LocalDB without a driver that reaches it";
  } catch (const DataLinkError& e) {
    EXPECT_STREQ(e.what(),
                 "Chyba v souboru připojení 'x.udl': zdroj dat (localdb) vyžaduje ovladač ODBC "
                 "Driver 18 nebo 17 for SQL Server, který v systému není nainstalován.");
  }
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

// The provider's own driver is named when another is used; Packet Size becomes the attribute.
TEST(SqlServerDriver, WindowsConnectionSaysWhichDriverWasWanted) {
  SqlServerSettings s = settings("SQLNCLI11", "h");
  s.packetSize = "8192";
  const DriverConnection legacy = windowsDriverConnection(s, {"SQL Server"}, "x.udl");
  EXPECT_EQ(legacy.driver, "SQL Server");
  EXPECT_EQ(legacy.wantedDriver, "SQL Server Native Client 11.0");
  EXPECT_EQ(legacy.packetSize, 8192u);
  // The size travels as a number in its own field and must not show up in the connection string
  // too.
  EXPECT_EQ(legacy.connectionString.find("8192"), std::string::npos);
  const DriverConnection own =
      windowsDriverConnection(s, {"SQL Server", "SQL Server Native Client 11.0"}, "x.udl");
  EXPECT_EQ(own.driver, "SQL Server Native Client 11.0");
  EXPECT_EQ(own.wantedDriver, "");
  SqlServerSettings localDb = settings("SQLOLEDB", "(localdb)\\MSSQLLocalDB");
  // No wanted driver is reported for LocalDB: the provider is SQLOLEDB, yet using ODBC Driver 17
  // does not count as a replacement.
  EXPECT_EQ(
      windowsDriverConnection(localDb, {"ODBC Driver 17 for SQL Server"}, "x.udl").wantedDriver,
      "");
  // 511 and 32768 lie on either side of the accepted 8192, "4096 B" has text after its number, and
  // "abc" has no number. An empty value is refused too, while a size that was never set, as for
  // localDb above, raises no error.
  for (const char* bad : {"abc", "511", "32768", "4096 B", ""}) {
    s.packetSize = bad;
    EXPECT_THROW(windowsDriverConnection(s, {"SQL Server"}, "x.udl"), DataLinkError) << bad;
  }
}

}  // namespace
}  // namespace vx
