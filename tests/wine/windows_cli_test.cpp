// The Windows command line under Wine against the sample server: the Windows driver name, the
// Windows regional settings and code page, wide paths, and the same file as the Linux build.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <thread>

#include "tests/support/child_process.h"
#include "tests/support/cli_process.h"
#include "tests/support/export_fixture.h"
#include "tests/support/reading_fixture.h"
#include "tests/support/report_check.h"
#include "tests/support/waiting.h"
#include "tests/wine/wine_prefix_support.h"

namespace vx {
namespace {

using Result = CommandResult;

// Rows of every copied table, in key order, as text: the file's content cell by cell.
std::map<std::string, std::vector<std::string>> tableCells(const std::string& file) {
  std::map<std::string, std::vector<std::string>> cells;
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK) << file;
  for (const char* table : {"material", "prematerial", "zakaznici", "users", "opravy"}) {
    sqlite3_stmt* st = nullptr;
    const std::string sql = std::string("SELECT * FROM ") + table + " ORDER BY rowid";
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sql;
    auto& rows = cells[table];
    while (st && sqlite3_step(st) == SQLITE_ROW) {
      for (int c = 0; c < sqlite3_column_count(st); ++c) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
        std::string cell = std::string(sqlite3_column_name(st, c)) + "=";
        cell += sqlite3_column_type(st, c) == SQLITE_NULL ? "NULL" : std::string(text ? text : "");
        cell += "|" + std::to_string(sqlite3_column_type(st, c));
        rows.push_back(std::move(cell));
      }
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return cells;
}

class WindowsCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(wine::cliExe()))
        << wine::cliExe() << ": run tools/build-windows first";
    wine::writeSqlServerDriverList(dir_.path().string());
  }

  void startServer(const std::string& dataDir = VX_SAMPLE_DATA_DIR,
                   std::vector<std::string> extraArgs = {}) {
    SampleServerOptions o;
    o.dataDir = dataDir;
    o.extraArgs = std::move(extraArgs);
    o.logFile = dir_.file("server.log");
    server_ = std::make_unique<SampleServer>(o);
    writeSampleDataLink(dir_.file("mssql.udl"), *server_);
  }

  // The command that runs the Windows program in Wine under a host locale.
  std::string windowsCommand(const std::string& locale) {
    return wine::shellCommand(wine::cliCommand(wine::testPrefix(), dir_.path().string(), locale));
  }

  Result windows(const std::vector<std::string>& args, const std::string& locale) {
    return run(windowsCommand(locale), args);
  }

  Result linux(const std::vector<std::string>& args, const std::string& locale,
               const std::string& localePath = {}) {
    std::string cmd = "env LC_ALL=" + locale + " LANG=" + locale;
    if (!localePath.empty()) cmd += " LOCPATH=" + shellQuote(localePath);
    cmd += " " + shellQuote(VX_CLI);
    return run(cmd, args);
  }

  Result run(std::string cmd, const std::vector<std::string>& args) {
    return runCommand(cmd, args, dir_.file("out"), dir_.file("err"));
  }

  std::vector<std::string> exportArgs(const std::string& database, const std::string& target) {
    return {"--udl",      windowsPath(dir_.file("mssql.udl")),
            "--database", database,
            "--output",   windowsPath(target)};
  }

  TempDir dir_{"wine-cli"};
  std::unique_ptr<SampleServer> server_;
};

// The first datumprijeti of opravy, as the file holds it.
std::string firstDate(const std::string& file) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* st = nullptr;
  std::string value;
  if (sqlite3_prepare_v2(db,
                         "SELECT datumprijeti FROM opravy WHERE datumprijeti <> '' ORDER BY rowid",
                         -1, &st, nullptr) == SQLITE_OK &&
      sqlite3_step(st) == SQLITE_ROW)
    value = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
  sqlite3_finalize(st);
  sqlite3_close(db);
  return value;
}

