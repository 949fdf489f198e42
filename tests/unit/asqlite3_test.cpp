// The SQLite database and query components on real files in a temporary folder.
#include "platform/sqlite/asqlite3.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "platform/locale/regional_settings.h"

namespace vx {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps every byte, so two database files can be compared exactly. A file that cannot
// be opened gives an empty string.
std::string readBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A second, independent connection: what another program sees of the file.
class Other {
 public:
  explicit Other(const fs::path& file) {
    // Without SQLITE_OPEN_CREATE a wrong path fails here instead of leaving a new empty file that
    // later counts would read.
    EXPECT_EQ(sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  }
  ~Other() { sqlite3_close_v2(db_); }
  Other(const Other&) = delete;
  Other& operator=(const Other&) = delete;

  // The SQLite message of a failure, "" on success.
  std::string exec(const char* sql) { return execOn(db_, sql); }
  sqlite3_int64 count(const char* table) {
    return scalar(db_, ("select count(*) from " + std::string(table)).c_str());
  }

  // Unlike the query component, sqlite3_exec runs every statement in the text. The message is read
  // at once, because the next call on the same connection may replace it.
  static std::string execOn(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK ? "" : sqlite3_errmsg(db);
  }
  // Reads the first column of the first row, so the statement must return one. A comparison
  // arrives as 1 or 0, which is how the collation tests use it.
  static sqlite3_int64 scalar(sqlite3* db, const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    EXPECT_EQ(sqlite3_step(stmt), SQLITE_ROW) << sql;
    const sqlite3_int64 v = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    return v;
  }

 private:
  sqlite3* db_ = nullptr;
};

// Gives each test its own folder, one database component and one query bound to it. TearDown runs
// before the members are destroyed, so connections may still be open when the folder is removed;
// POSIX allows that.
class Asqlite3 : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "asqlite3-XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs a writable buffer, and pattern holds the real
    // folder name afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Opens dir/name with one table t(x) and returns its path.
  fs::path openWithTable(const char* name = "a.db") {
    // The name must carry an extension. With "a" the component would open "a.sqb", while the path
    // returned here would still end in "a".
    fs::path file = dir_ / name;
    db_.setDatabase(file.string());
    db_.Open();
    run("create table t(x)");
    return file;
  }

  void run(std::string_view text) {
    query_.SQL.SetText(text);
    query_.ExecSQL();
  }

  // "kind: message" of what run() throws, "" when it succeeds.
  std::string failureOf(std::string_view text) {
    // The prefix tells the component's own refusals (AsgError) from failures reported by SQLite
    // (EDatabaseError). Any other exception passes through and fails the test.
    try {
      run(text);
    } catch (const AsgError& e) {
      return std::string("AsgError: ") + e.what();
    } catch (const EDatabaseError& e) {
      return std::string("EDatabaseError: ") + e.what();
    }
    return "";
  }

