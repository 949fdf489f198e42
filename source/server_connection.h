// The one SQL Server session: connect with the date settings, list databases, checks, switch.
#pragma once

#include <string>
#include <string_view>

#include "platform/odbc/ado.h"

namespace vx {

// What the database list control offers to the listing; names are ANSI text.
class DatabaseList {
 public:
  virtual ~DatabaseList() = default;
  virtual void clearItems() = 0;
  virtual void addItem(const std::string& name) = 0;
  // The edit text follows the list query's current row.
  virtual void setText(const std::string& name) = 0;
};

class ServerConnection {
 public:
  // dataLinkPath is the data-link file the session reads at every connect attempt.
  explicit ServerConnection(std::string dataLinkPath);

  // True when the session is open at the end. Connect failures give false and are dropped;
  // an error of the date settings after a good connect leaves as an exception.
  bool pripojksql();

  // The same connect as pripojksql, for a caller that allows one login attempt and reports its
  // failure: does nothing when the session is open; a failed connect leaves as an exception with
  // the driver's message, as does a failed date setting.
  void connect();

  // Replaces the list's items by the server's databases, in the server's order; the list
  // query stays open on its last row. Errors leave before the list is touched.
  void nactidatabaze(DatabaseList& list);

  // True when sys.databases lists exactly this name (same bytes).
  bool databazeexistuje(const std::string& name);

  // Makes name the session's current database. The name is sent as a bracketed identifier
  // with ']' doubled, so every listed name works and no typed name can change the statement.
  void switchDatabase(const std::string& name);

  // True when the current database has a table or view of that name.
  bool tabulkaexistuje(const std::string& name);

  TADOConnection ADOConnection1;
  TADOCommand ADOCommand1{ADOConnection1};
  TADOQuery AdoQuery1pom{ADOConnection1, "AdoQuery1pom"};
  TADOQuery adoquerydb{ADOConnection1, "adoquerydb"};

 private:
  void openSession();
  void applyDateSettings();

  std::string dataLinkPath_;
};

// "[name]" with every ']' doubled.
std::string bracketIdentifier(std::string_view name);
// "'text'" with every '\'' doubled.
std::string quoteStringLiteral(std::string_view text);

}  // namespace vx
