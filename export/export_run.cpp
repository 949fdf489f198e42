// The export run, step by step.
#include "export/export_run.h"

#include <charconv>
#include <memory>
#include <optional>
#include <utility>

#include "export/changed_value.h"
#include "export/numbered_keys.h"
#include "export/row_inserter.h"
#include "export/row_pipeline.h"
#include "export/schema_script.h"
#include "export/target/replaced_file.h"
#include "export/transfer_map.h"
#include "platform/base/errors.h"
#include "platform/locale/code_page.h"
#include "platform/locale/regional_settings.h"
#include "platform/os/files.h"
#include "platform/sqlite/asqlite3.h"
#include "source/server_connection.h"

namespace vx {

namespace {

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

std::string missingTablesMessage(const std::vector<std::string>& tables) {
  std::string names;
  for (const std::string& t : tables) names += (names.empty() ? "" : ", ") + t;
  return std::string("Tato databáze není úplná databáze programu vortamex: chybí v ní ") +
         (tables.size() == 1 ? "tabulka " : "tabulky ") + names + ".";
}

Exporter::Exporter(ServerConnection& server, TASQLite3DB& db, TASQLite3Query& query1,
                   std::string exeDir, std::string schemaPath)
    : server_(server),
      db_(db),
      query1_(query1),
      exeDir_(std::move(exeDir)),
      schemaPath_(schemaPath.empty() ? exeDir_ + "schema.sql" : std::move(schemaPath)) {}

Exporter::~Exporter() {
  dropPrivateTarget();
}

ExportOutcome Exporter::exportsqlitebClick(ExportView& view) {
  // The window pumps messages once per row, so its button can be pressed again mid-run.
  if (running_) return ExportOutcome::AlreadyRunning;
  RunningFlag flag(running_);
  // On every way out, an error's included: the Error report finds nothing left beside the file.
  struct Drop {
    Exporter& exporter;
    ~Drop() { exporter.dropPrivateTarget(); }
  } drop{*this};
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

  // The ".sqb" rule decides which file the run writes, so that name is the one replaced.
  db_.setDatabase(*chosen);
  targetPath_ = db_.Database();
  if (claimsTarget_) {
    if (std::optional<ExportOutcome> refused = createPrivateTarget(view)) return *refused;
  }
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
  if (checksEveryTable_) {
    if (const std::vector<std::string> missing = missingLaterTables(); !missing.empty()) {
      view.showErrorBox(missingTablesMessage(missing));
      return ExportOutcome::NotVortamex;
    }
  }

  for (const TableEntry& table : transferMap()) copyTable(table, view);
  // The status text empties once the file is in place: the operator's sign that it is.
  if (claimsTarget_) {
    if (std::optional<ExportOutcome> refused = replaceTarget(view)) return *refused;
  }
  view.setStatusText("");
  phase_ = ExportPhase{};
  phase_.step = ExportStep::End;
  if (replaced_ && !replaced_->accessWarning().empty())
    view.showErrorBox(replaced_->accessWarning());
  return ExportOutcome::Done;
}

std::vector<std::string> Exporter::missingLaterTables() {
  std::vector<std::string> missing;
  for (const TableEntry& table : transferMap()) {
    const std::string name(table.name);
    if (name != "material" && !server_.tabulkaexistuje(name)) missing.push_back(name);
  }
  return missing;
}

std::optional<ExportOutcome> Exporter::createPrivateTarget(ExportView& view) {
  replaced_ = std::make_unique<ReplacedFile>(targetPath_, sqliteTargetKind());
  // The command line's checks, in its order; first that the private file's name fits.
  if (std::string problem =
          outputNameProblem(replaced_->label() + replaced_->path(), replaced_->path());
      !problem.empty()) {
    view.showErrorBox(problem);
    return ExportOutcome::TargetNotReplaced;
  }
  if (std::string refusal = replaced_->claim(); !refusal.empty()) {
    view.showErrorBox(refusal);
    return ExportOutcome::TargetInUse;
  }
  std::string problem = replaced_->readOnlyRefusal();
  if (problem.empty()) problem = replaced_->lockProblem();
  if (problem.empty()) {
    // What killed runs left goes unannounced: the window has no place for such lines.
    replaced_->removeLeftovers();
    try {
      // No private-file settings: the window keeps SQLite's own, journal and syncs included.
      db_.setDatabase(replaced_->create());
    } catch (const files::FileError& e) {
      problem = fileErrorText(replaced_->label() + replaced_->path() + " nelze zapsat", e);
    }
  }
  if (problem.empty()) return std::nullopt;
  view.showErrorBox(problem);
  return ExportOutcome::TargetNotReplaced;
}

std::optional<ExportOutcome> Exporter::replaceTarget(ExportView& view) {
  phase_ = ExportPhase{};
  phase_.step = ExportStep::Target;
  // Closed before the rename: Windows renames no open file.
  db_.closeConnectionsTo(replaced_->privateFile());
  std::string problem;
  try {
    problem = replaced_->keep();
  } catch (const files::FileError& e) {
    problem = fileErrorText(replaced_->label() + replaced_->path() + " nelze nahradit", e);
  }
  if (problem.empty()) return std::nullopt;
  view.showErrorBox(problem);
  return ExportOutcome::TargetNotReplaced;
}

void Exporter::dropPrivateTarget() noexcept {
  if (!replaced_) return;
  // Closed first: Windows removes no open file.
  try {
    if (!replaced_->privateFile().empty()) db_.closeConnectionsTo(replaced_->privateFile());
  } catch (...) {
    // Only memory can run out here; the file still goes where the system lets it.
  }
  replaced_.reset();
}

void Exporter::copyTable(const TableEntry& table, ExportView& view) {
  phase_ = ExportPhase{};
  phase_.step = ExportStep::Table;
  phase_.table = table.name;
  view.setStatusText("export tabulky " + std::string(table.name));
  TADOQuery& source = server_.AdoQuery1pom;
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
      copiedTables_.emplace_back(CopiedTable{std::string(table.name), counted, 0, {}, 0});
  NumberedKeys keys(table, query1_.connection());
  if (rowWriting_ == RowWriting::Text)
    copyRowsAsText(table, copied, keys, view);
  else
    copyRowsBound(table, copied, keys, view);
  copied.numberedKeys = keys.count();
  // The bar's last maximum is what the table really held.
  if (copied.rowsRead != counted) view.setProgressMax(copied.rowsRead);
  query1_.Commit();
  view.setProgressPosition(0);
}

void Exporter::copyRowsAsText(const TableEntry& table, CopiedTable& copied, NumberedKeys& keys,
                              ExportView& view) {
  TADOQuery& source = server_.AdoQuery1pom;
  const bool isOpravy = table.name == "opravy";
  std::int64_t& i = copied.rowsRead;
  for (; !source.Eof(); ++i) {
    try {
      assembleRowStatement(table, source, query1_.SQL, &copied.changes, changedValues_);
    } catch (const WholeNumberOutOfRange&) {
      noteRefusedRow(table, i, source);
      throw;
    }
    if (isOpravy) view.setRowCounter(source.fieldText("cislozakazky"));
    try {
      query1_.ExecSQL();
    } catch (const SqliteError&) {
      noteRefusedRow(table, i, source, &keys);
      throw;
    }
    if (keys.keyColumn()) noteNumberedKey(table, keys, i, source.fieldText(table.key));
    if (!isOpravy) view.setRowCounter(decimal(i));
    source.Next();
    view.setProgressPosition(i);
    view.processMessages();
  }
}

// The same steps as copyRowsAsText; the row is read once into buffers and its values are
// bound. Read ahead, the rows' errors still surface at the step and row where reading meets
// them.
void Exporter::copyRowsBound(const TableEntry& table, CopiedTable& copied, NumberedKeys& keys,
                             ExportView& view) {
  TADOQuery& source = server_.AdoQuery1pom;
  const bool isOpravy = table.name == "opravy";
  std::int64_t& i = copied.rowsRead;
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
      noteRefusedRow(table, i, *row, &keys);
      throw;
    } catch (const WholeNumberOutOfRange&) {
      noteRefusedRow(table, i, *row);
      throw;
    }
    if (changedValues_ != nullptr && inserter.valueChanges() != before)
      reportChangedValues(table, *row, *changedValues_);
    if (const std::optional<std::size_t> key = keys.keyColumn())
      noteNumberedKey(table, keys, i, std::as_const(*row).text(*key));
    if (!isOpravy) view.setRowCounter(decimal(i));
    rows->next();
    view.setProgressPosition(i);
    view.processMessages();
  }
  // The Statement text ends as the text way leaves it: the table's last row.
  if (row != nullptr) inserter.fillStatementText(*row);
  copied.changes = inserter.valueChanges();
}

void Exporter::noteRefusedRow(const TableEntry& table, std::int64_t index, SourceRow& row,
                              const NumberedKeys* keys) {
  phase_.refusedRow = index + 1;
  phase_.keyColumn = table.key;
  try {
    phase_.refusedKey = table.key.empty() ? std::string() : row.fieldTextUnicode(table.key);
  } catch (const std::exception&) {
    phase_.refusedKey.clear();  // the refusal is what matters; a key that cannot be read stays out
  }
  if (keys != nullptr)
    phase_.rowGivenTheSameNumber = keys->rowGivenTheSameNumber(phase_.refusedKey);
}

void Exporter::noteNumberedKey(const TableEntry& table, NumberedKeys& keys, std::int64_t index,
                               std::string_view keyText) {
  const std::optional<std::int64_t> number = keys.afterInsert(keyText, index);
  if (!number || changedValues_ == nullptr) return;
  const std::string given = decimal(*number);
  ChangedValue value{table.name, {}, table.key, {}, given};
  value.numberedKey = true;
  changedValues_->changedValue(value);
}

}  // namespace vx
