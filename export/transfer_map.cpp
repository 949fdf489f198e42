// The transfer map's fixed data and the assembly of one row's INSERT statement.
#include "export/transfer_map.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <vector>

#include "export/changed_value.h"
#include "export/fce_import_so.h"
#include "platform/base/ascii_case.h"
#include "platform/base/errors.h"
#include "platform/locale/code_page.h"
#include "platform/locale/regional_settings.h"

namespace vx {
namespace {

using enum ValueForm;

// Turns one source row into the lines of an INSERT statement for its table. Each table entry pairs
// head lines that name the target columns with a column list that says how each value is written.
// assembleRowStatement adds the heads and then walks the list, reading a value by name and shaping
// it by its form into one line. The value lines bring their own commas, and the last column's form
// closes the statement. Values altered on the way are collected during the walk and reported only
// after the last line is added.
constexpr std::array<std::string_view, 1> kMaterialHead = {
    "insert into material (id,cislozakazky,kod,nazev,seriovecislo,cena,pocet,udaj1,udaj2)values("};
// Values meet the head's names by position alone, so a column moved here must move in the head
// too. The array size is written out: one entry fewer without lowering it would leave an unnamed
// Raw entry at the end, after the closing line.
constexpr std::array<ColumnEntry, 9> kMaterialColumns = {{
    {"id", Raw},
    {"cislozakazky", Raw},
    {"kod", Quoted},
    {"nazev", Quoted},
    {"seriovecislo", Quoted},
    {"cena", Decimal},
    {"pocet", Decimal},
    {"udaj1", Quoted},
    {"udaj2", ClosingQuoted},
}};

constexpr std::array<std::string_view, 1> kPrematerialHead = {
    "insert into prematerial (id,kod,nazev,cena,udaj1,udaj2) values("};
constexpr std::array<ColumnEntry, 6> kPrematerialColumns = {{
    {"id", Raw},
    {"kod", Quoted},
    {"nazev", Quoted},
    {"cena", Decimal},
    {"udaj1", Quoted},
    {"udaj2", ClosingQuoted},
}};

constexpr std::array<std::string_view, 1> kZakazniciHead = {
    "insert into zakaznici "
    "(id,nazevfirmy,jmeno,telefon,mobil,skype,email,icq,www,ulice,obec,psc,ico,dico,pico,poznamka,"
    "udaj1,udaj2,udaj3) values("};
constexpr std::array<ColumnEntry, 19> kZakazniciColumns = {{
    {"id", Raw},       {"nazevfirmy", Quoted}, {"jmeno", Quoted},        {"telefon", Quoted},
    {"mobil", Quoted}, {"skype", Quoted},      {"email", Quoted},        {"icq", Quoted},
    {"www", Quoted},   {"ulice", Quoted},      {"obec", Quoted},         {"psc", Quoted},
    {"ico", Quoted},   {"dico", Quoted},       {"pico", Flag},           {"poznamka", Quoted},
    {"udaj1", Quoted}, {"udaj2", Quoted},      {"udaj3", ClosingQuoted},
}};

constexpr std::array<std::string_view, 1> kUsersHead = {
    "insert into users (userid,uzivatel,heslo,typ,pridan,udaj1,udaj2) values("};
constexpr std::array<ColumnEntry, 7> kUsersColumns = {{
    {"userid", Raw},
    {"uzivatel", Quoted},
    {"heslo", Quoted},
    {"typ", Quoted},
    {"pridan", Quoted},
    {"udaj1", Quoted},
    {"udaj2", ClosingQuoted},
}};

// The three pieces form one column list, so the first two end with a comma. They name 14, 10 and
// 22 columns, which must add up to the 46 entries below.
constexpr std::array<std::string_view, 3> kOpravyHead = {
    "insert into opravy "
    "(cislozakazky,datumprijeti,datumovereni,datumodeslani,datumprijetizpet,datumzhotoveni,"
    "datumpredani,druhzbozi,prislusenstvi,stav,seriovecislo,vadadlezakaznika,prijal,provedl,",
    "zakaznikjmeno,zakaznikkontakt,vysledek,poznamka,popispraci,internipoznamka,cenaprace,"
    "vadaoverena,pozadovanereseni,vyrizenidodnu,",
    "predatumzhotoveni,log,aktstav,precena,udaj1,udaj2,udaj3,udaj4,udaj5,naklady,reklamace,"
    "datumprodeje,datumdodavateli,datumoddodavatele,cislodokladu,nazevdodavatele,dodacilist,rma,"
    "zpusobvyrizenid,noveseriovecislo,iddletypu,externiodkaz)values(",
};
constexpr std::array<ColumnEntry, 46> kOpravyColumns = {{
    {"cislozakazky", Raw},
    {"datumprijeti", Quoted},
    {"datumovereni", Quoted},
    {"datumodeslani", Quoted},
    {"datumprijetizpet", Quoted},
    {"datumzhotoveni", Quoted},
    {"datumpredani", Quoted},
    {"druhzbozi", Quoted},
    {"prislusenstvi", Quoted},
    {"stav", Quoted},
    {"seriovecislo", Quoted},
    {"vadadlezakaznika", Quoted},
    {"prijal", Quoted},
    {"provedl", Quoted},
    {"zakaznikjmeno", Quoted},
    {"zakaznikkontakt", Quoted},
    {"vysledek", Quoted},
    {"poznamka", Quoted},
    {"popispraci", Quoted},
    {"internipoznamka", Quoted},
    {"cenaprace", Decimal},
    {"vadaoverena", Quoted},
    {"pozadovanereseni", Quoted},
    {"vyrizenidodnu", Raw},
    {"predatumzhotoveni", Quoted},
    {"log", Quoted},
    {"aktstav", Quoted},
    {"precena", Decimal},
    {"udaj1", Quoted},
    {"udaj2", Quoted},
    {"udaj3", Quoted},
    {"udaj4", Quoted},
    {"udaj5", Quoted},
    {"naklady", WholeNumber},
    {"reklamace", Raw},
    {"datumprodeje", Quoted},
    {"datumdodavateli", Quoted},
    {"datumoddodavatele", Quoted},
    {"cislodokladu", Quoted},
    {"nazevdodavatele", Quoted},
    {"dodacilist", Quoted},
    {"rma", Quoted},
    {"zpusobvyrizenid", Quoted},
    {"noveseriovecislo", Quoted},
    {"iddletypu", Raw},
    {"externiodkaz", ClosingQuoted},
}};

// The entries hold only views of the constant arrays above, which live as long as the program, so
// a span from transferMap() stays valid.
constexpr std::array<TableEntry, 5> kTransferMap = {{
    {"material", "select * from material", kMaterialHead, kMaterialColumns, "id"},
    {"prematerial", "select * from prematerial", kPrematerialHead, kPrematerialColumns, "id"},
    {"zakaznici", "select * from zakaznici", kZakazniciHead, kZakazniciColumns, "id"},
    {"users", "select * from users", kUsersHead, kUsersColumns, "userid"},
    {"opravy", "select * from opravy", kOpravyHead, kOpravyColumns, "cislozakazky"},
}};

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// Trimming comes before the quotes go, so blanks just inside an outer quote pair stay: "' a '"
// gives " a " with both spaces.
void appendUv(std::string& out, std::string_view text) {
  for (char c : trimBlanks(text)) {
    if (c != '"' && c != '\'') out += c;
  }
}

// Returns i itself when no digit stands there; callers compare the two positions to tell an empty
// run of digits.
std::size_t skipDigits(std::string_view s, std::size_t i) {
  while (i < s.size() && isDigit(s[i])) ++i;
  return i;
}

// No apostrophe needs doubling here because appendUv drops them all, so the text cannot end the
// literal early: O'Neil with the closing "'," gives 'ONeil',. For the same reason the reserved
// size is an upper bound.
std::string quotedLine(std::string_view text, std::string_view closing) {
  std::string line;
  line.reserve(text.size() + 1 + closing.size());
  line += '\'';
  appendUv(line, text);
  line += closing;
  return line;
}

// The value of a raw or decimal column: a number literal as it stands, NULL for the empty text,
// anything else as a string literal. A NUL byte stays inside the string literal, where SQLite
// stops reading and rejects the statement as an unterminated string.
void appendSqlValue(std::string& out, std::string_view text) {
  if (text.empty()) {
    out += "NULL";
  } else if (isSqlNumberLiteral(text)) {
    // The text is not trimmed for this test, so " 5" is no number literal and is written as the
    // string ' 5'.
    out += text;
  } else {
    out += '\'';
    for (char c : text) {
      if (c == '\'') out += '\'';
      out += c;
    }
    out += '\'';
  }
}

}  // namespace

std::string_view uvTrimmed(std::string_view text) {
  return trimBlanks(text);
}

std::span<const TableEntry> transferMap() {
  return kTransferMap;
}

std::string uv(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  appendUv(out, text);
  return out;
}

bool isSqlNumberLiteral(std::string_view s) {
  if (equalsIgnoreCase(s, "true") || equalsIgnoreCase(s, "false")) return true;
  std::size_t i = 0;
  if (i < s.size() && s[i] == '-') ++i;
  std::size_t intEnd = skipDigits(s, i);
  bool intDigits = intEnd > i;
  i = intEnd;
  if (i < s.size() && s[i] == '.') {
    std::size_t fracEnd = skipDigits(s, i + 1);
    // A dot needs a digit on at least one side: "5." and ".5" pass, "." and "-." do not.
    if (!intDigits && fracEnd == i + 1) return false;
    i = fracEnd;
  } else if (!intDigits) {
    return false;
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t expEnd = skipDigits(s, i);
    // An exponent letter without digits, as in "1e" or "1e+", makes the whole text no number.
    if (expEnd == i) return false;
    i = expEnd;
  }
  // Anything left over fails the test: "1.2.3" stops at the second dot, at index 3 of 5.
  return i == s.size();
}

std::string rawValue(std::string_view text) {
  std::string line;
  line.reserve(text.size() + 3);
  appendSqlValue(line, text);
  line += ',';
  return line;
}

std::string quotedValue(std::string_view text) {
  return quotedLine(text, "',");
}

std::string closingQuotedValue(std::string_view text) {
  return quotedLine(text, "');");
}

// The commas are replaced before the literal test, so "1234,50" goes out as the number 1234.50. A
// text with both marks, such as "1,234.5", becomes "1.234.5", which is no literal and is written
// as a string.
std::string decimalValue(std::string_view text) {
  std::string dotted(text);
  for (char& c : dotted) {
    if (c == ',') c = '.';
  }
  return rawValue(dotted);
}

// Only the exact text "0" counts as zero after trimming; "00" and "0,0" both give 1.
std::string flagValue(std::string_view text) {
  std::string_view t = trimBlanks(text);
  return (t.empty() || t == "0") ? "0," : "1,";
}

// The base class is built first, from the still intact strings; only then are they moved into the
// members.
WholeNumberOutOfRange::WholeNumberOutOfRange(std::string shownValue, std::string column)
    : EConvertError("Value " + shownValue + " of column '" + column +
                    "' does not fit a 64-bit integer"),
      shownValue_(std::move(shownValue)),
      column_(std::move(column)) {}

std::string WholeNumberOutOfRange::czechText() const {
  return "Hodnota " + shownValue_ + " sloupce " + column_ +
         " se nevejde do celého čísla (64 bitů se znaménkem), které pro ni má cílový soubor.";
}

std::string wholeNumberValue(double value, std::string_view column) {
  // -2^63 and 2^63 are exact doubles; the truncated value fits when it lies in [-2^63, 2^63).
  constexpr double kLimit = 9223372036854775808.0;
  double whole = std::trunc(value);
  // The test is negated so that NaN, for which both comparisons are false, is refused too. -2^63
  // itself passes and 2^63 does not.
  if (!(whole >= -kLimit && whole < kLimit)) {
    char buf[64];
    // The message shows the value before truncation.
    auto res = std::to_chars(buf, buf + sizeof buf, value);
    std::string shown(buf, res.ptr);
    throw WholeNumberOutOfRange(shown, std::string(column));
  }
  // The longest result, -9223372036854775808, has 20 characters. The conversion may not use the
  // last byte of the buffer, which keeps room for the comma.
  std::string line(24, '\0');
  auto res =
      std::to_chars(line.data(), line.data() + line.size() - 1, static_cast<std::int64_t>(whole));
  *res.ptr = ',';
  line.resize(static_cast<std::size_t>(res.ptr + 1 - line.data()));
  return line;
}

// Follows the same changes as the line builders, without the SQL quoting and separators. A change
// to how a form is written must be made here as well, or the reported value differs from the
// stored one.
std::string storedValueText(ValueForm form, std::string_view ansiText, int codePage) {
  switch (form) {
    case ValueForm::Quoted:
    case ValueForm::ClosingQuoted:
      return ansiToUtf8(uv(ansiText), codePage);
    case ValueForm::Flag: {
      const std::string line = flagValue(ansiText);
      // Drops the comma that flagValue appends: "1," becomes "1".
      return line.substr(0, 1);
    }
    case ValueForm::Decimal: {
      std::string dotted(ansiText);
      std::replace(dotted.begin(), dotted.end(), ',', '.');
      return ansiToUtf8(dotted, codePage);
    }
    case ValueForm::Raw:
    case ValueForm::WholeNumber:
      break;
  }
  return ansiToUtf8(ansiText, codePage);
}

// Trimmed blanks alone do not count as a change, and trimming never takes a quote, since both
// quote characters lie above 32.
bool uvRemovesQuotes(std::string_view text) {
  return trimBlanks(text).find_first_of("\"'") != std::string_view::npos;
}

// Counts in changes rise as each value is read, while changed hears nothing until all lines are
// added. A row that throws part way may therefore have raised the counts without handing over any
// value.
void assembleRowStatement(const TableEntry& table, SourceRow& row, TStringList& sql,
                          ValueChanges* changes, ChangedValueSink* changed) {
  // The row's altered values, handed on once the row is complete (its key may come later).
  struct Altered {
    std::size_t column;
    std::string text;
    std::string unicode;
    bool replaced;
    bool unquoted;
  };
  std::vector<Altered> altered;
  // Declared outside the loop because both lambdas capture it to record which column an altered
  // value belongs to.
  std::size_t k = 0;
  auto text = [&](std::string_view name) {
    if (!changes && !changed) return row.fieldText(name);
    // The difference of this thread's counter around the read shows whether characters were lost,
    // so nothing else that converts text may come between the two readings. A value counts once,
    // however many characters it lost.
    const std::uint64_t before = lossyConversionsOnThisThread();
    std::string value = row.fieldText(name);
    if (lossyConversionsOnThisThread() != before) {
      if (changes) ++changes->withReplacedCharacters;
      if (changed) altered.push_back({k, value, row.fieldTextUnicode(name), true, false});
    }
    return value;
  };
  auto quoted = [&](std::string_view name) {
    std::string value = text(name);
    if ((changes || changed) && uvRemovesQuotes(value)) {
      if (changes) ++changes->withQuotesRemoved;
      // text() may just have recorded this same column. The entry is then marked with both
      // changes, so that a value is reported once.
      if (changed && !altered.empty() && altered.back().column == k)
        altered.back().unquoted = true;
      else if (changed)
        altered.push_back({k, value, row.fieldTextUnicode(name), false, true});
    }
    return value;
  };
  sql.Clear();
  for (std::string_view head : table.headLines) sql.Add(std::string(head));
  for (; k < table.columns.size(); ++k) {
    const ColumnEntry& column = table.columns[k];
    switch (column.form) {
      case Raw:
        sql.Add(rawValue(text(column.name)));
        break;
      case Quoted:
        sql.Add(quotedValue(quoted(column.name)));
        break;
      case ClosingQuoted:
        sql.Add(closingQuotedValue(quoted(column.name)));
        break;
      case Decimal:
        sql.Add(decimalValue(text(column.name)));
        break;
      case WholeNumber:
        // Read as a double and not through text(), so this form never adds to the altered values.
        sql.Add(wholeNumberValue(row.fieldDouble(column.name), column.name));
        break;
      case Flag:
        sql.Add(flagValue(text(column.name)));
        break;
    }
  }
  // Entries are added only when changed is given, so getting past this line also means that
  // changed is not null.
  if (altered.empty()) return;
  const int codePage = processRegionalSettings().ansiCodePage;
  const std::string key = table.key.empty() ? std::string() : row.fieldTextUnicode(table.key);
  for (const Altered& a : altered) {
    const ColumnEntry& column = table.columns[a.column];
    // Converts the ANSI text back, so the sink gets what the target stores beside the source's own
    // Unicode text.
    const std::string stored = storedValueText(column.form, a.text, codePage);
    changed->changedValue(
        {table.name, key, column.name, a.unicode, stored, a.replaced, a.unquoted});
  }
}

}  // namespace vx
