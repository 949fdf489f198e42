// The export end to end: the sample server through the real driver into real SQLite files.
#include "export/export_run.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>

#include "platform/base/errors.h"
#include "platform/os/run_lock.h"
#include "platform/sqlite/asqlite3.h"
#include "source/server_connection.h"
#include "tests/support/cli_process.h"
#include "tests/support/export_fixture.h"

namespace vx {
namespace {

namespace fs = std::filesystem;

// Both paths come from macros that the build must define. They are std::string so that + "/..."
// joins text instead of moving a pointer.
const std::string kSampleData = VX_SAMPLE_DATA_DIR;
const std::string kSchema = std::string(VX_SOURCE_DIR) + "/resources/schema.sql";

// One server per test; the data folder is a copy when a test needs its own variant.
class ExportRunTest : public ::testing::Test {
 protected:
  // May be called again within a test: server, connection and exporter are replaced, while db_,
  // query1_ and view_ keep their state. ASSERT_TRUE returns from this function alone, so after a
  // failed connection the calling test runs on without a new exporter.
  void start(const std::string& dataDir = kSampleData, std::vector<std::string> extra = {}) {
    useCzechRegionalSettings();
    SampleServerOptions o;
    o.dataDir = dataDir;
    o.logFile = dir_.file("server.log");
    o.extraArgs = std::move(extra);
    server_ = std::make_unique<SampleServer>(o);
    // The link is written from the running server, so the server has to exist first. A second
    // start overwrites the link before the new connection reads it.
    writeSampleDataLink(dir_.file("mssql.udl"), *server_);
    connection_ = std::make_unique<ServerConnection>(dir_.file("mssql.udl"));
    ASSERT_TRUE(connection_->pripojksql());
    // The folder ends in a slash because the save dialog gets it unchanged as its start folder;
    // the first test compares dialogDir with exactly this text.
    exporter_ =
        std::make_unique<Exporter>(*connection_, db_, query1_, dir_.path().string() + "/", kSchema);
  }

  // A data folder with database name as the sample one changed by sql.
  std::string variant(const std::string& name, const std::string& sql) {
    sampleVariant(dir_.path() / "data", name, name, sql);
    return dir_.file("data");
  }

  // view_.answer is what the save dialog returns, so a set value means the user chose that file.
  // The view is not cleared here: events and errorBoxes pile up over several runs, and a test that
  // compares them after a later run clears them first.
  ExportOutcome run(const std::string& database, const std::string& target) {
    view_.database = database;
    view_.answer = target;
    return exporter_->exportsqlitebClick(view_);
  }

  // A file of the folder the tests' targets go to, which holds nothing else.
  std::string inFolder(const std::string& name) {
    fs::create_directories(folder_);
    return (folder_ / name).string();
  }
  std::set<std::string> folderNames() { return fileNamesIn(folder_); }

