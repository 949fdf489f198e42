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
};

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

// The Windows driver for the settings, from the names of the installed drivers: a "(localdb)"
// data source, whatever the provider, and MSOLEDBSQL and MSOLEDBSQL19 take "ODBC Driver 18 for
// SQL Server", else 17, when installed; everything else, and MSOLEDBSQL* when neither is,
// "SQL Server", which every Windows has. Throws DataLinkError for LocalDB without either driver.
std::string windowsSqlServerDriver(const SqlServerSettings& settings,
                                   const std::vector<std::string>& installedDrivers,
                                   std::string_view fileName);

// "DRIVER={name};SERVER={data source};...;Trusted_Connection=Yes|No" with only the keywords that
// driver documents; braced values with '}' doubled, as the ODBC rule has it. The Data Source goes
// to the driver as written ("(local)" when empty), so the driver picks shared memory, named pipes
// or TCP and asks the SQL Browser itself. Encryption follows the file; when it says nothing,
// MSOLEDBSQL19 gets Encrypt=yes and MSOLEDBSQL (and any provider on the ODBC Driver 17/18)
// Encrypt=no, as the OLE DB providers default. Certificate trust is carried over (the legacy
// driver knows none). Throws DataLinkError for a NUL in a value or for strict encryption with a
// driver that lacks it.
std::string windowsConnectionString(const SqlServerSettings& settings, std::string_view driver,
                                    std::string_view fileName);

}  // namespace vx