  fs::path dir_;
  TASQLite3DB db_;
  // Declared after db_, so it is constructed later and destroyed earlier than the database it
  // refers to.
  TASQLite3Query query_{db_};
};

TEST(Asqlite3Name, TrimsAndAddsDefaultExtension) {
  // Blanks and control bytes go from both ends, then ".sqb" is added if the last path part has no
  // dot: " x " becomes "x.sqb". In "c:\dir.d\file" the dot belongs to the folder, so the extension
  // is still added. Memory names in any letter case and empty names get none.
  struct Case {
    const char* name;
    const char* expected;
  } cases[] = {
      {"a.db", "a.db"},
      {" x ", "x.sqb"},
      {"\t\r\n a.db \x01", "a.db"},
      {"c:\\dir.d\\file", "c:\\dir.d\\file.sqb"},
      {"dir.d/file", "dir.d/file.sqb"},
      {"c:file", "c:file.sqb"},
      {"/tmp/x.y/a.b", "/tmp/x.y/a.b"},
      {"file.", "file."},
      {".hidden", ".hidden"},
      {":memory:", ":memory:"},
      {":MEMORY:", ":MEMORY:"},
      {" :Memory: ", ":Memory:"},
      {"\x8A\xE1"
       "ba",
       "\x8A\xE1"
       "ba.sqb"},  // bytes above 127 are not blanks
      {"", ""},
      {"   ", ""},
  };
  for (const auto& c : cases) {
    TASQLite3DB db;
    db.setDatabase(c.name);
    EXPECT_EQ(db.Database(), c.expected) << '"' << c.name << '"';
  }
}

TEST(Asqlite3Name, EmptyNameCannotBeOpened) {
  // The second name is trimmed to nothing, so both must end in the same refusal.
  for (const char* name : {"", " \t "}) {
    TASQLite3DB db;
    db.setDatabase(name);
    try {
      db.Open();
      ADD_FAILURE() << "opened '" << name << "'";
    } catch (const AsgError& e) {
      EXPECT_STREQ(e.what(), "Missing database property");
    }
    EXPECT_FALSE(db.Connected());
  }
}

TEST(Asqlite3Name, FirstOpenNormalizesOnlyOnce) {
  // A fresh process, so that its Open is the first one.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The settings belong to the whole process, so the child reports through its exit code. The
  // first Open must turn ';' into '.'; the ';' put back after it must survive the second Open.
  // Only both together give 0.
  EXPECT_EXIT(
      {
        RegionalSettings s = processRegionalSettings();
        s.decimalSeparator = ';';
        setProcessRegionalSettings(s);
        TASQLite3DB db;
        db.setDatabase(":memory:");
        db.Open();
        const bool normalized = processRegionalSettings().decimalSeparator == '.';
        setProcessRegionalSettings(s);
        db.Open();
        const bool keptLater = processRegionalSettings().decimalSeparator == ';';
        std::exit(normalized && keptLater ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(Asqlite3, OpenCreatesTheFileAndWritesToIt) {
  const fs::path file = dir_ / "new";
  db_.setDatabase(file.string());
  EXPECT_FALSE(db_.Connected());
  db_.Open();
  EXPECT_TRUE(db_.Connected());
  EXPECT_TRUE(fs::exists(dir_ / "new.sqb"));
  query_.StartTransaction();
  run("create table t(x)");
  // run() left its text in the query, so it is cleared before the statement is built from lines.
  // The two lines must stay separated when joined, or "t" and "values" would merge into one word.
  query_.SQL.Clear();
  query_.SQL.Add("insert into t");
  query_.SQL.Add("values (1)");
  query_.ExecSQL();
  query_.Commit();
  Other other(dir_ / "new.sqb");
  EXPECT_EQ(other.count("t"), 1);
}

TEST_F(Asqlite3, RegistersTheTwoCollations) {
  openWithTable();
  sqlite3* h = db_.handle();
  // In SQLite a COLLATE after the right operand decides the whole comparison, provided the left
  // one has no explicit collation.
  EXPECT_EQ(Other::scalar(h, "select 'abc' = 'aBC' collate systemnocase"), 1);
  EXPECT_EQ(Other::scalar(h, "select 'abc' = 'aBC' collate system"), 0);
  // Letters outside ASCII keep their case: CP1250 'Š' (0x8A) and 'š' (0x9A).
  EXPECT_EQ(Other::scalar(h, "select '\x8A' = '\x9A' collate systemnocase"), 0);
  EXPECT_EQ(Other::scalar(h, "select 'a' < 'ab' collate systemnocase"), 1);
  // By byte value 'B' (0x42) comes before 'a' (0x61). With case ignored, b follows a, so the next
  // check expects the opposite order.
  EXPECT_EQ(Other::scalar(h, "select 'B' < 'a' collate system"), 1);
  EXPECT_EQ(Other::scalar(h, "select 'B' > 'a' collate systemnocase"), 1);

  // A schema column that names the collation enforces it.
  run("create table c(x text collate systemnocase primary key)");
  run("insert into c values('Abc')");
  EXPECT_EQ(failureOf("insert into c values('aBC')"),
            "EDatabaseError: UNIQUE constraint failed: c.x");
}

TEST_F(Asqlite3, RunsOnlyTheFirstStatement) {
  const fs::path file = openWithTable();
  run("insert into t values(1); insert into t values(2)");
  // If the tail ran, the table would be gone and the count below would fail. The three rows
  // counted are 1, 3 and 4; the line break inside the last insert does not end its statement.
  run("insert into t values(3);\r\ndrop table t");
  run("insert into t\r\nvalues(4);");
  Other other(file);
  EXPECT_EQ(other.count("t"), 3);
}

TEST_F(Asqlite3, StoresAnsiBytesUnchanged) {
  openWithTable();
  const std::string bytes = "\x8A\xE1\x9E\xEC \xC8";  // "Šáže Č" in CP1250, not UTF-8
  run("insert into t values('" + bytes + "')");
  sqlite3_stmt* stmt = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db_.handle(), "select typeof(x), x from t", -1, &stmt, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), "text");
  // The blob call hands over the stored bytes without any conversion. The pointer belongs to the
  // statement, so the bytes are copied before the finalize.
  const char* blob = static_cast<const char*>(sqlite3_column_blob(stmt, 1));
  EXPECT_EQ(std::string(blob, sqlite3_column_bytes(stmt, 1)), bytes);
  sqlite3_finalize(stmt);
}

TEST_F(Asqlite3, ReportsEachFailure) {
  openWithTable();
  run("create table u(x unique)");
  run("insert into u values(1)");
  // Text with nothing but blanks is refused before SQLite sees it. A lone comment does reach
  // SQLite, yields no statement and so fails as a database error. The second insert of 1 collides
  // with the row added above.
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"", "AsgError: no query specified"},
      {" \t\r\n \x01", "AsgError: no query specified"},
      {"select * from x", "EDatabaseError: no such table: x"},
      {"insert into t values(", "EDatabaseError: incomplete input"},
      {"insert into u values(1)", "EDatabaseError: UNIQUE constraint failed: u.x"},
      {"-- only a comment", "EDatabaseError: not an SQL statement"},
      {"/* a comment */ ;", "EDatabaseError: not an SQL statement"},
  };
  for (const auto& c : cases) EXPECT_EQ(failureOf(c.text), c.expected) << '"' << c.text << '"';
  EXPECT_EQ(Other::scalar(db_.handle(), "select count(*) from t"), 0);
}

TEST_F(Asqlite3, OpenFailureSurfacesAtTheFirstStatement) {
  // The folder's name has an extension, so the component tries exactly this path. Open still
  // succeeds and reports connected; the error appears when a statement or StartTransaction first
  // needs the file.
  fs::create_directory(dir_ / "folder.db");
  db_.setDatabase((dir_ / "folder.db").string());
  db_.Open();
  EXPECT_TRUE(db_.Connected());
  EXPECT_EQ(failureOf("create table t(x)"), "EDatabaseError: unable to open database file");
  try {
    query_.StartTransaction();
    ADD_FAILURE() << "started a transaction";
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "unable to open database file");
  }
}

