// vortamex2sqlite-cli: the export and the database list from a command line.
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/cli/cli_report.h"
#include "app/cli/cli_stop.h"
#include "app/cli/cli_target.h"
#include "app/cli/cli_view.h"
#include "app/common/error_text.h"
#include "app/common/export_error.h"
#include "app/common/version.h"
#include "export/export_run.h"
#include "platform/base/errors.h"
#include "platform/connect/data_link.h"
#include "platform/locale/code_page.h"
#include "platform/locale/regional_settings.h"
#include "platform/os/console.h"
#include "platform/os/files.h"
#include "platform/sqlite/asqlite3.h"
#include "source/server_connection.h"

namespace {

using namespace vx;

// Turns the command line into one of three jobs: listing the server's databases, showing the
// connection settings, or exporting a database to SQLite. main() parses and checks the arguments;
// CliRun then takes the locks, lets the Exporter fill a private file, counts the rows back and
// only then renames that file over the target. A stop can arrive on another thread while this goes
// on, so CliRun settles through CliStop which thread may finish before it reports a failure or
// replaces the target. Console text is UTF-8, while database names and some error texts arrive as
// ANSI and are converted on the way out.
constexpr int kExitDone = 0;
constexpr int kExitCheckFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitError = 3;

const char* kUsage =
    "Použití:\n"
    "  vortamex2sqlite-cli --list [--udl SOUBOR]\n"
    "  vortamex2sqlite-cli --database NÁZEV --output SOUBOR [--udl SOUBOR] [--schema SOUBOR]\n"
    "                     [--report SOUBOR]\n"
    "  vortamex2sqlite-cli --connection-info [--udl SOUBOR]\n"
    "\n"
    "Převede databázi vortamex z MS SQL serveru do nového souboru SQLite.\n"
    "  --list             vypíše databáze serveru, jednu na řádek\n"
    "  --database NÁZEV   zdrojová databáze na serveru\n"
    "  --output SOUBOR    cílový soubor SQLite, přesně jak je zadán (existující soubor se\n"
    "                     nahradí, až bude export úplný; jinak zůstane beze změny)\n"
    "  --udl SOUBOR       nastavení připojení (výchozí: mssql.udl vedle programu)\n"
    "  --schema SOUBOR    definiční soubor databáze SQLite (výchozí: schema.sql vedle programu)\n"
    "  --report SOUBOR    přehled hodnot, které export změnil (CSV pro tabulkový procesor)\n"
    "  --text-inserts     každý řádek jako text příkazu INSERT (pomalejší; pro srovnání)\n"
    "  --no-pipeline      čtení i zápis řádků v jednom vlákně (pomalejší; pro srovnání)\n"
    "  --connection-info  vypíše bez připojení ovladač (nebo DSN) a připojovací řetězec,\n"
    "                     který program použije; heslo nahradí ***\n"
    "  --help             tato nápověda\n"
    "  --version          verze programu\n"
    "\n"
    "Návratové kódy: 0 hotovo, 1 neúspěšná kontrola, 2 chybné parametry, 3 jiná chyba,\n"
    "129 ukončeno zavřením terminálu (SIGHUP), 130 přerušeno (Ctrl-C), 143 ukončeno (SIGTERM;\n"
    "ve Windows Ctrl-Break nebo zavřené okno konzole).\n";

void printErr(const std::string& utf8) {
  console::write(console::Stream::Err, utf8 + "\n");
}

void printOut(const std::string& utf8) {
  console::write(console::Stream::Out, utf8 + "\n");
}

int ansiCodePage() {
  return processRegionalSettings().ansiCodePage;
}

struct Options {
  bool list = false;
  bool help = false;
  std::string database;
  // Kept apart from the name, so that --database followed by an empty argument still counts as
  // given. An empty output, in contrast, is treated as missing.
  bool haveDatabase = false;
  std::string output;
  std::string udl;
  std::string schema;
  std::string report;
  bool textInserts = false;
  bool noPipeline = false;
  bool connectionInfo = false;
};

// args are UTF-8, without the program's name.
bool parse(const std::vector<std::string>& args, Options& o, std::string& error) {
  const std::size_t argc = args.size();
  std::vector<std::string> given;
  for (std::size_t i = 0; i < argc; ++i) {
    const std::string& a = args[i];
    // Which of two values would win is no guess to leave to the operator.
    if (a.starts_with("-") && std::find(given.begin(), given.end(), a) != given.end()) {
      error = "Parametr " + a + " je zadán dvakrát.";
      return false;
    }
    given.push_back(a);
    auto value = [&](std::string& into) {
      if (i + 1 >= argc) {
        error = "Chybí hodnota parametru " + a + ".";
        return false;
      }
      into = args[++i];
      return true;
    };
    if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--list") {
      o.list = true;
    } else if (a == "--database") {
      if (!value(o.database)) return false;
      o.haveDatabase = true;
    } else if (a == "--output") {
      if (!value(o.output)) return false;
    } else if (a == "--udl") {
      if (!value(o.udl)) return false;
    } else if (a == "--report") {
      if (!value(o.report)) return false;
      if (o.report.empty()) {
        error = "Parametr --report potřebuje název souboru.";
        return false;
      }
    } else if (a == "--text-inserts") {
      o.textInserts = true;
    } else if (a == "--no-pipeline") {
      o.noPipeline = true;
    } else if (a == "--schema") {
      if (!value(o.schema)) return false;
    } else if (a == "--connection-info") {
      o.connectionInfo = true;
    } else {
      error = "Neznámý parametr " + a + ".";
      return false;
    }
  }
  if (o.help) return true;
  if (o.connectionInfo) {
    if (o.list || o.haveDatabase || !o.output.empty() || !o.report.empty()) {
      error = "--connection-info nelze kombinovat s --list, --database, --output a --report.";
      return false;
    }
    return true;
  }
  if (o.list && (o.haveDatabase || !o.output.empty() || !o.report.empty())) {
    error = "--list nelze kombinovat s --database, --output a --report.";
    return false;
  }
  if (!o.list && (!o.haveDatabase || o.output.empty())) {
    error = "Zadejte --list, nebo --database a --output.";
    return false;
  }
  return true;
}

