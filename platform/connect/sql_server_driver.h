// The ODBC driver that reaches SQL Server on each platform, and the connection for the settings
// of a data-link file.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/connect/connection_string.h"
#include "platform/connect/sql_server_settings.h"

namespace vx {

// The rule of this platform's drivers: FreeTds on POSIX, Standard on Windows.
OdbcQuoting platformOdbcQuoting();

// A driver and the connection string for it.
struct DriverConnection {
  std::string driver;
  std::string connectionString;
  // The provider's own driver when another one is used (Windows); empty otherwise.
  std::string wantedDriver;
  // Packet Size, for SQL_ATTR_PACKET_SIZE (Windows; FreeTDS takes it in the string).
  std::optional<unsigned> packetSize;
};

// The Data Source with the Network Address put in place of its address, as OLE DB reads the two:
// a protocol prefix of the Data Source stays; the instance name and port stay unless the address
// carries a port. An empty address leaves the Data Source as it is.
std::string withNetworkAddress(std::string_view dataSource, std::string_view networkAddress);

// A Packet Size value: a whole number from 512 to 32767 (what SQL Server accepts). Throws
// DataLinkError naming fileName otherwise.
unsigned parsePacketSize(std::string_view value, std::string_view fileName);

// The connection for this platform's driver: FreeTDS on POSIX (freeTdsConnectionString); on
// Windows the driver windowsSqlServerDriver picks from the installed ones. Throws DataLinkError
// naming fileName for a value the driver's syntax cannot carry or a data source the platform
// cannot reach; the message never holds a value from the file.
DriverConnection sqlServerConnection(const SqlServerSettings& settings, std::string_view fileName);

// The ODBC driver that ships with the provider: "SQL Server Native Client 11.0" for SQLNCLI11,
// "... 10.0" for SQLNCLI10, "SQL Native Client" for SQLNCLI, "ODBC Driver 17 for SQL Server"
// for MSOLEDBSQL (major version 18 behaves as 17 does), "ODBC Driver 18 for SQL Server" for
// MSOLEDBSQL19, "SQL Server" for SQLOLEDB (driver_rules.h has the table).
std::string windowsProviderDriver(std::string_view provider);

// The Windows driver for the settings, from the names of the installed drivers: the provider's
// own driver when installed; else for MSOLEDBSQL ODBC Driver 18, for MSOLEDBSQL19 ODBC Driver 17;
// else "SQL Server", which every Windows has. A "(localdb)" data source, whatever the provider,
// takes ODBC Driver 18, else 17. Throws DataLinkError for LocalDB without either driver.
std::string windowsSqlServerDriver(const SqlServerSettings& settings,
                                   const std::vector<std::string>& installedDrivers,
                                   std::string_view fileName);

// The Windows connection for the settings with these drivers installed: windowsSqlServerDriver's
// choice, windowsConnectionString for it, the provider's own driver when another is used (not
// for LocalDB), and the Packet Size for the connection attribute. Throws DataLinkError as those
// do, and for a Packet Size parsePacketSize refuses.
DriverConnection windowsDriverConnection(const SqlServerSettings& settings,
                                         const std::vector<std::string>& installedDrivers,
                                         std::string_view fileName);

}  // namespace vx
