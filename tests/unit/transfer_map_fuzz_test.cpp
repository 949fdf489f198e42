// Random source values through the transfer map into a real SQLite database: every statement must
// insert exactly the one row the rules describe, or fail as a whole.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "export/transfer_map.h"
#include "platform/base/errors.h"
#include "tests/support/fake_source_row.h"

namespace vx {
namespace {

using namespace std::string_literals;

// Creates the tables of the transfer map in an in-memory SQLite database, sends random rows
// through assembleRowStatement, runs the result and reads the row back. While a row is drawn, the
// test works out from its own version of the rules what each column must hold, borrowing just uv
// for quoted columns. A row ends in one of three ways: a conversion error for a whole number out
// of range, a statement that SQLite refuses because of a NUL, or one new row equal to the
// expectation. One generator serves all tables, so each row depends on the draws before it.
constexpr int kRowsPerTable = 3000;

// What a column must hold after the insert: NULL, an integer, a real, or a text.
struct Null {};
// Wrapping the double keeps it apart from std::int64_t in the variant, so no implicit conversion
// can pick the wrong alternative.
struct Real {
  double value;
};
using Stored = std::variant<Null, std::int64_t, Real, std::string>;

// Owns one connection. Copying is disabled because two owners would close the same handle.
class Database {
 public:
  Database() {
    if (sqlite3_open(":memory:", &db_) != SQLITE_OK) throw std::runtime_error("cannot open");
  }
  // Unlike sqlite3_close, this call accepts statements that are still open, as when a failed
  // ASSERT leaves the test before readBack is finalized.
  ~Database() { sqlite3_close_v2(db_); }
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;
  sqlite3* get() const { return db_; }
  void exec(const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      // The text is copied before it is freed, because SQLite allocates it and the exception
      // outlives the buffer. The pointer may be null.
      std::string message = error ? error : "?";
      sqlite3_free(error);
      throw std::runtime_error(message + " in " + sql);
    }
  }
  std::int64_t count(std::string_view table) {
    sqlite3_stmt* stmt = nullptr;
    std::string sql = "select count(*) from " + std::string(table);
    sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr);
    sqlite3_step(stmt);
    std::int64_t n = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    return n;
  }

 private:
  sqlite3* db_ = nullptr;
};

// Untyped columns, so what is read back is exactly what the statement wrote.
void createTables(Database& db) {
  for (const TableEntry& table : transferMap()) {
    // Without a declared type SQLite applies no affinity: '12' stays a text and 12 an integer,
    // which lets expectStored tell them apart.
    std::string sql = "create table " + std::string(table.name) + " (";
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
      if (i) sql += ',';
      sql += table.columns[i].name;
    }
    db.exec(sql + ")");
  }
}

class Generator {
 public:
  explicit Generator(std::uint64_t seed) : rng_(seed) {}

  // Gives 0 to n - 1, so n must be at least 1.
  int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

  // A text form; now and then one with a NUL byte somewhere in it.
  std::string text() {
    std::string s;
    switch (below(3)) {
      case 0:
        s = special();
        break;
      case 1:
        s = numberLike();
        break;
      default:
        s = bytes();
        break;
    }
    // About one text in 150 gets a NUL. There are size + 1 places for it, both ends included, so
    // an empty text still has one and below() gets a valid argument.
    if (below(150) == 0)
      s.insert(static_cast<std::size_t>(below(static_cast<int>(s.size()) + 1)), 1, '\0');
    return s;
  }

