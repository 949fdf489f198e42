// The SQL Server data-access components: one session, a command and row-streaming queries.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/odbc/source_row.h"

namespace vx {

class TADOConnection {
 public:
  explicit TADOConnection(std::string name = "ADOConnection1");
  ~TADOConnection();
  TADOConnection(const TADOConnection&) = delete;
  TADOConnection& operator=(const TADOConnection&) = delete;

  // "FILE NAME=<path of a data-link file>"; read at every connect attempt.
  void setConnectionString(std::string value) { connectionString_ = std::move(value); }
  const std::string& ConnectionString() const { return connectionString_; }

  int ConnectionTimeout = 30;  // login timeout in seconds unless the data-link file sets one
  int CommandTimeout = 30;     // query timeout in seconds: a silent server becomes an error

  bool Connected() const;
  // May be called from any thread: the statement waiting on the server returns with the
  // driver's "canceled" error and later statements fail at once (a run being stopped).
  void Cancel() noexcept;
  // Opens the session (no login prompt) or throws EDatabaseError with the driver's messages.
  void Open();
  void Close();

  // Runs a statement (ANSI text, sent as Unicode) and discards any result; connects first
  // when the session is closed. Throws EDatabaseError with the driver's messages.
  void Execute(std::string_view ansiText);

  const std::string& name() const { return name_; }

  struct Impl;
  Impl& impl() { return *impl_; }

 private:
  std::string name_;
  std::string connectionString_;
  std::unique_ptr<Impl> impl_;
};

class TADOCommand {
 public:
  explicit TADOCommand(TADOConnection& connection) : connection_(connection) {}
  std::string CommandText;  // ANSI
  void Execute() { connection_.Execute(CommandText); }

 private:
  TADOConnection& connection_;
};

// A query whose current row is a SourceRow. Its text is a list of lines; changing the text
// closes the query. Rows of "select * from <table>" are streamed with the row count taken by
// COUNT_BIG(*) first; other statements are read whole.
//
// A streamed query's count is a separate statement's answer: rows added or removed before the
// stream starts make it differ from the rows the stream gives. Read such a query to Eof, never
// RecordCount times.
class TADOQuery : public SourceRow {
 public:
  TADOQuery(TADOConnection& connection, std::string name);
  ~TADOQuery() override;

  void clearSQL();
  void addSQL(std::string_view ansiLine);
  std::string SQLText() const;

  // Runs the text (connecting first when the session is closed) and stands on the first row.
  void Open();
  void Close();
  bool Active() const;

  void First();  // only valid right after Open for a streamed query
  void Next();   // after the last row it stays there
  bool Eof() const;
  // Exact for a query read whole; the server's COUNT_BIG(*) for a streamed one.
  std::int64_t RecordCount() const;

  int FieldCount() const;
  const std::string& FieldName(int index) const;

  std::string fieldText(std::string_view name) override;
  double fieldDouble(std::string_view name) override;
  std::string fieldTextUnicode(std::string_view name) override;
  std::string fieldTextAt(int index);
  double fieldDoubleAt(int index);

  // For reading many rows: the column's index, found as fieldText finds it (same error when
  // missing), and its text form appended to out, so a caller can reuse one buffer per column.
  int fieldIndex(std::string_view name);
  void appendFieldTextAt(std::string& out, int index);
  // The text form of the current row's column before the code page, in UTF-8, appended to out.
  void appendFieldUnicodeTextAt(std::string& out, int index);

  const std::string& name() const { return name_; }

  struct Impl;

 private:
  TADOConnection& connection_;
  std::string name_;
  std::vector<std::string> sql_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vx