TEST_F(WindowsCliTest, ConvertsTheSampleUnderCzechAndUsSettings) {
  startServer();
  const struct {
    const char* locale;
    const char* datePattern;  // what the workstation's short date looks like
  } cases[] = {
      {"cs_CZ.UTF-8", R"(^\d{1,2}\. \d{1,2}\. \d{4}( \d{1,2}:\d\d:\d\d)?$)"},
      {"en_US.UTF-8", R"(^\d{1,2}/\d{1,2}/\d{4}( \d{1,2}:\d\d:\d\d [AP]M)?$)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    const std::string target = dir_.file(std::string("vystup-") + c.locale + ".db");
    const Result r = windows(exportArgs("vortamex", target), c.locale);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("Hotovo: " + windowsPath(target)), std::string::npos) << r.out;
    for (const char* line : {"material     zdroj 312, cíl 312", "opravy       zdroj 164, cíl 164"})
      EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
    EXPECT_EQ(countRows(target, "zakaznici"), 112);
    EXPECT_TRUE(std::regex_match(firstDate(target), std::regex(c.datePattern)))
        << firstDate(target);
  }
}

TEST_F(WindowsCliTest, ChecksGiveTheirMessagesAndExitCodes) {
  startServer();
  const struct {
    std::vector<std::string> args;
    int code;
    std::string err;
  } cases[] = {
      {exportArgs("neexistuje", dir_.file("x.db")), 1,
       "Vybraná databáze nebyla nalezena: neexistuje. Databáze serveru vypíše vortamex2sqlite-cli "
       "--list.\n"},
      {exportArgs("jina", dir_.file("x.db")), 1,
       "Tato databáze není databáze programu vortamex.\n"},
      {{"--bogus"}, 2, "Neznámý parametr --bogus."},
      {{"--udl", windowsPath(dir_.file("chybi.udl")), "--list"},
       3,
       "Nejde se připojit k databázi MSSQL, zkontrolujte nastavení připojení.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front() + " " + c.args.back());
    const Result r = windows(c.args, "cs_CZ.UTF-8");
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
    EXPECT_EQ(r.err.find(server_->options().password), std::string::npos);
  }
}

TEST_F(WindowsCliTest, CzechLettersInTheDatabaseAndTheFolder) {
  // The sample database once more under a Czech name, and a target folder with Czech letters.
  TempDir data("wine-data");
  for (const auto& entry : std::filesystem::directory_iterator(VX_SAMPLE_DATA_DIR)) {
    if (entry.path().extension() == ".sqlite")
      std::filesystem::copy_file(entry.path(), data.path() / entry.path().filename());
  }
  std::filesystem::copy_file(data.path() / "vortamex.sqlite",
                             data.path() / "Dílna Žluťoučký kůň.sqlite");
  startServer(data.path().string());
  const std::filesystem::path folder = dir_.path() / "Výstup čeština";
  std::filesystem::create_directories(folder);
  const std::string target = (folder / "dílna.db").string();

  const Result list =
      windows({"--udl", windowsPath(dir_.file("mssql.udl")), "--list"}, "cs_CZ.UTF-8");
  ASSERT_EQ(list.code, 0) << list.err;
  EXPECT_NE(list.out.find("\nDílna Žluťoučký kůň\n"), std::string::npos) << list.out;

  const Result r = windows(exportArgs("Dílna Žluťoučký kůň", target), "cs_CZ.UTF-8");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(countRows(target, "material"), 312);
}

// Ctrl-C reaches the console's control handler: the run stops at its next row, as on Linux, and
// as soon with a server that does not answer; either way no private file is left.
TEST_F(WindowsCliTest, CtrlCStopsCleanly) {
  const struct {
    const char* name;
    const char* rowDelayMs;
    std::string seen, in;  // interrupt once the text is in that file
  } cases[] = {
      // Rows flowing: material's come 10 ms apart.
      {"rows flowing", "10", "material", dir_.file("err")},
      // The first row never comes: the driver waits for a server that answers no cancel.
      {"a silent server", "600000", "select * from material", dir_.file("server.log")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    startServer(VX_SAMPLE_DATA_DIR, {"--row-delay-ms", c.rowDelayMs});
    const std::string folder = dir_.file("cil");
    std::filesystem::create_directories(folder);
    std::string cmd = windowsCommand("cs_CZ.UTF-8");
    for (const auto& a : exportArgs("vortamex", folder + "/preruseno.db"))
      cmd += " " + shellQuote(a);
    // exec: the shell's pid becomes Wine's, which turns SIGINT into the console's Ctrl-C.
    cmd = "exec " + cmd + " >/dev/null 2>" + shellQuote(dir_.file("err")) + " </dev/null";
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    ASSERT_TRUE(waitForText(c.in, c.seen, std::chrono::seconds(20))) << readWholeFile(c.in);
    // The private file is there once the schema step has made it.
    ASSERT_TRUE(waitForChange(
        {folder}, [&] { return !std::filesystem::is_empty(folder); }, std::chrono::seconds(10)));
    // Nothing outside the program shows that it sits in the driver's read: a settle time.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(pid, SIGINT);
    const std::optional<int> exited = waitForExit(pid, std::chrono::seconds(10));
    ASSERT_TRUE(exited) << "did not stop";
    const int status = *exited;
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 130);
    EXPECT_NE(
        readWholeFile(dir_.file("err")).find("Přerušeno; nedokončená tabulka nebyla uložena."),
        std::string::npos)
        << readWholeFile(dir_.file("err"));
    EXPECT_EQ(fileNamesIn(folder), std::set<std::string>{});
    std::filesystem::remove_all(folder);
    std::filesystem::remove(dir_.file("err"));
    std::filesystem::remove(dir_.file("server.log"));
  }
}

// The Windows and the Linux programs write the same cells under the same settings. Wine's Czech
// settings write dates as "d. M. yyyy" and times as "H:mm:ss"; glibc's cs_CZ has "%-d.%-m.%Y"
// and "%H:%M:%S", so the Linux run gets a copy of cs_CZ with Wine's two pictures.
TEST_F(WindowsCliTest, SameCellsAsTheLinuxBuild) {
  const std::string locales = dir_.file("locales");
  std::filesystem::create_directories(locales);
  const std::string source = dir_.file("cs_CZ_wine");
  const std::string make =
      "sed -e 's|^d_fmt[[:space:]].*|d_fmt \"%-d.<U0020>%-m.<U0020>%Y\"|' "
      "-e 's|^t_fmt[[:space:]].*|t_fmt \"%-H:%M:%S\"|' /usr/share/i18n/locales/cs_CZ >" +
      shellQuote(source) + " && localedef -i " + shellQuote(source) + " -f UTF-8 " +
      shellQuote(locales + "/cs_CZ.UTF-8") + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(make.c_str()), 0) << make;

  startServer();
  const std::string onWindows = dir_.file("windows.db");
  const std::string onLinux = dir_.file("linux.db");
  const Result w = windows(exportArgs("vortamex", onWindows), "cs_CZ.UTF-8");
  ASSERT_EQ(w.code, 0) << w.err;
  const Result l =
      linux({"--udl", dir_.file("mssql.udl"), "--database", "vortamex", "--output", onLinux,
             "--schema", std::string(VX_WINDOWS_BUILD_DIR) + "/app/schema.sql"},
            "cs_CZ.UTF-8", locales);
  ASSERT_EQ(l.code, 0) << l.err;

  const auto a = tableCells(onWindows);
  const auto b = tableCells(onLinux);
  for (const auto& [table, cells] : a) {
    ASSERT_FALSE(cells.empty()) << table;
    const auto& other = b.at(table);
    ASSERT_EQ(cells.size(), other.size()) << table;
    for (std::size_t i = 0; i < cells.size(); ++i)
      EXPECT_EQ(cells[i], other[i]) << table << " cell " << i;
  }
}