// Takes the place of an on-screen list: a name is printed as soon as it is added, so clearing the
// list or setting its text has nothing to act on. Names arrive as ANSI and are converted for the
// console.
class PrintingList : public DatabaseList {
 public:
  void clearItems() override {}
  void addItem(const std::string& name) override { printOut(ansiToUtf8(name, ansiCodePage())); }
  void setText(const std::string&) override {}
};

const char* kMsgConnect = "Nejde se připojit k databázi MSSQL, zkontrolujte nastavení připojení.";
const char* kMsgInterrupted = "Přerušeno; nedokončená tabulka nebyla uložena.";

// The window's sentence, with the name the operator gave and where the right one is found.
std::string databaseNotFoundText(const std::string& database) {
  std::string sentence = kMsgDatabaseNotFound;
  sentence.pop_back();  // its full stop
  return sentence + ": " + (database.empty() ? "(prázdný název)" : database) +
         ". Databáze serveru vypíše vortamex2sqlite-cli --list.";
}

// The rows of a table in a finished target file; throws SqliteError with SQLite's message when
// they cannot be counted.
std::int64_t targetRowCount(const std::string& path, const std::string& table) {
  sqlite3* db = nullptr;
  std::string error;
  // Stays -1 until a count has been read, so a failed open, prepare or step ends in the throw
  // below. An empty table gives 0, which is a valid result.
  std::int64_t count = -1;
  // Read-only, so a missing file is an error here and not a new empty database.
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    const std::string sql = "SELECT COUNT(*) FROM \"" + table + "\"";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
      count = sqlite3_column_int64(st, 0);
    // Fetched before the statement is finalized and the handle closed, because the message belongs
    // to the handle and does not outlive it.
    if (count < 0) error = sqlite3_errmsg(db);
    sqlite3_finalize(st);
  } else {
    // SQLite leaves the handle null when it cannot allocate it. After other failed opens the
    // handle carries the message and still has to be closed; closing null does nothing.
    error = db ? sqlite3_errmsg(db) : "out of memory";
  }
  sqlite3_close(db);
  if (count < 0) throw SqliteError(error);
  return count;
}