  std::string serverLog() {
    std::ifstream in(dir_.file("server.log"));
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  TempDir dir_{"export"};
  fs::path folder_ = dir_.path() / "cil";
  std::unique_ptr<SampleServer> server_;
  std::unique_ptr<ServerConnection> connection_;
  TASQLite3DB db_;
  TASQLite3Query query1_{db_};
  std::unique_ptr<Exporter> exporter_;
  RecordingView view_;
};

// Expected cells carry a letter for the stored type before the value: i for integer, r for real, t
// for text. A number stored as text therefore fails even when its digits are right.
TEST_F(ExportRunTest, ConvertsTheSampleDatabaseByTheRules) {
  start();
  const std::string target = dir_.file("vortamex.db");
  ASSERT_EQ(run("vortamex", target), ExportOutcome::Done);
  EXPECT_TRUE(view_.errorBoxes.empty());
  EXPECT_EQ(view_.dialogName, "vortamex.db");
  EXPECT_EQ(view_.dialogDir, dir_.path().string() + "/");

  struct Count {
    const char* table;
    std::int64_t rows;
  } counts[] = {
      {"material", 312}, {"prematerial", 68}, {"zakaznici", 112}, {"users", 20}, {"opravy", 164}};
  // The table name is printed with a failure, since the loop would otherwise not tell which count
  // was off.
  for (const auto& c : counts) EXPECT_EQ(countRows(target, c.table), c.rows) << c.table;

  // users: every cell of the hand-made rows, written from the rules under Czech settings.
  // CP1250: á E1, í ED, ř F8, Š 8A, ť 9D, ý FD, č E8, ů F9.
  std::vector<Row> users = {
      {"i:1", "t:admin", "t:heslo123", "t:0", "t:1.3.2018 08:15:00", "t:Spr\xE1vce", "t:"},
      {"i:2", "t:technik", "t:servis", "t:1", "t:31.12.2019", "t:D\xEDlna", "t:"},
      {"i:3",
       "t:Ji\xF8\xED \x8A\x9D"
       "astn\xFD",
       "t:abc", "t:2", "t:29.2.2020", "t:P\xF8\xEDjem", "t:"},
      {"i:4", "t:ONeil", "t:mezera", "t:1", "t:4.7.2021 09:05:07", "t:Spr\xE1vce", "t:"},
      {"i:5", "t:no\xE8n\xED", "t:heslo123", "t:1", "t:30.11.2022 23:59:59", "t:Spr\xE1vce", "t:"},
      {"i:6", "t:historie", "t:heslo123", "t:255", "t:1.1.1753", "t:Spr\xE1vce", "t:"},
      {"i:8", "t:p\xF9lnoc", "t:heslo123", "t:2", "t:2.1.2023", "t:", "t:"},
  };
  // The filter on uzivatel keeps out rows with an empty name, such as the row of NULLs whose
  // userid SQLite picks, so the result does not depend on that number. A pridan without a time of
  // day is expected as the date alone, as in 31.12.2019.
  EXPECT_EQ(readTarget(target,
                       "select * from users where userid <= 8 and uzivatel <> '' "
                       "order by userid"),
            users);
  // The row of NULLs: quoted columns give '', the key NULL lets SQLite number the row.
  EXPECT_EQ(readTarget(target,
                       "select uzivatel, heslo, typ, pridan, udaj1, udaj2 from users "
                       "where uzivatel = '' and pridan = ''"),
            (std::vector<Row>{{"t:", "t:", "t:", "t:", "t:", "t:"}}));

  // zakaznici.pico: the flag of the trimmed text.
  std::vector<Row> pico = {{"i:1", "i:0"}, {"i:2", "i:1"},  {"i:3", "i:1"},  {"i:4", "i:0"},
                           {"i:5", "i:1"}, {"i:6", "i:1"},  {"i:7", "i:0"},  {"i:8", "i:0"},
                           {"i:9", "i:0"}, {"i:10", "i:1"}, {"i:11", "i:1"}, {"i:12", "i:0"}};
  EXPECT_EQ(readTarget(target, "select id, pico from zakaznici where id <= 12 order by id"), pico);
  EXPECT_EQ(readTarget(target, "select nazevfirmy, jmeno, email from zakaznici where id = 2"),
            (std::vector<Row>{{"t:ONeil & syn", "t:Patrick ONeil", "t:oneil@example.com"}}));
  // Trimmed before the quotes go: blanks inside the quotes stay.
  EXPECT_EQ(readTarget(target,
                       "select nazevfirmy, jmeno, telefon, ulice from zakaznici "
                       "where id = 12"),
            (std::vector<Row>{{"t:Firma B\xEDl\xFD", "t:Eva", "t:", "t:N\xE1m. M\xEDru 1"}}));

  // material: quotes removed, blanks and line ends trimmed, numbers with a decimal point.
  EXPECT_EQ(
      readTarget(target, "select kod, nazev, udaj1, udaj2 from material where id = 2"),
      (std::vector<Row>{{"t:ONeil-1", "t:Adapt\xE9r Rychlonab\xEDje\xE8ka ONeil", "t:", "t:"}}));
  EXPECT_EQ(readTarget(target, "select nazev from material where id in (1, 3, 4) order by id"),
            (std::vector<Row>{{"t:P\xF8\xEDli\x9A \x9Elu\x9Dou\xE8k\xFD k\xF9\xF2 \xFAp\xECl "
                               "\xEF\xE1"
                               "belsk\xE9 \xF3"
                               "dy"},
                              {"t:Kabel USB-C"},
                              {"t: Kryt "}}));
  // The type letter matters here: a whole cena comes back as an integer, even -10000000000000000,
  // while 1e+15 in pocet stays real. The values at both ends check that exponents survive the way
  // through SQL.
  EXPECT_EQ(readTarget(target,
                       "select id, cena, pocet from material where id in (3,4,6,7,10) "
                       "order by id"),
            (std::vector<Row>{{"i:3", "i:0", "r:1e-04"},
                              {"i:4", "r:0.01", "r:1e+20"},
                              {"i:6", "i:-10000000000000000", "r:1e+15"},
                              {"i:7", "r:3.5", "r:9.999e-05"},
                              {"i:10", "r:-0.01", "r:-2.5"}}));

  // opravy: dates as short date and long time, money to four decimals, naklady truncated,
  // bits as their text form (quoted) or as TRUE/FALSE (raw).
  EXPECT_EQ(
      readTarget(target,
                 "select datumprijeti, datumodeslani, predatumzhotoveni, "
                 "vadaoverena, cenaprace, precena, naklady, reklamace, "
                 "vyrizenidodnu, iddletypu from opravy where cislozakazky = 1001"),
      (std::vector<Row>{{"t:5.3.2019 09:05:07", "t:7.3.2019 10:15:00", "t:19.3.2019", "t:True",
                         "r:2450.5", "r:2965.105", "i:830", "i:0", "i:14", "i:1"}}));
  // Truncation goes toward zero, so a negative naklady ends at -3 and not one lower. In precena,
  // 12.3457 shows the four decimals and -1e-04 is the smallest step they allow; an amount without
  // a fraction is stored as an integer.
  EXPECT_EQ(readTarget(target,
                       "select cislozakazky, naklady, precena from opravy "
                       "where cislozakazky in (1003, 1004, 1005, 1006) order by 1"),
            (std::vector<Row>{{"i:1003", "i:-3", "r:12.3457"},
                              {"i:1004", "i:12", "r:-1e-04"},
                              {"i:1005", "i:0", "i:10000000000000"},
                              {"i:1006", "i:5", "r:0.5"}}));
  // The line break inside the text must arrive as CR LF, unchanged.
  EXPECT_EQ(readTarget(target, "select log from opravy where cislozakazky = 1001"),
            (std::vector<Row>{{"t:5.3.2019 p\xF8ijato\r\n21.3.2019 hotovo"}}));

  // After a complete run: status empty, bar at 0, counter on the last opravy row.
  EXPECT_EQ(view_.status, "");
  EXPECT_EQ(view_.progressPosition, 0);
  // The expected key is read straight from the sample file, so it follows the data. Descending
  // rowid with limit 1 gives the row that was stored last.
  auto last = readTarget(kSampleData + "/vortamex.sqlite",
                         "select cislozakazky from opravy order by rowid desc limit 1");
  // readTarget puts i: before an integer and the counter shows the bare number, so the prefix is
  // added before the two are compared.
  EXPECT_EQ("i:" + view_.counter, last.at(0).at(0));

  // Nothing but SELECT, USE and SET statements reached the server.
  std::istringstream log(serverLog());
  int batches = 0;
  for (std::string line; std::getline(log, line);) {
    // Log lines without this marker, including the later lines of a statement that spans several,
    // are skipped. The marker is 8 characters long, so the SQL starts at at + 8.
    auto at = line.find(" batch: ");
    if (at == std::string::npos) continue;
    ++batches;
    auto text = line.substr(at + 8);
    bool allowed = false;
    // rfind with position 0 can match at the very start only, which makes it a prefix test. The
    // comparison minds case, hence both spellings of select.
    for (const char* p : {"SELECT ", "select ", "USE [", "SET "})
      allowed = allowed || text.rfind(p, 0) == 0;
    EXPECT_TRUE(allowed) << line;
  }
  // Without this the loop would pass on an empty log, or on one whose lines no longer carry the
  // marker.
  EXPECT_GT(batches, 10);
}

TEST_F(ExportRunTest, ProgressAndCounterFollowTheRows) {
  // In SQLite "is not 1" is also true for NULL, so rows without a key are deleted too; "<> 1"
  // would leave them and the row counts below would be wrong. For opravy the NULL keys are named
  // separately, because "not in" does not match them.
  start(variant("vortamex",
                "delete from material where id is not 1;"
                "delete from users where userid is not 2;"
                "delete from prematerial;"
                "delete from opravy where cislozakazky is null "
                "or cislozakazky not in (1001, 1002);"));
  // The counter starts with a text that no row produces, so a value left over from before the run
  // can be told from one the run wrote.
  view_.counter = "earlier";
  ASSERT_EQ(run("vortamex", dir_.file("t.db")), ExportOutcome::Done);

  // Gives the events from the first match of from up to, but without, the next match of to. If
  // from is missing the result is empty and the comparison fails. Matching is on the whole event,
  // so "status:" finds the cleared status and not a table's status.
  auto slice = [&](const std::string& from, const std::string& to) {
    auto b = std::find(view_.events.begin(), view_.events.end(), from);
    auto e = std::find(b, view_.events.end(), to);
    return std::vector<std::string>(b, e);
  };
  // One row: the counter shows 0 after the statement, the bar 0 of 1 until the commit.
  EXPECT_EQ(slice("status:export tabulky material", "status:export tabulky prematerial"),
            (std::vector<std::string>{"status:export tabulky material", "max:1", "counter:0",
                                      "position:0", "pump", "position:0"}));
  // An empty table: bar maximum 0, counter untouched.
  EXPECT_EQ(slice("status:export tabulky prematerial", "status:export tabulky zakaznici"),
            (std::vector<std::string>{"status:export tabulky prematerial", "max:0", "position:0"}));
  // opravy: the counter shows the row's cislozakazky before its statement runs.
  EXPECT_EQ(slice("status:export tabulky opravy", "status:"),
            (std::vector<std::string>{"status:export tabulky opravy", "max:2", "counter:1001",
                                      "position:0", "pump", "counter:1002", "position:1", "pump",
                                      "position:0"}));
  // Clearing the status is the last thing the view is told, after the bar of the last table has
  // gone back to 0.
  EXPECT_EQ(view_.events.back(), "status:");
  EXPECT_EQ(view_.counter, "1002");
}

// The count and the rows are two statements; a table that gains or loses rows in between
// (the server's count off by the offset) must neither lose its newest rows nor repeat its last.
TEST_F(ExportRunTest, EveryRowIsCopiedOnceWhateverTheCountSays) {
  // The first run has a true count. Its file and its row numbers are what the runs with a shifted
  // count are measured against.
  start();
  const std::string reference = dir_.file("reference.db");
  ASSERT_EQ(run("vortamex", reference), ExportOutcome::Done);
  // Taken as a copy, because start replaces exporter_ in the loop below and a reference into the
  // old one would dangle.
  const std::vector<CopiedTable> exact = exporter_->copiedTables();
  ASSERT_EQ(exact.size(), 5u);
  for (const CopiedTable& t : exact) EXPECT_EQ(t.counted, t.rowsRead) << t.name;

  // The largest table has 312 rows, so an offset of -1000 announces -688 and 1,000,000 announces
  // 1,000,312. Small offsets in both directions run with both ways of writing rows.
  struct Case {
    std::int64_t offset;
    RowWriting writing;
  } cases[] = {{3, RowWriting::Bound},        {3, RowWriting::Text},      {-3, RowWriting::Bound},
               {-3, RowWriting::Text},        {-1000, RowWriting::Bound},  // a count below 0
               {1'000'000, RowWriting::Bound}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.offset) + (c.writing == RowWriting::Text ? " text" : " bound"));
    start(kSampleData, {"--count-offset", std::to_string(c.offset)});
    // Has to follow start, which creates a new exporter and so drops any earlier setting.
    exporter_->setRowWriting(c.writing);
    // The searches below take the first match, which would otherwise be an event of the run
    // before.
    view_.events.clear();
    const std::string target = dir_.file("t.db");
    ASSERT_EQ(run("vortamex", target), ExportOutcome::Done);

