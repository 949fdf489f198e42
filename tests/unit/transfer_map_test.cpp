// The transfer map: text cleaning, value forms, the table entries and a row's INSERT statement.
#include "export/transfer_map.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "export/changed_value.h"
#include "platform/base/errors.h"
#include "tests/support/fake_source_row.h"

namespace vx {
namespace {

using namespace std::string_literals;

// Checks the transfer map in rising steps: the cleaning of a text, the value forms, the test for
// number literals, the fixed table entries and finally whole statements built from a
// FakeSourceRow. A form returns its value together with the comma or closing bracket that follows
// it, so a statement is just the head lines with the values stacked below. The statement tests get
// their input from table() and sampleRow() and keep their own rows and lists. Most expected texts
// are written out, so a changed rule has to be changed here too.
TEST(Uv, TrimsThenRemovesQuotes) {
  struct Case {
    std::string text;
    std::string expected;
  } cases[] = {
      {"", ""},
      {"   ", ""},
      {"abc", "abc"},
      {"  abc  ", "abc"},
      {"\t\r\n abc \r\n\t", "abc"},
      {"\x01\x1f"
       "abc\x7f",
       "abc\x7f"},                 // 127 is above 32 and stays
      {"a  b\r\nc", "a  b\r\nc"},  // inside characters stay, line breaks included
      {"O'Neil", "ONeil"},
      {"\"quoted\"", "quoted"},
      {"'' \"\" ''", "  "},
      {"' x '", " x "},  // not trimmed again after the quotes are gone
      {"  \" x \"  ", " x "},
      {"a\0b"s, "a\0b"s},
      {"\0abc\0"s, "abc"},  // NUL counts as a blank at the ends
      {"\xe9\x9a\xbe", "\xe9\x9a\xbe"},
  };
  for (const auto& c : cases) EXPECT_EQ(uv(c.text), c.expected) << c.text;
}

// The forms treat quotes and empty text differently. The quoted forms drop both kinds of quote,
// while raw and decimal text that is no number is put in quotes with each single quote doubled.
// Empty text gives '' when quoted, NULL when raw or decimal, and 0 as a flag.
TEST(ValueForms, WriteOneLinePerColumn) {
  struct Case {
    // A plain function pointer lets one table cover the forms that take a text. wholeNumberValue
    // takes a double and a column name, so it has its own tests.
    std::string (*form)(std::string_view);
    // Carried along for the failure message, since a function pointer has no readable name.
    const char* formName;
    std::string text;
    std::string expected;
  } cases[] = {
      {quotedValue, "quoted", "O'Neil", "'ONeil',"},
      {quotedValue, "quoted", "", "'',"},
      {quotedValue, "quoted", " \t ", "'',"},
      {quotedValue, "quoted", " Karel \"K\" Novák\r\n", "'Karel K Novák',"},
      {quotedValue, "quoted", "a\r\nb", "'a\r\nb',"},
      {quotedValue, "quoted", "x'); drop table users;--", "'x); drop table users;--',"},
      {closingQuotedValue, "closing quoted", "O'Neil", "'ONeil');"},
      {closingQuotedValue, "closing quoted", "", "'');"},
      {closingQuotedValue, "closing quoted", "  ' x '  ", "' x ');"},
      {rawValue, "raw", "123", "123,"},
      {rawValue, "raw", "-42", "-42,"},
      {rawValue, "raw", "1.5E20", "1.5E20,"},
      {rawValue, "raw", "True", "True,"},
      {rawValue, "raw", "false", "false,"},
      {rawValue, "raw", "", "NULL,"},
      {rawValue, "raw", " 12", "' 12',"},
      {rawValue, "raw", "abc", "'abc',"},
      {rawValue, "raw", "NULL", "'NULL',"},
      {rawValue, "raw", "1);drop table users;--", "'1);drop table users;--',"},
      {rawValue, "raw", "O'Neil''", "'O''Neil''''',"},
      {rawValue, "raw", "12,5", "'12,5',"},
      {rawValue, "raw", "0x10", "'0x10',"},
      {decimalValue, "decimal", "12,5", "12.5,"},
      {decimalValue, "decimal", "12.5", "12.5,"},
      {decimalValue, "decimal", "-0,0001", "-0.0001,"},
      {decimalValue, "decimal", "1,5E-5", "1.5E-5,"},
      {decimalValue, "decimal", "7", "7,"},
      {decimalValue, "decimal", "", "NULL,"},
      {decimalValue, "decimal", "1,234,5", "'1.234.5',"},  // every comma replaced
      {decimalValue, "decimal", "a,b'c", "'a.b''c',"},
      {decimalValue, "decimal", " 1,5 ", "' 1.5 ',"},
      {flagValue, "flag", "", "0,"},
      {flagValue, "flag", " ", "0,"},
      {flagValue, "flag", "\t\r\n", "0,"},
      {flagValue, "flag", "0", "0,"},
      {flagValue, "flag", " 0 ", "0,"},
      {flagValue, "flag", "1", "1,"},
      {flagValue, "flag", "00", "1,"},
      {flagValue, "flag", "0.0", "1,"},
      {flagValue, "flag", "True", "1,"},
      {flagValue, "flag", "False", "1,"},
      {flagValue, "flag", "'0'", "1,"},  // quotes are not removed
  };
  // A flag is 0 just for blank text and for a single 0 with or without blanks around it, so "00",
  // "0.0" and even "False" are expected as 1.
  for (const auto& c : cases) {
    EXPECT_EQ(c.form(c.text), c.expected) << c.formName << " of \"" << c.text << '"';
  }
}

// Cutting toward zero is not rounding down: -3.7 gives -3, not -4. Both -0.5 and -0.0 must come
// out as 0 without a minus, and 1e15 with all its digits and no exponent.
TEST(ValueForms, WholeNumberTruncatesTowardZero) {
  struct Case {
    double value;
    std::string expected;
  } cases[] = {
      {12.99, "12,"},
      {-0.5, "0,"},
      {-3.7, "-3,"},
      {5.0, "5,"},
      {2.9, "2,"},
      {-2.9, "-2,"},
      {0.0, "0,"},
      {-0.0, "0,"},
      {1e15, "1000000000000000,"},
      {-9223372036854775808.0, "-9223372036854775808,"},
      {9223372036854774784.0, "9223372036854774784,"},  // the largest double below 2^63
  };
  for (const auto& c : cases) EXPECT_EQ(wholeNumberValue(c.value, "naklady"), c.expected);
}

TEST(ValueForms, WholeNumberOutsideTheIntegerRangeIsAConvertError) {
  // The first two are the nearest doubles outside the range. 2^63 is one more than the largest
  // std::int64_t, and just below -2^63 doubles lie 2048 apart, which gives -9223372036854777856.
  const double cases[] = {
      9223372036854775808.0,
      -9223372036854777856.0,
      1e300,
      std::numeric_limits<double>::infinity(),
      -std::numeric_limits<double>::infinity(),
      std::numeric_limits<double>::quiet_NaN(),
  };
  for (double value : cases) {
    try {
      wholeNumberValue(value, "naklady");
      // Records the miss and lets the loop go on with the remaining values, where FAIL would leave
      // the test.
      ADD_FAILURE() << "no error for " << value;
    } catch (const EConvertError& e) {
      // Only this part of the message is fixed, so the words around it may change.
      EXPECT_NE(std::string(e.what()).find("'naklady' does not fit a 64-bit integer"),
                std::string::npos)
          << e.what();
    }
  }
}

// What is accepted here goes into the statement without quotes in the raw form, so a wrong yes is
// worse than a wrong no. "1--" would turn the comma behind it into a comment and "1;" would end
// the statement, while a refused number is merely stored as text.
TEST(IsSqlNumberLiteral, AcceptsOnlyWhatSqliteReadsAsOneNumber) {
  const char* accepted[] = {"0",
                            "7",
                            "-7",
                            "0001",
                            "1.",
                            "1.5",
                            ".5",
                            "-.5",
                            "1e5",
                            "1E+5",
                            "1e-05",
                            "1.e5",
                            ".5e1",
                            "1e999",
                            "-0",
                            "TRUE",
                            "true",
                            "False",
                            "fAlSe",
                            "99999999999999999999",
                            "-9223372036854775808"};
  // Nothing is trimmed, so " 1", "1 " and "true " fail. A plus is accepted in an exponent but not
  // in front of the number.
  const char* rejected[] = {"",    "-",   ".",   "-.",  "+1",    "--1",   "1-",    " 1",    "1 ",
                            "1e",  "1e+", "e5",  ".e5", "1.5.5", "1,5",   "0x10",  "1_000", "1e5e5",
                            "NaN", "Inf", "1/*", "1;",  "1--",   "TRUE1", "-TRUE", "true ", "yes"};
  for (const char* text : accepted) EXPECT_TRUE(isSqlNumberLiteral(text)) << text;
  for (const char* text : rejected) EXPECT_FALSE(isSqlNumberLiteral(text)) << text;
  // Stands apart because a const char* case would end at the NUL; the s suffix keeps it in the
  // string.
  EXPECT_FALSE(isSqlNumberLiteral("1\0"s));
}

TEST(TransferMap, ListsTheFiveTablesInCopyOrder) {
  struct Expected {
    const char* name;
    const char* query;
    // How the column list is split matters, because each head line becomes a line of its own in
    // the statement. The three lines of opravy are the 3 in the line positions checked further
    // down.
    std::vector<std::string> headLines;
    std::size_t columns;
  } expected[] = {
      {"material",
       "select * from material",
       {"insert into material "
        "(id,cislozakazky,kod,nazev,seriovecislo,cena,pocet,udaj1,udaj2)values("},
       9},
      {"prematerial",
       "select * from prematerial",
       {"insert into prematerial (id,kod,nazev,cena,udaj1,udaj2) values("},
       6},
      {"zakaznici",
       "select * from zakaznici",
       {"insert into zakaznici "
        "(id,nazevfirmy,jmeno,telefon,mobil,skype,email,icq,www,ulice,obec,psc,ico,dico,pico,"
        "poznamka,udaj1,udaj2,udaj3) values("},
       19},
      {"users",
       "select * from users",
       {"insert into users (userid,uzivatel,heslo,typ,pridan,udaj1,udaj2) values("},
       7},
      {"opravy",
       "select * from opravy",
       {"insert into opravy "
        "(cislozakazky,datumprijeti,datumovereni,datumodeslani,datumprijetizpet,datumzhotoveni,"
        "datumpredani,druhzbozi,prislusenstvi,stav,seriovecislo,vadadlezakaznika,prijal,"
        "provedl,",
        "zakaznikjmeno,zakaznikkontakt,vysledek,poznamka,popispraci,internipoznamka,cenaprace,"
        "vadaoverena,pozadovanereseni,vyrizenidodnu,",
        "predatumzhotoveni,log,aktstav,precena,udaj1,udaj2,udaj3,udaj4,udaj5,naklady,reklamace,"
        "datumprodeje,datumdodavateli,datumoddodavatele,cislodokladu,nazevdodavatele,"
        "dodacilist,rma,zpusobvyrizenid,noveseriovecislo,iddletypu,externiodkaz)values("},
       46},
  };
  auto map = transferMap();
  // Has to stop the test on a mismatch, or the loop could read past the end of expected.
  ASSERT_EQ(map.size(), std::size(expected));
  for (std::size_t t = 0; t < map.size(); ++t) {
    const TableEntry& table = map[t];
    SCOPED_TRACE(table.name);
    EXPECT_EQ(table.name, expected[t].name);
    EXPECT_EQ(table.sourceQuery, expected[t].query);
    EXPECT_EQ(std::vector<std::string>(table.headLines.begin(), table.headLines.end()),
              expected[t].headLines);
    EXPECT_EQ(table.columns.size(), expected[t].columns);
  }
}

// The column list must name the head lines' target columns in the same order, or values would
// land in the wrong columns.
TEST(TransferMap, ColumnListFollowsTheHeadLines) {
  for (const TableEntry& table : transferMap()) {
    SCOPED_TRACE(table.name);
    std::string head;
    // Joined without a separator, since a head line that breaks off inside the column list already
    // ends in a comma.
    for (auto line : table.headLines) head += line;
    // The first pair of brackets holds the column list. The bracket after values stays open here
    // and is closed by the last value line.
    auto open = head.find('(');
    auto close = head.find(')');
    ASSERT_NE(close, std::string::npos);
    std::vector<std::string> named;
    std::string list = head.substr(open + 1, close - open - 1);
    for (std::size_t start = 0;;) {
      auto comma = list.find(',', start);
      // For the last name comma is npos, and the huge count that results is cut by substr to what
      // is left. "id,kod" gives "id", then "kod", and only then does the loop end.
      named.push_back(list.substr(start, comma - start));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    std::vector<std::string> columns;
    for (const auto& column : table.columns) columns.emplace_back(column.name);
    EXPECT_EQ(columns, named);
  }
}

TEST(TransferMap, SpecialFormsStandWhereTheyBelong) {
  std::size_t total = 0;
  std::vector<std::string> wholeNumbers, flags;
  for (const TableEntry& table : transferMap()) {
    total += table.columns.size();
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
      const ColumnEntry& column = table.columns[i];
      bool last = i + 1 == table.columns.size();
      // Comparing two truth values checks both directions: the last column must close the
      // statement, and no earlier one may, or the values behind it would fall outside the
      // brackets.
      EXPECT_EQ(column.form == ValueForm::ClosingQuoted, last) << table.name << '.' << column.name;
      std::string qualified = std::string(table.name) + '.' + std::string(column.name);
      if (column.form == ValueForm::WholeNumber) wholeNumbers.push_back(qualified);
      if (column.form == ValueForm::Flag) flags.push_back(qualified);
    }
  }
  // The sum of the column counts above: 9 + 6 + 19 + 7 + 46.
  EXPECT_EQ(total, 87u);
  // These two forms are expected in one column each, so giving them to another column means
  // extending the lists here.
  EXPECT_EQ(wholeNumbers, std::vector<std::string>{"opravy.naklady"});
  EXPECT_EQ(flags, std::vector<std::string>{"zakaznici.pico"});
}

// The result refers to an entry of the map itself, not to a copy. An unknown name throws, so a
// misspelt table cannot pass as an empty one.
const TableEntry& table(std::string_view name) {
  for (const TableEntry& t : transferMap()) {
    if (t.name == name) return t;
  }
  throw std::logic_error("no table " + std::string(name));
}

// A row with a plausible value in every column of the table.
FakeSourceRow sampleRow(const TableEntry& entry) {
  FakeSourceRow row;
  // Needed for the whole number below, which is set as the text "-3,7" and read back as a double.
  row.setDecimalSeparator(',');
  // The samples are picked so that the work of a form shows: 1,5 must turn into 1.5, -3,7 must be
  // cut to -3, True must become 1, and the quoted sample must lose its outer blanks and its quotes
  // to give "its x".
  for (const ColumnEntry& column : entry.columns) {
    switch (column.form) {
      case ValueForm::Raw:
        row.set(column.name, "7");
        break;
      case ValueForm::Decimal:
        row.set(column.name, "1,5");
        break;
      case ValueForm::WholeNumber:
        row.set(column.name, "-3,7");
        break;
      case ValueForm::Flag:
        row.set(column.name, "True");
        break;
      default:
        row.set(column.name, " it's \"x\" ");
        break;
    }
  }
  return row;
}

TEST(AssembleRowStatement, FillsHeadLinesAndOneLinePerColumn) {
  struct Expected {
    const char* table;
    // Head lines plus one line per column: 1 + 9 for material, 3 + 46 for opravy.
    std::size_t lines;
  } expected[] = {
      {"material", 10}, {"prematerial", 7}, {"zakaznici", 20}, {"users", 8}, {"opravy", 49},
  };
  for (const auto& e : expected) {
    SCOPED_TRACE(e.table);
    const TableEntry& entry = table(e.table);
    FakeSourceRow row = sampleRow(entry);
    TStringList sql;
    // Shows that the list is emptied first; otherwise the count would be one too high and the head
    // lines would not stand at the top.
    sql.Add("left over from the row before");
    assembleRowStatement(entry, row, sql);
    ASSERT_EQ(sql.Count(), e.lines);
    for (std::size_t i = 0; i < entry.headLines.size(); ++i) EXPECT_EQ(sql[i], entry.headLines[i]);
    EXPECT_EQ(sql[sql.Count() - 1], "'its x');");
    // Covers the value lines except the last, which was checked just above and ends the statement
    // in place of a comma.
    for (std::size_t i = entry.headLines.size(); i + 1 < sql.Count(); ++i) {
      EXPECT_EQ(sql[i].back(), ',') << sql[i];
    }
  }
  TStringList sql;
  FakeSourceRow row = sampleRow(table("opravy"));
  assembleRowStatement(table("opravy"), row, sql);
  // Three head lines come first, so 3 + n is the line of column n counted from zero; cenaprace is
  // column 20.
  EXPECT_EQ(sql[3 + 20], "1.5,");  // cenaprace
  EXPECT_EQ(sql[3 + 23], "7,");    // vyrizenidodnu
  EXPECT_EQ(sql[3 + 33], "-3,");   // naklady
  EXPECT_EQ(sql[3 + 45], "'its x');");
}

TEST(AssembleRowStatement, WritesEachColumnByItsForm) {
  FakeSourceRow row;
  // The two nulls end differently: seriovecislo is quoted and gives '', pocet is not and gives
  // NULL. The column "ignored" is missing from the map and must leave no trace in the statement.
  row.set("id", "12")
      .set("cislozakazky", "2024001")
      .set("kod", " A'1 ")
      .set("nazev", "O'Neil")
      .set("seriovecislo", std::nullopt)
      .set("cena", "12,5")
      .set("pocet", std::nullopt)
      .set("udaj1", "a\r\nb")
      .set("udaj2", "\"q\"")
      .set("ignored", "x");
  TStringList sql;
  assembleRowStatement(table("material"), row, sql);
  // The value with a line break is one entry, although it takes two lines once the list is written
  // out as text.
  std::vector<std::string> expected = {
      "insert into material (id,cislozakazky,kod,nazev,seriovecislo,cena,pocet,udaj1,udaj2)values(",
      "12,",
      "2024001,",
      "'A1',",
      "'ONeil',",
      "'',",
      "12.5,",
      "NULL,",
      "'a\r\nb',",
      "'q');",
  };
  EXPECT_EQ(sql.lines(), expected);
}

// An error does not roll the list back. What it holds then is the beginning of a statement, so a
// caller must not run it.
TEST(AssembleRowStatement, ColumnErrorsPassThroughLeavingTheLinesSoFar) {
  {
    FakeSourceRow row = sampleRow(table("material"));
    // nazev is the fourth column, so the head line and three values are in the list by the time
    // the error comes.
    row.remove("nazev");
    TStringList sql;
    try {
      assembleRowStatement(table("material"), row, sql);
      FAIL() << "no error";
    } catch (const EDatabaseError& e) {
      EXPECT_STREQ(e.what(), "AdoQuery1pom: Field 'nazev' not found");
    }
    EXPECT_EQ(sql.Count(), 4u);  // head line, id, cislozakazky, kod
    EXPECT_EQ(sql[3], "'its x',");
  }
  {
    FakeSourceRow row = sampleRow(table("opravy"));
    // The column is read as a double, and there an empty text is an error, while a null would read
    // as 0.
    row.set("naklady", "");
    TStringList sql;
    EXPECT_THROW(assembleRowStatement(table("opravy"), row, sql), EConvertError);
    EXPECT_EQ(sql.Count(), 3u + 33u);
  }
  {
    FakeSourceRow row = sampleRow(table("opravy"));
    // This time the reading succeeds and the range check fails, as 1e19 is above 2^63, about
    // 9.22e18. The list ends at the same place: 3 head lines and the 33 columns before naklady.
    row.setNumber("naklady", 1e19);
    TStringList sql;
    EXPECT_THROW(assembleRowStatement(table("opravy"), row, sql), EConvertError);
    EXPECT_EQ(sql.Count(), 3u + 33u);
  }
}

// The values uv took quotes from go to the sink with the row's key, in column order, once the
// row is complete; the statement is the same with or without a sink.
TEST(AssembleRowStatement, HandsTheValuesUvChangedToTheSink) {
  // Writes each report into one string as it arrives, with r and u for the two marks, so order and
  // content can be compared in one step.
  struct Recording : ChangedValueSink {
    std::vector<std::string> lines;
    void changedValue(const ChangedValue& v) override {
      lines.push_back(std::string(v.table) + "|" + std::string(v.key) + "|" +
                      std::string(v.column) + "|" + std::string(v.serverText) + "|" +
                      std::string(v.fileText) + "|" + (v.replaced ? "r" : "") +
                      (v.unquoted ? "u" : ""));
    }
  } sink;
  FakeSourceRow row = sampleRow(table("users"));
  // These values must not be reported: uzivatel has nothing to remove, heslo loses only blanks,
  // and udaj1 is null. The other text columns keep the sample with quotes.
  row.set("userid", "42").set("uzivatel", "Jan").set("heslo", "  \t").set("udaj1", std::nullopt);
  TStringList plain;
  assembleRowStatement(table("users"), row, plain);
  TStringList sql;
  ValueChanges changes;
  assembleRowStatement(table("users"), row, sql, &changes, &sink);
  EXPECT_EQ(sql.lines(), plain.lines());
  EXPECT_EQ(sink.lines, (std::vector<std::string>{
                            "users|42|typ| it's \"x\" |its x|u",
                            "users|42|pridan| it's \"x\" |its x|u",
                            "users|42|udaj2| it's \"x\" |its x|u",
                        }));
  // Counts values, not characters: each of the three lost three quotes.
  EXPECT_EQ(changes.withQuotesRemoved, 3);
  EXPECT_EQ(changes.withReplacedCharacters, 0);

  // The keys the report names rows by.
  std::vector<std::string_view> keys;
  for (const TableEntry& entry : transferMap()) keys.push_back(entry.key);
  // In map order. The last table is keyed by cislozakazky and has no id column at all.
  EXPECT_EQ(keys, (std::vector<std::string_view>{"id", "id", "id", "userid", "cislozakazky"}));
}

// The statement tests rest on this substitute row, so its own rules are pinned as well. Field
// names match in any letter case, and a null reads as an empty text or as 0, but an empty text is
// no number.
TEST(FakeSourceRow, BehavesLikeTheDataAccessRow) {
  FakeSourceRow row;
  row.set("Cena", "12,5").set("nic", std::nullopt).set("text", "abc").set("empty", "");
  row.setDecimalSeparator(',');
  EXPECT_EQ(row.fieldText("CENA"), "12,5");
  EXPECT_EQ(row.fieldText("nic"), "");
  EXPECT_EQ(row.fieldDouble("cena"), 12.5);
  EXPECT_EQ(row.fieldDouble("nic"), 0.0);
  EXPECT_THROW(row.fieldDouble("text"), EConvertError);
  EXPECT_THROW(row.fieldDouble("empty"), EConvertError);
  // Replaces the value set as "Cena" above. The same text then fails with a comma as separator and
  // reads as 12.5 with a point, so the separator is applied on reading and not when the value is
  // set.
  row.set("cena", "12.5");
  EXPECT_THROW(row.fieldDouble("cena"), EConvertError);
  row.setDecimalSeparator('.');
  EXPECT_EQ(row.fieldDouble("cena"), 12.5);
  EXPECT_THROW(row.fieldText("chybi"), EDatabaseError);
}

}  // namespace
}  // namespace vx
