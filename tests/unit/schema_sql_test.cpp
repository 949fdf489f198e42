// The shipped schema.sql, run the way an export runs it: line ends dropped, lines joined with
// nothing between them, cut at ';', every piece run in one transaction.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// How an export writes a value, which decides both the column type the first test accepts and the
// sample value the second one inserts. kRaw, kWhole and kFlag are treated alike in both: an
// INTEGER column and the value 7. A new form would fall into the INTEGER branch of the first test
// but would be given 12.5 in the second unless its condition is extended.
enum class Form { kRaw, kQuoted, kDecimal, kWhole, kFlag };

// The name is pasted unescaped into the SQL of the second test, so it has to be a plain
// identifier.
struct Column {
  const char* name;
  Form form;
};

// Short names for the forms that recur in the table; kFlag and kWhole occur once each, at pico and
// naklady, and are spelled out there.
constexpr Form R = Form::kRaw, Q = Form::kQuoted, D = Form::kDecimal;

// The columns each export writes, with the form of their values; the last column of each
// table is written quoted too.
const std::vector<std::pair<std::string, std::vector<Column>>> kWritten = {
    {"material",
     {{"id", R},
      {"cislozakazky", R},
      {"kod", Q},
      {"nazev", Q},
      {"seriovecislo", Q},
      {"cena", D},
      {"pocet", D},
      {"udaj1", Q},
      {"udaj2", Q}}},
    {"prematerial", {{"id", R}, {"kod", Q}, {"nazev", Q}, {"cena", D}, {"udaj1", Q}, {"udaj2", Q}}},
    {"zakaznici",
     {{"id", R},
      {"nazevfirmy", Q},
      {"jmeno", Q},
      {"telefon", Q},
      {"mobil", Q},
      {"skype", Q},
      {"email", Q},
      {"icq", Q},
      {"www", Q},
      {"ulice", Q},
      {"obec", Q},
      {"psc", Q},
      {"ico", Q},
      {"dico", Q},
      {"pico", Form::kFlag},
      {"poznamka", Q},
      {"udaj1", Q},
      {"udaj2", Q},
      {"udaj3", Q}}},
    {"users",
     {{"userid", R},
      {"uzivatel", Q},
      {"heslo", Q},
      {"typ", Q},
      {"pridan", Q},
      {"udaj1", Q},
      {"udaj2", Q}}},
    {"opravy",
     {{"cislozakazky", R},
      {"datumprijeti", Q},
      {"datumovereni", Q},
      {"datumodeslani", Q},
      {"datumprijetizpet", Q},
      {"datumzhotoveni", Q},
      {"datumpredani", Q},
      {"druhzbozi", Q},
      {"prislusenstvi", Q},
      {"stav", Q},
      {"seriovecislo", Q},
      {"vadadlezakaznika", Q},
      {"prijal", Q},
      {"provedl", Q},
      {"zakaznikjmeno", Q},
      {"zakaznikkontakt", Q},
      {"vysledek", Q},
      {"poznamka", Q},
      {"popispraci", Q},
      {"internipoznamka", Q},
      {"cenaprace", D},
      {"vadaoverena", Q},
      {"pozadovanereseni", Q},
      {"vyrizenidodnu", R},
      {"predatumzhotoveni", Q},
      {"log", Q},
      {"aktstav", Q},
      {"precena", D},
      {"udaj1", Q},
      {"udaj2", Q},
      {"udaj3", Q},
      {"udaj4", Q},
      {"udaj5", Q},
      {"naklady", Form::kWhole},
      {"reklamace", R},
      {"datumprodeje", Q},
      {"datumdodavateli", Q},
      {"datumoddodavatele", Q},
      {"cislodokladu", Q},
      {"nazevdodavatele", Q},
      {"dodacilist", Q},
      {"rma", Q},
      {"zpusobvyrizenid", Q},
      {"noveseriovecislo", Q},
      {"iddletypu", R},
      {"externiodkaz", Q}}},
};

// Cuts every byte up to 32 from both ends, control characters included. The cast to unsigned char
// matters where char is signed: bytes of accented letters would be negative there and be cut as
// blanks. A text of blanks alone gives an empty string.
std::string trimBlanks(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= 32) ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32) --e;
  return s.substr(b, e - b);
}

// The statements of the script as an export cuts them.
std::vector<std::string> scriptStatements(const fs::path& file) {
  // Binary mode keeps the bytes as they are on disk, so both line end characters are dropped below
  // and not by the stream.
  std::ifstream in(file, std::ios::binary);
  // The extra parentheses keep this from being parsed as a function declaration. A file that can't
  // be opened gives no bytes and so no statements, which runScript reports.
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string joined;
  // Nothing replaces a line end, so "id" at the end of one line and "INTEGER" at the start of the
  // next would join into "idINTEGER". Likewise a "--" comment would swallow the rest of its
  // statement. The script has to be written with this in mind.
  for (const char c : bytes) {
    if (c != '\r' && c != '\n') joined += c;
  }
  std::vector<std::string> statements;
  std::string rest = trimBlanks(joined);
  // The cut ignores quotes, comments and trigger bodies: a ';' inside any of them splits the
  // statement too. "a; b;" gives "a" and "b", while ";;" gives two empty pieces, which run() then
  // reports as holding no statement.
  for (auto cut = rest.find(';'); cut != std::string::npos; cut = rest.find(';')) {
    statements.push_back(rest.substr(0, cut));
    rest = trimBlanks(rest.substr(cut + 1));
  }
  // A last statement without a closing ';' still counts.
  if (!rest.empty()) statements.push_back(rest);
  return statements;
}

// sqlite3_close refuses to close while a prepared statement is still open, so statements have to
// be finalized before the handle is released.
struct DbCloser {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};