// The Windows side of the target's rules: the name as given, a folder or a device refused, an
// unfinished run leaving the file as it was, a finished one renamed over it.
TEST_F(WindowsCliTest, TheTargetIsReplacedOnlyByACompleteExport) {
  startServer();
  const std::string target = dir_.file("cil.db");
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string errStart;
  } cases[] = {
      {exportArgs("vortamex", dir_.path().string()), 2,
       "Cílový soubor " + windowsPath(dir_.path().string()) + " je složka"},
      {{"--udl", windowsPath(dir_.file("mssql.udl")), "--database", "vortamex", "--output", "NUL"},
       2,
       "Cílový soubor NUL není obyčejný soubor (zařízení, roura nebo soket).\n"},
      // A device's name stays a device's in a folder and with any extension.
      {exportArgs("vortamex", dir_.file("CON")), 2,
       "Cílový soubor " + windowsPath(dir_.file("CON")) + " není obyčejný soubor"},
      {exportArgs("vortamex", dir_.file("CON.db")), 2,
       "Cílový soubor " + windowsPath(dir_.file("CON.db")) + " není obyčejný soubor"},
      {exportArgs("vortamex", dir_.file("nul.txt")), 2,
       "Cílový soubor " + windowsPath(dir_.file("nul.txt")) + " není obyčejný soubor"},
      {exportArgs("vortamex", dir_.file("COM1.x")), 2,
       "Cílový soubor " + windowsPath(dir_.file("COM1.x")) + " není obyčejný soubor"},
      {exportArgs("vortamex", dir_.file("lpt1")), 2,
       "Cílový soubor " + windowsPath(dir_.file("lpt1")) + " není obyčejný soubor"},
      {exportArgs("neni", target), 1,
       "Vybraná databáze nebyla nalezena: neni. Databáze serveru vypíše vortamex2sqlite-cli "
       "--list.\n"},
      // Every table is checked before the first is copied: no progress line comes first.
      {exportArgs("neuplna", target), 1,
       "Tato databáze není úplná databáze programu vortamex: chybí v ní tabulka users.\n"
       "Cílový soubor " +
           windowsPath(target) + " zůstal beze změny.\n"},
      {exportArgs("vortamex", dir_.file("chybi/cil.db")), 3,
       "Cílový soubor " + windowsPath(dir_.file("chybi/cil.db")) + " nelze zapsat: složka " +
           windowsPath(dir_.file("chybi")) + " neexistuje.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[5]);
    std::ofstream(target, std::ios::binary) << "puvodni";
    const Result r = windows(c.args, "cs_CZ.UTF-8");
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_EQ(r.err.rfind(c.errStart, 0), 0u) << r.err;
    EXPECT_EQ(readWholeFile(target), "puvodni");
  }
  const Result r = windows(exportArgs("vortamex", target), "cs_CZ.UTF-8");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(countRows(target, "material"), 312);
  EXPECT_NE(r.out.find("material     zdroj 312, cíl 312, hodnot s nahrazenými znaky "),
            std::string::npos)
      << r.out;
  std::size_t entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir_.path()))
    entries += e.path().filename().string().starts_with("cil.db") ? 1 : 0;
  EXPECT_EQ(entries, 1u);
  EXPECT_FALSE(std::filesystem::exists(dir_.file("chybi")));
  for (const char* device : {"CON", "CON.db", "nul.txt", "COM1.x", "lpt1"})
    EXPECT_FALSE(std::filesystem::exists(dir_.file(device))) << device;
}

