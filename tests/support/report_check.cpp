// Checks of the report of altered values that do not lean on the program's own counting.
#include "tests/support/report_check.h"

#include <iconv.h>

#include <cerrno>
#include <regex>
#include <sstream>
#include <stdexcept>

#include "export/transfer_map.h"
#include "tests/support/export_fixture.h"

namespace vx {

namespace {

// text (UTF-8) converted by iconv; false when some character has no place in the target set.
bool convert(const std::string& from, const std::string& to, const std::string& text,
             std::string& out) {
  iconv_t cd = iconv_open(to.c_str(), from.c_str());
  // iconv_open signals failure with (iconv_t)-1, not with null. An unknown character set is a
  // mistake in the test setup, so it throws instead of returning false.
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv " + from + " " + to);
  out.clear();
  std::string in = text;
  char* inp = in.data();
  std::size_t inLeft = in.size();
  bool ok = true;
  while (inLeft > 0) {
    char buffer[256];
    char* outp = buffer;
    std::size_t outLeft = sizeof buffer;
    // iconv moves inp and outp forward and lowers inLeft and outLeft, so the next round goes on
    // where this one stopped.
    const std::size_t rc = iconv(cd, &inp, &inLeft, &outp, &outLeft);
    out.append(buffer, static_cast<std::size_t>(outp - buffer));
    // E2BIG only means that the 256-byte buffer is full; it has been emptied into out, and the
    // loop continues. Other errors end the conversion, with out holding the part before the
    // offending character.
    if (rc == static_cast<std::size_t>(-1) && errno != E2BIG) {
      ok = false;
      break;
    }
  }
  iconv_close(cd);
  return ok;
}

std::string trimmed(const std::string& s) {
  std::size_t b = 0;
  std::size_t e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= 32) ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32) --e;
  return s.substr(b, e - b);
}

// A report cell that a spreadsheet would run as a formula starts with "'".
std::string spreadsheetSafe(const std::string& value) {
  // Only the first character decides: -"minus" becomes '-"minus", while a minus further in changes
  // nothing.
  if (!value.empty() && std::string("=+-@\t\r").find(value[0]) != std::string::npos)
    return "'" + value;
  return value;
}

}  // namespace

// The same text as udaj2 of material row 2 in reportFixtureSql, where char(10) and char(9) supply
// the line feed and the tab. Change both together.
std::string reportFixtureAwkwardValue() {
  return "x;y\"z\nw\tv";
}

// Must equal heslo of user 2 in reportFixtureSql, where the single quote is doubled for SQL. The ř
// is written as its two UTF-8 bytes.
std::string reportFixturePassword() {
  return "Qx\"7,Zk;9'Wv\xC5\x99";  // ř at the end
}

// Must equal nazev of prematerial row 3 in reportFixtureSql.
std::string reportFixtureCommaValue() {
  return "Displej 15,6\" FHD";
}