    const std::vector<CopiedTable>& copied = exporter_->copiedTables();
    ASSERT_EQ(copied.size(), exact.size());
    for (std::size_t k = 0; k < copied.size(); ++k) {
      const CopiedTable& t = copied[k];
      SCOPED_TRACE(t.name);
      const std::int64_t rows = exact[k].rowsRead;
      EXPECT_EQ(t.counted, rows + c.offset);
      EXPECT_EQ(t.rowsRead, rows);
      // Comparing whole tables in rowid order catches a lost row, a repeated one and a changed
      // order, which equal row counts alone would miss.
      const std::string all = "select * from " + t.name + " order by rowid";
      EXPECT_EQ(readTarget(target, all), readTarget(reference, all));

      // The bar starts at the count, and ends at the rows read: one pump per row.
      auto b =
          std::find(view_.events.begin(), view_.events.end(), "status:export tabulky " + t.name);
      // A table's events end at the next status event, which is either the next table's or the
      // empty status after the last table.
      auto e = std::find_if(b + 1, view_.events.end(),
                            [](const std::string& ev) { return ev.rfind("status:", 0) == 0; });
      ASSERT_NE(b, view_.events.end());
      EXPECT_EQ(*(b + 1), "max:" + std::to_string(rows + c.offset));
      EXPECT_EQ(std::count(b, e, "pump"), rows);
      // With 312 rows the last four events are position:311, pump, max:312 and position:0. The
      // maximum is set a second time because the count was wrong; with an exact count it is set
      // once, as the progress test shows.
      EXPECT_EQ(std::vector<std::string>(e - 4, e),
                (std::vector<std::string>{"position:" + std::to_string(rows - 1), "pump",
                                          "max:" + std::to_string(rows), "position:0"}));
    }
  }

