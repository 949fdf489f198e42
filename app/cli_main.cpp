// vortamex2sqlite-cli: the export and the database list from a command line.
#include <sqlite3.h>

#include <clocale>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "app/cli_view.h"
#include "export/export_run.h"
#include "platform/asqlite3.h"
#include "platform/code_page.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/regional_settings.h"
#include "source/server_connection.h"

namespace {

using namespace vx;

// Runs the database list or one export from the command line and turns the result into an exit
// code. main() parses the arguments, picks the settings file and opens the server connection that
// runList() or runExport() then uses. Messages and progress go to stderr, while results go to
// stdout. Exceptions from either run end in main() as an error message, except Interrupted, which
// runExport() handles itself.
constexpr int kExitDone = 0;
constexpr int kExitCheckFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitError = 3;
// 128 plus 2, the number of SIGINT, as shells report a program ended by Ctrl-C.
constexpr int kExitInterrupted = 130;

const char* kUsage =
    "Použití:\n"
    "  vortamex2sqlite-cli --list [--udl SOUBOR]\n"
    "  vortamex2sqlite-cli --database NÁZEV --output SOUBOR [--udl SOUBOR] [--schema SOUBOR]\n"
    "\n"
    "Převede databázi vortamex z MS SQL serveru do nového souboru SQLite.\n"
    "  --list             vypíše databáze serveru, jednu na řádek\n"
    "  --database NÁZEV   zdrojová databáze na serveru\n"
    "  --output SOUBOR    cílový soubor SQLite (existující soubor se přepíše)\n"
    "  --udl SOUBOR       nastavení připojení (výchozí: mssql.udl vedle programu)\n"
    "  --schema SOUBOR    definiční soubor databáze SQLite (výchozí: schema.sql vedle programu)\n"
    "  --text-inserts     každý řádek jako text příkazu INSERT (pomalejší; pro srovnání)\n"
    "  --no-pipeline      čtení i zápis řádků v jednom vlákně (pomalejší; pro srovnání)\n"
    "  --help             tato nápověda\n"
    "\n"
    "Návratové kódy: 0 hotovo, 1 neúspěšná kontrola, 2 chybné parametry, 3 jiná chyba.\n";

void printErr(const std::string& utf8) {
  console::write(console::Stream::Err, utf8 + "\n");
}

void printOut(const std::string& utf8) {
  console::write(console::Stream::Out, utf8 + "\n");
}

int ansiCodePage() {
  return processRegionalSettings().ansiCodePage;
}

// What parse() found. An empty udl makes main() use the file beside the program; an empty schema
// is handed to Exporter as it is.
struct Options {
  bool list = false;
  bool help = false;
  std::string database;
  bool haveDatabase = false;
  std::string output;
  std::string udl;
  std::string schema;
  bool textInserts = false;
  bool noPipeline = false;
};

// args are UTF-8, without the program's name.
bool parse(const std::vector<std::string>& args, Options& o, std::string& error) {
  const std::size_t argc = args.size();
  for (std::size_t i = 0; i < argc; ++i) {
    const std::string& a = args[i];
    // Takes the next argument as the value and moves i past it, whatever it looks like: "--output
    // --list" names a file "--list". As the last argument, an option that needs a value fails with
    // the message in error.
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
      // Kept apart from the text, so that an empty name given on purpose still counts as given; an
      // empty --output counts as missing.
      o.haveDatabase = true;
    } else if (a == "--output") {
      if (!value(o.output)) return false;
    } else if (a == "--udl") {
      if (!value(o.udl)) return false;
    } else if (a == "--text-inserts") {
      o.textInserts = true;
    } else if (a == "--no-pipeline") {
      o.noPipeline = true;
    } else if (a == "--schema") {
      if (!value(o.schema)) return false;
    } else {
      error = "Neznámý parametr " + a + ".";
      return false;
    }
  }
  // Help skips the combination checks below, so "--help" alone is valid. An unknown parameter has
  // already failed in the loop, even beside --help.
  if (o.help) return true;
  if (o.list && (o.haveDatabase || !o.output.empty())) {
    error = "--list nelze kombinovat s --database a --output.";
    return false;
  }
  if (!o.list && (!o.haveDatabase || o.output.empty())) {
    error = "Zadejte --list, nebo --database a --output.";
    return false;
  }
  return true;
}