// A whole number no 64-bit integer holds is named in Czech with its row, as on Linux; an option
// given twice and a report named as the target's journal are refused before anything is made.
TEST_F(WindowsCliTest, ValuesAndNamesThatCannotWorkAreNamed) {
  TempDir data("wine-range-data");
  const std::string fixture = (data.path() / "obri.sqlite").string();
  std::filesystem::copy_file(std::filesystem::path(VX_SAMPLE_DATA_DIR) / "vortamex.sqlite",
                             fixture);
  const std::string tenth = "(select rowid from opravy order by rowid limit 1 offset 9)";
  execOnFile(fixture, "update opravy set naklady = 1e300 where rowid = " + tenth);
  const std::string key =
      readTarget(fixture, "select cislozakazky from opravy where rowid = " + tenth)
          .at(0)
          .at(0)
          .substr(2);
  startServer(data.path().string());
  const std::string target = dir_.file("obri.db");
  std::ofstream(target, std::ios::binary) << "puvodni";
  const Result r = windows(exportArgs("obri", target), "cs_CZ.UTF-8");
  EXPECT_EQ(r.code, 3) << r.err;
  EXPECT_TRUE(r.err.ends_with(
      "Chyba při zápisu tabulky opravy do cílového souboru:\nHodnota 1e+300 sloupce naklady se "
      "nevejde do celého čísla (64 bitů se znaménkem), které pro ni má cílový soubor.\nŘádek č. "
      "10 tabulky opravy, cislozakazky " +
      key + ".\nCílový soubor " + windowsPath(target) + " zůstal beze změny.\n"))
      << r.err;
  EXPECT_EQ(readWholeFile(target), "puvodni");

  std::vector<std::string> twice = exportArgs("obri", target);
  twice.insert(twice.end(), {"--output", windowsPath(dir_.file("jiny.db"))});
  const Result doubled = windows(twice, "cs_CZ.UTF-8");
  EXPECT_EQ(doubled.code, 2);
  EXPECT_EQ(doubled.err.rfind("Parametr --output je zadán dvakrát.\n", 0), 0u) << doubled.err;
  std::vector<std::string> journal = exportArgs("obri", target);
  journal.insert(journal.end(), {"--report", windowsPath(dir_.file("OBRI.DB-journal"))});
  const Result refused = windows(journal, "cs_CZ.UTF-8");
  EXPECT_EQ(refused.code, 2);
  EXPECT_EQ(refused.err, "Přehled změněných hodnot " + windowsPath(dir_.file("OBRI.DB-journal")) +
                             " je pomocný soubor SQLite cílového souboru (-journal), který SQLite "
                             "smaže: zadejte jiný.\n");
  EXPECT_EQ(readWholeFile(target), "puvodni");
  EXPECT_FALSE(std::filesystem::exists(dir_.file("jiny.db")));
}