  // Tables that are empty by the time they are read, whatever the count said.
  view_.events.clear();
  // This run still uses the server of the last case, so an empty table is announced with 1,000,000
  // rows.
  ASSERT_EQ(run("vortamex-prazdna", dir_.file("empty.db")), ExportOutcome::Done);
  auto b = std::find(view_.events.begin(), view_.events.end(), "status:export tabulky material");
  ASSERT_NE(b, view_.events.end());
  // No counter, position or pump event for a row may appear between the two maximums; the bar is
  // corrected to 0 and the next table follows at once.
  EXPECT_EQ(std::vector<std::string>(b, b + 5),
            (std::vector<std::string>{"status:export tabulky material", "max:1000000", "max:0",
                                      "position:0", "status:export tabulky prematerial"}));
  for (const CopiedTable& t : exporter_->copiedTables()) {
    EXPECT_EQ(t.rowsRead, 0) << t.name;
    EXPECT_EQ(countRows(dir_.file("empty.db"), t.name), 0) << t.name;
  }
}

TEST_F(ExportRunTest, EmptyTablesLeaveTheCounterAlone) {
  start();
  view_.counter = "from before";
  // The run counts as Done although no row was copied: an empty table is not an error.
  ASSERT_EQ(run("vortamex-prazdna", dir_.file("t.db")), ExportOutcome::Done);
  EXPECT_EQ(view_.counter, "from before");
  for (const char* t : {"material", "prematerial", "zakaznici", "users", "opravy"})
    EXPECT_EQ(countRows(dir_.file("t.db"), t), 0) << t;
}

TEST_F(ExportRunTest, ChecksShowTheirMessageAndLeaveTheEarlierFile) {
  start();
  struct Case {
    std::string database;
    std::string message;
  } cases[] = {
      {"neexistuje", kMsgDatabaseNotFound},
      {"VORTAMEX", kMsgDatabaseNotFound},  // exact comparison
      {"vortamex ", kMsgDatabaseNotFound},
      {"", kMsgDatabaseNotFound},
      {"jina", kMsgNotVortamex},
  };
  const std::string target = inFolder("check.db");
  std::ofstream(target) << "old content";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.database);
    view_.errorBoxes.clear();
    run(c.database, target);
    EXPECT_EQ(view_.errorBoxes, std::vector<std::string>{c.message});
    EXPECT_EQ(readWholeFile(target), "old content");
    EXPECT_EQ(folderNames(), std::set<std::string>{"check.db"});
  }
  EXPECT_EQ(view_.dialogName, "jina.db");
}