  std::string special() {
    static const std::string kSpecials[] = {
        "",
        " ",
        "--",
        "/*",
        "*/",
        ";",
        "');",
        "),(",
        "0x10",
        "1e999",
        "-1e999",
        "1e-999",
        "TRUE",
        "false",
        "tRuE",
        "NULL",
        "null",
        "'",
        "''",
        "\"",
        "1,5",
        "-1,5",
        "1,2,3",
        "1.2.3",
        "-",
        ".",
        "1e",
        "1e+",
        "1.e5",
        "9223372036854775807",
        "9223372036854775808",
        "-9223372036854775808",
        "-9223372036854775809",
        "99999999999999999999999999",
        "1.",
        ".5",
        "-.5",
        "00012",
        "1_000",
        "1--",
        "1/*",
        "1;",
        "1) ; drop table material; --",
        "x'); insert into users values(1,'','','','','','');--",
        "\r\n",
        " 0 ",
        "0",
        "True",
        "False",
        "1E20",
        "-0",
        "\xff\xfe",
        "O'Neil",
    };
    return kSpecials[below(static_cast<int>(std::size(kSpecials)))];
  }

  // Strings at and just beyond the edges of the number literal grammar.
  std::string numberLike() {
    // The parts are drawn independently, so some results are numbers and some just miss: "-",
    // "12", "." and no digits give "-12.", which the grammar accepts, while a point alone is
    // refused.
    std::string s;
    if (below(3) == 0) s += below(8) == 0 ? "+" : "-";
    // Up to 22 digits go past the 19 of the largest std::int64_t, so some whole literals have to
    // become reals.
    s += digits(below(4) == 0 ? 0 : 1 + below(22));
    if (below(2) == 0) {
      s += below(6) == 0 ? ',' : '.';
      s += digits(below(4));
    }
    if (below(3) == 0) {
      s += below(2) ? 'e' : 'E';
      int sign = below(3);
      if (sign == 1) s += '+';
      if (sign == 2) s += '-';
      // Four digits allow exponents far outside the range of a double, and none at all leaves an
      // unfinished "1e".
      s += digits(below(5));
    }
    if (below(10) == 0) s += pick(" ,.-'\"x;");
    return s;
  }

  std::string bytes() {
    static const std::string kPool = "'\"(),;-/*.\r\n\t 0123456789eETRUEfalse";
    std::string s;
    int length = below(24);
    for (int i = 0; i < length; ++i) {
      // Starts at 1 so that a NUL comes only from text(), which controls how often it occurs.
      s += below(2) ? pick(kPool) : static_cast<char>(1 + below(255));
    }
    return s;
  }

  // A double for the whole number column: ordinary values, edges of the 64-bit range, NaN, inf.
  double number() {
    // 2^63 is the first whole number too large for std::int64_t, while -2^63 still fits. The two
    // long numbers below are the nearest doubles inside the upper limit and outside the lower one.
    constexpr double kTwo63 = 9223372036854775808.0;
    static const double kSpecials[] = {
        0.0,
        -0.0,
        0.5,
        -0.5,
        12.99,
        -3.7,
        kTwo63,
        -kTwo63,
        9223372036854774784.0,
        -9223372036854777856.0,
        1e300,
        std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::quiet_NaN(),
        std::numeric_limits<double>::denorm_min(),
    };
    switch (below(3)) {
      case 0:
        return kSpecials[below(static_cast<int>(std::size(kSpecials)))];
      case 1:
        return std::uniform_real_distribution<double>(-1e6, 1e6)(rng_);
      default:
        // A little wider than the 64-bit range, so about 8 in 100 of these draws fall outside it.
        return std::uniform_real_distribution<double>(-1e19, 1e19)(rng_);
    }
  }

 private:
  std::string digits(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>('0' + below(10));
    return s;
  }
  char pick(const std::string& pool) { return pool[below(static_cast<int>(pool.size()))]; }

  std::mt19937_64 rng_;
};

// The cast to unsigned char in both loops matters: where char is signed, bytes from 128 up would
// be negative and count as blanks. The result is a view into the caller's text.
std::string_view trimmed(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= 32) s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= 32) s.remove_suffix(1);
  return s;
}

// Only a is folded, so b has to be in lower case already.
bool asciiEqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != b[i]) return false;
  }
  return true;
}

