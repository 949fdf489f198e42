// The schema step on real files: reading rules, cutting, the one transaction, and its errors.
#include "export/schema_script.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/base/errors.h"
#include "platform/sqlite/asqlite3.h"

namespace vx {
namespace {

namespace fs = std::filesystem;

// Each test gets its own folder with a freshly opened target.db. Scripts run through query1_ on
// the connection db_, and results are read back over a second connection, so only what was really
// committed counts. query1_ is built from db_, which therefore has to be declared before it and is
// destroyed after it.
class SchemaScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("vx-schema-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A folder left by an earlier run with the same process id would bring its tables along, so it
    // is cleared first.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    db_.setDatabase((dir_ / "target.db").string());
    db_.Open();
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string writeScript(const std::string& bytes) {
    auto path = (dir_ / "schema.sql").string();
    // Binary mode writes CR, LF and Ctrl-Z just as given. The temporary stream closes at the end
    // of this statement, so the bytes are in the file before the path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  // Tables visible to a second connection, i.e. committed.
  std::vector<std::string> committedTables() {
    sqlite3* other = nullptr;
    sqlite3_open_v2((dir_ / "target.db").c_str(), &other, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    std::vector<std::string> names;
    // Sorting by name lets tests compare with a fixed list, whatever order the tables were created
    // in. If the query cannot be prepared, the list stays empty.
    if (sqlite3_prepare_v2(other, "select name from sqlite_master where type='table' order by name",
                           -1, &st, nullptr) == SQLITE_OK)
      while (sqlite3_step(st) == SQLITE_ROW)
        names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    sqlite3_close(other);
    return names;
  }

  fs::path dir_;
  TASQLite3DB db_;
  TASQLite3Query query1_{db_};
};

TEST(ReadSchemaScript, LineEndsVanishAndCtrlZEndsTheFile) {
  auto dir = fs::temp_directory_path() / ("vx-read-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // The Ctrl-Z literal is split in two because a hex escape takes every hex digit that follows:
  // "\x1adrop" would read the d as part of the number. The 200,000-character case shows that a
  // long line arrives whole.
  struct Case {
    std::string bytes;
    std::string expected;
  } cases[] = {
      {"", ""},
      {"a\r\nb\nc", "abc"},
      {"a\rb", "ab"},      // a lone CR is left out
      {"a \n b", "a  b"},  // blanks are kept, nothing is put between lines
      {"a;\x1a"
       "drop table t;",
       "a;"},                                            // Ctrl-Z ends the script
      {"\xEF\xBB\xBFselect 1", "\xEF\xBB\xBFselect 1"},  // a BOM is just bytes
      {std::string(200000, 'x') + "\n", std::string(200000, 'x')},
  };
  for (const auto& c : cases) {
    auto path = (dir / "s.sql").string();
    std::ofstream(path, std::ios::binary) << c.bytes;
    EXPECT_EQ(readSchemaScript(path), c.expected) << c.bytes.substr(0, 40);
  }
  fs::remove_all(dir);
}

TEST(ReadSchemaScript, FilesThatCannotBeOpened) {
  auto dir = fs::temp_directory_path() / ("vx-open-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::ofstream((dir / "file").string()) << "x";
  // Three different failures: no such file in an existing folder, a path that leads through a
  // regular file as if it were a folder, and a folder in place of a file. Each has its own
  // message.
  struct Case {
    std::string path;
    std::string message;
  } cases[] = {
      {(dir / "missing.sql").string(), "File not found"},
      {(dir / "file" / "below-a-file.sql").string(), "Invalid filename"},
      {dir.string(), "File access denied"},
  };
  for (const auto& c : cases) {
    try {
      readSchemaScript(c.path);
      // Reached only when the call returns normally, so a path that opens without an error fails
      // the test.
      ADD_FAILURE() << c.path;
    } catch (const EInOutError& e) {
      EXPECT_EQ(std::string(e.what()), c.message) << c.path;
    }
  }
  fs::remove_all(dir);
}

TEST_F(SchemaScriptTest, RunsEveryStatementAndCommits) {
  // The line end inside the second statement disappears, and the blank that starts the next line
  // keeps the words apart: "create table b (y text);".
  runSchemaScript(writeScript("create table a (x integer);\r\n"
                              "create table b\r\n"
                              " (y text);\r\n"),
                  query1_);
  EXPECT_EQ(committedTables(), (std::vector<std::string>{"a", "b"}));
}

TEST_F(SchemaScriptTest, OneStatementRunsWholeWithItsSemicolon) {
  runSchemaScript(writeScript("create table only (x);"), query1_);
  EXPECT_EQ(committedTables(), (std::vector<std::string>{"only"}));
}

TEST_F(SchemaScriptTest, ALastStatementWithoutSemicolonRuns) {
  runSchemaScript(writeScript("create table a (x);\ncreate table b (x)"), query1_);
  EXPECT_EQ(committedTables(), (std::vector<std::string>{"a", "b"}));
}

TEST_F(SchemaScriptTest, FailuresLeaveNothingCommitted) {
  struct Case {
    const char* script;
    const char* message;
  } cases[] = {
      {"", "no query specified"},
      // Blanks after the last ';' leave an empty last slot: all statements ran, none committed.
      {"create table a (x);\ncreate table b (x);   \n", "no query specified"},
      {"create table a (x);\n\t\t\n", "no query specified"},
      {"create table a (x);;create table b (x);", "no query specified"},
      // Without line ends a comment swallows the rest of its slot; a slot of only a comment fails.
      {"create table a (x);\n-- note\ncreate table b (x);", "not an SQL statement"},
      // A ';' inside a literal cuts the statement there.
      {"create table a (x default 'a;b');", "unrecognized token: \"'a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    // Each case starts with an empty database: connections to the file are closed, the file is
    // removed, and Open creates it anew. Otherwise tables from one case could show up in the next.
    db_.closeConnectionsTo(db_.Database());
    fs::remove(dir_ / "target.db");
    db_.Open();
    try {
      runSchemaScript(writeScript(c.script), query1_);
      ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
      // Only a part of the message is compared, so text around SQLite's wording does not matter.
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
    // The second connection matters here: db_ itself would also see tables of its own open
    // transaction. In the second case a and b were both created before the blank slot failed, and
    // neither may remain.
    EXPECT_TRUE(committedTables().empty());
  }
}

TEST_F(SchemaScriptTest, CommentAtTheEndOfAStatementSwallowsTheNextOne) {
  runSchemaScript(writeScript("create table a (x) -- first\n;create table b (x);"), query1_);
  // The comment ran to the end of slot 0 only; slot 1 is its own statement.
  EXPECT_EQ(committedTables(), (std::vector<std::string>{"a", "b"}));
  // With the line end gone, slot 1 reads "create table d (x) -- dcreate table e (x)": the comment
  // takes in the last statement, so d is created and e is not. Tables a and b are still there from
  // the first run.
  runSchemaScript(writeScript("create table c (x); create table d (x) -- d\ncreate table e (x);"),
                  query1_);
  EXPECT_EQ(committedTables(), (std::vector<std::string>{"a", "b", "c", "d"}));
}

TEST_F(SchemaScriptTest, AByteOrderMarkReachesSqliteAsBytes) {
  // Not recognised as a mark: it stays in the first statement, where SQLite itself skips it.
  EXPECT_EQ(readSchemaScript(writeScript("\xEF\xBB\xBF"
                                         "create table a (x);")),
            "\xEF\xBB\xBF"
            "create table a (x);");
  // The mark stands in a literal of its own because the c of "create" is a hex digit and would be
  // read into the escape.
  runSchemaScript(writeScript("\xEF\xBB\xBF"
                              "create table a (x);create table b (x);"),
                  query1_);
  EXPECT_EQ(committedTables(), (std::vector<std::string>{"a", "b"}));
}

TEST_F(SchemaScriptTest, CtrlZEndsTheScript) {
  runSchemaScript(writeScript("create table a (x);\x1a"
                              "create table b (x);"),
                  query1_);
  // Table b stands after the Ctrl-Z and must not appear, although its statement is complete.
  EXPECT_EQ(committedTables(), (std::vector<std::string>{"a"}));
}

TEST_F(SchemaScriptTest, TheShippedSchemaRuns) {
  runSchemaScript(std::string(VX_SOURCE_DIR) + "/resources/schema.sql", query1_);
  auto tables = committedTables();
  // Only the presence of these five is checked; the schema may create further tables.
  for (const char* t : {"material", "opravy", "prematerial", "users", "zakaznici"})
    EXPECT_NE(std::find(tables.begin(), tables.end(), t), tables.end()) << t;
}

}  // namespace
}  // namespace vx
