// The sample databases: the tables each one promises, the SQL Server types of the exported
// columns, and values that the sample server can send as those types.
#include <gtest/gtest.h>
#include <iconv.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kDataDir = VX_SAMPLE_DATA_DIR;

// sqlite3_close refuses with SQLITE_BUSY while a statement on the connection is unfinalized, so a
// helper that prepares one has to finalize it before the owning Db goes out of scope.
struct DbCloser {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using Db = std::unique_ptr<sqlite3, DbCloser>;

Db openReadOnly(const fs::path& file) {
  sqlite3* raw = nullptr;
  // Read-only without the create flag: a missing sample file is an error here instead of a new,
  // empty database.
  const int rc = sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
  // SQLite usually hands out a handle even when opening fails. Db takes it before rc is checked,
  // so the failure path can still read the message from it and closes it on return.
  Db db(raw);
  if (rc != SQLITE_OK) {
    ADD_FAILURE() << file << ": " << (raw ? sqlite3_errmsg(raw) : "cannot open");
    return nullptr;
  }
  return db;
}

// Each row of a query, as text (NULL as "<null>").
std::vector<std::vector<std::string>> rows(sqlite3* db, const std::string& sql) {
  std::vector<std::vector<std::string>> out;
  sqlite3_stmt* st = nullptr;
  // A statement that does not compile fails the test but does not end it; the caller goes on with
  // an empty result. No finalize is needed, because st stays null.
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db);
    return out;
  }
  while (sqlite3_step(st) == SQLITE_ROW) {
    auto& row = out.emplace_back();
    for (int i = 0; i < sqlite3_column_count(st); ++i) {
      const auto* text = sqlite3_column_text(st, i);
      // The text belongs to SQLite and is valid only until the next step or finalize, so it is
      // copied into the row here.
      row.emplace_back(text ? reinterpret_cast<const char*>(text) : "<null>");
    }
  }
  sqlite3_finalize(st);
  return out;
}

std::set<std::string> tableNames(sqlite3* db) {
  std::set<std::string> names;
  // Only real tables are listed; a view has type 'view' in sqlite_schema and has to be queried by
  // its own name.
  for (const auto& r : rows(db, "SELECT name FROM sqlite_schema WHERE type = 'table'")) {
    names.insert(r[0]);
  }
  return names;
}

// Declared type of every column of a table, by column name, in lower case (table_info gives
// the names SQLite knows itself, such as INT or TEXT, in upper case).
std::map<std::string, std::string> declaredTypes(sqlite3* db, const std::string& table) {
  std::map<std::string, std::string> types;
  for (const auto& r :
       rows(db, "SELECT name, lower(type) FROM pragma_table_info('" + table + "')")) {
    types[r[0]] = r[1];
  }
  return types;
}

