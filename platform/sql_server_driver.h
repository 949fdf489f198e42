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
  std::string provider;  // upper case, without ".1": SQLOLEDB, SQLNCLI11, MSOLEDBSQL, ...
  std::string server;    // host, or host\instance
  std::optional<int> port;
  bool trusted = false;                 // a Windows login
  std::optional<bool> encrypt;          // Use Encryption for Data
  bool strictEncryption = false;        // ... = Strict (TDS 8)
  bool trustServerCertificate = false;  // Trust Server Certificate
  std::optional<std::string> database, user, password, appName, workstation, packetSize, language,
      intent, mars, serverSpn, attachFile, hostNameInCertificate;
};

// The connection string for this platform's driver: FreeTDS on POSIX; on Windows the newest
// installed "ODBC Driver 18/17 for SQL Server" for MSOLEDBSQL*, else "SQL Server". Throws
// DataLinkError naming fileName for a value the driver's syntax cannot carry; the message never
// holds a value from the file.
std::string sqlServerConnectionString(const SqlServerSettings& settings, std::string_view fileName);

// "DRIVER=FreeTDS;..." ending in "TDS_Version=7.4;ClientCharset=UTF-8", every value from the file
// in braces; a value with "};" or NUL is refused (FreeTDS has no escape for it).
std::string freeTdsConnectionString(const SqlServerSettings& settings, std::string_view fileName);

// The Windows driver for a provider, from the names of the installed drivers: MSOLEDBSQL and
// MSOLEDBSQL19 take "ODBC Driver 18 for SQL Server", else 17, when installed; everything else,
// and those when neither is, "SQL Server", which every Windows has.
std::string windowsSqlServerDriver(std::string_view provider,
                                   const std::vector<std::string>& installedDrivers);

// "DRIVER={name};SERVER={host,port};...;Trusted_Connection=Yes|No" with only the keywords that
// driver documents; braced values with '}' doubled, as the ODBC rule has it. Encryption and
// certificate settings of the file are carried over (the legacy driver knows no certificate trust).
// Throws DataLinkError for a NUL in a value or for strict encryption with a driver that lacks it.
std::string windowsConnectionString(const SqlServerSettings& settings, std::string_view driver,
                                    std::string_view fileName);

}  // namespace vx