TEST_F(Asqlite3, NotOpenIsAnError) {
  EXPECT_EQ(failureOf("select 1"), "AsgError: Database not open");
  EXPECT_THROW(query_.StartTransaction(), AsgError);
  EXPECT_THROW(query_.Commit(), AsgError);
}

TEST_F(Asqlite3, LockedFileFailsWithSqliteMessage) {
  const fs::path file = openWithTable();
  Other other(file);

  // Another writer: our write fails at once (no busy wait), our transaction stays open.
  ASSERT_EQ(other.exec("begin immediate"), "");
  query_.StartTransaction();
  EXPECT_EQ(failureOf("insert into t values(1)"), "EDatabaseError: database is locked");
  // Autocommit is 0 while a transaction is open, so the failed insert did not roll ours back.
  EXPECT_EQ(sqlite3_get_autocommit(db_.handle()), 0);
  ASSERT_EQ(other.exec("commit"), "");
  run("insert into t values(1)");

  // A reader holding its lock: our commit fails and can be tried again once it lets go.
  ASSERT_EQ(other.exec("begin; select count(*) from t"), "");
  try {
    query_.Commit();
    ADD_FAILURE() << "committed under a reader's lock";
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "database is locked");
  }
  ASSERT_EQ(other.exec("commit"), "");
  query_.Commit();
  EXPECT_EQ(other.count("t"), 1);

  // An exclusive holder: even starting and reading fail.
  ASSERT_EQ(other.exec("begin exclusive"), "");
  EXPECT_EQ(failureOf("select count(*) from t"), "EDatabaseError: database is locked");
  ASSERT_EQ(other.exec("commit"), "");
}