// -?([0-9]+(\.[0-9]*)?|\.[0-9]+)([eE][+-]?[0-9]+)? as a state table.
bool matchesNumberGrammar(std::string_view text) {
  // Int, IntDot, Frac and Exp are the states where the text so far is a whole number literal. Dot
  // is separate from IntDot because "1." is complete and "." is not.
  enum { Start, Minus, Int, IntDot, Dot, Frac, E, ESign, Exp, Reject };
  auto next = [](int state, char c) -> int {
    bool digit = c >= '0' && c <= '9';
    switch (state) {
      case Start:
        return c == '-' ? Minus : digit ? Int : c == '.' ? Dot : Reject;
      case Minus:
        return digit ? Int : c == '.' ? Dot : Reject;
      case Int:
        return digit ? Int : c == '.' ? IntDot : (c == 'e' || c == 'E') ? E : Reject;
      // An exponent may follow the point directly, so "1.e5" passes through Int, IntDot, E and
      // Exp, while ".e5" fails in Dot.
      case IntDot:
      case Frac:
        return digit ? Frac : (c == 'e' || c == 'E') ? E : Reject;
      case Dot:
        return digit ? Frac : Reject;
      case E:
        return digit ? Exp : (c == '+' || c == '-') ? ESign : Reject;
      case ESign:
      case Exp:
        return digit ? Exp : Reject;
      default:
        return Reject;
    }
  };
  int state = Start;
  for (char c : text) state = next(state, c);
  return state == Int || state == IntDot || state == Frac || state == Exp;
}

// What a raw or decimal value must become: NULL when empty, the number SQLite reads from a plain
// number literal or TRUE/FALSE, otherwise the text itself.
Stored expectedForNumberColumn(const std::string& text) {
  if (text.empty()) return Null{};
  // The two words come before the grammar, which knows no letters but e and would leave them as
  // text.
  if (asciiEqualNoCase(text, "true")) return std::int64_t{1};
  if (asciiEqualNoCase(text, "false")) return std::int64_t{0};
  if (!matchesNumberGrammar(text)) return text;
  const char* first = text.data();
  const char* last = first + text.size();
  // Only a text without point and exponent can be an integer. The minus stays on for this attempt,
  // so -9223372036854775808 fits; 9223372036854775808 does not and falls through to a real.
  if (text.find_first_of(".eE") == std::string::npos) {
    std::int64_t whole = 0;
    auto res = std::from_chars(first, last, whole);
    if (res.ec == std::errc() && res.ptr == last) return whole;
  }
  // With the sign taken off and put back at the end, the branch for out of range has only a
  // magnitude to choose.
  bool negative = text[0] == '-';
  double value = 0.0;
  auto res = std::from_chars(first + negative, last, value);
  // std::from_chars reports overflow and underflow with the same code, so the sign of the exponent
  // decides: 1e999 becomes infinity and 1e-999 zero. Reading the character after the e is valid
  // because the grammar demands one.
  if (res.ec == std::errc::result_out_of_range) {
    // Too large gives infinity; too small gives zero (or a value SQLite rounds to nothing).
    bool huge =
        text.find_first_of("eE") != std::string::npos && text[text.find_first_of("eE") + 1] != '-';
    value = huge ? std::numeric_limits<double>::infinity() : 0.0;
  }
  return Real{negative ? -value : value};
}

// Infinities are compared directly, as their difference would be NaN. Other values get a relative
// tolerance, so a last-digit difference between two decimal conversions does not count.
bool closeEnough(double expected, double actual) {
  if (std::isinf(expected) || std::isinf(actual)) return expected == actual;
  double scale = std::max(std::fabs(expected), std::fabs(actual));
  return std::fabs(expected - actual) <= 1e-13 * scale || scale < 1e-300;
}