// Types are compared as exact lower-case text, so the spelling matters down to the blanks. The
// list also drives the NULL check on vortamex.sqlite: a column added here needs at least one NULL
// there as well. Columns that are not listed are not compared.
const std::map<std::string, std::vector<std::pair<std::string, std::string>>> kExportedTypes = {
    {"material",
     {{"id", "int"},
      {"cislozakazky", "int"},
      {"kod", "varchar(30)"},
      {"nazev", "nvarchar(200)"},
      {"seriovecislo", "varchar(50)"},
      {"cena", "decimal(18,2)"},
      {"pocet", "float"},
      {"udaj1", "nvarchar(100)"},
      {"udaj2", "nvarchar(max)"}}},
    {"prematerial",
     {{"id", "int"},
      {"kod", "varchar(30)"},
      {"nazev", "nvarchar(200)"},
      {"cena", "money"},
      {"udaj1", "varchar(100)"},
      {"udaj2", "text"}}},
    {"zakaznici",
     {{"id", "int"},
      {"nazevfirmy", "nvarchar(150)"},
      {"jmeno", "nvarchar(100)"},
      {"telefon", "varchar(30)"},
      {"mobil", "varchar(30)"},
      {"skype", "varchar(50)"},
      {"email", "varchar(100)"},
      {"icq", "int"},
      {"www", "varchar(100)"},
      {"ulice", "nvarchar(100)"},
      {"obec", "nvarchar(60)"},
      {"psc", "char(6)"},
      {"ico", "varchar(12)"},
      {"dico", "varchar(14)"},
      {"pico", "varchar(10)"},
      {"poznamka", "ntext"},
      {"udaj1", "nvarchar(50)"},
      {"udaj2", "nvarchar(50)"},
      {"udaj3", "nvarchar(max)"}}},
    {"users",
     {{"userid", "int"},
      {"uzivatel", "nvarchar(50)"},
      {"heslo", "varchar(50)"},
      {"typ", "tinyint"},
      {"pridan", "datetime"},
      {"udaj1", "nvarchar(50)"},
      {"udaj2", "nvarchar(50)"}}},
    {"opravy",
     {{"cislozakazky", "int"},
      {"datumprijeti", "datetime"},
      {"datumovereni", "datetime"},
      {"datumodeslani", "smalldatetime"},
      {"datumprijetizpet", "smalldatetime"},
      {"datumzhotoveni", "datetime"},
      {"datumpredani", "datetime"},
      {"druhzbozi", "nvarchar(100)"},
      {"prislusenstvi", "nvarchar(255)"},
      {"stav", "nvarchar(50)"},
      {"seriovecislo", "varchar(50)"},
      {"vadadlezakaznika", "nvarchar(max)"},
      {"prijal", "nvarchar(50)"},
      {"provedl", "nvarchar(50)"},
      {"zakaznikjmeno", "nvarchar(150)"},
      {"zakaznikkontakt", "nvarchar(255)"},
      {"vysledek", "nvarchar(max)"},
      {"poznamka", "nvarchar(max)"},
      {"popispraci", "ntext"},
      {"internipoznamka", "text"},
      {"cenaprace", "money"},
      {"vadaoverena", "bit"},
      {"pozadovanereseni", "nvarchar(255)"},
      {"vyrizenidodnu", "int"},
      {"predatumzhotoveni", "datetime"},
      {"log", "ntext"},
      {"aktstav", "varchar(30)"},
      {"precena", "decimal(18,5)"},
      {"udaj1", "nvarchar(100)"},
      {"udaj2", "nvarchar(100)"},
      {"udaj3", "nvarchar(100)"},
      {"udaj4", "nvarchar(100)"},
      {"udaj5", "varchar(100)"},
      {"naklady", "float"},
      {"reklamace", "bit"},
      {"datumprodeje", "datetime"},
      {"datumdodavateli", "datetime"},
      {"datumoddodavatele", "smalldatetime"},
      {"cislodokladu", "varchar(30)"},
      {"nazevdodavatele", "nvarchar(150)"},
      {"dodacilist", "varchar(30)"},
      {"rma", "varchar(30)"},
      {"zpusobvyrizenid", "nvarchar(100)"},
      {"noveseriovecislo", "varchar(50)"},
      {"iddletypu", "int"},
      {"externiodkaz", "nvarchar(500)"}}},
};

// The target is named without //TRANSLIT, which asks for a strict conversion: "č" has a CP1250
// byte, a Cyrillic "ж" has none and makes iconv return -1. Malformed UTF-8 fails in the same way.
bool fitsCp1250(const std::string& utf8) {
  iconv_t cd = iconv_open("CP1250", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    ADD_FAILURE() << "no CP1250 converter";
    return false;
  }
  std::string in = utf8;
  // CP1250 uses one byte per character and UTF-8 at least one, so the output is never longer than
  // the input and iconv cannot fail for lack of room.
  std::string out(in.size() + 1, '\0');
  char* inp = in.data();
  char* outp = out.data();
  size_t inLeft = in.size();
  size_t outLeft = out.size();
  const bool ok = iconv(cd, &inp, &inLeft, &outp, &outLeft) != static_cast<size_t>(-1);
  iconv_close(cd);
  return ok && inLeft == 0;
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx). "č" is C4 8D: C4 counts, 8D
// does not, so the result is 1. The input is taken to be valid UTF-8.
size_t characters(const std::string& utf8) {
  size_t n = 0;
  for (const unsigned char c : utf8) n += (c & 0xC0) != 0x80;
  return n;
}

