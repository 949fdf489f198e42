// Declared-type parsing and TYPE_INFO layouts.
#include "column_type.h"

#include <cctype>
#include <charconv>
#include <vector>

namespace tds {
namespace {

// Turns a declared type such as decimal(18, 4) into a ColumnType, and a ColumnType into a type
// name or TYPE_INFO bytes. Parsing strips quoting and case, splits the name from the parentheses,
// finds the name in a fixed table and lets the arguments set precision, scale or length. That last
// step also enforces the limits the writer counts on when it narrows those numbers to one or two
// bytes. No mutable state is kept between calls.
struct Named {
  std::string_view name;
  SqlType type;
};

// Keys must be lower case with single blanks, because the lookup compares them exactly with text
// already normalized that way. Synonyms share one type, while decimal and numeric stay apart since
// they are sent with different type bytes.
constexpr Named kNames[] = {
    {"int", SqlType::kInt},
    {"integer", SqlType::kInt},
    {"smallint", SqlType::kSmallInt},
    {"tinyint", SqlType::kTinyInt},
    {"bigint", SqlType::kBigInt},
    {"bit", SqlType::kBit},
    {"decimal", SqlType::kDecimal},
    {"dec", SqlType::kDecimal},
    {"numeric", SqlType::kNumeric},
    {"money", SqlType::kMoney},
    {"smallmoney", SqlType::kSmallMoney},
    {"float", SqlType::kFloat},
    {"double precision", SqlType::kFloat},
    {"real", SqlType::kReal},
    {"datetime", SqlType::kDateTime},
    {"smalldatetime", SqlType::kSmallDateTime},
    {"date", SqlType::kDate},
    {"datetime2", SqlType::kDateTime2},
    {"char", SqlType::kChar},
    {"character", SqlType::kChar},
    {"varchar", SqlType::kVarChar},
    {"text", SqlType::kText},
    {"nchar", SqlType::kNChar},
    {"nvarchar", SqlType::kNVarChar},
    {"ntext", SqlType::kNText},
    {"uniqueidentifier", SqlType::kUniqueIdentifier},
};

// The types that accept a length argument. Text and ntext are left out on purpose, so text(10) and
// text(max) are both refused.
bool isString(SqlType t) {
  return t == SqlType::kChar || t == SqlType::kVarChar || t == SqlType::kNChar ||
         t == SqlType::kNVarChar;
}

// Quotes and brackets only protect "(max)" from SQLite's type parser: dropped.
std::string unquotedLower(std::string_view declared) {
  std::string s;
  for (char c : declared) {
    if (c == '"' || c == '\'' || c == '[' || c == ']' || c == '`') continue;
    s += char(std::tolower(static_cast<unsigned char>(c)));
  }
  return s;
}

// Blanks in the name collapsed ("double   precision") and trimmed.
std::string collapsedName(std::string_view name) {
  std::string collapsed;
  for (char c : name) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      // A blank is added only after a non-blank character, which drops leading blanks and reduces
      // a run to one.
      if (!collapsed.empty() && collapsed.back() != ' ') collapsed += ' ';
    } else {
      collapsed += c;
    }
  }
  while (!collapsed.empty() && collapsed.back() == ' ') collapsed.pop_back();
  return collapsed;
}

// The comma-separated arguments of the parentheses at `open`, blanks dropped; false without
// a closing parenthesis or with anything but blanks after it.
bool readArguments(const std::string& s, size_t open, std::vector<std::string>& args) {
  // The search stops at the first closing parenthesis, so nested ones fail the check of the
  // remaining text.
  const size_t close = s.find(')', open);
  if (close == std::string::npos) return false;
  for (char c : s.substr(close + 1))
    if (!std::isspace(static_cast<unsigned char>(c))) return false;
  std::string arg;
  for (char c : s.substr(open + 1, close - open - 1)) {
    if (c == ',') {
      args.push_back(arg);
      arg.clear();
    } else if (!std::isspace(static_cast<unsigned char>(c))) {
      arg += c;
    }
  }
  // The last argument has no comma after it and is added here. Empty parentheses therefore give
  // one empty argument, not none, and the number parser later rejects it: int() is no valid type,
  // while int is.
  args.push_back(arg);
  return true;
}