TEST_F(ExportRunTest, MissingSchemaIsReportedAfterTheSwitch) {
  start();
  exporter_ = std::make_unique<Exporter>(*connection_, db_, query1_, dir_.path().string() + "/",
                                         dir_.file("no-schema.sql"));
  EXPECT_EQ(run("servis 2019-b", inFolder("t.db")), ExportOutcome::SchemaMissing);
  EXPECT_EQ(view_.errorBoxes, std::vector<std::string>{kMsgSchemaMissing});
  EXPECT_NE(serverLog().find("USE [servis 2019-b]"), std::string::npos);
  // No file was there, and none is.
  EXPECT_TRUE(folderNames().empty());
}

TEST_F(ExportRunTest, CancelChangesNothing) {
  start();
  const std::string target = dir_.file("keep.db");
  std::ofstream(target) << "keep";
  view_.database = "vortamex";
  // An empty answer stands for a cancelled dialog. The exporter is called directly because run
  // would fill the answer in again.
  view_.answer.reset();
  EXPECT_EQ(exporter_->exportsqlitebClick(view_), ExportOutcome::Cancelled);
  // The dialog is the only event: a cancelled run touches neither status nor bar nor counter.
  EXPECT_EQ(view_.events, std::vector<std::string>{"dialog:vortamex.db"});
  std::ifstream in(target);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep");
}

TEST_F(ExportRunTest, AMissingColumnStopsTheRunWithTheFieldError) {
  start(variant("vortamex", "alter table material drop column udaj2;"));
  const std::string target = inFolder("t.db");
  try {
    run("vortamex", target);
    FAIL() << "no error";
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "AdoQuery1pom: Field 'udaj2' not found");
  }
  EXPECT_EQ(view_.status, "export tabulky material");
  // Nothing is committed anywhere: the private file is gone with its journal.
  EXPECT_TRUE(folderNames().empty());
}

TEST_F(ExportRunTest, AMissingLaterTableLeavesTheEarlierFile) {
  start();
  const std::string target = inFolder("t.db");
  std::ofstream(target) << "old content";
  try {
    run("neuplna", target);
    FAIL() << "no error";
  } catch (const EDatabaseError& e) {
    EXPECT_NE(std::string(e.what()).find("Invalid object name 'users'"), std::string::npos)
        << e.what();
  }
  // The tables before it were copied, into a file that went with the run.
  ASSERT_EQ(exporter_->copiedTables().size(), 3u);
  EXPECT_EQ(exporter_->copiedTables()[0].rowsRead, 5);
  EXPECT_EQ(exporter_->copiedTables()[1].rowsRead, 3);
  EXPECT_EQ(exporter_->copiedTables()[2].rowsRead, 4);
  EXPECT_EQ(view_.status, "export tabulky users");
  EXPECT_EQ(readWholeFile(target), "old content");
  EXPECT_EQ(folderNames(), std::set<std::string>{"t.db"});
}

// The command line's check: every table before the first is copied; material missing keeps its
// message.
TEST_F(ExportRunTest, CheckingEveryTableRefusesALaterMissingOneBeforeCopying) {
  start();
  exporter_->setChecksEveryTable(true);
  const struct {
    std::string database;
    ExportOutcome outcome;
    std::string message;
  } cases[] = {
      {"neuplna", ExportOutcome::NotVortamex,
       "Tato databáze není úplná databáze programu vortamex: chybí v ní tabulka users."},
      {"jina", ExportOutcome::NotVortamex, kMsgNotVortamex},
      {"servis 2019-b", ExportOutcome::Done, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.database);
    view_.errorBoxes.clear();
    view_.events.clear();
    const std::string target = dir_.file("vse.db");
    EXPECT_EQ(run(c.database, target), c.outcome);
    EXPECT_EQ(view_.errorBoxes,
              c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message});
    const bool copied = std::find(view_.events.begin(), view_.events.end(),
                                  "status:export tabulky material") != view_.events.end();
    EXPECT_EQ(copied, c.outcome == ExportOutcome::Done);
  }
  EXPECT_EQ(missingTablesMessage({"prematerial", "opravy"}),
            "Tato databáze není úplná databáze programu vortamex: chybí v ní tabulky prematerial, "
            "opravy.");
}