// Prints names as the listing delivers them, converted from the ANSI code page to UTF-8. There is
// no control to empty or edit field to fill, so the other two calls do nothing.
class PrintingList : public DatabaseList {
 public:
  void clearItems() override {}
  void addItem(const std::string& name) override { printOut(ansiToUtf8(name, ansiCodePage())); }
  void setText(const std::string&) override {}
};

// Counts the rows of one table in the finished file, or gives -1 when the file cannot be opened or
// the query fails. Opening read-only also keeps SQLite from creating a missing file.
std::int64_t targetRowCount(const std::string& path, const std::string& table) {
  sqlite3* db = nullptr;
  std::int64_t count = -1;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    std::string sql = "SELECT COUNT(*) FROM \"" + table + "\"";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
      count = sqlite3_column_int64(st, 0);
    // Finalizing is harmless when the prepare failed and left st null.
    sqlite3_finalize(st);
  }
  // Outside the if because SQLite usually hands out a connection even when opening fails, and that
  // one must be closed too.
  sqlite3_close(db);
  return count;
}

int runList(ServerConnection& server) {
  if (!server.pripojksql()) {
    // The same second attempt the window makes, so the driver's reason reaches the operator.
    printErr("Nejde se připojit k databázi MSSQL, zkontrolujte nastavení připojení.");
  }
  PrintingList list;
  server.nactidatabaze(list);
  return kExitDone;
}

// Runs the export, then compares source and target counts table by table. A failed connection
// prints a message but does not return: the export is still started, and its outcome or exception
// decides the exit code.
int runExport(ServerConnection& server, const Options& o, const std::string& exeDir) {
  if (!server.pripojksql()) {
    printErr("Nejde se připojit k databázi MSSQL, zkontrolujte nastavení připojení.");
  }
  TASQLite3DB db;
  TASQLite3Query query1(db);
  Exporter exporter(server, db, query1, exeDir, o.schema);
  if (o.textInserts) exporter.setRowWriting(RowWriting::Text);
  if (o.noPipeline) exporter.setPipelined(false);
  // The operator's name arrives in UTF-8 and is converted, since the view hands out the database
  // name in the ANSI code page.
  CliView view(utf8ToAnsi(o.database, ansiCodePage()), o.output);
  ExportOutcome outcome;
  try {
    // Control comes back in one of three ways: an outcome, Interrupted thrown by the view's
    // processMessages(), or another exception from the export.
    outcome = exporter.exportsqlitebClick(view);
  } catch (const Interrupted&) {
    view.finish();
    printErr("Přerušeno; nedokončená tabulka nebyla uložena.");
    return kExitInterrupted;
  } catch (...) {
    // Ends the progress line first, so that the message main() prints for the rethrown exception
    // starts on its own line.
    view.finish();
    throw;
  }
  view.finish();
  if (outcome != ExportOutcome::Done) {
    // The text was stored by the view's showErrorBox() and is printed only here, after the
    // progress line has ended.
    printErr(view.errorMessage());
    return kExitCheckFailed;
  }
  const std::string target = exporter.targetPath();
  // The run is over: its connection (and page cache) goes before the counts open their own.
  db.closeConnectionsTo(target);
  printOut("Hotovo: " + target);
  // The source figure is the maximum the export reported for the table; the target figure is
  // counted afresh from the file, so a difference shows in the line. It does not change the exit
  // code.
  for (const auto& t : view.tables()) {
    char line[160];
    std::snprintf(line, sizeof line, "%-12s zdroj %lld, cíl %lld", t.name.c_str(),
                  static_cast<long long>(t.sourceRows),
                  static_cast<long long>(targetRowCount(target, t.name)));
    printOut(line);
  }
  return kExitDone;
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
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
  // The default is joined without a separator, so exeDir has to end with one. A path given by the
  // operator is made absolute instead.
  const std::string udl = o.udl.empty() ? exeDir + "mssql.udl" : files::absolute(o.udl);
  // From here on Ctrl-C asks the export to stop at its next row instead of killing it.
  if (!o.list) console::installInterruptHandler();
  try {
    ServerConnection server(udl);
    // The connection lives inside the try block, so errors from opening it are reported like those
    // of the run itself.
    return o.list ? runList(server) : runExport(server, o, exeDir);
  } catch (const std::exception& e) {
    printErr(e.what());
    return kExitError;
  }
}
