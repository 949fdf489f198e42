// The export run: target choice, checks, schema, and the five tables copied row by row.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "export/row_inserter.h"
#include "platform/odbc/source_row.h"

namespace vx {

class ChangedValueSink;
class NumberedKeys;
class ReplacedFile;
class ServerConnection;
class TASQLite3DB;
class TASQLite3Query;

// What the window (or a command line) offers to the export. Display texts are UTF-8; the
// database name is ANSI, exactly as it is sent to the server.
class ExportView {
 public:
  virtual ~ExportView() = default;
  virtual std::string databaseText() = 0;
  // The save dialog; nullopt when cancelled. The chosen name is a file-system path.
  virtual std::optional<std::string> chooseTargetFile(const std::string& initialDir,
                                                      const std::string& proposedName) = 0;
  virtual void setStatusText(const std::string& text) = 0;
  virtual void setRowCounter(const std::string& text) = 0;
  // The server's row count when a table begins; again, after the table's last row, the rows
  // really read when the table changed in between.
  virtual void setProgressMax(std::int64_t max) = 0;
  virtual void setProgressPosition(std::int64_t position) = 0;
  // Lets the window handle its pending messages; called once per copied row, after it.
  virtual void processMessages() = 0;
  // The Error box; returns when it is dismissed.
  virtual void showErrorBox(const std::string& text) = 0;
};

// One table of a run: the server's row count and the rows read and written. They differ when
// the table changed between the count and the read.
struct CopiedTable {
  std::string name;
  std::int64_t counted = 0;
  std::int64_t rowsRead = 0;
  ValueChanges changes;  // set when the table is committed
  // Rows whose NULL key the target numbered (NumberedKeys); set when the table is committed.
  std::int64_t numberedKeys = 0;
};

// The step a run is at, for a front end that names it when an error ends the run.
enum class ExportStep {
  Target,  // choosing, checking and creating the target file
  Checks,  // checking and selecting the source database on the server
  Schema,  // creating the target tables from the schema script
  Table,   // copying the table named by ExportPhase::table
  End,
};

struct ExportPhase {
  ExportStep step = ExportStep::Target;
  std::string_view table;
  // Set when SQLite refused to store a row of the table, or a whole number of the row fits no
  // 64-bit integer (WholeNumberOutOfRange): the row's number in the table (1-based)
  // and the name and text form of its source key (TableEntry::key) in UTF-8, empty for NULL. Not
  // set for a failed commit.
  std::int64_t refusedRow = 0;
  std::string_view keyColumn;
  std::string refusedKey;
  // Set when SQLite refused the row's key as taken and an earlier row of the table, whose key
  // was NULL, got that number in the target: that row's number in the table (1-based).
  std::int64_t rowGivenTheSameNumber = 0;
};

enum class ExportOutcome {
  Cancelled,
  DatabaseNotFound,
  SchemaMissing,
  NotVortamex,
  Done,
  AlreadyRunning,
  TargetInUse,  // another run or program works on the chosen file: nothing was changed
  // The chosen file could not be written or replaced (a name too long for the private file's,
  // read-only, a folder that takes no file, another program at work on it by the end, a rename
  // that failed): it was left as it was.
  TargetNotReplaced,
};

inline constexpr const char* kMsgDatabaseNotFound = "Vybraná databáze nebyla nalezena.";
inline constexpr const char* kMsgSchemaMissing = "Nenalezen definiční soubor databáze SQLite.";
inline constexpr const char* kMsgNotVortamex = "Tato databáze není databáze programu vortamex.";

// The message when a database with material lacks other tables of the transfer map (named in
// its order); the run copies nothing then.
std::string missingTablesMessage(const std::vector<std::string>& tables);

class Exporter {
 public:
  // exeDir ends with a path separator; the schema is exeDir + "schema.sql" unless overridden.
  Exporter(ServerConnection& server, TASQLite3DB& db, TASQLite3Query& query1, std::string exeDir,
           std::string schemaPath = {});
  ~Exporter();
  Exporter(const Exporter&) = delete;
  Exporter& operator=(const Exporter&) = delete;