TEST_F(Asqlite3, FailureLeavesTheTransactionOpen) {
  const fs::path file = openWithTable();
  Other other(file);
  query_.StartTransaction();
  run("insert into t values(1)");
  EXPECT_NE(failureOf("insert into missing values(1)"), "");
  EXPECT_EQ(sqlite3_get_autocommit(db_.handle()), 0);
  // The row stays invisible to the second connection until Commit, so the failed statement neither
  // committed nor dropped it.
  EXPECT_EQ(other.count("t"), 0);
  query_.Commit();
  EXPECT_EQ(other.count("t"), 1);
}

TEST_F(Asqlite3, StatementsReturningRowsSimplyRun) {
  openWithTable();
  run("insert into t values(1)");
  run("insert into t values(2)");
  for (const char* text : {"select x from t", "pragma table_info(t)", "pragma user_version = 7",
                           "pragma user_version"}) {
    EXPECT_EQ(failureOf(text), "") << text;
  }
  EXPECT_EQ(Other::scalar(db_.handle(), "pragma user_version"), 7);
}

TEST_F(Asqlite3, CursorHookWrapsEveryStatement) {
  openWithTable();
  std::vector<bool> calls;
  // The hook refers to the local vector, so no statement may run through query_ once the test body
  // ends.
  query_.sqlCursorHook = [&](bool on) { calls.push_back(on); };
  run("insert into t values(1)");
  EXPECT_EQ(calls, (std::vector<bool>{true, false}));
  calls.clear();
  // Three failures at different stages: a missing table, text without a statement, and no text at
  // all. Each must still give true and then false, so the cursor never stays switched on.
  EXPECT_NE(failureOf("select * from x"), "");
  EXPECT_NE(failureOf("-- comment"), "");
  EXPECT_NE(failureOf(""), "");
  EXPECT_EQ(calls, (std::vector<bool>{true, false, true, false, true, false}));
}

TEST_F(Asqlite3, OpeningAgainKeepsTheEarlierConnection) {
  const fs::path first = openWithTable("a.db");
  query_.StartTransaction();
  run("insert into t values(1)");
  // A borrowed pointer: db_ still owns this connection, and it is valid only until
  // closeConnectionsTo names its file.
  sqlite3* earlier = db_.handle();

  openWithTable("b.db");
  EXPECT_NE(db_.handle(), earlier);
  // The earlier connection still holds its transaction and its write lock.
  EXPECT_EQ(Other::execOn(earlier, "insert into t values(2)"), "");
  Other other(first);
  EXPECT_EQ(other.exec("begin immediate"), "database is locked");

  // Closing connections to another file leaves both alone; the current one stays connected.
  db_.closeConnectionsTo((dir_ / "c.db").string());
  EXPECT_EQ(Other::execOn(earlier, "insert into t values(3)"), "");

  // Any spelling of the same file reaches it; its uncommitted rows are dropped.
  fs::create_directory(dir_ / "sub");
  db_.closeConnectionsTo((dir_ / "sub" / ".." / "." / "a.db").string());
  EXPECT_TRUE(db_.Connected());
  EXPECT_EQ(other.exec("begin immediate"), "");
  // Rows 1, 2 and 3 were all in the open transaction, so closing the connection rolled back every
  // one.
  EXPECT_EQ(other.count("t"), 0);
  EXPECT_EQ(other.exec("commit"), "");
  // Goes to b.db, which has its own table t, and shows that the current connection still works.
  run("insert into t values(1)");

  // The current connection is closed too when it is the one named.
  db_.closeConnectionsTo((dir_ / "b.db").string());
  EXPECT_FALSE(db_.Connected());
  EXPECT_EQ(failureOf("select 1"), "AsgError: Database not open");
}

