// Server operations over the data-access components.
#include "source/server_connection.h"

namespace vx {

// Runs the server operations over one ADO connection, one command and two queries. Both connect
// paths return early when connected; otherwise they open the session from the data-link file and
// send the date settings, differing only in how a failed open is reported. The listing has its own
// query, while the two existence checks share AdoQuery1pom, so each check replaces the SQL and
// rows of the one before.
ServerConnection::ServerConnection(std::string dataLinkPath)
    : dataLinkPath_(std::move(dataLinkPath)) {}

bool ServerConnection::pripojksql() {
  if (ADOConnection1.Connected()) return true;
  try {
    openSession();
  } catch (...) {
    // A failed connect is answered by the caller's own message; the reason is not shown.
    return false;
  }
  applyDateSettings();
  return true;
}

void ServerConnection::connect() {
  if (ADOConnection1.Connected()) return;
  openSession();
  applyDateSettings();
}

void ServerConnection::openSession() {
  ADOConnection1.setConnectionString("FILE NAME=" + dataLinkPath_);
  ADOConnection1.Open();
}

void ServerConnection::applyDateSettings() {
  // Monday becomes day 1 of the week, and below, 03.04. reads as 3 April. Both settings belong to
  // the session, so a new one needs them again.
  ADOCommand1.CommandText = "SET DATEFIRST 1";
  ADOCommand1.Execute();
  ADOCommand1.CommandText = "SET DATEFORMAT dmy";
  ADOCommand1.Execute();
}

void ServerConnection::nactidatabaze(DatabaseList& list) {
  // Covers a listing asked for before openSession has set the string.
  if (ADOConnection1.ConnectionString().empty())
    ADOConnection1.setConnectionString("FILE NAME=" + dataLinkPath_);
  adoquerydb.clearSQL();
  adoquerydb.addSQL("SELECT name FROM sys.databases");
  adoquerydb.Open();
  adoquerydb.First();
  list.clearItems();
  const std::int64_t n = adoquerydb.RecordCount();
  std::string current;
  for (std::int64_t i = 0; i < n; ++i) {
    current = adoquerydb.fieldText("name");
    list.addItem(current);
    adoquerydb.Next();
  }
  list.setText(current);
}

bool ServerConnection::databazeexistuje(const std::string& name) {
  AdoQuery1pom.clearSQL();
  AdoQuery1pom.addSQL("SELECT name FROM sys.databases");
  AdoQuery1pom.Open();
  AdoQuery1pom.First();
  const std::int64_t n = AdoQuery1pom.RecordCount();
  for (std::int64_t i = 0; i < n; ++i) {
    // Comparing here keeps the match byte for byte; a WHERE clause would follow the server's
    // collation.
    if (AdoQuery1pom.fieldTextAt(0) == name) return true;
    AdoQuery1pom.Next();
  }
  return false;
}

void ServerConnection::switchDatabase(const std::string& name) {
  ADOConnection1.Execute("USE " + bracketIdentifier(name));
}

bool ServerConnection::tabulkaexistuje(const std::string& name) {
  AdoQuery1pom.clearSQL();
  AdoQuery1pom.addSQL("select * from INFORMATION_SCHEMA.TABLES where TABLE_NAME=" +
                      quoteStringLiteral(name));
  AdoQuery1pom.Open();
  return AdoQuery1pom.RecordCount() > 0;
}

std::string bracketIdentifier(std::string_view name) {
  std::string out = "[";
  for (char c : name) {
    out += c;
    // a]b becomes [a]]b], so the inner bracket does not end the identifier.
    if (c == ']') out += ']';
  }
  out += ']';
  return out;
}

std::string quoteStringLiteral(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    out += c;
    // it's becomes 'it''s'.
    if (c == '\'') out += '\'';
  }
  out += '\'';
  return out;
}

}  // namespace vx