// --report on Windows: the values the Windows code page conversion altered, checked against the
// server's rows and the file's cells, with the summary's counts.
TEST_F(WindowsCliTest, TheReportListsTheAlteredValues) {
  TempDir data("wine-report-data");
  std::filesystem::copy_file(std::filesystem::path(VX_SAMPLE_DATA_DIR) / "vortamex-prazdna.sqlite",
                             data.path() / "zmeny.sqlite");
  const std::string fixture = (data.path() / "zmeny.sqlite").string();
  execOnFile(fixture, reportFixtureSql());
  startServer(data.path().string());
  const std::string target = dir_.file("zmeny.db");
  const std::string report = dir_.file("zmeny.csv");
  std::vector<std::string> args = exportArgs("zmeny", target);
  args.insert(args.end(), {"--report", windowsPath(report)});
  const Result r = windows(args, "cs_CZ.UTF-8");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("Přehled změněných hodnot: " + windowsPath(report) + "\n"),
            std::string::npos)
      << r.out;
  const std::string bytes = readWholeFile(report);
  const std::string head =
      "\xEF\xBB\xBFtabulka;klíč;sloupec;hodnota na serveru;hodnota v souboru;změna\r\n";
  ASSERT_EQ(bytes.rfind(head, 0), 0u) << bytes;
  const std::vector<CsvRecord> lines = readCsv(bytes.substr(head.size()));
  EXPECT_EQ(lines, expectedReport(fixture, target, "WINDOWS-1250"));
  EXPECT_EQ(summaryCounts(r.out), reportCounts(lines)) << r.out;
  EXPECT_GT(reportCounts(lines).at("material").first, 0);
}