// Gives each test a new database file. The process id in its name keeps test processes running at
// the same time apart; tests within one process run in turn and reuse the path.
class SchemaSql : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = fs::temp_directory_path() / ("vx-schema-" + std::to_string(::getpid()) + ".db");
    // A killed run may have left a file under the same process id, and its tables would make the
    // script fail. Removing a file that doesn't exist is no error.
    fs::remove(file_);
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(file_.c_str(), &raw), SQLITE_OK);
    db_.reset(raw);
  }
  void TearDown() override {
    // Close first, so that the file is no longer in use when it is removed.
    db_.reset();
    fs::remove(file_);
  }

  // Runs one statement to its end; the SQLite message on failure.
  std::string run(const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    const char* tail = nullptr;
    // SQLite compiles only the first statement of the text and points tail at whatever follows it.
    if (sqlite3_prepare_v2(db_.get(), sql.c_str(), -1, &st, &tail) != SQLITE_OK) {
      return sqlite3_errmsg(db_.get());
    }
    // Blank or comment-only text compiles without an error but yields no statement.
    if (st == nullptr) return "no statement in: " + sql;
    // The ';' that ends the statement belongs to it, so the insert below may carry one; other text
    // after it is an error.
    if (!trimBlanks(tail).empty()) {
      sqlite3_finalize(st);
      return "more than one statement in: " + sql;
    }
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    }
    sqlite3_finalize(st);
    // Finalizing leaves the failed step's error in place on the connection, so the message can
    // still be read here. An empty result means success.
    return rc == SQLITE_DONE ? "" : sqlite3_errmsg(db_.get());
  }

  void runScript() {
    const auto statements = scriptStatements(fs::path(VX_SOURCE_DIR) / "resources/schema.sql");
    ASSERT_FALSE(statements.empty());
    // The pieces run inside this transaction, so the script can't contain a "begin" of its own:
    // SQLite doesn't nest transactions.
    ASSERT_EQ(run("begin transaction"), "");
    for (const auto& sql : statements) ASSERT_EQ(run(sql), "") << sql;
    ASSERT_EQ(run("commit transaction"), "");
  }

  fs::path file_;
  std::unique_ptr<sqlite3, DbCloser> db_;
};

TEST_F(SchemaSql, CreatesEveryWrittenColumnWithATypeThatKeepsItsValue) {
  runScript();
  for (const auto& [table, columns] : kWritten) {
    std::map<std::string, std::string> declared;
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(
                  db_.get(), ("SELECT name, type FROM pragma_table_info('" + table + "')").c_str(),
                  -1, &st, nullptr),
              SQLITE_OK);
    while (sqlite3_step(st) == SQLITE_ROW) {
      declared[reinterpret_cast<const char*>(sqlite3_column_text(st, 0))] =
          reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
    }
    sqlite3_finalize(st);
    ASSERT_FALSE(declared.empty()) << "no table " << table;
    for (const auto& c : columns) {
      // The lookup is exact, so a column declared in other letter case counts as missing although
      // SQL would accept it.
      ASSERT_TRUE(declared.count(c.name)) << table << "." << c.name;
      const auto& type = declared.at(c.name);
      switch (c.form) {
        // Any other affinity could change the value: '007' stored in an INTEGER or NUMERIC column
        // becomes the number 7.
        case Form::kQuoted:
          EXPECT_EQ(type, "TEXT") << table << "." << c.name;
          break;
        case Form::kDecimal:
          // Both types keep 12.5 as a real number.
          EXPECT_TRUE(type == "NUMERIC" || type == "REAL") << table << "." << c.name << " " << type;
          break;
        default:
          EXPECT_EQ(type, "INTEGER") << table << "." << c.name;
      }
    }
  }
}

// A row as an export writes it: texts that look like numbers must stay texts, amounts numbers.
TEST_F(SchemaSql, TakesARowOfEachTableAsTheExportWritesIt) {
  runScript();
  for (const auto& [table, columns] : kWritten) {
    std::string names, values, check;
    for (const auto& c : columns) {
      const bool quoted = c.form == Form::kQuoted;
      names += std::string(names.empty() ? "" : ",") + c.name;
      values += std::string(values.empty() ? "" : ",") + (quoted ? "'007'" : "12.5");
      if (c.form == Form::kRaw || c.form == Form::kWhole || c.form == Form::kFlag) {
        // Replaces the four characters of the "12.5" just appended, so the count has to follow
        // that literal.
        values.replace(values.size() - 4, 4, "7");
      }
      // Joins type and value of all columns into one text, such as "integer:7,integer:7,text:007",
      // so a single comparison covers the row and shows which column went wrong.
      check +=
          std::string(check.empty() ? "" : "||','||") + "typeof(" + c.name + ")||':'||" + c.name;
    }
    // Columns outside the list get their defaults, so a NOT NULL column without one would fail
    // here.
    ASSERT_EQ(run("insert into " + table + " (" + names + ")values(" + values + ");"), "") << table;
    sqlite3_stmt* st = nullptr;
    // There is no WHERE: the inserted row has to be the first one the table returns.
    ASSERT_EQ(sqlite3_prepare_v2(db_.get(), ("SELECT " + check + " FROM " + table).c_str(), -1, &st,
                                 nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    std::string expected;
    for (const auto& c : columns) {
      expected +=
          std::string(expected.empty() ? "" : ",") + (c.form == Form::kQuoted    ? "text:007"
                                                      : c.form == Form::kDecimal ? "real:12.5"
                                                                                 : "integer:7");
    }
    EXPECT_EQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), expected) << table;
    sqlite3_finalize(st);
  }
}

}  // namespace
