// Rows read ahead on a second thread against rows read in turn: the same file, view calls and
// errors, through the real driver against the sample server into real SQLite files.
#include "export/row_pipeline.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <typeinfo>

#include "export/export_run.h"
#include "platform/base/errors.h"
#include "platform/odbc/ado.h"
#include "platform/sqlite/asqlite3.h"
#include "source/server_connection.h"
#include "tests/support/export_fixture.h"

namespace vx {
namespace {

namespace fs = std::filesystem;

const std::string kSampleData = VX_SAMPLE_DATA_DIR;
const std::string kSchema = std::string(VX_SOURCE_DIR) + "/resources/schema.sql";
const char* const kTables[] = {"material", "prematerial", "zakaznici", "users", "opravy"};

// Thrown from the view's pump, as the command line's Ctrl-C is.
struct Stopped {};

int threadsOfThisProcess() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/task")) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') ++n;
    closedir(d);
  }
  return n;
}

// Everything a run leaves that the operator or the file could tell apart.
struct WayResult {
  std::string outcome;  // the ExportOutcome, or the error's type and message
  std::vector<std::string> events;
  std::vector<std::string> errorBoxes;
  std::vector<std::string> copied;  // name counted/read
  std::string statementText;
  std::vector<std::vector<Row>> tables;  // each table's committed rows, in rowid order
  std::int64_t pumps = 0;
  std::int64_t pages = 0;  // of the file when the run ended
};

std::int64_t rowsRead(const std::string& copied) {
  return std::stoll(copied.substr(copied.find('/') + 1));
}

struct Case {
  std::string name;
  std::string variantSql;  // changes to the vortamex database; empty for none
  std::vector<std::string> serverArgs;
  std::string schemaTail;  // appended to schema.sql
  std::int64_t stopAtPump = -1;
};

class RowPipelineTest : public ::testing::Test {
 protected:
  void SetUp() override { useCzechRegionalSettings(); }

  std::string dataDir(const Case& c) {
    if (c.variantSql.empty()) return kSampleData;
    const fs::path data = dir_.path() / ("data-" + c.name);
    sampleVariant(data, "vortamex", "vortamex", c.variantSql);
    return data.string();
  }

  std::string schema(const Case& c) {
    if (c.schemaTail.empty()) return kSchema;
    std::ifstream in(kSchema, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf() << c.schemaTail;
    const std::string path = dir_.file("schema-" + c.name + ".sql");
    std::ofstream(path, std::ios::binary) << text.str();
    return path;
  }

  // One export of the case, on a fresh server and session, pipelined or not.
  WayResult runWay(const Case& c, bool pipelined) {
    SampleServerOptions o;
    o.dataDir = dataDir(c);
    o.extraArgs = c.serverArgs;
    SampleServer server(o);
    const std::string udl = dir_.file("mssql-" + c.name + ".udl");
    writeSampleDataLink(udl, server);
    ServerConnection connection(udl);
    EXPECT_TRUE(connection.pripojksql());
    TASQLite3DB db;
    TASQLite3Query query1(db);
    Exporter exporter(connection, db, query1, dir_.path().string() + "/", schema(c));
    exporter.setPipelined(pipelined);
    // Written as the command line has it written, so the file stays whatever the end and shows
    // what was committed.
    exporter.setClaimsTarget(false);

    WayResult r;
    RecordingView view;
    view.database = "vortamex";
    const std::string target = dir_.file(c.name + (pipelined ? "-pipelined.db" : "-direct.db"));
    view.answer = target;
    fs::remove(target);  // the file a way is given is new and empty, as the command line's is
    view.onRow = [&] {
      if (r.pumps++ == c.stopAtPump) throw Stopped{};
    };
    try {
      r.outcome = "outcome " + std::to_string(static_cast<int>(exporter.exportsqlitebClick(view)));
    } catch (const Stopped&) {
      r.outcome = "stopped";
    } catch (const std::exception& e) {
      r.outcome = std::string(typeid(e).name()) + ": " + e.what();
    }
    r.events = view.events;
    r.errorBoxes = view.errorBoxes;
    for (const CopiedTable& t : exporter.copiedTables())
      r.copied.push_back(t.name + " " + std::to_string(t.counted) + "/" +
                         std::to_string(t.rowsRead));
    r.statementText = query1.SQL.Text();
    // The run's own connection goes first, so the file shows what was committed.
    db.closeConnectionsTo(target);
    r.pages = std::stoll(readTarget(target, "pragma page_count").at(0).at(0).substr(2));
    const std::vector<std::string> present = targetTables(target);
    for (const char* t : kTables) {
      if (std::find(present.begin(), present.end(), t) == present.end()) {
        r.tables.push_back({{"no table"}});
        continue;
      }
      r.tables.push_back(readTarget(target, std::string("select * from ") + t + " order by rowid"));
    }
    return r;
  }

  TempDir dir_{"pipeline"};
};

TEST_F(RowPipelineTest, SameFileViewCallsAndErrorsAsRowsReadInTurn) {
  std::vector<Case> cases = {
      {"whole", "", {}, "", -1},
      {"count-off", "", {"--count-offset", "7"}, "", -1},
      // The server drops the connection in the middle of material.
      {"drop", "", {"--drop-after-rows", "100"}, "", -1},
      // A value the server cannot send stops the rows of opravy at that row.
      {"bad-value", "update opravy set naklady = 'x' where cislozakazky = 1004;", {}, "", -1},
      // A column the source lacks: the first row's read fails.
      {"missing-column", "alter table opravy drop column externiodkaz;", {}, "", -1},
      // The target is full: a write fails in the middle of a table (opravy, the last one: the
      // limit is set below the pages the whole file takes, once they are known).
      {"full", "", {}, "", -1},
      // The pump throws (Ctrl-C on the command line) in the middle of material.
      {"stopped", "", {}, "", 150},
  };
  const int threadsBefore = threadsOfThisProcess();
  std::int64_t wholePages = 0;
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.name == "full")
      c.schemaTail = "PRAGMA max_page_count = " + std::to_string(wholePages - 3) + ";";
    const WayResult direct = runWay(c, false);
    const WayResult pipelined = runWay(c, true);
    EXPECT_EQ(pipelined.outcome, direct.outcome);
    EXPECT_EQ(pipelined.events, direct.events);
    EXPECT_EQ(pipelined.errorBoxes, direct.errorBoxes);
    EXPECT_EQ(pipelined.copied, direct.copied);
    EXPECT_EQ(pipelined.statementText, direct.statementText);
    EXPECT_EQ(pipelined.tables, direct.tables);
    // No reader is left behind, whatever ended the run.
    EXPECT_EQ(threadsOfThisProcess(), threadsBefore);