int runList(ServerConnection& server) {
  // One login attempt: a refused login counts toward the server's lockout policy.
  try {
    server.connect();
  } catch (const std::exception& e) {
    printErr(kMsgConnect);
    printErr(errorMessage(e));
    return kExitError;
  }
  PrintingList list;
  server.nactidatabaze(list);
  return kExitDone;
}

// Prints what a connection would use, without connecting: the driver (or the DSN) and the
// connection string with its password masked. A refused data-link file gives its message and 3.
int runConnectionInfo(const std::string& udl) {
  OdbcConnectSettings settings;
  try {
    settings = readDataLinkFile(udl);
  } catch (const std::exception& e) {
    printErr(errorMessage(e));
    return kExitError;
  }
  if (!settings.dsn.empty()) {
    printOut("DSN: " + settings.dsn);
  } else if (!settings.fileDsn.empty()) {
    printOut("Soubor DSN: " + settings.fileDsn);
  } else if (!settings.driver.empty()) {
    printOut("Ovladač: " + settings.driver);
  }
  if (!settings.wantedDriver.empty()) {
    printOut("Ovladač " + settings.wantedDriver +
             ", který patří ke zprostředkovateli v souboru, není nainstalován; použije se " +
             settings.driver + ".");
  }
  printOut("Připojovací řetězec: " + settings.redacted());
  if (settings.packetSize) {
    printOut("Velikost paketu: " + std::to_string(*settings.packetSize) +
             " B (atribut připojení SQL_ATTR_PACKET_SIZE)");
  }
  if (settings.loginTimeoutSeconds) {
    printOut("Časový limit přihlášení: " + std::to_string(*settings.loginTimeoutSeconds) + " s");
  }
  return kExitDone;
}

class CliRun {
 public:
  CliRun(const Options& o, std::string udl, std::string exeDir)
      : o_(o),
        udl_(std::move(udl)),
        exeDir_(std::move(exeDir)),
        server_(udl_),
        target_(o.output, sqliteTargetKind()) {
    if (!o.report.empty()) report_ = std::make_unique<CliReport>(o.report);
  }

  int run();

 private:
  // What a step that can end the run gives: the exit code when it did.
  using Ended = std::optional<int>;

  int fail(int code, const std::vector<std::string>& lines);
  // Once the private target's connections are closed: removes the private target and report,
  // then says why the run ends (lines), that the target is as it was, and what could not be
  // removed. May run on the stop thread.
  void endUnfinished(const std::vector<std::string>& lines) {
    target_.discard();
    if (report_) report_->discard();
    for (const std::string& line : lines) printErr(line);
    printErr(targetUnchangedLine(target_));
    for (const std::string& line : target_.leftBehind()) printErr(line);
    if (report_) {
      for (const std::string& line : report_->file().leftBehind()) printErr(line);
    }
  }
  [[noreturn]] void endStopped();
  Ended claimFiles();
  Ended createFiles();
  int exportAndReplace();
  Ended runExport(Exporter& exporter);
  Ended countTargetRows(const Exporter& exporter, std::vector<std::int64_t>& rows);
  Ended replaceTarget();
  std::string replaceReport();
  // reportKept: the report took its name, so the warning can point to it.
  void printSummary(const Exporter& exporter, const std::vector<std::int64_t>& targetRows,
                    bool reportKept);

  const Options& o_;
  std::string udl_;
  std::string exeDir_;
  CliStop stop_;
  ServerConnection server_;
  TASQLite3DB db_;
  TASQLite3Query query1_{db_};
  ReplacedFile target_;
  std::unique_ptr<CliReport> report_;  // with --report
};