// A lead byte from F0 up starts a four-byte sequence, a code point beyond U+FFFF, which UTF-16
// stores as a surrogate pair. "č" (C4 8D) counts 1, an emoji (F0 9F 98 80) counts 2.
size_t utf16Length(const std::string& utf8) {
  size_t n = 0;
  for (const unsigned char c : utf8) {
    if ((c & 0xC0) != 0x80) n += c >= 0xF0 ? 2 : 1;
  }
  return n;
}

// A decimal number as digits before and after its point; false when it is no plain number.
bool splitDecimal(const std::string& text, size_t& whole, size_t& fraction) {
  // Digits are required on both sides of a point, so ".5" and "5." are refused, as are a plus sign
  // and an exponent. On false the two counts keep their old values.
  static const std::regex number(R"(-?(\d+)(\.(\d+))?)");
  std::smatch m;
  if (!std::regex_match(text, m, number)) return false;
  // Leading zeros do not use up precision, while trailing zeros of the fraction do: "007.50" gives
  // whole 1 and fraction 2, "0.5" gives whole 0 and fraction 1.
  whole = m[1].str().find_first_not_of('0') == std::string::npos
              ? 0
              : m[1].length() - m[1].str().find_first_not_of('0');
  fraction = m[3].length();
  return true;
}

// Takes "YYYY-MM-DD", optionally followed by a blank and "HH:MM:SS" with up to maxFraction
// decimals. Both year limits are inclusive. With timeAllowed false even a midnight time is
// refused, which is how a date column is checked.
bool validDateTime(const std::string& text, int minYear, int maxYear, size_t maxFraction,
                   bool timeAllowed) {
  static const std::regex form(
      R"((\d{4})-(\d{2})-(\d{2})( (\d{2}):(\d{2}):(\d{2})(\.(\d{1,7}))?)?)");
  std::smatch m;
  if (!std::regex_match(text, m, form)) return false;
  const int y = std::stoi(m[1]), mo = std::stoi(m[2]), d = std::stoi(m[3]);
  static const int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  // The month is tested before it indexes days, and the short circuit keeps month 0 or 13 away
  // from the array. February is listed with 29 days and loses one in a common year: 2000-02-29
  // passes, 1900-02-29 does not.
  if (y < minYear || y > maxYear || mo < 1 || mo > 12 || d < 1 ||
      d > days[mo - 1] - (mo == 2 && !leap ? 1 : 0)) {
    return false;
  }
  if (m[4].matched) {
    if (!timeAllowed || std::stoi(m[5]) > 23 || std::stoi(m[6]) > 59 || std::stoi(m[7]) > 59) {
      return false;
    }
    // Group 9 has length 0 when there is no fraction, so a maxFraction of 0 still accepts whole
    // seconds.
    if (m[9].length() > static_cast<long>(maxFraction)) return false;
  }
  return true;
}

