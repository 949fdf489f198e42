// Data-link (.udl) files: reading them into an ODBC connection for the FreeTDS driver, and
// writing them in the platform's own format.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/connect/connection_string.h"
#include "platform/connect/init_string.h"
#include "platform/connect/sql_server_driver.h"

namespace vx {

// What the ODBC layer needs to connect.
struct OdbcConnectSettings {
  std::string connectionString;
  // Connect Timeout from the data link (0 means no limit, as OLE DB has it); nothing when unset.
  std::optional<int> loginTimeoutSeconds;
  // What the string reaches, for people to read: the driver's name, or the data source name
  // (DSN) or file DSN that names it; empty when the string names none.
  std::string driver, dsn, fileDsn;
  // The password and every PWD value of the string, to be masked in the driver's messages.
  std::vector<std::string> secrets;
  // Packet Size, for SQL_ATTR_PACKET_SIZE where the string does not carry it.
  std::optional<unsigned> packetSize;
  // The provider's own driver when it is not installed and `driver` is used instead.
  std::string wantedDriver;

  // The connection string with every PWD / Password value, and nothing else, replaced by "***",
  // the values split by the quoting rule of the driver that reads the string
  // (redactedConnectionString).
  std::string redacted(OdbcQuoting quoting = platformOdbcQuoting()) const;
};

// The properties of a data-link file's content: UTF-16LE with BOM FF FE, UTF-8 with or without
// BOM, or (not valid UTF-8) the workstation's ANSI code page; CR LF, LF or CR line ends. The
// first non-blank line must be "[oledb]"; lines starting with ';' are comments; the next line is
// the init string. Throws DataLinkError naming `fileName` for an empty file, UTF-16 big-endian or
// without a byte-order mark (saying how the system's editor saves it), broken UTF-16, a NUL
// character, a missing "[oledb]" or init-string line, or a malformed init string.
DataLink parseDataLink(std::string_view fileBytes, std::string_view fileName);

// Reads and parses a data-link file. Throws DataLinkError when it cannot be opened or read (with
// the system's reason) or parseDataLink rejects it.
DataLink readDataLink(const std::string& path);

// The ODBC connection for a data link. SQLOLEDB, SQLNCLI, SQLNCLI10, SQLNCLI11, MSOLEDBSQL and
// MSOLEDBSQL19 (optionally ".1", any case) become a connection string for this platform's SQL
// Server driver (sql_server_driver.h: FreeTDS on POSIX, the system's drivers on Windows), with
// their Extended Properties read as a provider string (the data link's own settings win) and the
// Network Address in place of the Data Source's address;
// MSDASQL is built by msdasqlToOdbc with this platform's quoting. Throws DataLinkError naming
// `fileName` (empty: a connection string) for a missing or unknown provider, a data source the
// platform's driver cannot reach, a bad port, timeout or packet size, an unknown encryption
// setting, a provider string the ODBC rule cannot read or with a key the providers do not know,
// a setting the chosen driver must refuse, or a value the driver's syntax cannot carry; the
// message never holds a value from the file.
OdbcConnectSettings dataLinkToOdbc(const DataLink& link, std::string_view fileName);

// An MSDASQL data link's ODBC connection: its Connect Timeout, and its string as
// msdasqlConnectionString builds it from Extended Properties, Data Source, User ID, Password and
// Initial Catalog, with the secrets to mask. Throws DataLinkError for a bad timeout and as
// msdasqlConnectionString does.
OdbcConnectSettings msdasqlToOdbc(const DataLink& link, std::string_view fileName,
                                  OdbcQuoting quoting);

// True when an "Integrated Security" value asks for a Windows login: SSPI, True or yes, in any
// letter case, blanks around ignored. Anything else is a SQL Server login (dataLinkToOdbc also
// refuses values other than False, no and empty).
bool isIntegratedLogin(std::string_view value);

// readDataLink followed by dataLinkToOdbc.
OdbcConnectSettings readDataLinkFile(const std::string& path);

// An ADO connection string: "FILE NAME=<path>" (keyword in any case; other items are ignored)
// reads that data-link file; an OLE DB string ("Provider=...;...") is converted directly.
// Throws DataLinkError as the functions above do, and for an empty string.
OdbcConnectSettings resolveConnectionString(std::string_view adoConnectionString);

// Writes the data link in the platform's format: UTF-16LE with BOM, "[oledb]", the comment line,
// the init string, each line ending in CR LF. On POSIX the file gets mode 0600 from its creation
// on (a temporary file in the same folder, renamed over the target), so a password in it is
// never readable by others; on Windows the folder's permissions apply. Throws DataLinkError when
// the properties cannot be written as an init string, a text is not valid UTF-8, or the file cannot
// be written; the target is then unchanged.
void writeDataLinkFile(const std::string& path, const DataLink& link);

// Writes the data link as writeDataLinkFile does, but only when nothing of that name exists: an
// existing file is never touched, and false is returned. Throws files::FileError with the
// system's reason when the file cannot be written (nothing is left behind), DataLinkError when
// the properties cannot be written as an init string.
bool createDataLinkFile(const std::string& path, const DataLink& link);

}  // namespace vx