  // Runs one export through view. The chosen file is written as a private file beside it that
  // replaces it only once every table is committed, before the status text empties. Checks
  // that fail and refusals of the file show their message and end the run; any other error
  // leaves uncaught. However the run ends short of that, the chosen file stays as it was and
  // nothing is left beside it. A call while a run is in progress starts nothing.
  ExportOutcome exportsqlitebClick(ExportView& view);

  // How rows are written; Bound unless set. Text is the reference the bound way is held to.
  void setRowWriting(RowWriting how) { rowWriting_ = how; }
  RowWriting rowWriting() const { return rowWriting_; }

  // Whether bound rows are read ahead on a second thread while they are written; on unless
  // set. Either way the view sees the same calls and the errors come at the same row. Text
  // rows are always read and written on one thread.
  void setPipelined(bool on) { pipelined_ = on; }
  bool pipelined() const { return pipelined_; }

  // False when the caller replaces the target itself (its own ReplacedFile) and gives the run
  // its private file, new and empty, which the run writes and leaves to the caller whatever the
  // end, its connection open; true unless set: the run replaces the chosen file itself.
  void setClaimsTarget(bool claims) { claimsTarget_ = claims; }

  // Whether the check of material takes in every table of the transfer map, so a database that
  // lacks a later one is refused (NotVortamex, missingTablesMessage) before a row is copied
  // instead of failing at that table; off unless set (the window checks material alone).
  void setChecksEveryTable(bool on) { checksEveryTable_ = on; }

  // Where the altered values of the rows written go, in the order they are written; none
  // unless set. The run's counts (CopiedTable::changes) are the same either way.
  void setChangedValueSink(ChangedValueSink* sink) { changedValues_ = sink; }

  bool running() const { return running_; }
  // Where the last run is or was when it ended.
  const ExportPhase& phase() const { return phase_; }
  // The tables the last run began, in order. A table cut short by an error is not committed;
  // its rowsRead counts the rows handled before the error.
  const std::vector<CopiedTable>& copiedTables() const { return copiedTables_; }
  // The Target database file of the last run that got that far (after the ".sqb" rule): the
  // chosen file, or the caller's private file.
  const std::string& targetPath() const { return targetPath_; }

 private:
  ExportOutcome run(ExportView& view);
  // The tables of the transfer map after material that the current database lacks.
  std::vector<std::string> missingLaterTables();
  // Claims the chosen file and creates the private file the run writes; the outcome when the
  // file is refused, its message shown.
  std::optional<ExportOutcome> createPrivateTarget(ExportView& view);
  // After the last commit: closes the private file and puts it in place of the chosen one; the
  // outcome when that is refused, its message shown.
  std::optional<ExportOutcome> replaceTarget(ExportView& view);
  // However the run ended: the private file's connection closed, the file gone unless it
  // replaced the chosen one.
  void dropPrivateTarget() noexcept;
  // One table of the transfer map, in its own transaction.
  void copyTable(const TableEntry& table, ExportView& view);
  void copyRowsAsText(const TableEntry& table, CopiedTable& copied, NumberedKeys& keys,
                      ExportView& view);
  void copyRowsBound(const TableEntry& table, CopiedTable& copied, NumberedKeys& keys,
                     ExportView& view);
  // Records in the phase which row SQLite refused: index is 0-based, row is still on it; with
  // keys, the NULL-key row whose number it repeats.
  void noteRefusedRow(const TableEntry& table, std::int64_t index, SourceRow& row,
                      const NumberedKeys* keys = nullptr);
  // After row index was stored with keyText as its key's text form: counts and hands on its key
  // when the target numbered a NULL.
  void noteNumberedKey(const TableEntry& table, NumberedKeys& keys, std::int64_t index,
                       std::string_view keyText);

  ServerConnection& server_;
  TASQLite3DB& db_;
  TASQLite3Query& query1_;
  std::string exeDir_;
  std::string schemaPath_;
  std::string targetPath_;
  std::unique_ptr<ReplacedFile> replaced_;  // during a run that replaces the chosen file itself
  std::vector<CopiedTable> copiedTables_;
  ExportPhase phase_;
  RowWriting rowWriting_ = RowWriting::Bound;
  bool pipelined_ = true;
  bool claimsTarget_ = true;
  bool checksEveryTable_ = false;
  bool running_ = false;
  ChangedValueSink* changedValues_ = nullptr;
};

}  // namespace vx
