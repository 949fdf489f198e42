// The export run, step by step.
#include "export/export_run.h"

#include <charconv>
#include <memory>

#include "export/changed_value.h"
#include "export/row_inserter.h"
#include "export/row_pipeline.h"
#include "export/schema_script.h"
#include "export/target/target_claim.h"
#include "export/transfer_map.h"
#include "platform/base/errors.h"
#include "platform/locale/code_page.h"
#include "platform/locale/regional_settings.h"
#include "platform/os/files.h"
#include "platform/sqlite/asqlite3.h"
#include "source/server_connection.h"

namespace vx {

namespace {

// Deletes the file and any journal SQLite left beside it, so a new database of that name
// never meets a stale hot journal of the old one. A file that stays (a folder without write
// permission) ends the run with the system's reason rather than a schema error about tables
// that already exist.
void removeTarget(const std::string& path) {
  try {
    files::remove(path);
  } catch (const files::FileError& e) {
    throw EInOutError("Cílový soubor " + path + " nelze odstranit: " + e.what(), e.systemCode());
  }
  for (const char* suffix : {"-journal", "-wal", "-shm"}) files::removeQuietly(path + suffix);
}

std::string decimal(std::int64_t i) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, i);
  return std::string(buf, r.ptr);
}

class RunningFlag {
 public:
  explicit RunningFlag(bool& flag) : flag_(flag) { flag_ = true; }
  ~RunningFlag() { flag_ = false; }

 private:
  bool& flag_;
};

}  // namespace

Exporter::Exporter(ServerConnection& server, TASQLite3DB& db, TASQLite3Query& query1,
                   std::string exeDir, std::string schemaPath)
    : server_(server),
      db_(db),
      query1_(query1),
      exeDir_(std::move(exeDir)),
      schemaPath_(schemaPath.empty() ? exeDir_ + "schema.sql" : std::move(schemaPath)) {}

ExportOutcome Exporter::exportsqlitebClick(ExportView& view) {
  // The window pumps messages once per row, so its button can be pressed again mid-run.
  if (running_) return ExportOutcome::AlreadyRunning;
  RunningFlag flag(running_);
  return run(view);
}

ExportOutcome Exporter::run(ExportView& view) {
  copiedTables_.clear();
  phase_ = ExportPhase{};
  const std::string dbName = view.databaseText();
  const int codePage = processRegionalSettings().ansiCodePage;
  std::optional<std::string> chosen =
      view.chooseTargetFile(exeDir_, ansiToUtf8(dbName, codePage) + ".db");
  if (!chosen) return ExportOutcome::Cancelled;

  // The ".sqb" rule decides which file is opened, so the test and the deletion use that name;
  // an earlier run's connection to it is closed first so the file really starts empty.
  db_.setDatabase(*chosen);
  targetPath_ = db_.Database();
  db_.closeConnectionsTo(targetPath_);
  // Held to the end of the run; nothing is deleted under another run or program.
  std::optional<TargetClaim> claim;
  if (claimsTarget_) {
    claim.emplace(targetPath_);
    if (!claim->refusal().empty()) {
      view.showErrorBox(claim->refusal());
      return ExportOutcome::TargetInUse;
    }
  }
  // A caller's private file is new and empty, and keeps the access it was created with.
  if (claimsTarget_ && files::exists(targetPath_)) removeTarget(targetPath_);
  db_.Open();

  phase_.step = ExportStep::Checks;
  if (!server_.databazeexistuje(dbName)) {
    view.showErrorBox(kMsgDatabaseNotFound);
    return ExportOutcome::DatabaseNotFound;
  }
  server_.switchDatabase(dbName);

  if (!files::exists(schemaPath_)) {
    view.showErrorBox(kMsgSchemaMissing);
    return ExportOutcome::SchemaMissing;
  }
  phase_.step = ExportStep::Schema;
  runSchemaScript(schemaPath_, query1_);

  phase_.step = ExportStep::Checks;
  if (!server_.tabulkaexistuje("material")) {
    view.showErrorBox(kMsgNotVortamex);
    return ExportOutcome::NotVortamex;
  }

  TADOQuery& source = server_.AdoQuery1pom;
  for (const TableEntry& table : transferMap()) {
    phase_ = ExportPhase{};
    phase_.step = ExportStep::Table;
    phase_.table = table.name;
    const bool isOpravy = table.name == "opravy";
    view.setStatusText("export tabulky " + std::string(table.name));
    source.clearSQL();
    source.addSQL(table.sourceQuery);
    source.Open();
    source.First();
    query1_.StartTransaction();
    // The count is the server's answer to a statement of its own: rows added or removed before
    // the rows are read make it wrong, so it sizes the bar and the rows are read to their end.
    const std::int64_t counted = source.RecordCount();
    db_.sizePrivateCacheForRows(counted);
    view.setProgressMax(counted);
    CopiedTable& copied =
        copiedTables_.emplace_back(CopiedTable{std::string(table.name), counted, 0, {}});
    std::int64_t& i = copied.rowsRead;
    if (rowWriting_ == RowWriting::Text) {
      for (; !source.Eof(); ++i) {
        assembleRowStatement(table, source, query1_.SQL, &copied.changes, changedValues_);
        if (isOpravy) view.setRowCounter(source.fieldText("cislozakazky"));
        try {
          query1_.ExecSQL();
        } catch (const SqliteError&) {
          noteRefusedRow(table, i, source);
          throw;
        }
        if (!isOpravy) view.setRowCounter(decimal(i));
        source.Next();
        view.setProgressPosition(i);
        view.processMessages();
      }
    } else {
      // The same steps; the row is read once into buffers and its values are bound. Read
      // ahead, the rows' errors still surface at the step and row where reading meets them.
      RowInserter inserter(table, query1_, rowWriting_);
      std::unique_ptr<TableRows> rows;
      if (pipelined_)
        rows = std::make_unique<PipelinedTableRows>(table, source, &inserter);
      else
        rows = std::make_unique<DirectTableRows>(table, source);
      BufferedRow* row = nullptr;
      for (; !rows->eof(); ++i) {
        row = &rows->read();
        if (isOpravy) view.setRowCounter(row->fieldText("cislozakazky"));
        const ValueChanges before = inserter.valueChanges();
        try {
          inserter.insert(*row);
        } catch (const SqliteError&) {
          noteRefusedRow(table, i, *row);
          throw;
        }
        if (changedValues_ != nullptr && inserter.valueChanges() != before)
          reportChangedValues(table, *row, *changedValues_);
        if (!isOpravy) view.setRowCounter(decimal(i));
        rows->next();
        view.setProgressPosition(i);
        view.processMessages();
      }
      // The Statement text ends as the text way leaves it: the table's last row.
      if (row != nullptr) inserter.fillStatementText(*row);
      copied.changes = inserter.valueChanges();
    }
    // The bar's last maximum is what the table really held.
    if (i != counted) view.setProgressMax(i);
    query1_.Commit();
    view.setProgressPosition(0);
  }
  view.setStatusText("");
  phase_ = ExportPhase{};
  phase_.step = ExportStep::End;
  return ExportOutcome::Done;
}

void Exporter::noteRefusedRow(const TableEntry& table, std::int64_t index, SourceRow& row) {
  phase_.refusedRow = index + 1;
  phase_.keyColumn = table.key;
  try {
    phase_.refusedKey = table.key.empty() ? std::string() : row.fieldTextUnicode(table.key);
  } catch (const std::exception&) {
    phase_.refusedKey.clear();  // the refusal is what matters; a key that cannot be read stays out
  }
}

}  // namespace vx