    // Each case ends where it is meant to, so the comparison covers what it claims.
    if (c.name == "whole") wholePages = direct.pages;
    if (c.name == "whole" || c.name == "count-off") {
      EXPECT_EQ(direct.outcome, "outcome " + std::to_string(int(ExportOutcome::Done)));
      EXPECT_EQ(direct.tables[4].size(), 164u);
    } else if (c.name == "drop") {
      EXPECT_NE(direct.outcome.find("Unexpected EOF from the server"), std::string::npos)
          << direct.outcome;
      ASSERT_EQ(direct.copied.size(), 1u);
      EXPECT_GT(rowsRead(direct.copied[0]), 50);
      EXPECT_LT(rowsRead(direct.copied[0]), 312);
    } else if (c.name == "bad-value") {
      EXPECT_NE(direct.outcome.find("Error"), std::string::npos) << direct.outcome;
      ASSERT_EQ(direct.copied.size(), 5u);
      EXPECT_GT(rowsRead(direct.copied[4]), 0);
      EXPECT_LT(rowsRead(direct.copied[4]), 164);
    } else if (c.name == "missing-column") {
      EXPECT_NE(direct.outcome.find("Field 'externiodkaz' not found"), std::string::npos)
          << direct.outcome;
    } else if (c.name == "full") {
      EXPECT_NE(direct.outcome.find("database or disk is full"), std::string::npos)
          << direct.outcome;
      ASSERT_FALSE(direct.copied.empty());
      EXPECT_GT(rowsRead(direct.copied.back()), 0) << "full before the table's first row";
    } else if (c.name == "stopped") {
      EXPECT_EQ(direct.outcome, "stopped");
      EXPECT_EQ(direct.copied, std::vector<std::string>{"material 312/150"});
      EXPECT_EQ(direct.tables[0].size(), 0u);  // never committed
    }
  }
}

// The server drops the connection after 600 rows of a table, read in blocks of 256 (users: every
// column bound) or one row per fetch (opravy: long columns). Read ahead or in turn, and with
// blocks or one row at a time (forced), the run fails with the same message; the rows before the
// failing fetch are handled: a block's error surfaces at its first row, so users fails on the
// move from row 512 to 513 instead of from 600 to 601 (rowsRead counts the rows before the one the
// failed move started from, as it always has).
TEST_F(RowPipelineTest, ADroppedConnectionFailsWithOneMessageAtTheFetchsFirstRow) {
  // Doubled until it holds more than 600 rows, keys made unique again; the tables before it stay
  // below 600 rows, so the drop comes inside it.
  auto grown = [](const std::string& table, const std::string& key, int doublings) {
    std::string sql;
    for (int k = 0; k < doublings; ++k)
      sql += "insert into " + table + " select * from " + table + ";";
    return sql + "update " + table + " set " + key + " = rowid;";
  };
  struct DropCase {
    Case c;
    std::size_t table;          // index in kTables of the table the drop is in
    std::int64_t rowsBlocks;    // rowsRead of the table, reading in blocks
    std::int64_t rowsOneByOne;  // and one row at a time
  };
  const DropCase cases[] = {
      {{"drop-users", grown("users", "userid", 6), {"--drop-after-rows", "600"}, "", -1},
       3,
       511,
       599},
      {{"drop-opravy", grown("opravy", "cislozakazky", 3), {"--drop-after-rows", "600"}, "", -1},
       4,
       599,
       599},
  };
  for (const DropCase& d : cases) {
    std::string message;
    for (const char* forced : {"", "one-row"}) {
      if (*forced)
        setenv("VORTAMEX2SQLITE_ODBC_READING", forced, 1);
      else
        unsetenv("VORTAMEX2SQLITE_ODBC_READING");
      for (bool pipelined : {false, true}) {
        SCOPED_TRACE(d.c.name + " " + forced + (pipelined ? " pipelined" : " direct"));
        const WayResult r = runWay(d.c, pipelined);
        EXPECT_NE(r.outcome.find("Unexpected EOF from the server"), std::string::npos) << r.outcome;
        if (message.empty()) message = r.outcome;
        EXPECT_EQ(r.outcome, message);
        ASSERT_EQ(r.copied.size(), d.table + 1);
        EXPECT_EQ(r.copied.back().substr(0, r.copied.back().find(' ')), kTables[d.table]);
        EXPECT_EQ(rowsRead(r.copied.back()), *forced ? d.rowsOneByOne : d.rowsBlocks);
      }
    }
    unsetenv("VORTAMEX2SQLITE_ODBC_READING");
  }
}