// A NULL key the file numbers is said on Windows too: counted, warned of, listed with its number,
// and named when a later row's own key is then taken.
TEST_F(WindowsCliTest, ANullKeyTheFileNumbersIsSaid) {
  TempDir data("wine-null-key-data");
  sampleVariant(data.path(), "bezklice", "vortamex-prazdna",
                "insert into opravy (cislozakazky) values (1001), (NULL)");
  sampleVariant(data.path(), "kolize", "vortamex-prazdna",
                "insert into material (id) values (1), (NULL), (2)");
  startServer(data.path().string());

  const std::string report = dir_.file("bezklice.csv");
  std::vector<std::string> args = exportArgs("bezklice", dir_.file("bezklice.db"));
  args.insert(args.end(), {"--report", windowsPath(report)});
  const Result r = windows(args, "cs_CZ.UTF-8");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("opravy       zdroj 2, cíl 2, hodnot s nahrazenými znaky 0, hodnot s "
                       "odstraněnými uvozovkami 0, očíslovaných prázdných klíčů 1\n"
                       "Varování: řádků s prázdným klíčem (NULL) na serveru: 1; cílový soubor "
                       "jim dal nová čísla. Jsou v přehledu změněných hodnot " +
                       windowsPath(report) + ".\n"),
            std::string::npos)
      << r.out;
  EXPECT_TRUE(readWholeFile(report).ends_with(
      "změna\r\nopravy;(prázdný);cislozakazky;;1002;prázdný klíč očíslován\r\n"));

  const Result refused = windows(exportArgs("kolize", dir_.file("kolize.db")), "cs_CZ.UTF-8");
  EXPECT_EQ(refused.code, 3) << refused.err;
  EXPECT_NE(refused.err.find("UNIQUE constraint failed: material.id\nŘádek č. 3 tabulky "
                             "material, id 2. Číslo 2 dal cílový soubor už řádku č. 2, který má "
                             "na serveru id prázdný (NULL).\n"),
            std::string::npos)
      << refused.err;
}

