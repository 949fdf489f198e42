// The ODBC driver that reaches SQL Server on each platform, and its connection string for the
// settings of a data-link file.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vx {

// The connection settings of a SQL Server provider's data link, checked and trimmed where the
// format says so; a value that was absent or empty is nothing.
struct SqlServerSettings {
  std::string provider;    // upper case, without ".1": SQLOLEDB, SQLNCLI11, MSOLEDBSQL, ...
  std::string dataSource;  // the Data Source as written, blanks around it trimmed; may be empty
  bool trusted = false;    // a Windows login
  std::optional<bool> encrypt;          // Use Encryption for Data
  bool strictEncryption = false;        // ... = Strict (TDS 8)
  bool trustServerCertificate = false;  // Trust Server Certificate
  std::optional<std::string> database, user, password, appName, workstation, packetSize, language,
      intent, mars, serverSpn, attachFile, hostNameInCertificate;
  // Settings only the Windows drivers take (FreeTDS has no counterpart).
  std::optional<std::string> networkLibrary, failoverPartner, failoverPartnerSpn,
      multiSubnetFailover, connectRetryCount, connectRetryInterval, networkIpResolution,
      authentication, serverCertificate, oldPassword, accessToken;
};

// How a driver reads a braced value "{...}": FreeTDS ends it at the first "};" and has no escape
// for '}'; the ODBC rule (Windows drivers) writes a '}' inside as "}}".
enum class OdbcQuoting { FreeTds, Standard };

// The rule of this platform's drivers: FreeTds on POSIX, Standard on Windows.
OdbcQuoting platformOdbcQuoting();

// "{value}" by the rule; with FreeTds a value holding "};" cannot be written: nothing then.
std::optional<std::string> braceOdbcValue(std::string_view value, OdbcQuoting quoting);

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

// The connection for this platform's driver: FreeTDS on POSIX; on Windows the driver
// windowsSqlServerDriver picks from the installed ones. Throws DataLinkError naming fileName for
// a value the driver's syntax cannot carry or a data source the platform cannot reach; the
// message never holds a value from the file.
DriverConnection sqlServerConnection(const SqlServerSettings& settings, std::string_view fileName);

// "DRIVER=FreeTDS;..." ending in "TDS_Version=7.4;ClientCharset=UTF-8", every value from the file
// in braces; a value with "};" or NUL is refused (FreeTDS has no escape for it). The Data Source
// becomes Server and Port: "host", "host,port", "host\instance[,port]", a "tcp:" prefix dropped,
// ".", "(local)", "localhost" and an empty one this machine (127.0.0.1). Named pipes ("np:"),
// shared memory ("lpc:") and LocalDB are refused, as is a malformed port.
std::string freeTdsConnectionString(const SqlServerSettings& settings, std::string_view fileName);

// The ODBC driver that ships with the provider: "SQL Server Native Client 11.0" for SQLNCLI11,
// "... 10.0" for SQLNCLI10, "SQL Native Client" for SQLNCLI, "ODBC Driver 17 for SQL Server"
// for MSOLEDBSQL (major version 18 behaves as 17 does), "ODBC Driver 18 for SQL Server" for
// MSOLEDBSQL19, "SQL Server" for SQLOLEDB.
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

// "DRIVER={name};SERVER={data source};...;Trusted_Connection=Yes|No" with only the keywords that
// driver documents; braced values with '}' doubled, as the ODBC rule has it. The Data Source goes
// to the driver as written ("(local)" when empty), so the driver picks shared memory, named pipes
// or TCP and asks the SQL Browser itself; Network Library becomes Network= (legacy and Native
// Client drivers) or a tcp:/np:/lpc: prefix (ODBC Driver 17/18) unless the Data Source has one.
// Encryption is what the provider would do with the file on that kind of driver (README's
// table). Every other setting is carried as the driver's keyword, dropped where it changes
// nothing the program relies on, or refused when it is a security or routing setting the driver
// cannot take. Throws DataLinkError for a NUL in a value, an unknown Network Library, or such a
// refusal (the message names the setting and ODBC Driver 18 for SQL Server to install).
std::string windowsConnectionString(const SqlServerSettings& settings, std::string_view driver,
                                    std::string_view fileName);

}  // namespace vx