// The ring on its own, at its tightest: two rows, a byte limit every row exceeds, and buffers
// given back after every row. It hands over the rows the source gives, in order.
class PipelineRingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    useCzechRegionalSettings();
    SampleServerOptions o;
    o.dataDir = kSampleData;
    server_ = std::make_unique<SampleServer>(o);
    writeSampleDataLink(dir_.file("mssql.udl"), *server_);
    connection_ = std::make_unique<ServerConnection>(dir_.file("mssql.udl"));
    ASSERT_TRUE(connection_->pripojksql());
    connection_->switchDatabase("vortamex");
  }

  const TableEntry& table(std::string_view name) {
    for (const TableEntry& t : transferMap())
      if (t.name == name) return t;
    throw std::logic_error("no table");
  }

  // The rows of the table read by rows, each as its column texts.
  std::vector<std::vector<std::string>> readAll(TableRows& rows, std::size_t columns) {
    std::vector<std::vector<std::string>> all;
    while (!rows.eof()) {
      BufferedRow& row = rows.read();
      auto& copy = all.emplace_back();
      for (std::size_t k = 0; k < columns; ++k) copy.push_back(row.text(k));
      rows.next();
    }
    return all;
  }

  TempDir dir_{"ring"};
  std::unique_ptr<SampleServer> server_;
  std::unique_ptr<ServerConnection> connection_;
};

TEST_F(PipelineRingTest, TightLimitsHandOverEveryRowInOrder) {
  TADOQuery& source = connection_->AdoQuery1pom;
  for (const char* name : {"opravy", "users"}) {
    SCOPED_TRACE(name);
    const TableEntry& t = table(name);
    source.clearSQL();
    source.addSQL(t.sourceQuery);
    source.Open();
    std::vector<std::vector<std::string>> expected;
    {
      DirectTableRows direct(t, source);
      expected = readAll(direct, t.columns.size());
    }
    source.Close();
    source.Open();
    std::vector<std::vector<std::string>> got;
    {
      PipelinedTableRows ahead(t, source, {2, 1, 0});
      got = readAll(ahead, t.columns.size());
    }
    EXPECT_EQ(got, expected);
    EXPECT_GT(expected.size(), 10u);
    source.Close();
  }
}

TEST_F(PipelineRingTest, StopsReadingWhenTheCallerStops) {
  TADOQuery& source = connection_->AdoQuery1pom;
  const TableEntry& t = table("material");
  source.clearSQL();
  source.addSQL(t.sourceQuery);
  source.Open();
  const int threadsBefore = threadsOfThisProcess();
  {
    PipelinedTableRows ahead(t, source, {4, std::size_t{1} << 20, 1 << 16});
    for (int k = 0; k < 3; ++k) {
      ahead.read();
      ahead.next();
    }
    ahead.read();
    // The caller holds the 4th row; the reader can be at most a ring ahead of it.
    EXPECT_LE(ahead.rowsReadAhead(), 3 + 4);
  }
  EXPECT_EQ(threadsOfThisProcess(), threadsBefore);
  // The source is left open on a row, its cursor still on the connection: the next statement
  // on the session closes it as it would have closed the single-threaded reader's.
  EXPECT_TRUE(source.Active());
  EXPECT_FALSE(source.Eof());
  EXPECT_TRUE(connection_->tabulkaexistuje("opravy"));
}

// An empty result starts no reader.
TEST_F(PipelineRingTest, AnEmptyTableStartsNoReader) {
  connection_->switchDatabase("vortamex-prazdna");
  TADOQuery& source = connection_->AdoQuery1pom;
  const TableEntry& t = table("users");
  source.clearSQL();
  source.addSQL(t.sourceQuery);
  source.Open();
  const int threadsBefore = threadsOfThisProcess();
  PipelinedTableRows ahead(t, source);
  EXPECT_TRUE(ahead.eof());
  EXPECT_EQ(threadsOfThisProcess(), threadsBefore);
}

}  // namespace
}  // namespace vx