TEST_F(ExportRunTest, ADroppedConnectionIsAnErrorNotAHang) {
  start(variant("vortamex", "delete from material where id is null or id > 20;"),
        {"--drop-after-rows", "100"});
  const std::string target = inFolder("t.db");
  EXPECT_THROW(run("vortamex", target), EDatabaseError);
  ASSERT_EQ(exporter_->copiedTables().size(), 3u);
  EXPECT_EQ(exporter_->copiedTables()[0].rowsRead, 11);
  EXPECT_EQ(exporter_->copiedTables()[1].rowsRead, 68);
  EXPECT_EQ(view_.status, "export tabulky zakaznici");
  EXPECT_TRUE(folderNames().empty());
}

TEST_F(ExportRunTest, ASecondRunToTheSameFileStartsFromAnEmptyFile) {
  const std::string target = dir_.file("again.db");
  // The first run stops with an open transaction on the file; the second must not inherit it.
  start(variant("vortamex", "alter table opravy drop column externiodkaz;"));
  EXPECT_THROW(run("vortamex", target), EDatabaseError);
  // Replaces server and exporter but not db_, which is how the transaction left open by the first
  // run reaches the second.
  start(kSampleData);
  ASSERT_EQ(run("servis 2019-b", target), ExportOutcome::Done);
  // The second database is much smaller: 5 rows here, where the first run had written 312. Rows
  // left from the first run would show in the count.
  EXPECT_EQ(countRows(target, "material"), 5);
  EXPECT_EQ(countRows(target, "opravy"), 6);
}

TEST_F(ExportRunTest, ANameWithoutExtensionIsReplacedAsTheFileItOpens) {
  start();
  const std::string chosen = dir_.file("bez-pripony");
  // Both names exist beforehand. The one with .sqb is the file that gets opened and so must be
  // replaced, while the one typed without an extension must keep its text.
  std::ofstream(chosen + ".sqb") << "old";
  std::ofstream(chosen) << "not touched";
  ASSERT_EQ(run("servis 2019-b", chosen), ExportOutcome::Done);
  EXPECT_EQ(exporter_->targetPath(), chosen + ".sqb");
  EXPECT_EQ(countRows(chosen + ".sqb", "material"), 5);
  std::ifstream in(chosen);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "not touched");
}

TEST_F(ExportRunTest, APressDuringARunStartsNothing) {
  start();
  int presses = 0;
  // Starts as Done, a value the inner call must not give, so the check below also fails if onRow
  // is not called at all.
  ExportOutcome second = ExportOutcome::Done;
  view_.onRow = [&] {
    // Limits the second press to the first row; the call comes from inside the running export, on
    // the same thread.
    if (presses++ == 0) {
      RecordingView other;
      other.database = "vortamex";
      other.answer = dir_.file("other.db");
      second = exporter_->exportsqlitebClick(other);
      // Not even the dialog may open: the press is refused before the view is used.
      EXPECT_TRUE(other.events.empty());
    }
  };
  ASSERT_EQ(run("servis 2019-b", dir_.file("t.db")), ExportOutcome::Done);
  EXPECT_EQ(second, ExportOutcome::AlreadyRunning);
  EXPECT_FALSE(fs::exists(dir_.file("other.db")));
}

// An earlier SQLite file of one table with one row.
void plantEarlierDatabase(const std::string& path) {
  fs::remove(path);
  TASQLite3DB db;
  db.setDatabase(path);
  db.Open();
  TASQLite3Query q(db);
  for (const char* sql : {"create table puvodni (x)", "insert into puvodni values (42)"}) {
    q.SQL.Clear();
    q.SQL.Add(sql);
    q.ExecSQL();
  }
}

// Another connection to path inside a write transaction, a row added to the table puvodni (as
// plantEarlierDatabase makes it): the file is in use until closeConnectionsTo(path).
std::shared_ptr<TASQLite3DB> holdWriteTransaction(const std::string& path) {
  auto other = std::make_shared<TASQLite3DB>();
  other->setDatabase(path);
  other->Open();
  TASQLite3Query(*other).StartTransaction();
  TASQLite3Query write(*other);
  write.SQL.Add("insert into puvodni values (43)");
  write.ExecSQL();
  return other;
}