void expectStored(sqlite3_stmt* row, int index, const Stored& expected, const std::string& what) {
  // The type is read first because the sqlite3_column functions convert on request: a stored text
  // '1' would also read as the integer 1.
  int type = sqlite3_column_type(row, index);
  if (std::holds_alternative<Null>(expected)) {
    EXPECT_EQ(type, SQLITE_NULL) << what;
  } else if (auto* whole = std::get_if<std::int64_t>(&expected)) {
    EXPECT_EQ(type, SQLITE_INTEGER) << what;
    EXPECT_EQ(sqlite3_column_int64(row, index), *whole) << what;
  } else if (auto* real = std::get_if<Real>(&expected)) {
    EXPECT_EQ(type, SQLITE_FLOAT) << what;
    double actual = sqlite3_column_double(row, index);
    EXPECT_TRUE(closeEnough(real->value, actual)) << what << ": got " << actual;
  } else {
    const auto& text = std::get<std::string>(expected);
    EXPECT_EQ(type, SQLITE_TEXT) << what;
    auto* data = reinterpret_cast<const char*>(sqlite3_column_text(row, index));
    std::string actual(data ? data : "",
                       static_cast<std::size_t>(sqlite3_column_bytes(row, index)));
    EXPECT_EQ(actual, text) << what;
  }
}