// The rows mix values that should be reported with ones that should not, such as NULLs and plain
// texts. Within the SQL a doubled single quote stands for one, so 'B''2' is stored as B'2.
std::string reportFixtureSql() {
  return
      // varchar kod, nvarchar nazev, nvarchar(max) udaj2 (closing quoted), a NULL.
      "insert into material (id, cislozakazky, kod, nazev, seriovecislo, cena, pocet, udaj1, "
      "udaj2) values "
      "(1, 10, 'A\"1', 'Žluťoučký kůň', NULL, 12.5, 1, NULL, 'konec'), "
      "(2, 10, 'B''2', '中文 😀 Phở', 'SN-2', NULL, NULL, '\"citát\"', "
      "'x;y\"z' || char(10) || 'w' || char(9) || 'v'), "
      "(3, 11, 'C3', '😀\"', NULL, 3, 2, 'ok', NULL);"
      // varchar udaj1, text udaj2.
      "insert into prematerial (id, kod, nazev, cena, udaj1, udaj2) values "
      "(1, 'P1', 'Vietnamské ơ', 10, 'it''s', 'text \"v uvozovkách\"'), "
      "(2, 'P2', 'čistý', NULL, NULL, NULL), "
      // A ',' a spreadsheet would split at: quoted in both value columns.
      "(3, 'P3', 'Displej 15,6\" FHD', 4, NULL, NULL);"
      // char(6) psc, ntext poznamka, the flag pico.
      "insert into zakaznici (id, nazevfirmy, jmeno, psc, pico, poznamka, udaj3) values "
      "(1, 'Firma', 'O''Neil', '\"12 34', 'ř', 'ntext \"a\" ''b''', 'ř'), "
      "(2, NULL, '日本', '123 45', '0', NULL, NULL), "
      // What a spreadsheet would run as a formula, and a phone number that looks like one.
      "(3, '=HYPERLINK(\"http://example.cz\";\"klik\")', '+420 \"mobil\"', NULL, '0', "
      "'-\"minus\"', '@x ★');"
      "insert into users (userid, uzivatel, heslo, typ, udaj1, udaj2) values "
      "(1, 'Jiří', 'pa\"ss', 1, NULL, 'Ơ'''), "
      // Every character the CSV rules care about, in a password the report must not show.
      "(2, 'účetní', 'Qx\"7,Zk;9''Wvř', 2, NULL, NULL);"
      "insert into opravy (cislozakazky, druhzbozi, vadadlezakaznika, popispraci, "
      "internipoznamka, aktstav, externiodkaz) values "
      "(1001, 'Notebook 💻', 'nejde \"zapnout\"', 'práce ''x''', '''interní''', 'přijato', "
      "'https://example.cz/?a=\"1\"');";
}