TEST_F(Asqlite3, ClosesConnectionsReachedThroughALink) {
  const fs::path file = openWithTable("a.db");
  query_.StartTransaction();
  run("insert into t values(1)");
  // The link points to the folder that contains it, so link/a.db and a.db are one file under two
  // paths.
  fs::create_directory_symlink(dir_, dir_ / "link");
  db_.closeConnectionsTo((dir_ / "link" / "a.db").string());
  EXPECT_FALSE(db_.Connected());
  Other other(file);
  // Getting the write lock proves that the connection was really closed and its transaction ended,
  // not just that Connected() turned false.
  EXPECT_EQ(other.exec("begin immediate"), "");
  EXPECT_EQ(other.exec("commit"), "");
}

TEST_F(Asqlite3, InMemoryDatabaseIsNeverAFile) {
  db_.setDatabase(":memory:");
  db_.Open();
  run("create table t(x)");
  db_.closeConnectionsTo(":memory:");
  EXPECT_TRUE(db_.Connected());
  EXPECT_FALSE(fs::exists(":memory:"));
}

// What one run writes, in a few transactions, with a table and indexes that outgrow a small cache.
void writeSample(TASQLite3DB& db, TASQLite3Query& query, const fs::path& file,
                 const std::function<void()>& midTransaction) {
  // Every caller runs the same statements in the same order; the byte comparisons of the finished
  // files depend on that.
  db.setDatabase(file.string());
  db.Open();
  auto run = [&](std::string_view text) {
    query.SQL.SetText(text);
    query.ExecSQL();
  };
  query.StartTransaction();
  run("create table t(id integer primary key, a text, b real)");
  run("create index ta on t(a)");
  run("create table u(x)");
  query.Commit();
  for (int table = 0; table < 2; ++table) {
    query.StartTransaction();
    // The first count is only an announcement: 3000 rows are written, but 500'000 asks for a cache
    // large enough to tell from the least one.
    db.sizePrivateCacheForRows(table == 0 ? 500'000 : 3000);
    for (int i = 0; i < 3000; ++i) {
      // 7919 and 3001 share no factor, so the 3000 values are distinct but scattered: 0, 1917, 833
      // and so on. That spreads the inserts over the whole index on a.
      std::string n = std::to_string(i * 7919 % 3001);
      run(table == 0 ? "insert into t(a, b) values ('hodnota " + n + "', " + n + ".5)"
                     : "insert into u values (" + n + ")");
      // Called with the transaction still open, the only time a journal file would be there to
      // see.
      if (i == 1500 && table == 0) midTransaction();
    }
    query.Commit();
  }
  db.closeConnectionsTo(file.string());
}

std::string pragmaText(sqlite3* db, const char* sql) {
  sqlite3_stmt* stmt = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr), SQLITE_OK);
  EXPECT_EQ(sqlite3_step(stmt), SQLITE_ROW) << sql;
  std::string v = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
  sqlite3_finalize(stmt);
  return v;
}