// The window claims the chosen file before it writes: never under another run or program.
TEST_F(ExportRunTest, ATargetInUseIsNotDeleted) {
  start();
  const std::string target = dir_.file("sdileny.db");
  struct Case {
    std::string name;
    std::function<std::function<void()>()> hold;
    std::string message;
  } cases[] = {
      {"a transaction of another connection",
       [&] {
         auto other = holdWriteTransaction(target);
         return std::function<void()>([other, target] { other->closeConnectionsTo(target); });
       },
       "Cílový soubor " + target +
           " má otevřený jiný program, který v něm právě pracuje (SQLite). Zavřete ho a spusťte "
           "export znovu."},
      {"a journal left beside it",
       [&] {
         std::ofstream(target + "-journal", std::ios::binary)
             << std::string("\xd9\xd5\x05\xf9\x20\xa1\x63\xd7", 8) << std::string(504, '\1');
         return std::function<void()>([&] { fs::remove(target + "-journal"); });
       },
       "Vedle cílového souboru " + target + " je deník SQLite " + target +
           "-journal: soubor zapisuje jiný program, nebo jeho zápis nebyl dokončen. Zavřete ten "
           "program a spusťte export znovu."},
      {"another run writing it",
       [&] {
         auto lock = std::make_shared<RunLock>(target);
         EXPECT_EQ(lock->state(), RunLock::State::Held);
         return std::function<void()>([lock] { lock->release(); });
       },
       "Do cílového souboru " + target + " právě zapisuje jiný export."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plantEarlierDatabase(target);
    const std::function<void()> letGo = c.hold();
    view_.errorBoxes.clear();
    EXPECT_EQ(run("vortamex", target), ExportOutcome::TargetInUse);
    letGo();
    EXPECT_EQ(view_.errorBoxes, std::vector<std::string>{c.message});
    EXPECT_EQ(targetTables(target), std::vector<std::string>{"puvodni"});
    EXPECT_EQ(countRows(target, "puvodni"), 1);
  }
  // Once nobody holds it, the run replaces it.
  ASSERT_EQ(run("servis 2019-b", target), ExportOutcome::Done);
  EXPECT_EQ(countRows(target, "material"), 5);
}

// A view that also tells what is at the target when the status text changes.
struct WatchingView : RecordingView {
  std::function<void(const std::string&)> onStatus;
  void setStatusText(const std::string& text) override {
    if (onStatus) onStatus(text);
    RecordingView::setStatusText(text);
  }
};

// The private file takes the name only when complete, and before the status text empties; until
// then the earlier file is there as it was, beside the private file with SQLite's own journal.
TEST_F(ExportRunTest, AnExportOverAnEarlierFileReplacesItWhenCompleteAndKeepsItsMode) {
  start();
  const std::string target = inFolder("cil.db");
  std::ofstream(target) << "old content";
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  WatchingView view;
  view.database = "servis 2019-b";
  view.answer = target;
  std::set<std::string> during;
  std::string earlierDuring, privateFile;
  mode_t privateMode = 0;
  view.onRow = [&] {
    if (!during.empty()) return;
    during = folderNames();
    earlierDuring = readWholeFile(target);
    for (const std::string& name : during)
      if (name.ends_with(".tmp")) privateFile = name;
    if (!privateFile.empty()) privateMode = modeOf(inFolder(privateFile));
  };
  std::set<std::string> atEnd;
  std::int64_t materialAtEnd = -1;
  view.onStatus = [&](const std::string& text) {
    if (!text.empty()) return;
    atEnd = folderNames();
    materialAtEnd = countRows(target, "material");
  };
  ASSERT_EQ(exporter_->exportsqlitebClick(view), ExportOutcome::Done);

  EXPECT_TRUE(view.errorBoxes.empty());
  EXPECT_EQ(earlierDuring, "old content");
  ASSERT_TRUE(privateFile.starts_with("cil.db.~vx")) << privateFile;
  EXPECT_EQ(during, (std::set<std::string>{"cil.db", "cil.db.vxlock", privateFile,
                                           privateFile + "-journal"}));
  EXPECT_EQ(privateMode, 0600u);
  EXPECT_EQ(atEnd, std::set<std::string>{"cil.db"});
  EXPECT_EQ(materialAtEnd, 5);
  EXPECT_EQ(view.events.back(), "status:");
  EXPECT_EQ(modeOf(target), 0640u);
  EXPECT_EQ(countRows(target, "opravy"), 6);
}

// The command line's refusals, as Error boxes: the earlier file stays as it was, nothing is left
// beside it, and the status text keeps its table (the run did not end as a complete one does).
TEST_F(ExportRunTest, ARefusedReplacementLeavesTheEarlierFileWithTheCommandLinesMessage) {
  start();
  const std::string target = inFolder("cil.db");
  const std::string readOnly = "Cílový soubor " + target +
                               " je jen pro čtení, export ho nenahradí. Povolte do něj zápis, "
                               "nebo zadejte jiný soubor.";
  std::shared_ptr<TASQLite3DB> other;
  struct Case {
    std::string name;
    std::function<void()> before, duringRun;
    std::string message, status;
  } cases[] = {
      {"read-only from the start", [&] { ::chmod(target.c_str(), 0444); }, nullptr, readOnly, ""},
      {"made read-only during the run", nullptr, [&] { ::chmod(target.c_str(), 0444); }, readOnly,
       "export tabulky opravy"},
      {"another program starts on it during the run", nullptr,
       [&] { other = holdWriteTransaction(target); },
       "Cílový soubor " + target +
           " má otevřený jiný program, který v něm právě pracuje (SQLite). Zavřete ho a spusťte "
           "export znovu.",
       "export tabulky opravy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plantEarlierDatabase(target);
    const std::string earlier = readWholeFile(target);
    if (c.before) c.before();
    bool started = false;
    view_.onRow = [&] {
      if (!started && c.duringRun) c.duringRun();
      started = true;
    };
    view_.status.clear();
    view_.errorBoxes.clear();
    EXPECT_EQ(run("servis 2019-b", target), ExportOutcome::TargetNotReplaced);
    if (other) other->closeConnectionsTo(target);
    other.reset();
    EXPECT_EQ(view_.errorBoxes, std::vector<std::string>{c.message});
    EXPECT_EQ(view_.status, c.status);
    EXPECT_EQ(folderNames(), std::set<std::string>{"cil.db"});
    if (c.name.starts_with("another")) {
      EXPECT_EQ(targetTables(target), std::vector<std::string>{"puvodni"});
      EXPECT_EQ(countRows(target, "puvodni"), 1);
    } else {
      EXPECT_EQ(readWholeFile(target), earlier);
    }
    ::chmod(target.c_str(), 0644);
  }
}

// The private file's name is 16 characters longer than the chosen one's: a name it would take
// past the system's limit is refused before anything is written.
TEST_F(ExportRunTest, ANameTooLongForThePrivateFileIsRefused) {
  start();
  const std::string target = inFolder(std::string(245, 'd') + ".db");
  EXPECT_EQ(run("servis 2019-b", target), ExportOutcome::TargetNotReplaced);
  ASSERT_EQ(view_.errorBoxes.size(), 1u);
  EXPECT_TRUE(view_.errorBoxes[0].starts_with("Cílový soubor " + target +
                                              " má příliš dlouhý název: program vedle něj "
                                              "zapisuje soubor, jehož název je o 16 znaků delší"))
      << view_.errorBoxes[0];
  EXPECT_TRUE(folderNames().empty());
}

// Run as nobody (in a process of its own) over root's file in nobody's folder: the new file keeps
// only the owner's bits, and the warning comes in a box once the status text has emptied.
TEST_F(ExportRunTest, AFileOfAnotherOwnerIsReplacedWithTheWarningInABox) {
  if (::geteuid() != 0) GTEST_SKIP() << "another user only as root";
  useCzechRegionalSettings();
  SampleServerOptions o;
  o.dataDir = kSampleData;
  SampleServer server(o);
  // nobody must reach the data link and the schema.
  fs::permissions(dir_.path(), static_cast<fs::perms>(0755));
  const std::string udl = dir_.file("mssql.udl");
  writeSampleDataLink(udl, server);
  ::chmod(udl.c_str(), 0644);
  const std::string schema = dir_.file("schema.sql");
  fs::copy_file(kSchema, schema);
  ::chmod(schema.c_str(), 0644);
  const uid_t nobody = ::getpwnam("nobody")->pw_uid;
  const gid_t nogroup = ::getgrnam("nogroup")->gr_gid;
  const std::string target = inFolder("cil.db");
  ASSERT_EQ(::chown(folder_.c_str(), nobody, nogroup), 0);
  std::ofstream(target) << "old content";
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);

  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(out[0]);
    std::string result;
    if (::setgroups(0, nullptr) != 0 || ::setgid(nogroup) != 0 || ::setuid(nobody) != 0) {
      result = "cannot become nobody";
    } else {
      try {
        ServerConnection connection(udl);
        if (!connection.pripojksql()) throw std::runtime_error("no connection");
        TASQLite3DB db;
        TASQLite3Query query1(db);
        Exporter exporter(connection, db, query1, dir_.path().string() + "/", schema);
        RecordingView view;
        view.database = "servis 2019-b";
        view.answer = target;
        result = std::to_string(int(exporter.exportsqlitebClick(view)));
        for (std::size_t k = view.events.size() >= 2 ? view.events.size() - 2 : 0;
             k < view.events.size(); ++k)
          result += "\n" + view.events[k];
      } catch (const std::exception& e) {
        result = e.what();
      }
    }
    const ssize_t written = ::write(out[1], result.data(), result.size());
    ::_exit(written == ssize_t(result.size()) ? 0 : 1);
  }
  ::close(out[1]);
  std::string result;
  char buf[4096];
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) result.append(buf, std::size_t(n));
  ::close(out[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_EQ(status, 0);

  EXPECT_EQ(result, std::to_string(int(ExportOutcome::Done)) +
                        "\nstatus:\nerror:" + "Varování: soubor " + target +
                        " patří uživateli, pod kterým program běží, ne vlastníkovi nebo skupině "
                        "souboru, který nahradil; přístup k němu má proto jen tento uživatel.");
  EXPECT_EQ(modeOf(target), 0600u);
  EXPECT_EQ(countRows(target, "material"), 5);
  EXPECT_EQ(folderNames(), std::set<std::string>{"cil.db"});
}

}  // namespace
}  // namespace vx