// Precision, scale or length from the arguments; false when they do not suit the type.
bool applyArguments(const std::vector<std::string>& args, ColumnType& t) {
  // Expects t.type to be set already. A false result can leave t partly filled, so the caller must
  // discard it.
  std::vector<int> numbers;
  bool max = false;
  for (const auto& a : args) {
    if (a == "max") {
      max = true;
      continue;
    }
    int v = 0;
    auto [p, ec] = std::from_chars(a.data(), a.data() + a.size(), v);
    // Requires the whole argument to be a number: "18x", an empty argument and a value too large
    // for int all fail.
    if (ec != std::errc() || p != a.data() + a.size()) return false;
    numbers.push_back(v);
  }
  // Only varchar and nvarchar take max, and only as their sole argument, so varchar(max, 5) is
  // refused.
  if (max && (!isString(t.type) || t.type == SqlType::kChar || t.type == SqlType::kNChar ||
              args.size() != 1))
    return false;

  switch (t.type) {
    case SqlType::kDecimal:
    case SqlType::kNumeric:
      if (numbers.size() > 2) return false;
      // decimal alone becomes (18, 0) and decimal(5) becomes (5, 0). The scale may not exceed the
      // precision, so decimal(4, 5) fails.
      t.precision = numbers.size() > 0 ? numbers[0] : 18;
      t.scale = numbers.size() > 1 ? numbers[1] : 0;
      if (t.precision < 1 || t.precision > 38 || t.scale < 0 || t.scale > t.precision) return false;
      break;
    case SqlType::kFloat:
      if (numbers.size() > 1) return false;
      if (!numbers.empty()) {
        if (numbers[0] < 1 || numbers[0] > 53) return false;
        // The argument of float counts mantissa bits and picks the storage size: float(24) becomes
        // a 4-byte real, float(25) stays an 8-byte float.
        if (numbers[0] <= 24) t.type = SqlType::kReal;
      }
      break;
    case SqlType::kDateTime2:
      if (numbers.size() > 1) return false;
      t.scale = numbers.empty() ? 7 : numbers[0];
      if (t.scale < 0 || t.scale > 7) return false;
      break;
    case SqlType::kChar:
    case SqlType::kVarChar:
    case SqlType::kNChar:
    case SqlType::kNVarChar: {
      // Both limits come to 8000 bytes, as the n types use two bytes per character. This keeps the
      // byte length well below 0xFFFF, which marks (max) on the wire.
      const int limit = (t.type == SqlType::kChar || t.type == SqlType::kVarChar) ? 8000 : 4000;
      if (max) {
        t.length = -1;
      } else {
        if (numbers.size() > 1) return false;
        t.length = numbers.empty() ? 1 : numbers[0];
        if (t.length < 1 || t.length > limit) return false;
      }
      break;
    }
    default:
      // The remaining types take no arguments, so int(11) is refused rather than read as int.
      if (!args.empty()) return false;
  }
  return true;
}

}  // namespace

std::optional<ColumnType> parseDeclaredType(std::string_view declared) {
  const std::string s = unquotedLower(declared);
  const size_t open = s.find('(');
  // Without a parenthesis, open is npos and substr takes the whole text as the name.
  const std::string collapsed = collapsedName(std::string_view(s).substr(0, open));
  std::vector<std::string> args;
  if (open != std::string::npos && !readArguments(s, open, args)) return std::nullopt;

  const Named* found = nullptr;
  for (const auto& n : kNames)
    if (n.name == collapsed) found = &n;
  if (!found) return std::nullopt;

  ColumnType t;
  t.type = found->type;
  if (!applyArguments(args, t)) return std::nullopt;
  return t;
}