// Why the value does not fit the SQL Server type, or empty when it does.
std::string misfit(sqlite3_stmt* st, int col, const std::string& declared) {
  // The storage class has to be read first: once sqlite3_column_text has converted a number to
  // text, SQLite leaves the result of sqlite3_column_type undefined.
  const int kind = sqlite3_column_type(st, col);
  // NULL fits every type here; whether the column allows it is not looked at.
  if (kind == SQLITE_NULL) return {};
  const std::string text = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
  std::smatch m;
  auto integerIn = [&](long long lo, long long hi) -> std::string {
    // SQLite does not enforce declared types strictly, so an int column can hold text or a REAL.
    // The stored class is therefore checked before the range.
    if (kind != SQLITE_INTEGER) return "not an integer";
    const auto v = sqlite3_column_int64(st, col);
    return v < lo || v > hi ? "out of range" : "";
  };
  // Exact decimal with the given digits; a REAL must be a whole number of the last digit.
  auto decimalFits = [&](int precision, int scale, double limit) -> std::string {
    if (kind == SQLITE_INTEGER) {
      // An integer has no fraction, so only the places before the point count, without the sign:
      // decimal(18,2) leaves 18 - 2 = 16 digits.
      return text.size() - (text[0] == '-') > static_cast<size_t>(precision - scale)
                 ? "too many digits"
                 : "";
    }
    if (kind == SQLITE_FLOAT) {
      const double v = sqlite3_column_double(st, col);
      // A double rarely holds a decimal fraction exactly, so the scaled value only has to be close
      // to a whole number. With scale 2, 19.99 gives about 1999 and passes; 19.995 gives about
      // 1999.5, which is 0.5 away against a tolerance of about 0.002.
      const double scaled = v * std::pow(10.0, scale);
      if (std::abs(v) >= limit) return "too large";
      return std::abs(scaled - std::round(scaled)) > 1e-6 * std::max(1.0, std::abs(scaled))
                 ? "more decimals than the scale"
                 : "";
    }
    size_t whole = 0, fraction = 0;
    if (!splitDecimal(text, whole, fraction)) return "not a decimal number";
    // Text keeps its digits, so they are counted exactly: decimal(18,5) takes up to 13 before the
    // point and 5 after it.
    return whole > static_cast<size_t>(precision - scale) || fraction > static_cast<size_t>(scale)
               ? "too many digits"
               : "";
  };
  // Covers char, varchar, nchar and nvarchar. Group 1 is "n" for the Unicode types and empty
  // otherwise; group 3 is the length or "max".
  static const std::regex sized(R"((n?)(var)?char\((\d+|max)\))");
  if (declared == "bigint") return integerIn(INT64_MIN, INT64_MAX);
  if (declared == "int") return integerIn(INT32_MIN, INT32_MAX);
  if (declared == "smallint") return integerIn(-32768, 32767);
  if (declared == "tinyint") return integerIn(0, 255);
  if (declared == "bit") return integerIn(0, 1);
  if (declared == "float" || declared == "real") {
    return kind == SQLITE_FLOAT || kind == SQLITE_INTEGER ? "" : "not a number";
  }
  if (declared == "smallmoney") return decimalFits(10, 4, 214748.3648);
  if (declared == "money") {
    // Numbers go through the tolerant check, but text can carry all 19 digits of a money value,
    // more than a double holds, so the code below works on the string itself.
    if (kind != SQLITE_BLOB && kind != SQLITE_TEXT) return decimalFits(19, 4, 922337203685477.0);
    size_t whole = 0, fraction = 0;
    if (!splitDecimal(text, whole, fraction) || fraction > 4) return "not a money amount";
    // The money limits have 15 digits before the point: fewer digits are in range without a closer
    // look, more are out.
    if (whole != 15) return whole < 15 ? "" : "out of range";
    const bool negative = text[0] == '-';
    std::string magnitude = text.substr(negative ? 1 : 0);
    if (fraction == 0) magnitude += '.';
    // Padding to four decimals gives the amount the same layout as the limit, so comparing strings
    // compares numbers: "922337203685477.58" becomes "922337203685477.5800", which is below
    // ".5807" and fits. The negative limit reaches one unit further, as in a signed 64-bit
    // integer.
    magnitude.append(4 - fraction, '0');
    return magnitude > (negative ? "922337203685477.5808" : "922337203685477.5807") ? "out of range"
                                                                                    : "";
  }
  static const std::regex decimalType(R"((decimal|numeric)\((\d+),(\d+)\))");
  if (std::regex_match(declared, m, decimalType)) {
    const int p = std::stoi(m[2]), s = std::stoi(m[3]);
    // The limit for a REAL is the first power of ten with too many whole digits: decimal(18,2)
    // needs a magnitude below 10 to the 16th.
    return decimalFits(p, s, std::pow(10.0, p - s));
  }
  if (declared == "datetime") {
    if (!validDateTime(text, 1753, 9999, 3, true)) return "not a datetime";
    // datetime keeps thirds of a hundredth of a second.
    const auto dot = text.find('.');
    // A value without a fraction counts as ending in 0. So ".997" passes and ".998" does not.
    const char last = dot == std::string::npos ? '0' : text.back();
    return last == '0' || last == '3' || last == '7' ? "" : "milliseconds not of datetime";
  }
  if (declared == "smalldatetime") {
    // The string comparison is sound only after validDateTime has accepted the text: its fields
    // then have fixed widths and run from year to second, so text order is time order.
    if (!validDateTime(text, 1900, 2079, 0, true) || text > "2079-06-06 23:59:00") {
      return "not a smalldatetime";
    }
    // A bare date has 10 characters and is accepted. Longer text has its seconds from position 16:
    // "2019-05-06 14:30:00" gives ":00". The length test also keeps substr from throwing on a bare
    // date.
    return text.size() > 10 && text.substr(16) != ":00" ? "seconds in a smalldatetime" : "";
  }
  if (declared == "date") return validDateTime(text, 1, 9999, 0, false) ? "" : "not a date";
  static const std::regex datetime2(R"(datetime2\((\d)\))");
  if (std::regex_match(declared, m, datetime2)) {
    return validDateTime(text, 1, 9999, std::stoul(m[1]), true) ? "" : "not a datetime2";
  }
  if (declared == "uniqueidentifier") {
    static const std::regex guid(
        R"([0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12})");
    return std::regex_match(text, guid) ? "" : "not a uniqueidentifier";
  }
  const bool isText = declared == "text" || declared == "ntext";
  // The sized match fills m, which the lines below read. For text and ntext it is skipped, so m
  // must not be used unless isText is false.
  if (!isText && !std::regex_match(declared, m, sized)) return "unknown declared type";
  if (kind != SQLITE_TEXT) return "not text";
  const bool unicode = isText ? declared == "ntext" : m[1].length() > 0;
  if (!unicode && !fitsCp1250(text)) return "not representable in CP1250";
  // varchar counts CP1250 bytes, one per character; nvarchar counts UTF-16 units.
  if (!isText && m[3] != "max" &&
      (unicode ? utf16Length(text) : characters(text)) > std::stoul(m[3])) {
    return "longer than declared";
  }
  return {};
}