// Ends a run that did not complete: the target as it was, the reason and what became of it.
int CliRun::fail(int code, const std::vector<std::string>& lines) {
  if (!stop_.claimEnd()) waitForStopThread();
  if (CliStop::requested()) endStopped();
  if (!target_.privateFile().empty()) db_.closeConnectionsTo(target_.privateFile());
  endUnfinished(lines);
  return code;
}

// After a stop the server may not answer any more: the process ends without a goodbye to it.
void CliRun::endStopped() {
  if (!target_.privateFile().empty()) db_.closeConnectionsTo(target_.privateFile());
  endUnfinished({kMsgInterrupted});
  std::_Exit(CliStop::exitCode());
}

int CliRun::run() {
  stop_.install(
      [this] {
        server_.ADOConnection1.Cancel();
        db_.interrupt();
      },
      [this] {
        if (!target_.privateFile().empty()) db_.abandonConnectionsTo(target_.privateFile());
        endUnfinished({kMsgInterrupted});
      });
  if (Ended ended = claimFiles()) return *ended;
  for (const std::string& line : target_.removeLeftovers()) printErr(line);
  if (report_) {
    for (const std::string& line : report_->file().removeLeftovers()) printErr(line);
  }
  if (Ended ended = createFiles()) return *ended;
  try {
    server_.connect();
  } catch (const std::exception& e) {
    if (CliStop::requested()) return fail(kExitError, {});
    return fail(kExitError, {kMsgConnect, errorMessage(e)});
  }
  return exportAndReplace();
}

// The target's checks, then the report's; their orders are the ones operators have seen.
CliRun::Ended CliRun::claimFiles() {
  if (std::string refusal = target_.claim(); !refusal.empty())
    return fail(kExitCheckFailed, {refusal});
  if (std::string refusal = target_.readOnlyRefusal(); !refusal.empty())
    return fail(kExitCheckFailed, {refusal});
  // Unlocked, another run could write the same file unseen.
  if (std::string problem = target_.lockProblem(); !problem.empty())
    return fail(kExitError, {problem});
  if (!report_) return {};
  ReplacedFile& report = report_->file();
  if (std::string refusal = report.claim(); !refusal.empty())
    return fail(kExitCheckFailed, {refusal});
  if (std::string problem = report.lockProblem(); !problem.empty())
    return fail(kExitError, {problem});
  if (std::string refusal = report.readOnlyRefusal(); !refusal.empty())
    return fail(kExitCheckFailed, {refusal});
  return {};
}

CliRun::Ended CliRun::createFiles() {
  try {
    target_.create();
  } catch (const files::FileError& e) {
    return fail(kExitError, {fileErrorText(target_.label() + target_.path() + " nelze zapsat", e)});
  }
  if (!report_) return {};
  try {
    report_->create();
  } catch (const files::FileError& e) {
    return fail(kExitError,
                {fileErrorText(report_->file().label() + report_->path() + " nelze zapsat", e)});
  }
  return {};
}

int CliRun::exportAndReplace() {
  // Nobody sees the private file before the rename, and it goes when the run does not finish:
  // it is written without a journal or syncs, and flushed once, before the rename.
  db_.setPrivateFile(privateFileCache());
  Exporter exporter(server_, db_, query1_, exeDir_, o_.schema);
  exporter.setClaimsTarget(false);
  // Refused before a row is copied, rather than at the missing table after the ones before it.
  exporter.setChecksEveryTable(true);
  if (o_.textInserts) exporter.setRowWriting(RowWriting::Text);
  if (o_.noPipeline) exporter.setPipelined(false);
  exporter.setChangedValueSink(report_.get());
  if (Ended ended = runExport(exporter)) return *ended;
  std::vector<std::int64_t> targetRows;
  if (Ended ended = countTargetRows(exporter, targetRows)) return *ended;
  if (report_) {
    if (const std::string reason = report_->finishWriting(); !reason.empty())
      return fail(kExitError,
                  {report_->file().label() + report_->path() + " nelze zapsat: " + reason + "."});
  }

  if (!stop_.claimEnd()) waitForStopThread();
  if (CliStop::requested()) endStopped();
  if (Ended ended = replaceTarget()) return *ended;
  const std::string reportProblem = replaceReport();

  if (!target_.accessWarning().empty()) printErr(target_.accessWarning());
  if (report_ && !report_->file().accessWarning().empty())
    printErr(report_->file().accessWarning());
  printSummary(exporter, targetRows, report_ && reportProblem.empty());
  if (!reportProblem.empty()) {
    printErr(reportProblem);
    return kExitError;
  }
  if (report_) printOut("Přehled změněných hodnot: " + report_->path());
  return kExitDone;
}

