// ODBC connection strings: the one place that writes them (the FreeTDS, Windows-driver and MSDASQL
// forms) and reads them by each driver's quoting rule, so that a string is checked by the very
// rule it was written for.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/connect/init_string.h"
#include "platform/connect/sql_server_settings.h"

namespace vx {

// How a driver reads a braced value "{...}": FreeTDS ends it at the first "};" and has no escape
// for '}'; the ODBC rule (Windows drivers) writes a '}' inside as "}}".
enum class OdbcQuoting { FreeTds, Standard };

// "{value}" by the rule; with FreeTds a value holding "};" cannot be written: nothing then.
std::optional<std::string> braceOdbcValue(std::string_view value, OdbcQuoting quoting);

// Splits an ODBC connection string the way a driver does. FreeTds: "{value}" runs to the first
// "};"; Standard: "{value}" ends at a '}' that is not doubled ("}}" is one '}'), and text up to
// the next ';' is dropped. Anything else runs to the next ';'. Keys keep their spelling, without
// surrounding blanks.
std::vector<std::pair<std::string, std::string>> splitOdbcConnectionString(
    std::string_view s, OdbcQuoting quoting = OdbcQuoting::FreeTds);

// Splits an ODBC string the file gives (Extended Properties) as the driver will read it once the
// program's own items follow it. Throws DataLinkError naming `fileName` and the data-link key
// `label` where the driver would read something other than what is written: a '{' the rule never
// closes, text after a closing '}', a brace outside a value, a NUL; the message shows no value.
std::vector<std::pair<std::string, std::string>> splitWrittenOdbcString(std::string_view text,
                                                                        OdbcQuoting quoting,
                                                                        std::string_view fileName,
                                                                        std::string_view label);

// Splits a connection string the program built by the rule it was written for and checks that
// every item the program added (key, value) is there exactly once, whole, with its own value, and
// that the string fits the driver's call (32767 UTF-16 units). Throws DataLinkError naming
// `fileName` and the first key that fails; the message shows no value.
void checkBuiltConnectionString(std::string_view text, OdbcQuoting quoting,
                                const std::vector<std::pair<std::string, std::string>>& added,
                                std::string_view fileName);

// The values to mask in the driver's messages for this string: `password` (the data link's) and
// every PWD or Password value the driver reads, split by the rule; empty ones left out.
std::vector<std::string> connectionSecrets(std::string_view connectionString, OdbcQuoting quoting,
                                           const std::optional<std::string>& password);

// The connection string with every PWD / Password value, and nothing else, replaced by "***",
// the values split by the quoting rule of the driver that reads the string.
std::string redactedConnectionString(std::string_view connectionString, OdbcQuoting quoting);

// "DRIVER=FreeTDS;..." ending in "TDS_Version=7.4;ClientCharset=UTF-8", every value from the file
// in braces; a value with "};" or NUL is refused (FreeTDS has no escape for it). The Data Source
// becomes Server and Port: "host", "host,port", "host\instance[,port]", a "tcp:" prefix dropped,
// ".", "(local)", "localhost" and an empty one this machine (127.0.0.1). Named pipes ("np:"),
// shared memory ("lpc:") and LocalDB are refused, as is a malformed port. Throws DataLinkError
// naming fileName; the message never holds a value from the file.
std::string freeTdsConnectionString(const SqlServerSettings& settings, std::string_view fileName);

// "DRIVER={name};SERVER={data source};...;Trusted_Connection=Yes|No" with only the keywords that
// driver documents; braced values with '}' doubled, as the ODBC rule has it. The Data Source goes
// to the driver as written ("(local)" when empty), so the driver picks shared memory, named pipes
// or TCP and asks the SQL Browser itself; Network Library becomes Network= (legacy and Native
// Client drivers) or a tcp:/np:/lpc: prefix (ODBC Driver 17/18) unless the Data Source has one.
// Encryption is what the provider would do with the file on that kind of driver
// (docs/connections.md's table). Every other setting is carried as the driver's keyword, dropped
// where it changes nothing the program relies on, or refused when it is a security or routing
// setting the driver cannot take (driver_rules.h). Throws DataLinkError for a NUL in a value, an
// unknown Network Library, or such a refusal (the message names the setting and ODBC Driver 18 for
// SQL Server to install).
std::string windowsConnectionString(const SqlServerSettings& settings, std::string_view driver,
                                    std::string_view fileName);

// What an MSDASQL data link gives its ODBC string: Extended Properties and Data Source with the
// blanks around them trimmed, and the login (absent or empty: not given).
struct MsdasqlSettings {
  std::string extendedProperties, dataSource;
  std::optional<std::string> user, password, catalog;
};

// The string, and what it reaches: the DSN, DRIVER or FILEDSN it names (at most one of them).
struct MsdasqlConnection {
  std::string connectionString, driver, dsn, fileDsn;
};

// The string as MSDASQL builds it: the Extended Properties first, then DSN=<Data Source> unless
// they name a DSN, DRIVER or FILEDSN, then UID, PWD and DATABASE from User ID, Password and
// Initial Catalog unless they name them; with FreeTds quoting also TDS_Version=7.4 and
// ClientCharset=UTF-8 unless they name them. The DSN goes as written, the values beside it braced
// by the quoting rule. Throws DataLinkError naming `fileName` when neither a Data Source nor
// Extended Properties give something to connect to, for a DSN name with ';', '{', '}' or NUL (no
// DSN can have them), for a NUL, (FreeTds) for a value that rule cannot carry, for Extended
// Properties splitWrittenOdbcString refuses, and when checkBuiltConnectionString refuses the
// result.
MsdasqlConnection msdasqlConnectionString(const MsdasqlSettings& settings, OdbcQuoting quoting,
                                          std::string_view fileName);

}  // namespace vx