// Every value of every table checked against its column's declared type.
std::vector<std::string> misfits(const fs::path& file) {
  std::vector<std::string> found;
  Db db = openReadOnly(file);
  // The caller expects an empty list, so a file that does not open has to put something into it.
  if (!db) return {"cannot open " + file.string()};
  for (const auto& table : tableNames(db.get())) {
    const auto types = declaredTypes(db.get(), table);
    sqlite3_stmt* st = nullptr;
    const std::string sql = "SELECT * FROM \"" + table + "\"";
    if (sqlite3_prepare_v2(db.get(), sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
      found.push_back(sql + ": " + sqlite3_errmsg(db.get()));
      continue;
    }
    // Rows are numbered from 1 in reading order, which need not be the rowid.
    for (long row = 1; sqlite3_step(st) == SQLITE_ROW; ++row) {
      for (int c = 0; c < sqlite3_column_count(st); ++c) {
        const std::string name = sqlite3_column_name(st, c);
        // at() throws for a column that the table's type list lacks, so no value is checked
        // against an empty type.
        const auto why = misfit(st, c, types.at(name));
        // Only the first 20 misfits are kept for the message; the scan still runs through the
        // remaining rows and tables.
        if (!why.empty() && found.size() < 20) {
          const auto* v = sqlite3_column_text(st, c);
          found.push_back(file.filename().string() + " " + table + " row " + std::to_string(row) +
                          " " + name + " " + types.at(name) + ": " + why + " [" +
                          (v ? reinterpret_cast<const char*>(v) : "") + "]");
        }
      }
    }
    sqlite3_finalize(st);
  }
  return found;
}

// A failed query gives -1, which equals no expected count and is not above 0, so a missing table
// cannot pass for an empty one.
long countRows(sqlite3* db, const std::string& table) {
  const auto r = rows(db, "SELECT count(*) FROM \"" + table + "\"");
  return r.empty() ? -1 : std::stol(r[0][0]);
}

const std::set<std::string> kFive = {"material", "prematerial", "zakaznici", "users", "opravy"};

TEST(SampleData, EachDatabaseHasTheTablesItStandsFor) {
  // The flag applies to each present table alike: true asks for no rows at all, false for at least
  // one row in every table.
  struct Case {
    const char* file;
    std::set<std::string> present;
    std::set<std::string> absent;
    bool empty;
  };
  const Case cases[] = {
      {"vortamex.sqlite", kFive, {}, false},
      {"vortamex-prazdna.sqlite", kFive, {}, true},
      {"servis 2019-b.sqlite", kFive, {}, false},
      {"jina.sqlite", {"prematerial", "zakaznici", "users", "opravy"}, {"material"}, false},
      {"neuplna.sqlite", {"material", "prematerial", "zakaznici", "opravy"}, {"users"}, false},
      {"bez-prematerial.sqlite",
       {"material", "zakaznici", "users", "opravy"},
       {"prematerial"},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    Db db = openReadOnly(kDataDir / c.file);
    ASSERT_TRUE(db);
    const auto names = tableNames(db.get());
    for (const auto& t : c.present) {
      ASSERT_TRUE(names.count(t)) << t;
      if (c.empty) {
        EXPECT_EQ(countRows(db.get(), t), 0) << t;
      } else {
        EXPECT_GT(countRows(db.get(), t), 0) << t;
      }
    }
    for (const auto& t : c.absent) EXPECT_FALSE(names.count(t)) << t;
  }
  Db db = openReadOnly(kDataDir / "vortamex.sqlite");
  ASSERT_TRUE(db);
  // rows() returns nothing both for an unknown name and for an empty result, so this asks for
  // prehled_oprav to exist and to have content.
  EXPECT_FALSE(rows(db.get(), "SELECT * FROM prehled_oprav").empty());
}

TEST(SampleData, ExportedColumnsHaveTheirSqlServerTypes) {
  // These are the databases with all five tables. The ones that lack a table are covered by the
  // value check, which goes by the types they declare themselves.
  for (const char* file : {"vortamex.sqlite", "vortamex-prazdna.sqlite", "servis 2019-b.sqlite"}) {
    Db db = openReadOnly(kDataDir / file);
    ASSERT_TRUE(db);
    for (const auto& [table, columns] : kExportedTypes) {
      const auto types = declaredTypes(db.get(), table);
      for (const auto& [column, type] : columns) {
        // Without this check a missing column would make at() throw, and the message naming file,
        // table and column would be lost.
        ASSERT_TRUE(types.count(column)) << file << " " << table << "." << column;
        EXPECT_EQ(types.at(column), type) << file << " " << table << "." << column;
      }
    }
  }
}

TEST(SampleData, EveryValueFitsItsDeclaredType) {
  for (const char* file : {"vortamex.sqlite", "vortamex-prazdna.sqlite", "servis 2019-b.sqlite",
                           "jina.sqlite", "neuplna.sqlite", "bez-prematerial.sqlite"}) {
    const auto found = misfits(kDataDir / file);
    EXPECT_TRUE(found.empty()) << ::testing::PrintToString(found);
  }
}

// The hard cases the export has to carry over are really in the data.
TEST(SampleData, VortamexHoldsTheHardCases) {
  Db db = openReadOnly(kDataDir / "vortamex.sqlite");
  ASSERT_TRUE(db);
  for (const auto& [table, columns] : kExportedTypes) {
    for (const auto& [column, type] : columns) {
      EXPECT_EQ(
          rows(db.get(), "SELECT 1 FROM " + table + " WHERE " + column + " IS NULL").size() > 0,
          true)
          << "no NULL in " << table << "." << column;
    }
  }
  bool beyondCp1250 = false;
  for (const auto& r : rows(db.get(),
                            "SELECT nazev FROM material UNION ALL "
                            "SELECT poznamka FROM opravy UNION ALL "
                            "SELECT jmeno FROM zakaznici")) {
    // The columns read here are declared nvarchar, where characters outside CP1250 are legal. One
    // such value among them is enough; NULL rows are skipped.
    beyondCp1250 = beyondCp1250 || (r[0] != "<null>" && !fitsCp1250(r[0]));
  }
  EXPECT_TRUE(beyondCp1250);
  const auto pico = rows(db.get(), "SELECT DISTINCT pico FROM zakaznici");
  std::set<std::string> picoValues;
  for (const auto& r : pico) picoValues.insert(r[0]);
  // SQLite compares text exactly, so DISTINCT keeps "0", "00" and " 0 " apart, as well as the
  // empty string and NULL. Each spelling has to occur.
  for (const char* v : {"0", "1", "00", " 0 ", "True", "", "<null>"}) {
    EXPECT_TRUE(picoValues.count(v)) << "pico '" << v << "'";
  }
  // The two ends of the money range, compared digit by digit. They have to be stored as text: near
  // this size a double moves in steps of 0.125, so a REAL could not give back .5807.
  EXPECT_EQ(
      rows(db.get(),
           "SELECT cenaprace FROM opravy WHERE cislozakazky IN (1002, 1003) "
           "ORDER BY cislozakazky"),
      (std::vector<std::vector<std::string>>{{"922337203685477.5807"}, {"-922337203685477.5808"}}));
}

TEST(SampleData, GeneratorMakesTheAskedRowsOfFittingValues) {
  // The process id keeps test runs that overlap in separate folders.
  const fs::path dir = fs::temp_directory_path() / ("vx-generate-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // The blank in the name checks that the path reaches the script as one argument, which is also
  // why the command puts it in quotes.
  const fs::path out = dir / "velka db.sqlite";
  const std::string script = std::string(VX_SOURCE_DIR) + "/tools/sample-data/generate-large";
  const std::string command = "'" + script + "' '" + out.string() +
                              "' --material 70 --prematerial 11 --zakaznici 13 --users 0 "
                              "--opravy 120 2>/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  {
    Db db = openReadOnly(out);
    ASSERT_TRUE(db);
    // Users is asked for with 0 rows, yet the table has to exist: countRows would give -1 for a
    // missing one.
    const std::map<std::string, long> expected = {
        {"material", 70}, {"prematerial", 11}, {"zakaznici", 13}, {"users", 0}, {"opravy", 120}};
    for (const auto& [table, n] : expected) EXPECT_EQ(countRows(db.get(), table), n) << table;
  }
  const auto found = misfits(out);
  EXPECT_TRUE(found.empty()) << ::testing::PrintToString(found);
  // A count that is no number has to end the script with a nonzero status, even though the target
  // file exists by now.
  EXPECT_NE(
      std::system(("'" + script + "' '" + out.string() + "' --opravy lots 2>/dev/null").c_str()),
      0);
  fs::remove_all(dir);
}

}  // namespace