CliRun::Ended CliRun::runExport(Exporter& exporter) {
  CliView view(utf8ToAnsi(o_.database, ansiCodePage()), target_.privateFile());
  ExportOutcome outcome;
  try {
    outcome = exporter.exportsqlitebClick(view);
  } catch (const Interrupted&) {
    view.finish();
    return fail(kExitError, {});
  } catch (const std::exception&) {
    view.finish();
    return fail(kExitError, {currentExportErrorMessage(exporter.phase())});
  }
  view.finish();
  if (outcome == ExportOutcome::DatabaseNotFound)
    return fail(kExitCheckFailed, {databaseNotFoundText(o_.database)});
  if (outcome != ExportOutcome::Done) return fail(kExitCheckFailed, {view.errorMessage()});
  return {};
}

// Every table of the finished private file holds the rows read from the source.
CliRun::Ended CliRun::countTargetRows(const Exporter& exporter, std::vector<std::int64_t>& rows) {
  // The run is over: its connection (and page cache) goes before the counts open their own.
  const std::string work = target_.privateFile();
  db_.closeConnectionsTo(work);
  // Its name would lead into whatever took the folder's place.
  if (std::string refusal = target_.folderRefusal(); !refusal.empty())
    return fail(kExitCheckFailed, {refusal});
  for (const CopiedTable& t : exporter.copiedTables()) {
    std::int64_t count = -1;
    try {
      count = targetRowCount(work, t.name);
    } catch (const std::exception& e) {
      return fail(kExitError, {"Chyba při kontrole tabulky " + t.name + " v cílovém souboru:",
                               errorMessage(e)});
    }
    if (count != t.rowsRead) {
      char line[200];
      std::snprintf(line, sizeof line,
                    "Tabulka %s v cílovém souboru nemá všechny řádky (zdroj %lld, cíl %lld).",
                    t.name.c_str(), static_cast<long long>(t.rowsRead),
                    static_cast<long long>(count));
      return fail(kExitError, {line});
    }
    rows.push_back(count);
  }
  return {};
}

// Both files are checked before either is replaced, so a refusal leaves both as they were.
CliRun::Ended CliRun::replaceTarget() {
  if (std::string refusal = target_.replaceRefusal(); !refusal.empty())
    return fail(kExitCheckFailed, {refusal});
  if (report_) {
    if (std::string refusal = report_->file().replaceRefusal(); !refusal.empty())
      return fail(kExitCheckFailed, {refusal});
  }
  try {
    if (std::string refusal = target_.keep(); !refusal.empty())
      return fail(kExitCheckFailed, {refusal});
  } catch (const files::FileError& e) {
    return fail(kExitError,
                {fileErrorText(target_.label() + target_.path() + " nelze nahradit", e)});
  }
  return {};
}

// Right after the target, so the two describe the same run: the problem's Czech line, empty
// when the report took its name (or there is none).
std::string CliRun::replaceReport() {
  if (!report_) return {};
  const std::string complete = target_.label() + target_.path() + " je úplný, ale ";
  if (std::string problem = report_->namesTarget(target_.path()); !problem.empty()) {
    report_->discard();
    return complete + problem;
  }
  try {
    std::string refusal = report_->file().keep();
    if (refusal.empty()) return {};
    report_->discard();
    // The refusal starts a sentence of its own, this one continues after "ale".
    refusal[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(refusal[0])));
    return complete + refusal;
  } catch (const files::FileError& e) {
    report_->discard();
    return complete +
           fileErrorText("přehled změněných hodnot " + report_->path() + " nelze zapsat", e);
  }
}