// A strict reader: it throws at the first byte that breaks the format, so a test also proves the
// report well formed. Each character of separators ends a field, so a file can be read as a
// spreadsheet splitting at both ';' and ',' would see it. Example: with ";", the record "a;b";c
// gives the two fields a;b and c.
std::vector<CsvRecord> readCsv(std::string_view text, std::string_view separators) {
  std::vector<CsvRecord> records;
  CsvRecord record;
  std::string field;
  std::size_t i = 0;
  const auto fail = [&](const char* why) {
    throw std::runtime_error(std::string(why) + " at byte " + std::to_string(i));
  };
  while (i < text.size()) {
    field.clear();
    if (text[i] == '"') {
      ++i;
      for (;;) {
        if (i >= text.size()) fail("quote left open");
        if (text[i] == '"') {
          // A doubled quote stands for one quote in the value: "x""y" gives x"y. A single one
          // closes the field.
          if (i + 1 < text.size() && text[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        field += text[i++];
      }
    } else {
      // A bare field may be empty, so ;; yields an empty field between the separators.
      while (i < text.size() && separators.find(text[i]) == std::string_view::npos &&
             text[i] != '\r' && text[i] != '\n') {
        if (text[i] == '"') fail("quote inside a bare field");
        field += text[i++];
      }
    }
    record.push_back(field);
    if (i >= text.size()) fail("record without CR LF");
    if (separators.find(text[i]) != std::string_view::npos) {
      ++i;
      continue;
    }
    // Also catches text after a closing quote, as in "a"b, because only a separator or CR LF may
    // follow a field.
    if (text.substr(i, 2) != "\r\n") fail("record not ended by CR LF");
    i += 2;
    records.push_back(std::move(record));
    // A moved-from vector has an unspecified content, so it is cleared before the next record uses
    // it.
    record.clear();
  }
  return records;
}

// Works out the report from the two databases alone: it pairs the rows of source and target, tests
// each source text for characters codePage lacks and for quotes the column's form removes, and
// takes the stored value from the target. Lines come in the order of transferMap, then of rows,
// then of columns.
std::vector<CsvRecord> expectedReport(const std::string& source, const std::string& target,
                                      const std::string& codePage) {
  std::vector<CsvRecord> lines;
  for (const TableEntry& table : transferMap()) {
    const std::string name(table.name);
    std::string columns;
    for (const ColumnEntry& c : table.columns)
      columns += (columns.empty() ? "" : ",") + std::string(c.name);
    // The key goes last, so indexes into table.columns also fit the cells of a row, and back() is
    // the key.
    columns += "," + std::string(table.key);
    const std::vector<Row> sourceRows =
        readTarget(source, "select " + columns + " from " + name + " order by rowid");
    // Rows are matched by position, so both queries need the same order, and a differing row count
    // throws before any pair is compared.
    const std::vector<Row> fileRows =
        readTarget(target, "select " + columns + " from " + name + " order by rowid");
    if (sourceRows.size() != fileRows.size()) throw std::runtime_error(name + ": rows differ");
    for (std::size_t r = 0; r < sourceRows.size(); ++r) {
      const Row& server = sourceRows[r];
      const std::string key = server.back().substr(2);
      for (std::size_t k = 0; k < table.columns.size(); ++k) {
        const ColumnEntry& column = table.columns[k];
        // Only cells tagged "t:" can lose characters or quotes, so NULLs and numbers are passed
        // over.
        if (column.form == ValueForm::WholeNumber || server[k].rfind("t:", 0) != 0) continue;
        const std::string value = server[k].substr(2);
        std::string encoded;
        // Only the success of the conversion matters here; encoded itself is not used.
        const bool replaced = !convert("UTF-8", codePage, value, encoded);
        const bool quotedForm =
            column.form == ValueForm::Quoted || column.form == ValueForm::ClosingQuoted;
        const bool unquoted =
            quotedForm && trimmed(value).find_first_of("\"'") != std::string::npos;
        if (!replaced && !unquoted) continue;
        const std::string& cell = fileRows[r][k];
        std::string stored;
        if (cell.rfind("t:", 0) == 0) {
          // The target holds bytes of the code page, so they are turned back into UTF-8 to be
          // comparable with the report's text.
          if (!convert(codePage, "UTF-8", cell.substr(2), stored))
            throw std::runtime_error(name + ": cell not in the code page");
        } else {
          stored = cell.substr(2);  // the flag's integer
        }
        // A value can be altered in both ways: 😀" in a quoted column under code page 1250 gives
        // "nahrazené znaky, odstraněné uvozovky".
        std::string change = replaced ? "nahrazené znaky" : "";
        if (unquoted) change += replaced ? ", odstraněné uvozovky" : "odstraněné uvozovky";
        // The password's line still tells which row was altered and how, but the placeholder takes
        // the place of both values.
        if (name == "users" && column.name == "heslo")
          lines.push_back(
              {name, key, "heslo", kReportPasswordHidden, kReportPasswordHidden, change});
        else
          lines.push_back({name, key, std::string(column.name), spreadsheetSafe(value),
                           spreadsheetSafe(stored), change});
      }
    }
  }
  return lines;
}

// Reads the counts the program printed, in the same shape as reportCounts, so a test can compare
// the two maps directly. The first number counts values with replaced characters, the second
// values with removed quotes.
std::map<std::string, std::pair<long long, long long>> summaryCounts(const std::string& out) {
  std::map<std::string, std::pair<long long, long long>> counts;
  const std::regex line(
      R"(^(\w+) +zdroj \d+, cíl \d+, hodnot s nahrazenými znaky (\d+), hodnot s odstraněnými uvozovkami (\d+)$)");
  std::istringstream in(out);
  std::string text;
  while (std::getline(in, text)) {
    // Output with CR LF line ends leaves a '\r' after getline, which would keep the pattern from
    // matching.
    if (!text.empty() && text.back() == '\r') text.pop_back();
    std::smatch m;
    // regex_match needs the whole line to fit, so other output is skipped. The row counts after
    // zdroj and cíl are not captured, which makes groups 2 and 3 the two value counts.
    if (std::regex_match(text, m, line)) counts[m[1]] = {std::stoll(m[2]), std::stoll(m[3])};
  }
  return counts;
}

std::map<std::string, std::pair<long long, long long>> reportCounts(
    const std::vector<CsvRecord>& lines) {
  std::map<std::string, std::pair<long long, long long>> counts;
  // Tables without a report line get an entry of zeros, since a summary line can also state 0 and
  // 0.
  for (const char* table : {"material", "prematerial", "zakaznici", "users", "opravy"})
    counts[table] = {0, 0};
  for (const CsvRecord& line : lines) {
    auto& c = counts[line.at(0)];
    // Two separate tests, because one line may name both changes and then adds one to each count.
    if (line.at(5).find("nahrazené znaky") != std::string::npos) ++c.first;
    if (line.at(5).find("odstraněné uvozovky") != std::string::npos) ++c.second;
  }
  return counts;
}

}  // namespace vx