// The command line's private file: no journal and no syncs, its own cache, and in the end the
// very bytes the window's defaults write. The window's file gets no settings at all.
TEST_F(Asqlite3, APrivateFileIsWrittenFastAndEndsAsTheDefaultOne) {
  const fs::path plain = dir_ / "okno.db";
  const fs::path fast = dir_ / "soukromy.tmp";
  writeSample(db_, query_, plain, [&] {
    EXPECT_TRUE(fs::exists(dir_ / "okno.db-journal"));
    sqlite3* h = query_.connection();
    EXPECT_EQ(pragmaText(h, "PRAGMA journal_mode"), "delete");
    EXPECT_EQ(pragmaText(h, "PRAGMA synchronous"), "2");
    EXPECT_EQ(pragmaText(h, "PRAGMA cache_size"), "-2000");
  });
  TASQLite3DB db;
  TASQLite3Query query(db);
  db.setPrivateFile(PrivateFileCache{64, 64});
  writeSample(db, query, fast, [&] {
    EXPECT_FALSE(fs::exists(dir_ / "soukromy.tmp-journal"));
    sqlite3* h = query.connection();
    EXPECT_EQ(pragmaText(h, "PRAGMA journal_mode"), "off");
    EXPECT_EQ(pragmaText(h, "PRAGMA synchronous"), "0");
    EXPECT_EQ(pragmaText(h, "PRAGMA cache_size"), "-64");
  });
  // A file larger than the cache forces pages out before the commit, so the comparison below also
  // covers that path.
  EXPECT_GT(fs::file_size(plain), 64u * 1024);  // beyond the private file's cache
  EXPECT_EQ(readBytes(plain), readBytes(fast));

  // Sized by the rows announced for each table.
  const fs::path sized = dir_ / "velikost.tmp";
  TASQLite3DB db2;
  TASQLite3Query query2(db2);
  // A fixed size of 0 leaves the choice to the announced rows: 500'000 / 8 gives 62'500 KiB, well
  // under the bound.
  db2.setPrivateFile(PrivateFileCache{256 * 1024, 0});
  writeSample(db2, query2, sized, [&] {
    EXPECT_EQ(pragmaText(query2.connection(), "PRAGMA cache_size"), "-62500");
    EXPECT_EQ(pragmaText(query2.connection(), "PRAGMA journal_mode"), "off");
  });
  EXPECT_EQ(readBytes(plain), readBytes(sized));
}

TEST(Asqlite3PrivateFile, CacheIsBoundedAndTheBenchmarkMayFixIt) {
  // Cleared first, so a value from the surrounding environment cannot decide the result.
  unsetenv("VORTAMEX2SQLITE_BENCH_CACHE_KIB");
  const PrivateFileCache sized = privateFileCache();
  EXPECT_GE(sized.boundKiB, 2048);
  EXPECT_LE(sized.boundKiB, 256 * 1024);
  EXPECT_EQ(sized.fixedKiB, 0);
  // Anything but a whole positive number that fits counts as not set, including a leading blank,
  // trailing letters and overflow.
  for (const char* bad : {"", "0", "-5", "12x", " 12", "99999999999999999999999"}) {
    setenv("VORTAMEX2SQLITE_BENCH_CACHE_KIB", bad, 1);
    EXPECT_EQ(privateFileCache().fixedKiB, 0) << bad;
    EXPECT_EQ(privateFileCache().boundKiB, sized.boundKiB) << bad;
  }
  setenv("VORTAMEX2SQLITE_BENCH_CACHE_KIB", "2000", 1);
  EXPECT_EQ(privateFileCache().fixedKiB, 2000);
  // By rows this would be 625'000 KiB, cut to the bound. The fixed 2000 overrides both, and is not
  // raised to the least bound of 2048 either.
  EXPECT_EQ(privateCacheKiBForRows(5'000'000, privateFileCache()), 2000);
  unsetenv("VORTAMEX2SQLITE_BENCH_CACHE_KIB");
}

TEST(Asqlite3PrivateFile, CacheGrowsWithTheTableUpToItsBound) {
  const PrivateFileCache cache{256 * 1024, 0};
  const struct {
    std::int64_t rows;
    std::int64_t kib;
  } cases[] = {
      {-1, 16 * 1024},  // an unknown count
      {0, 16 * 1024},          {50'000, 16 * 1024},     {131'072, 16 * 1024},
      {500'000, 62'500},       {2'097'152, 256 * 1024}, {100'000'000, 256 * 1024},
      {INT64_MAX, 256 * 1024},
  };
  // One KiB for every 8 rows, kept between 16'384 and the bound: 50'000 rows give 6'250, raised to
  // 16'384, and 2'097'152 rows give exactly 262'144. The largest count must not overflow on the
  // way.
  for (const auto& c : cases) EXPECT_EQ(privateCacheKiBForRows(c.rows, cache), c.kib) << c.rows;
  // A machine whose share is below the least cache gets its share.
  EXPECT_EQ(privateCacheKiBForRows(0, PrivateFileCache{4096, 0}), 4096);
}

}  // namespace
}  // namespace vx