void CliRun::printSummary(const Exporter& exporter, const std::vector<std::int64_t>& targetRows,
                          bool reportKept) {
  printOut("Hotovo: " + target_.path());
  std::int64_t replaced = 0;
  std::int64_t numbered = 0;
  for (std::size_t k = 0; k < exporter.copiedTables().size(); ++k) {
    const CopiedTable& t = exporter.copiedTables()[k];
    replaced += t.changes.withReplacedCharacters;
    numbered += t.numberedKeys;
    char line[300];
    std::snprintf(line, sizeof line,
                  "%-12s zdroj %lld, cíl %lld, hodnot s nahrazenými znaky %lld, hodnot s "
                  "odstraněnými uvozovkami %lld",
                  t.name.c_str(), static_cast<long long>(t.rowsRead),
                  static_cast<long long>(targetRows[k]),
                  static_cast<long long>(t.changes.withReplacedCharacters),
                  static_cast<long long>(t.changes.withQuotesRemoved));
    // Rare, so the usual line stays as scripts and the shop know it.
    const std::string keys =
        t.numberedKeys > 0 ? ", očíslovaných prázdných klíčů " + std::to_string(t.numberedKeys)
                           : std::string();
    printOut(line + keys);
  }
  // The counts say how many; the report says which.
  const std::string where = reportKept
                                ? " Jsou v přehledu změněných hodnot " + report_->path() + "."
                                : std::string(" Vypíše je parametr --report SOUBOR.");
  if (replaced > 0) {
    char line[300];
    std::snprintf(line, sizeof line,
                  "Varování: v %lld hodnotách byly znaky, které kódová stránka %d nemá; byly "
                  "nahrazeny podobnými znaky nebo otazníkem.",
                  static_cast<long long>(replaced), ansiCodePage());
    printOut(line + where);
  }
  if (numbered > 0)
    printOut("Varování: řádků s prázdným klíčem (NULL) na serveru: " + std::to_string(numbered) +
             "; cílový soubor jim dal nová čísla." + where);
}

}  // namespace

int main(int argc, char** argv) {
  stopSqliteMemoryStatistics();
  std::setlocale(LC_ALL, "");
  // Alone, for support: which build a workstation runs.
  if (argc == 2 && std::string_view(argv[1]) == "--version") {
    printOut(std::string("vortamex2sqlite ") + kProgramVersion);
    return kExitDone;
  }
  Options o;
  std::string error;
  if (!parse(console::arguments(argc, argv), o, error)) {
    printErr(error);
    console::write(console::Stream::Err, kUsage);
    return kExitUsage;
  }
  if (o.help) {
    console::write(console::Stream::Out, kUsage);
    return kExitDone;
  }
  const std::string exeDir = files::executableDir();
  const std::string udl = o.udl.empty() ? exeDir + "mssql.udl" : files::absolute(o.udl);
  if (o.connectionInfo) return runConnectionInfo(udl);
  try {
    if (o.list) {
      ServerConnection server(udl);
      return runList(server);
    }
    const std::string schema = o.schema.empty() ? exeDir + "schema.sql" : o.schema;
    if (std::string problem = targetUsageProblem(o.output, {schema, udl}); !problem.empty()) {
      printErr(problem);
      return kExitUsage;
    }
    if (!o.report.empty()) {
      if (std::string problem = CliReport::usageProblem(o.report, o.output, {schema, udl});
          !problem.empty()) {
        printErr(problem);
        return kExitUsage;
      }
    }
    CliRun run(o, udl, exeDir);
    return run.run();
  } catch (const std::exception& e) {
    printErr(errorMessage(e));
    return kExitError;
  }
}
