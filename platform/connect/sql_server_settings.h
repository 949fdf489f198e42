// The connection settings of a SQL Server provider's data link, as the drivers' rules and the
// connection-string builder take them.
#pragma once

#include <optional>
#include <string>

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

// One of the optional settings, for the tables that say what each driver does with it.
using SqlServerSetting = std::optional<std::string> SqlServerSettings::*;

}  // namespace vx