// Escapes control and non-ASCII bytes, so a value with line breaks or a NUL can still be read in a
// message.
std::string printable(std::string_view s) {
  std::string out;
  for (unsigned char c : s) {
    if (c >= 32 && c < 127) {
      out += static_cast<char>(c);
    } else {
      static const char* kHex = "0123456789abcdef";
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

TEST(TransferMapFuzz, EveryStatementInsertsExactlyTheRowTheRulesDescribe) {
  Database db;
  createTables(db);
  // The fixed seed repeats the same rows with the same standard library. Other libraries may draw
  // different values, as the distributions are not specified to that level.
  Generator gen(0x5eed2024u);
  int nulRejected = 0;
  int outOfRange = 0;

  for (const TableEntry& table : transferMap()) {
    SCOPED_TRACE(table.name);
    // The columns are selected in map order, so result index i belongs to expected[i].
    std::string select = "select ";
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
      select += (i ? "," : "") + std::string(table.columns[i].name);
    }
    select += " from " + std::string(table.name) + " where rowid = ?";
    sqlite3_stmt* readBack = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db.get(), select.c_str(), -1, &readBack, nullptr), SQLITE_OK);

    std::int64_t inserted = 0;
    for (int n = 0; n < kRowsPerTable; ++n) {
      FakeSourceRow row;
      row.setDecimalSeparator(',');
      std::vector<Stored> expected;
      bool expectNulRejection = false;
      bool expectOutOfRange = false;
      std::string values;
      for (const ColumnEntry& column : table.columns) {
        if (column.form == ValueForm::WholeNumber) {
          double value = gen.number();
          row.setNumber(column.name, value);
          char buf[32];
          values += "[" + std::string(buf, std::to_chars(buf, buf + sizeof buf, value).ptr) + "]";
          double whole = std::trunc(value);
          // The limits are not symmetric: 2^63 is too large, -2^63 fits. NaN needs its own test
          // because comparisons with it are false.
          if (std::isnan(value) || whole >= 9223372036854775808.0 ||
              whole < -9223372036854775808.0) {
            expectOutOfRange = true;
          }
          // Casting a double that does not fit is undefined, so 0 keeps the list in step with the
          // columns. It is not compared, since such a row ends at the EXPECT_THROW.
          expected.emplace_back(expectOutOfRange ? std::int64_t{0}
                                                 : static_cast<std::int64_t>(whole));
          continue;
        }
        std::optional<std::string> text;
        // One value in ten is NULL at the source. Below it counts as an empty text, so both have
        // the same expectation.
        if (gen.below(10) != 0) text = gen.text();
        row.set(column.name, text);
        std::string form = text.value_or("");
        values += "[" + printable(form) + "]";
        switch (column.form) {
          case ValueForm::Quoted:
          case ValueForm::ClosingQuoted:
            expected.emplace_back(uv(form));
            break;
          case ValueForm::Flag: {
            std::string_view t = trimmed(form);
            expected.emplace_back(std::int64_t{t.empty() || t == "0" ? 0 : 1});
            break;
          }
          case ValueForm::Decimal:
            // All commas change before the number rule applies, so "1,2,3" becomes "1.2.3", fails
            // the grammar and is expected as text.
            for (char& c : form) c = c == ',' ? '.' : c;
            [[fallthrough]];
          default:
            expected.emplace_back(expectedForNumberColumn(form));
            break;
        }
        // Looks at the expected value, not the input: a flag ends up as 0 or 1, so a NUL in its
        // source never reaches the SQL.
        if (auto* s = std::get_if<std::string>(&expected.back());
            s && s->find('\0') != std::string::npos) {
          expectNulRejection = true;
        }
      }
      SCOPED_TRACE(values);

      TStringList sql;
      if (expectOutOfRange) {
        EXPECT_THROW(assembleRowStatement(table, row, sql), EConvertError);
        ++outOfRange;
        continue;
      }
      assembleRowStatement(table, row, sql);
      std::string text = sql.Text();

      int before = sqlite3_total_changes(db.get());
      sqlite3_stmt* stmt = nullptr;
      // Shows where SQLite stopped reading, and so whether a value broke out of its literal and
      // ended the statement early.
      const char* tail = nullptr;
      int rc =
          sqlite3_prepare_v2(db.get(), text.data(), static_cast<int>(text.size()), &stmt, &tail);
      if (expectNulRejection) {
        // SQLite stops reading at the NUL, which stands inside an open string literal.
        EXPECT_NE(rc, SQLITE_OK) << printable(text);
        EXPECT_NE(std::string(sqlite3_errmsg(db.get())).find("unrecognized token"),
                  std::string::npos)
            << sqlite3_errmsg(db.get());
        // After a failed prepare stmt is null, which sqlite3_finalize accepts.
        sqlite3_finalize(stmt);
        ++nulRejected;
        continue;
      }
      ASSERT_EQ(rc, SQLITE_OK) << sqlite3_errmsg(db.get()) << "\n" << printable(text);
      ASSERT_NE(stmt, nullptr);
      std::string_view rest(tail, text.data() + text.size() - tail);
      EXPECT_EQ(rest, "\r\n") << "statement ends early:\n" << printable(text);
      EXPECT_EQ(sqlite3_stmt_readonly(stmt), 0);
      int stepped = sqlite3_step(stmt);
      sqlite3_finalize(stmt);
      ASSERT_EQ(stepped, SQLITE_DONE) << sqlite3_errmsg(db.get()) << "\n" << printable(text);
      ASSERT_EQ(sqlite3_changes(db.get()), 1);
      ASSERT_EQ(sqlite3_total_changes(db.get()) - before, 1);
      ++inserted;

      // SQLite refuses to bind to a statement that was stepped and not reset. On the first row the
      // reset changes nothing.
      sqlite3_reset(readBack);
      sqlite3_bind_int64(readBack, 1, sqlite3_last_insert_rowid(db.get()));
      ASSERT_EQ(sqlite3_step(readBack), SQLITE_ROW) << "the row is not in " << table.name;
      for (std::size_t i = 0; i < table.columns.size(); ++i) {
        expectStored(readBack, static_cast<int>(i), expected[i],
                     std::string(table.columns[i].name));
      }
      // Stops at the first bad row, so one broken rule does not print thousands of messages.
      if (HasFailure()) {
        std::cerr << "statement:\n" << printable(text) << "\n";
        break;
      }
    }
    sqlite3_finalize(readBack);
    EXPECT_EQ(db.count(table.name), inserted);
    // Guards the test itself: if rejected rows took over, the checks above would hardly run.
    EXPECT_GT(inserted, kRowsPerTable / 2);
    std::cout << table.name << ": " << inserted << " rows inserted\n";
  }
  std::cout << "rejected for a NUL inside a value: " << nulRejected
            << ", whole number out of range: " << outOfRange << "\n";
}

}  // namespace
}  // namespace vx
