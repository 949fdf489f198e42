// Rows written with bound values against the same rows written as INSERT statement text: every
// stored cell (type and exact bytes or bits), every error and the whole files must agree.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "export/row_inserter.h"
#include "export/schema_script.h"
#include "export/transfer_map.h"
#include "platform/base/errors.h"
#include "platform/sqlite/asqlite3.h"
#include "tests/support/export_fixture.h"

namespace vx {
namespace {

using namespace std::string_literals;

// Text forms at the edges of what the transfer map and SQLite's literal grammar meet.
const std::vector<std::string> kTexts = {
    "",
    " ",
    "\t\r\n",
    "0",
    "-0",
    "00012",
    "-00",
    "12",
    "-12",
    "12.5",
    "-12.5",
    "12,5",
    "1,234,5",
    "1.",
    ".5",
    "-.5",
    "0.0",
    "-0.0",
    "0e0",
    "-0e5",
    "-0.000e-7",
    "1e5",
    "1E-5",
    "-1e+5",
    "1e999",
    "-1e999",
    "1e-999",
    "-1e-999",
    "9223372036854775807",
    "-9223372036854775808",
    "9223372036854775808",
    "-9223372036854775809",
    "18446744073709551615",
    "18446744073709551616",
    "123456789012345678901234567890",
    "-123456789012345678901234567890",
    "0000000000000000000000000012",
    "0.1",
    "0.3",
    "2.675",
    "1.0000000000000002",
    "4.35",
    "123456.789012",
    "0.1234567890123456789",
    "9007199254740993",
    "9007199254740993.0",
    "1e22",
    "1e23",
    "5e-324",
    "2.4e-324",
    "2.2250738585072011e-308",
    "1.7976931348623157e308",
    "1.7976931348623159e308",
    "123.456e-2",
    "1.5e3",
    "-1.5E-3",
    "12.0",
    "1e3",
    "TRUE",
    "false",
    "True",
    "FaLsE",
    "1e",
    "e5",
    "-",
    "--5",
    "+5",
    "0x10",
    "1_000",
    " 12",
    "12 ",
    "1 2",
    "Inf",
    "NaN",
    "NULL",
    "null",
    "abc",
    "O'Neil",
    "'",
    "''",
    "\"quoted\"",
    " ' a ' ",
    "\" 'x' \"",
    "a\r\nb",
    "\r\n x \r\n",
    "12;drop table material",
    "x'00'",
    "-- comment",
    "/* c */",
    "\x9e\xe1\xe8\xef \x8a\x8d\x9a\x9d",
    "\xc5\xbelu\xc5\xa5ou\xc4\x8dk\xc3\xbd",
    "\xff\xfe",
    std::string(10000, 'x') + "\xe9",
    std::string(300, '9'),
    "1" + std::string(400, '0') + ".5",
    "0." + std::string(400, '0') + "1",
};

// Values the statement text cannot carry: it ends at a NUL byte.
const std::vector<std::string> kNulTexts = {"a\0b"s, "\0"s, "12\0"s};

// Values of the whole number column, read as doubles.
const std::vector<double> kNumbers = {
    0.0,
    -0.0,
    2.9,
    -2.9,
    12.99,
    -0.5,
    5.0,
    1e18,
    -1e18,
    9223372036854774784.0,
    9223372036854775808.0,
    -9223372036854775808.0,
    -9223372036854777856.0,
    std::numeric_limits<double>::infinity(),
    std::numeric_limits<double>::quiet_NaN(),
    std::numeric_limits<double>::denorm_min(),
};

// A copy of the shipped schema, or one that gives every copied column the same declared type
// (an empty type is no affinity at all).
std::string schemaText(const std::optional<std::string>& type) {
  if (!type) {
    std::ifstream in(std::string(VX_SOURCE_DIR) + "/resources/schema.sql", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string sql;
  for (const TableEntry& table : transferMap()) {
    sql += "CREATE TABLE " + std::string(table.name) + " (";
    for (std::size_t k = 0; k < table.columns.size(); ++k)
      sql += (k ? ", " : "") + std::string(table.columns[k].name) + " " + *type;
    sql += ");\n";
  }
  return sql;
}

struct Target {
  Target(const std::string& path, const std::string& schemaPath) {
    db.setDatabase(path);
    db.Open();
    runSchemaScript(schemaPath, query);
  }
  TASQLite3DB db;
  TASQLite3Query query{db};
};

// What a write did: "ok", or the exception's type and message.
template <typename F>
std::string outcome(F&& write) {
  try {
    write();
    return "ok";
  } catch (const EDatabaseError& e) {
    return "EDatabaseError: "s + e.what();
  } catch (const EConvertError& e) {
    return "EConvertError: "s + e.what();
  } catch (const AsgError& e) {
    return "AsgError: "s + e.what();
  }
}

// Every cell of the table as type and exact content: bytes of text and blobs, bits of reals.
std::vector<std::string> cells(sqlite3* db, const TableEntry& table) {
  std::string sql = "SELECT rowid";
  for (const auto& c : table.columns) sql += ", " + std::string(c.name);
  sql += " FROM " + std::string(table.name) + " ORDER BY rowid";
  sqlite3_stmt* st = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sql;
  std::vector<std::string> out;
  while (sqlite3_step(st) == SQLITE_ROW) {
    for (int k = 0; k < sqlite3_column_count(st); ++k) {
      std::string cell = std::to_string(sqlite3_column_type(st, k)) + ":";
      switch (sqlite3_column_type(st, k)) {
        case SQLITE_INTEGER:
          cell += std::to_string(sqlite3_column_int64(st, k));
          break;
        case SQLITE_FLOAT: {
          const double d = sqlite3_column_double(st, k);
          std::uint64_t bits;
          std::memcpy(&bits, &d, sizeof bits);
          cell += std::to_string(bits);
          break;
        }
        case SQLITE_TEXT:
        case SQLITE_BLOB: {
          const auto* p = static_cast<const char*>(sqlite3_column_blob(st, k));
          cell.append(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(st, k)));
          break;
        }
      }
      out.push_back(std::move(cell));
    }
  }
  sqlite3_finalize(st);
  return out;
}

std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class FastInsertDifferentialTest : public ::testing::TestWithParam<std::optional<std::string>> {};

TEST_P(FastInsertDifferentialTest, BoundRowsStoreWhatTheTextStores) {
  TempDir dir("fast-insert");
  const std::string schemaPath = dir.file("schema.sql");
  std::ofstream(schemaPath, std::ios::binary) << schemaText(GetParam());
  Target text(dir.file("text.db"), schemaPath);
  Target bound(dir.file("bound.db"), schemaPath);

  std::int64_t boundRows = 0, failures = 0;
  for (const TableEntry& table : transferMap()) {
    SCOPED_TRACE(std::string(table.name));
    text.query.StartTransaction();
    bound.query.StartTransaction();
    BufferedRow row(table);
    RowInserter byText(table, text.query, RowWriting::Text);
    RowInserter byBinding(table, bound.query, RowWriting::Bound);
    const std::size_t n = table.columns.size();
    const std::size_t rows = kTexts.size() * 3;
    std::vector<std::vector<std::string>> stored;  // the texts of each row that was stored
    for (std::size_t r = 0; r < rows; ++r) {
      // Every text reaches every column; the first column, a primary key in the shipped
      // schema, gets each edge value once and unique numbers after that.
      for (std::size_t k = 0; k < n; ++k) {
        const std::size_t pick = (r * 7 + k * 13 + r / kTexts.size()) % kTexts.size();
        row.text(k) =
            k == 0 ? (r < kTexts.size() ? kTexts[r] : std::to_string(100000 + r)) : kTexts[pick];
        row.number(k) = kNumbers[(r + k) % kNumbers.size()];
      }
      if (r % 5 == 1) row.text((r / 5) % n) = kNulTexts[r % kNulTexts.size()];
      const std::string expected = outcome([&] { byText.insert(row); });
      const std::string actual = outcome([&] { byBinding.insert(row); });
      ASSERT_EQ(actual, expected) << "row " << r;
      if (expected == "ok") {
        stored.emplace_back();
        for (std::size_t k = 0; k < n; ++k) stored.back().push_back(row.text(k));
      } else {
        ++failures;
        // The failed row's statement is where the text way leaves it.
        EXPECT_EQ(bound.query.SQL.Text(), text.query.SQL.Text()) << "row " << r;
      }
    }
    text.query.Commit();
    bound.query.Commit();
    const std::vector<std::string> expectedCells = cells(text.query.connection(), table);
    const std::vector<std::string> actualCells = cells(bound.query.connection(), table);
    ASSERT_EQ(actualCells.size(), expectedCells.size());
    for (std::size_t i = 0; i < expectedCells.size(); ++i)
      ASSERT_EQ(actualCells[i], expectedCells[i])
          << "column " << i % (n + 1) << " (0 is the rowid), text form '"
          << (i % (n + 1) ? stored[i / (n + 1)][i % (n + 1) - 1] : "") << "'";
    // Values that the text cannot carry sent rows the text way; the rest were bound.
    EXPECT_GT(byBinding.textRows(), 0);
    EXPECT_GT(byBinding.boundRows(), byBinding.textRows());
    boundRows += byBinding.boundRows();
  }
  EXPECT_GT(failures, 0);
  EXPECT_GT(boundRows, 0);
  text.db.closeConnectionsTo(dir.file("text.db"));
  bound.db.closeConnectionsTo(dir.file("bound.db"));
  EXPECT_TRUE(fileBytes(dir.file("bound.db")) == fileBytes(dir.file("text.db")))
      << "the two files differ";
}

INSTANTIATE_TEST_SUITE_P(Schemas, FastInsertDifferentialTest,
                         ::testing::Values(std::nullopt, ""s, "BLOB"s, "TEXT"s, "INTEGER"s, "REAL"s,
                                           "NUMERIC"s),
                         [](const auto& info) {
                           return info.param ? (info.param->empty() ? "untyped" : *info.param)
                                             : "shipped";
                         });

// The statement each bound row carries as its text is the text way's, once filled.
TEST(FastInsert, StatementTextOfABoundRow) {
  TempDir dir("fast-insert-text");
  const std::string schemaPath = dir.file("schema.sql");
  std::ofstream(schemaPath, std::ios::binary) << schemaText(std::nullopt);
  Target target(dir.file("t.db"), schemaPath);
  const TableEntry& users = transferMap()[3];
  BufferedRow row(users);
  for (std::size_t k = 0; k < users.columns.size(); ++k) row.text(k) = k ? " O'Neil " : "7";
  RowInserter inserter(users, target.query, RowWriting::Bound);
  target.query.SQL.Clear();
  inserter.insert(row);
  EXPECT_EQ(inserter.boundRows(), 1);
  EXPECT_EQ(target.query.SQL.Count(), 0u);  // not built for a bound row
  inserter.fillStatementText(row);
  EXPECT_EQ(target.query.SQL.Text(),
            "insert into users (userid,uzivatel,heslo,typ,pridan,udaj1,udaj2) values(\r\n7,\r\n"
            "'ONeil',\r\n'ONeil',\r\n'ONeil',\r\n'ONeil',\r\n'ONeil',\r\n'ONeil');\r\n");
}

}  // namespace
}  // namespace vx
