// What each SQL Server provider and ODBC driver does with a data link's settings, as tables: the
// provider's own Windows driver, each setting's keyword (or fate) on each driver, and the
// encryption each provider asks of each kind of driver. The connection-string builder and the
// choice of driver read them; docs/connections.md's tables say the same for people.
#pragma once

#include <span>
#include <string_view>

#include "platform/connect/sql_server_settings.h"

namespace vx {

inline constexpr std::string_view kLegacyDriver = "SQL Server";
inline constexpr std::string_view kNativeClient9Driver = "SQL Native Client";
inline constexpr std::string_view kNativeClient10Driver = "SQL Server Native Client 10.0";
inline constexpr std::string_view kNativeClient11Driver = "SQL Server Native Client 11.0";
inline constexpr std::string_view kOdbc17Driver = "ODBC Driver 17 for SQL Server";
inline constexpr std::string_view kOdbc18Driver = "ODBC Driver 18 for SQL Server";

// The kinds of Windows driver, as bits, so that a row names a set of them.
enum DriverKind : unsigned {
  kLegacyKind = 1,
  kNativeClient9Kind = 2,
  kNativeClient10Kind = 4,
  kNativeClient11Kind = 8,
  kOdbc17Kind = 16,
  kOdbc18Kind = 32,
  kNativeClients = kNativeClient9Kind | kNativeClient10Kind | kNativeClient11Kind,
  kOdbcDrivers = kOdbc17Kind | kOdbc18Kind,
  kEveryDriver = kLegacyKind | kNativeClients | kOdbcDrivers,
};

// A driver's kind by its name; a name not listed counts as the legacy driver, which takes the
// fewest keywords.
DriverKind driverKind(std::string_view driver);

// The SQL Server providers, as bits for the encryption table.
enum ProviderKind : unsigned {
  kSqlOledb = 1,
  kSqlNcli = 2,
  kSqlNcli10 = 4,
  kSqlNcli11 = 8,
  kMsOledbSql = 16,  // major version 18: it behaves as ODBC Driver 17 does
  kMsOledbSql19 = 32,
};

// A SQL Server provider and its ODBC driver on Windows.
struct ProviderRule {
  std::string_view provider;  // upper case, without ".1"
  ProviderKind kind;
  std::string_view ownDriver;  // the one that ships with it
  std::string_view standIn;    // taken before "SQL Server" when ownDriver is missing; may be empty
};

// The provider's row; nullptr for a provider that is not one of SQL Server's.
const ProviderRule* findProviderRule(std::string_view provider);

// True for a "(localdb)" Data Source, blanks before it ignored.
bool isLocalDb(std::string_view dataSource);

// The drivers that reach LocalDB, the preferred one first; the others cannot start an instance.
inline constexpr std::string_view kLocalDbDrivers[] = {kOdbc18Driver, kOdbc17Driver};

// A Network Library value and the protocol prefix of a Data Source that stands for it.
struct NetworkLibraryRule {
  std::string_view library;
  std::string_view prefix;
};

// The row of a Network Library value in any letter case; nullptr for one the drivers do not take.
const NetworkLibraryRule* findNetworkLibrary(std::string_view library);

// The drivers that take Network Library as Network=; the others get the protocol prefix.
inline constexpr unsigned kNetworkKeywordDrivers = kLegacyKind | kNativeClients;

// The protocol prefixes a Data Source may start with; Network Library does not override them.
inline constexpr std::string_view kProtocolPrefixes[] = {"tcp:", "np:", "lpc:", "admin:"};

// A setting FreeTDS takes as a keyword, its value braced; FreeTDS ignores the settings not listed.
struct FreeTdsKeyword {
  SqlServerSetting field;
  std::string_view setting;  // the data link's name, for messages
  std::string_view odbcKey;
};

// In the order they are written.
std::span<const FreeTdsKeyword> freeTdsKeywords();

// What happens to a setting on a Windows driver that has no keyword for it.
enum class Missing {
  Drop,    // the program does not rely on it: one statement at a time, no reconnects
  Refuse,  // security or routing: connecting without it would not be what the file asks
};

// How a setting's value is written.
enum class ValueForm {
  Braced,             // the value as written
  YesWhenTrue,        // "Yes" for True/yes/1; any other value leaves the setting out
  DisabledWhenFalse,  // "Disabled" for False/no/0; any other value leaves it out
  NotReadWrite,       // the value, unless it is the default ReadWrite
};

// A data-link setting and the Windows drivers that take it as a keyword (Data Source, the login,
// Network Library and encryption have rules of their own).
struct WindowsKeyword {
  SqlServerSetting field;
  std::string_view setting;  // the data link's name, for messages
  std::string_view odbcKey;
  unsigned drivers;  // DriverKind bits
  Missing missing;
  ValueForm form;
};

// In the order they are written.
std::span<const WindowsKeyword> windowsKeywords();

// What encryption items a Windows driver is given, so that it encrypts and checks the server's
// certificate as the file's provider would.
struct EncryptionItems {
  std::string_view encrypt{};  // the Encrypt= value; empty: no such item
  std::string_view trust{};    // the TrustServerCertificate= value; empty: no such item
  // The setting this driver cannot carry out as the provider would; empty when none. A refused
  // setting means the string must not be built.
  std::string_view refused{};
};

// The row of the encryption table for the settings' provider (a provider not listed counts as
// SQLOLEDB), their Use Encryption for Data and Trust Server Certificate, and the driver's kind.
EncryptionItems windowsEncryption(const SqlServerSettings& settings, DriverKind kind);

}  // namespace vx