// What the shop owns stays its own on Windows too: the report never names the target in other
// letter case, names the system could not take are refused before anything is written, a lock
// that cannot be made stops the run, and a row the target refuses is named.
TEST_F(WindowsCliTest, NamesAndRowsAsTheShopSeesThem) {
  TempDir data("wine-names-data");
  for (const char* db : {"vortamex", "dvojite"})
    std::filesystem::copy_file(std::filesystem::path(VX_SAMPLE_DATA_DIR) / "vortamex.sqlite",
                               data.path() / (std::string(db) + ".sqlite"));
  execOnFile((data.path() / "dvojite.sqlite").string(),
             "insert into material select * from material where rowid = "
             "(select min(rowid) from material)");
  const std::string firstId = readTarget((data.path() / "vortamex.sqlite").string(),
                                         "select id from material order by rowid limit 1")
                                  .at(0)
                                  .at(0)
                                  .substr(2);
  startServer(data.path().string());

  const std::string target = dir_.file("N1.db");
  std::vector<std::string> args = exportArgs("vortamex", target);
  args.insert(args.end(), {"--report", windowsPath(dir_.file("n1.DB"))});
  Result r = windows(args, "cs_CZ.UTF-8");
  EXPECT_EQ(r.code, 2) << r.err;
  EXPECT_EQ(r.err.rfind("Přehled změněných hodnot " + windowsPath(dir_.file("n1.DB")) +
                            " je cílový soubor exportu: zadejte jiný.\n",
                        0),
            0u)
      << r.err;

  // 250 characters in all: the private file's 16 more pass Windows' 260.
  const std::string folder = windowsPath(dir_.file(""));
  const std::string longName = dir_.file(std::string(250 - folder.size() - 3, 'a') + ".db");
  r = windows(exportArgs("vortamex", longName), "cs_CZ.UTF-8");
  EXPECT_EQ(r.code, 2) << r.err;
  EXPECT_EQ(r.err.rfind("Cílový soubor " + windowsPath(longName) +
                            " má příliš dlouhý název: program vedle něj zapisuje soubor, jehož "
                            "název je o 16 znaků delší, a systém souborů dovoluje nejvýše 260 "
                            "znaků na celou cestu k souboru. Zvolte kratší název.\n",
                        0),
            0u)
      << r.err;

  const std::string locked = dir_.file("zamek.db");
  std::filesystem::create_directory(locked + ".vxlock");
  r = windows(exportArgs("vortamex", locked), "cs_CZ.UTF-8");
  EXPECT_EQ(r.code, 3) << r.err;
  EXPECT_EQ(r.err.rfind("Cílový soubor " + windowsPath(locked) + " nelze zapsat: zámek " +
                            windowsPath(locked) +
                            ".vxlock, který chrání soubor před souběžným exportem, nelze "
                            "vytvořit (",
                        0),
            0u)
      << r.err;
  EXPECT_FALSE(std::filesystem::exists(locked));

  const std::string schema = dir_.file("schema-unikatni.sql");
  std::ofstream(schema, std::ios::binary)
      << readWholeFile(std::string(VX_SOURCE_DIR) + "/resources/schema.sql")
      << "\nCREATE UNIQUE INDEX ux_material_id ON material (id);\n";
  const std::string refused = dir_.file("odmitnuty.db");
  args = exportArgs("dvojite", refused);
  args.insert(args.end(), {"--schema", windowsPath(schema)});
  r = windows(args, "cs_CZ.UTF-8");
  EXPECT_EQ(r.code, 3) << r.err;
  EXPECT_TRUE(r.err.ends_with(
      "Chyba při zápisu tabulky material do cílového souboru:\nUNIQUE constraint failed: "
      "material.id\nŘádek č. 313 tabulky material, id " +
      firstId + ".\nCílový soubor " + windowsPath(refused) + " nebyl vytvořen.\n"))
      << r.err;
  EXPECT_FALSE(std::filesystem::exists(refused));
}

// Every short column bound, the old rule after a refusal (forced) and nothing bound (forced)
// write the same bytes through the Windows build too.
TEST_F(WindowsCliTest, EveryWayOfReadingWritesTheSameBytes) {
  TempDir data("wine-reading-data");
  std::filesystem::copy_file(std::filesystem::path(VX_SAMPLE_DATA_DIR) / "vortamex.sqlite",
                             data.path() / "cteni.sqlite");
  execOnFile((data.path() / "cteni.sqlite").string(), readingFixtureSql());
  startServer(data.path().string());
  std::string file, report, out;
  for (const char* forced : {"", "refused", "one-row"}) {
    SCOPED_TRACE(forced);
    const std::string name = *forced ? forced : "bound";
    const std::string target = dir_.file(name + ".db");
    const std::string csv = dir_.file(name + ".csv");
    std::vector<std::string> args = exportArgs("cteni", target);
    args.insert(args.end(), {"--report", windowsPath(csv)});
    const Result r = run("env VORTAMEX2SQLITE_ODBC_READING=" + std::string(forced) + " " +
                             windowsCommand("cs_CZ.UTF-8"),
                         args);
    ASSERT_EQ(r.code, 0) << r.err;
    std::string summary = r.out;
    for (const std::string& n : {windowsPath(target), windowsPath(csv)})
      for (auto at = summary.find(n); at != std::string::npos; at = summary.find(n))
        summary.replace(at, n.size(), "NAME");
    if (file.empty()) {
      file = readWholeFile(target);
      report = readWholeFile(csv);
      out = summary;
      ASSERT_GT(file.size(), 1000000u);
      continue;
    }
    // EXPECT_TRUE: a failure must not print megabytes.
    EXPECT_TRUE(readWholeFile(target) == file);
    EXPECT_TRUE(readWholeFile(csv) == report);
    EXPECT_EQ(summary, out);
  }
}

}  // namespace
}  // namespace vx