// Gives the bare name without length, precision or scale. Decimal is reported as numeric too, so
// the text does not always parse back to the same type.
std::string typeName(const ColumnType& t) {
  switch (t.type) {
    case SqlType::kInt:
      return "int";
    case SqlType::kSmallInt:
      return "smallint";
    case SqlType::kTinyInt:
      return "tinyint";
    case SqlType::kBigInt:
      return "bigint";
    case SqlType::kBit:
      return "bit";
    case SqlType::kDecimal:
    case SqlType::kNumeric:
      return "numeric";
    case SqlType::kMoney:
      return "money";
    case SqlType::kSmallMoney:
      return "smallmoney";
    case SqlType::kFloat:
      return "float";
    case SqlType::kReal:
      return "real";
    case SqlType::kDateTime:
      return "datetime";
    case SqlType::kSmallDateTime:
      return "smalldatetime";
    case SqlType::kDate:
      return "date";
    case SqlType::kDateTime2:
      return "datetime2";
    case SqlType::kChar:
      return "char";
    case SqlType::kVarChar:
      return "varchar";
    case SqlType::kText:
      return "text";
    case SqlType::kNChar:
      return "nchar";
    case SqlType::kNVarChar:
      return "nvarchar";
    case SqlType::kNText:
      return "ntext";
    case SqlType::kUniqueIdentifier:
      return "uniqueidentifier";
  }
  return "?";
}

// One sign byte plus a magnitude of 4, 8, 12 or 16 bytes: precision 18 gives 1 + 8 = 9.
int decimalLength(int precision) {
  return precision <= 9 ? 5 : precision <= 19 ? 9 : precision <= 28 ? 13 : 17;
}

void writeTypeInfo(ByteWriter& out, const ColumnType& t, const Collation& collation,
                   const Dialect& d, std::string_view tableName) {
  auto fixedN = [&](uint8_t type, uint8_t length) {
    out.u8(type);
    out.u8(length);
  };
  // Any negative length is written as 0xFFFF, the mark for (max). The 5 collation bytes must
  // follow the length directly.
  auto sized = [&](uint8_t type, int bytes) {
    out.u8(type);
    out.u16(bytes < 0 ? 0xFFFF : uint16_t(bytes));
    out.bytes(collation.bytes.data(), 5);
  };
  auto longText = [&](uint8_t type, uint32_t maxBytes) {
    out.u8(type);
    out.u32(maxBytes);
    out.bytes(collation.bytes.data(), 5);
    // The part count is written only for wide dialects; the others get the table name straight
    // after the collation.
    if (d.wide()) {
      out.u8(1);  // one part: the table name alone
    }
    out.usVarchar(tableName);
  };
  switch (t.type) {
    case SqlType::kInt:
      return fixedN(0x26, 4);
    case SqlType::kSmallInt:
      return fixedN(0x26, 2);
    case SqlType::kTinyInt:
      return fixedN(0x26, 1);
    case SqlType::kBigInt:
      return fixedN(0x26, 8);
    case SqlType::kBit:
      return fixedN(0x68, 1);
    case SqlType::kDecimal:
    case SqlType::kNumeric:
      fixedN(t.type == SqlType::kDecimal ? 0x6A : 0x6C, uint8_t(decimalLength(t.precision)));
      out.u8(uint8_t(t.precision));
      out.u8(uint8_t(t.scale));
      return;
    case SqlType::kMoney:
      return fixedN(0x6E, 8);
    case SqlType::kSmallMoney:
      return fixedN(0x6E, 4);
    case SqlType::kFloat:
      return fixedN(0x6D, 8);
    case SqlType::kReal:
      return fixedN(0x6D, 4);
    case SqlType::kDateTime:
      return fixedN(0x6F, 8);
    case SqlType::kSmallDateTime:
      return fixedN(0x6F, 4);
    case SqlType::kDate:
      out.u8(0x28);
      return;
    case SqlType::kDateTime2:
      // For datetime2 the byte after the type is the scale, 0 to 7, and not a length as in the
      // other calls.
      return fixedN(0x2A, uint8_t(t.scale));
    case SqlType::kChar:
      return sized(0xAF, t.length);
    case SqlType::kVarChar:
      return sized(0xA7, t.length);
    case SqlType::kNChar:
      // Lengths are kept in characters but sent in bytes: nchar(10) announces 20.
      return sized(0xEF, 2 * t.length);
    case SqlType::kNVarChar:
      return sized(0xE7, t.length < 0 ? -1 : 2 * t.length);
    case SqlType::kText:
      return longText(0x23, 0x7FFFFFFF);
    case SqlType::kNText:
      return longText(0x63, 0x7FFFFFFE);
    case SqlType::kUniqueIdentifier:
      return fixedN(0x24, 16);
  }
}

}  // namespace tds
