// vortamex2sqlite-cli: the export and the database list from a command line.
#include <sqlite3.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "app/cli_view.h"
#include "app/terminal_text.h"
#include "export/export_run.h"
#include "platform/asqlite3.h"
#include "source/server_connection.h"

namespace {

using namespace vx;

constexpr int kExitDone = 0;
constexpr int kExitCheckFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitError = 3;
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
    "  --help             tato nápověda\n"
    "\n"
    "Návratové kódy: 0 hotovo, 1 neúspěšná kontrola, 2 chybné parametry, 3 jiná chyba.\n";

void printErr(const std::string& utf8) {
  std::fputs(utf8ToTerminal(utf8).c_str(), stderr);
  std::fputc('\n', stderr);
}

std::string executableDir() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return "./";
  return exe.parent_path().string() + "/";
}

struct Options {
  bool list = false;
  bool help = false;
  std::string database;
  bool haveDatabase = false;
  std::string output;
  std::string udl;
  std::string schema;
  bool textInserts = false;
};

bool parse(int argc, char** argv, Options& o, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](std::string& into) {
      if (i + 1 >= argc) {
        error = "Chybí hodnota parametru " + a + ".";
        return false;
      }
      into = argv[++i];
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
    } else if (a == "--text-inserts") {
      o.textInserts = true;
    } else if (a == "--schema") {
      if (!value(o.schema)) return false;
    } else {
      error = "Neznámý parametr " + a + ".";
      return false;
    }
  }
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

class PrintingList : public DatabaseList {
 public:
  void clearItems() override {}
  void addItem(const std::string& name) override {
    std::fputs(ansiToTerminal(name).c_str(), stdout);
    std::fputc('\n', stdout);
  }
  void setText(const std::string&) override {}
};

std::int64_t targetRowCount(const std::string& path, const std::string& table) {
  sqlite3* db = nullptr;
  std::int64_t count = -1;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    std::string sql = "SELECT COUNT(*) FROM \"" + table + "\"";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
      count = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
  }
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

int runExport(ServerConnection& server, const Options& o, const std::string& exeDir) {
  if (!server.pripojksql()) {
    printErr("Nejde se připojit k databázi MSSQL, zkontrolujte nastavení připojení.");
  }
  TASQLite3DB db;
  TASQLite3Query query1(db);
  Exporter exporter(server, db, query1, exeDir, o.schema);
  if (o.textInserts) exporter.setRowWriting(RowWriting::Text);
  CliView view(terminalToAnsi(o.database), o.output);
  ExportOutcome outcome;
  try {
    outcome = exporter.exportsqlitebClick(view);
  } catch (const Interrupted&) {
    view.finish();
    printErr("Přerušeno; nedokončená tabulka nebyla uložena.");
    return kExitInterrupted;
  } catch (...) {
    view.finish();
    throw;
  }
  view.finish();
  if (outcome != ExportOutcome::Done) {
    printErr(view.errorMessage());
    return kExitCheckFailed;
  }
  const std::string target = exporter.targetPath();
  // The run is over: its connection (and page cache) goes before the counts open their own.
  db.closeConnectionsTo(target);
  std::printf("%s\n", utf8ToTerminal("Hotovo: " + target).c_str());
  for (const auto& t : view.tables()) {
    std::printf("%-12s %s %lld, %s %lld\n", t.name.c_str(), utf8ToTerminal("zdroj").c_str(),
                static_cast<long long>(t.sourceRows), utf8ToTerminal("cíl").c_str(),
                static_cast<long long>(targetRowCount(target, t.name)));
  }
  return kExitDone;
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  Options o;
  std::string error;
  if (!parse(argc, argv, o, error)) {
    printErr(error);
    std::fputs(utf8ToTerminal(kUsage).c_str(), stderr);
    return kExitUsage;
  }
  if (o.help) {
    std::fputs(utf8ToTerminal(kUsage).c_str(), stdout);
    return kExitDone;
  }
  const std::string exeDir = executableDir();
  std::string udl = o.udl.empty() ? exeDir + "mssql.udl" : o.udl;
  if (!o.udl.empty()) {
    std::error_code ec;
    auto abs = std::filesystem::absolute(udl, ec);
    if (!ec) udl = abs.string();
  }
  // From here on Ctrl-C asks the export to stop at its next row instead of killing it.
  if (!o.list) CliView::installInterruptHandler();
  try {
    ServerConnection server(udl);
    return o.list ? runList(server) : runExport(server, o, exeDir);
  } catch (const std::exception& e) {
    printErr(e.what());
    return kExitError;
  }
}
