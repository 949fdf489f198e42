// Conversions from SQLite storage classes to TDS values, with SQL Server's rounding and errors.
#include "value_encoder.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>

#include <strings.h>

namespace tds {
namespace {

using Int128 = __int128;

// The text call must come before the byte count, because it may convert the value and so change
// its length. NULL gives an empty view. The view points into SQLite's memory and is good only
// until the statement steps or the value is converted again.
std::string_view columnText(sqlite3_value* cell) {
  const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(cell));
  return p ? std::string_view(p, size_t(sqlite3_value_bytes(cell))) : std::string_view();
}

// Narrows the view without copying. Only spaces and tabs are removed, so a line break at either
// end still makes a number or a date invalid.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Keeps a very long cell from filling the error message: at most its first 100 bytes are quoted.
std::string shortened(std::string_view s) {
  return std::string(s.substr(0, 100));
}

// Names the source type in overflow messages. Text and blobs both count as varchar, since both are
// read as text.
std::string sourceTypeName(int storage) {
  switch (storage) {
    case SQLITE_INTEGER:
      return "int";
    case SQLITE_FLOAT:
      return "float";
    default:
      return "varchar";
  }
}

// Fills the error and returns false, so that an encoder can report and leave with a single return
// statement.
bool fail(ValueError& e, int number, std::string text, uint8_t state = 1) {
  e.number = number;
  e.severity = 16;
  e.state = state;
  e.text = std::move(text);
  return false;
}

// Decimal targets are called "numeric" whichever of the two names was declared, and their message
// names the source type. Other targets use the wording with "expression".
bool overflow(ValueError& e, int storage, const ColumnType& t) {
  const std::string target =
      t.type == SqlType::kDecimal || t.type == SqlType::kNumeric ? "numeric" : typeName(t);
  if (t.type == SqlType::kDecimal || t.type == SqlType::kNumeric)
    return fail(e, 8115,
                "Arithmetic overflow error converting " + sourceTypeName(storage) +
                    " to data type " + target + ".");
  return fail(e, 8115,
              "Arithmetic overflow error converting expression to data type " + target + ".");
}

bool conversionFailed(ValueError& e, std::string_view value, const ColumnType& t) {
  return fail(e, 245,
              "Conversion failed when converting the varchar value '" + shortened(value) +
                  "' to data type " + typeName(t) + ".");
}

// --- integers -----------------------------------------------------------------------------

bool readInteger(sqlite3_value* cell, int storage, const ColumnType& t, int64_t& v, ValueError& e) {
  // The declared column type does not bind SQLite, so an integer column may hold an integer, a
  // float or text. Each storage class is read in its own way, and the range of the target type is
  // left to the caller.
  if (storage == SQLITE_INTEGER) {
    v = sqlite3_value_int64(cell);
    return true;
  }
  if (storage == SQLITE_FLOAT) {
    const double d = sqlite3_value_double(cell);
    if (!(d > -9.3e18 && d < 9.3e18)) return overflow(e, storage, t);
    v = int64_t(d);  // SQL Server truncates a float converted to an integer
    return true;
  }
  const std::string_view text = trim(columnText(cell));
  auto [p, ec] =
      std::from_chars(text.data() + (text.starts_with('+') ? 1 : 0), text.data() + text.size(), v);
  // Digits that form a number beyond 64 bits are an overflow, error 8115, and not a failed
  // conversion.
  if (ec == std::errc::result_out_of_range) return overflow(e, storage, t);
  // The whole text has to be used up. For "12.5" the parser stops at the point, so the cell fails
  // with error 245 and is not cut down to 12.
  if (ec != std::errc() || p != text.data() + text.size() || text.empty() || text == "+")
    return conversionFailed(e, columnText(cell), t);
  return true;
}

// --- exact decimals ------------------------------------------------------------------------

struct Pow10Table {
  // Holds 10^0 to 10^38. The last one still fits a signed 128-bit integer, whose maximum is about
  // 1.7 * 10^38; 10^39 would not.
  Int128 v[39];
  Pow10Table() {
    v[0] = 1;
    for (int k = 1; k < 39; ++k) v[k] = v[k - 1] * 10;
  }
};
const Pow10Table kPow10;

// There is no range check, so callers have to keep n between 0 and 38.
Int128 pow10(int n) {
  return kPow10.v[n];
}

// Reads a decimal text (sign, digits, point, digits, optional exponent when `allowExponent`)
// as an integer scaled by 10^scale, rounding half away from zero. false: not a number;
// `tooBig`: magnitude of 10^38 or more.
bool parseScaled(std::string_view text, int scale, bool allowExponent, Int128& out, bool& tooBig) {
  // With scale 2, "-12.345" gives the digits 12345 with three of them after the point, so the
  // shift is -1. Four digits are kept, 1234, and the dropped 5 rounds them up, which gives -1235.
  tooBig = false;
  text = trim(text);
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  thread_local std::string digits;  // reused: no allocation per cell
  digits.clear();
  int fractionDigits = 0;
  bool point = false;
  bool any = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      any = true;
      // Leading zeros are left out so that the length of `digits` is the number of significant
      // digits, on which the 38-digit limits below rely.
      if (!(digits.empty() && c == '0')) digits += c;
      if (point) ++fractionDigits;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  // Refuses texts such as "", "-" and ".", while "5." and ".5" pass.
  if (!any) return false;
  int exponent = 0;
  if (i < text.size() && allowExponent && (text[i] == 'e' || text[i] == 'E')) {
    auto [p, ec] = std::from_chars(text.data() + i + 1 + (text[i + 1] == '+' ? 1 : 0),
                                   text.data() + text.size(), exponent);
    if (ec != std::errc() || p != text.data() + text.size()) return false;
    i = text.size();
  }
  if (i != text.size()) return false;
  // A fraction digit that is a leading zero was not stored in `digits`; the count still holds.
  const int shift = exponent - fractionDigits + scale;
  Int128 v = 0;
  // Nothing has to be rounded here: zeros are appended by multiplying. "1.5" with scale 4 has a
  // shift of 3 and gives 15000.
  if (shift >= 0) {
    if (int(digits.size()) + shift > 38) {
      tooBig = !digits.empty();
      if (tooBig) return true;
    }
    for (char c : digits) v = v * 10 + (c - '0');
    v *= pow10(shift);
  } else {
    // The number of leading digits that survive. It is negative when the value lies at least one
    // place below the rounding digit: "0.0004" with scale 2 keeps -1 digits and gives 0.
    const int keep = int(digits.size()) + shift;
    if (keep > 38) {
      tooBig = true;
      return true;
    }
    for (int k = 0; k < keep; ++k) v = v * 10 + (digits[size_t(k)] - '0');
    // Looking at the first dropped digit is enough for rounding half away from zero, as the sign
    // is applied later. "0.005" with scale 2 keeps no digits, sees the 5 and gives 1. Rounding 38
    // nines up gives 10^38, which still fits and is left to the caller's range check.
    if (keep >= 0 && size_t(keep) < digits.size() && digits[size_t(keep)] >= '5') ++v;
  }
  out = negative ? -v : v;
  return true;
}

// Ends at 10^22, the largest power of ten that a double holds exactly. The quick path below
// depends on that exactness.
constexpr double kExactPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                  1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                  1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Most stored numbers were written with few decimals. When some n / 10^p with |n| < 10^15
// reads back as exactly `d`, that decimal has at most 15 significant digits, so it is what
// %.15g prints (DBL_DIG is 15): no digit string is needed. n and 10^p are exact doubles, so
// the division is correctly rounded and the check is exact.
bool scaledFromDoubleQuick(double d, int scale, Int128& out) {
  if (scale > 22) return false;
  // Starting at p = scale already covers numbers with fewer decimals. For 2.675 and scale 2, p = 2
  // fails because 2.68 is a different double, and p = 3 succeeds with n = 2675.
  for (int p = scale; p <= 22; ++p) {
    const double x = d * kExactPow10[p];
    // Written as a negated comparison so that NaN is turned away as well. Larger products leave
    // the range in which the 15-digit argument holds.
    if (!(std::fabs(x) < 1e15)) return false;
    const double n = std::nearbyint(x);
    // This comparison is the real test: the multiplication above may have been rounded, so n is
    // just a candidate until it divides back to exactly `d`.
    if (n / kExactPow10[p] != d) continue;
    int64_t v = int64_t(n);
    const bool negative = v < 0;
    if (negative) v = -v;
    if (p - scale > 15) {
      v = 0;  // below 10^15 / 10^16: rounds to zero
    } else if (p > scale) {
      // Rounds in integers, half away from zero. For 2675 and a divisor of 10 the rest is 5, so
      // 267 becomes 268, although the double nearest to 2.675 lies slightly below it.
      const auto divisor = int64_t(kExactPow10[p - scale]);
      const int64_t rest = v % divisor;
      v /= divisor;
      if (rest * 2 >= divisor) ++v;
    }
    out = negative ? -Int128(v) : Int128(v);
    return true;
  }
  return false;
}

// A double read as its 15 significant digits (what %.15g prints), scaled by 10^scale and
// rounded half away from zero; false when the result reaches 10^38.
bool scaledFromDouble(double d, int scale, Int128& out) {
  // The slower path below needs a finite number, because it reads the printed digits by position;
  // readScaled checks that first.
  if (scaledFromDoubleQuick(d, scale, out)) return true;
  char buf[32];
  // Fixed layout "-d.dddddddddddddde+XX": digits and exponent read without a general parser.
  const auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific, 14);
  const char* p = buf;
  const bool negative = *p == '-';
  if (negative) ++p;
  int64_t mantissa = *p++ - '0';
  ++p;  // '.'
  for (int k = 0; k < 14; ++k) mantissa = mantissa * 10 + (*p++ - '0');
  ++p;  // 'e'
  int exponent = 0;
  std::from_chars(p + (*p == '+' ? 1 : 0), r.ptr, exponent);
  // The 15 digits are read as one integer, so its exponent is 14 lower than the printed one.
  // 1.23456789012346e+18 with scale 2 has a shift of 6 and gives 123456789012346000000.
  const int shift = exponent - 14 + scale;
  Int128 v = mantissa;
  if (shift >= 0) {
    // A mantissa other than zero has 15 digits and is at least 10^14, so from a shift of 24 on the
    // result reaches 10^38. Leaving here also keeps the power and the product in range.
    if (mantissa != 0 && shift + 14 >= 38) return false;
    v *= pow10(shift);
  } else if (shift < -15) {
    // A mantissa below 10^15 divided by 10^16 or more is less than a tenth, so it rounds to zero.
    // This also limits the divisor below to 10^15.
    v = 0;
  } else {
    const Int128 divisor = pow10(-shift);
    const Int128 rest = v % divisor;
    v /= divisor;
    if (rest * 2 >= divisor) ++v;
  }
  if (v >= pow10(38)) return false;
  out = negative ? -v : v;
  return true;
}

// The scaled value of a numeric cell; errors as SQL Server gives them for the source kind.
bool readScaled(sqlite3_value* cell, int storage, const ColumnType& t, int scale, Int128& v,
                ValueError& e) {
  bool tooBig = false;
  if (storage == SQLITE_INTEGER) {
    v = Int128(sqlite3_value_int64(cell)) * pow10(scale);
    return true;
  }
  if (storage == SQLITE_FLOAT) {
    // NUMERIC affinity kept 15 significant digits: read exactly those, as SQL Server would
    // have read the text the value was written as.
    const double d = sqlite3_value_double(cell);
    // Infinity and NaN have to be caught before the conversion, which expects digits.
    if (!std::isfinite(d) || !scaledFromDouble(d, scale, v)) return overflow(e, storage, t);
    return true;
  }
  const std::string_view text = columnText(cell);
  // Exponents are not allowed in text: "1e3" in a decimal column is error 8114, whereas a stored
  // float of 1000 is accepted.
  if (!parseScaled(text, scale, false, v, tooBig))
    return fail(
        e, 8114,
        "Error converting data type varchar to " +
            std::string(t.type == SqlType::kMoney || t.type == SqlType::kSmallMoney ? typeName(t)
                                                                                    : "numeric") +
            ".");
  if (tooBig) return overflow(e, storage, t);
  return true;
}

// --- dates ---------------------------------------------------------------------------------

// Days since 1970-01-01 of a proleptic Gregorian date.
constexpr int64_t daysFromCivil(int64_t y, int m, int d) {
  // Counts years from March, which puts the leap day at the end of the year and lets one formula
  // give the day of the year. For 1970-01-01 the year becomes 1969: era 4 and day 135080 within it
  // make 584388 + 135080 - 719468 = 0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

bool leap(int y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

bool isDigit(char c) {
  return unsigned(c - '0') < 10;
}

// Returns -1 when the text is too short or a character is not a digit. Callers depend on their
// range checks to reject that value.
int twoDigits(std::string_view s, size_t at) {
  if (at + 2 > s.size() || !isDigit(s[at]) || !isDigit(s[at + 1])) return -1;
  return (s[at] - '0') * 10 + (s[at + 1] - '0');
}

// Day zero of datetime and smalldatetime. The line below holds day zero of date and datetime2.
constexpr int64_t kDays1900 = daysFromCivil(1900, 1, 1);
constexpr int64_t kDays0001 = daysFromCivil(1, 1, 1);
constexpr int64_t kNanosPerDay = 86'400'000'000'000;

bool dateError(ValueError& e) {
  return fail(e, 241, "Conversion failed when converting date and/or time from character string.");
}

bool rangeError(ValueError& e, const ColumnType& t) {
  return fail(e, 242,
              "The conversion of a varchar data type to a " + typeName(t) +
                  " data type resulted in an out-of-range value.",
              3);
}

bool readDate(sqlite3_value* cell, int storage, CivilTime& c, ValueError& e) {
  // Only text and blobs are read as dates. A number in a date column is an error and is not taken
  // as a Julian day or a Unix time.
  if (storage != SQLITE_TEXT && storage != SQLITE_BLOB) return dateError(e);
  if (!parseDateTimeText(trim(columnText(cell)), c)) return dateError(e);
  return true;
}

// --- strings -------------------------------------------------------------------------------

bool truncated(ValueError& e) {
  return fail(e, 8152, "String or binary data would be truncated.", 14);
}

void writeTextPointer(ByteWriter& out) {
  // TEXTPTR (16 bytes) and timestamp (8 bytes): the client only needs them to be present.
  out.u8(16);
  std::memset(out.grow(16), 0xAB, 16);
  std::memset(out.grow(8), 0, 8);
}

// PLP value written as total length, one chunk and the terminator; `at` is where the total
// length was reserved, followed by the reserved chunk length and `bytes` of data.
void finishPlp(ByteWriter& out, size_t at, size_t bytes) {
  out.setU32(at, uint32_t(bytes));
  out.setU32(at + 4, uint32_t(uint64_t(bytes) >> 32));
  // A zero chunk length is itself the terminator, so the reserved one is cut off for an empty
  // value. Otherwise four extra zero bytes would be read as the start of the next column.
  if (bytes == 0) {
    out.truncate(at + 8);  // no chunk: only the terminator
  } else {
    out.setU32(at + 8, uint32_t(bytes));
  }
  out.u32(0);
}

// --- GUID ----------------------------------------------------------------------------------

bool parseGuid(std::string_view s, uint8_t (&bytes)[16]) {
  s = trim(s);
  // Takes the braces off, which turns 38 characters into the plain form of 36.
  if (s.size() == 38 && s.front() == '{' && s.back() == '}') s = s.substr(1, 36);
  if (s.size() != 36) return false;
  uint8_t raw[16];
  size_t n = 0;
  for (size_t k = 0; k < 36;) {
    // Dashes are required at exactly these places. The other 32 characters are hex digits, so `n`
    // ends at 16.
    if (k == 8 || k == 13 || k == 18 || k == 23) {
      if (s[k] != '-') return false;
      ++k;
      continue;
    }
    uint8_t v = 0;
    for (int h = 0; h < 2; ++h, ++k) {
      const char c = s[k];
      int x = c >= '0' && c <= '9'   ? c - '0'
              : c >= 'a' && c <= 'f' ? c - 'a' + 10
              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                     : -1;
      if (x < 0) return false;
      v = uint8_t(v * 16 + x);
    }
    raw[n++] = v;
  }
  // The first three groups travel little-endian.
  const int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
  // The text 00112233-4455-6677 at the start becomes the bytes 33 22 11 00 55 44 77 66; the
  // remaining eight bytes keep the order in which they are written.
  for (int k = 0; k < 16; ++k) bytes[k] = raw[order[k]];
  return true;
}

}  // namespace

// Reads fixed positions, so each field needs its leading zeros. On failure `c` may be partly
// filled and must not be used. The fraction digits are counted as written, trailing zeros
// included, because the encoders set limits on that count.
bool parseDateTimeText(std::string_view s, CivilTime& c) {
  // YYYY-MM-DD[( |T)HH:MM[:SS[.f...]]]
  if (s.size() < 10 || s[4] != '-' || s[7] != '-') return false;
  const int hi = twoDigits(s, 0), lo = twoDigits(s, 2);
  if (hi < 0 || lo < 0) return false;
  c.year = hi * 100 + lo;
  c.month = twoDigits(s, 5);
  c.day = twoDigits(s, 8);
  c.nanos = 0;
  c.fractionDigits = 0;
  static constexpr int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The -1 that twoDigits returns for a bad month or day is caught here too, and the month has to
  // be checked before it is used as an index below.
  if (c.year < 1 || c.month < 1 || c.month > 12 || c.day < 1) return false;
  if (c.day > kMonthDays[c.month - 1] + (c.month == 2 && leap(c.year) ? 1 : 0)) return false;
  // A date alone means midnight, which the zeroed nanos already say.
  if (s.size() == 10) return true;
  if ((s[10] != ' ' && s[10] != 'T') || s.size() < 16 || s[13] != ':') return false;
  const int h = twoDigits(s, 11), m = twoDigits(s, 14);
  int sec = 0;
  size_t at = 16;
  if (at < s.size()) {
    if (s[at] != ':') return false;
    // For a text that ends within the seconds, twoDigits returns -1 and `at` may pass the end. The
    // range check below returns before `at` is used again.
    sec = twoDigits(s, at + 1);
    at += 3;
  }
  // Neither 24:00 nor a leap second of 60 is accepted.
  if (h < 0 || h > 23 || m < 0 || m > 59 || sec < 0 || sec > 59) return false;
  int64_t fraction = 0;
  if (at < s.size()) {
    if (s[at] != '.') return false;
    ++at;
    if (at == s.size()) return false;
    for (; at < s.size(); ++at) {
      // Nine digits are the limit because the fraction is kept in nanoseconds.
      if (!isDigit(s[at]) || c.fractionDigits >= 9) return false;
      fraction = fraction * 10 + (s[at] - '0');
      ++c.fractionDigits;
    }
    // Pads the fraction to nine digits: ".25" is read as 25 and becomes 250000000 nanoseconds.
    for (int k = c.fractionDigits; k < 9; ++k) fraction *= 10;
  }
  c.nanos = ((int64_t(h) * 60 + m) * 60 + sec) * 1'000'000'000 + fraction;
  return true;
}

RowEncoder::RowEncoder(std::vector<ColumnType> columns, const CodePage& codePage)
    : columns_(std::move(columns)), codePage_(codePage), last_(columns_.size()) {
  // Integers and bits are encoded faster than a cached value is compared.
  for (size_t i = 0; i < columns_.size(); ++i) {
    const SqlType type = columns_[i].type;
    last_[i].cacheable = type != SqlType::kInt && type != SqlType::kSmallInt &&
                         type != SqlType::kTinyInt && type != SqlType::kBigInt &&
                         type != SqlType::kBit;
  }
}

// Appends one ROW token and a value for each column, either copied from the previous row or
// converted by encodeCell. On false, `out` holds an incomplete row that the caller must discard
// and `e` holds the error.
bool RowEncoder::encode(sqlite3_stmt* st, ByteWriter& out, ValueError& e) {
  out.u8(0xD1);
  const int count = int(columns_.size());
  for (int i = 0; i < count; ++i) {
    const ColumnType& t = columns_[size_t(i)];
    // One handle per cell: each sqlite3_column_* call repeats the column lookup and the
    // error check. The connection is opened without a mutex, so the handle needs none.
    sqlite3_value* const cell = sqlite3_column_value(st, i);
    // The type is read before any text or blob call, since such a call may convert the value and
    // the type is not reliable afterwards. From here on it is passed along and not asked for
    // again.
    const int storage = sqlite3_value_type(cell);
    LastCell& last = last_[size_t(i)];
    // These cells leave the remembered value alone, so in a column with A, NULL, A the third row
    // can still copy the bytes of the first.
    if (storage == SQLITE_NULL || !last.cacheable) {
      if (!encodeCell(cell, storage, t, out, e)) return false;
      continue;
    }
    // A cell's bytes depend only on its column and its stored value: a value equal to the
    // previous row's is copied instead of converted again.
    uint64_t number = 0;
    const char* bytes = nullptr;
    size_t size = 0;
    if (storage == SQLITE_INTEGER) {
      number = uint64_t(sqlite3_value_int64(cell));
    } else if (storage == SQLITE_FLOAT) {
      const double d = sqlite3_value_double(cell);
      // Compares floats by their bits, so 0.0 and -0.0 count as different, as their encodings may
      // differ.
      std::memcpy(&number, &d, sizeof number);
    } else {
      bytes = storage == SQLITE_TEXT ? reinterpret_cast<const char*>(sqlite3_value_text(cell))
                                     : static_cast<const char*>(sqlite3_value_blob(cell));
      size = size_t(sqlite3_value_bytes(cell));
      // Long values are converted directly, which bounds both the buffer in `last` and the cost of
      // comparing.
      if (size > kMaxCachedValue) {
        if (!encodeCell(cell, storage, t, out, e)) return false;
        continue;
      }
    }
    // The storage class is part of the key, because the integer 5 and the text "5" can be encoded
    // or refused differently. Numbers have size 0 and texts have number 0, so one condition serves
    // both; the size test also keeps memcmp away from the null pointer of an empty blob.
    if (last.valid && last.storage == storage && last.number == number && last.valueSize == size &&
        (size == 0 || std::memcmp(last.value, bytes, size) == 0)) {
      out.bytes(last.encoded.data(), last.encoded.size());
      continue;
    }
    // Cleared before the key is overwritten and set again only after success, so a failed
    // conversion cannot leave a new key beside the old bytes.
    last.valid = false;
    last.storage = storage;
    last.number = number;
    last.valueSize = size;
    if (size) std::memcpy(last.value, bytes, size);
    // An offset stays usable if the writer moves its buffer while the cell is appended; data() is
    // read again afterwards.
    const size_t at = out.size();
    if (!encodeCell(cell, storage, t, out, e)) return false;
    last.encoded.assign(out.data() + at, out.data() + out.size());
    last.valid = true;
  }
  return true;
}

namespace {

// NULL on the wire: a zero length byte, but 0xFFFF for the short character types and the
// PLP null marker for the (max) ones.
void encodeNull(const ColumnType& t, ByteWriter& out) {
  switch (t.type) {
    case SqlType::kChar:
    case SqlType::kVarChar:
    case SqlType::kNChar:
    case SqlType::kNVarChar:
      if (t.length < 0)
        out.u64(~uint64_t(0));
      else
        out.u16(0xFFFF);
      return;
    default:
      // This covers text and ntext as well: their null is a text pointer of length zero, with no
      // timestamp or data length after it.
      out.u8(0);
      return;
  }
}

bool encodeInteger(sqlite3_value* cell, int storage, const ColumnType& t, ByteWriter& out,
                   ValueError& e) {
  const int bytes = t.type == SqlType::kInt        ? 4
                    : t.type == SqlType::kSmallInt ? 2
                    : t.type == SqlType::kTinyInt  ? 1
                                                   : 8;
  int64_t v = 0;
  if (!readInteger(cell, storage, t, v, e)) return false;
  // Tinyint is unsigned in SQL Server, so its range is 0 to 255, and -1 overflows there although
  // it fits in one byte.
  const bool fits = bytes == 8   ? true
                    : bytes == 4 ? (v >= INT32_MIN && v <= INT32_MAX)
                    : bytes == 2 ? (v >= INT16_MIN && v <= INT16_MAX)
                                 : (v >= 0 && v <= 255);
  if (!fits) return overflow(e, storage, t);
  out.u8(uint8_t(bytes));
  out.little(uint64_t(v), size_t(bytes));
  return true;
}

bool encodeBit(sqlite3_value* cell, int storage, const ColumnType& t, ByteWriter& out,
               ValueError& e) {
  // Any float other than zero is true, 0.5 included, because it is compared and not truncated.
  // Text must be "true" or "false" in any case, or a whole number, so the text "0.5" is a
  // conversion error.
  bool v = false;
  if (storage == SQLITE_INTEGER) {
    v = sqlite3_value_int64(cell) != 0;
  } else if (storage == SQLITE_FLOAT) {
    v = sqlite3_value_double(cell) != 0;
  } else {
    const std::string_view text = trim(columnText(cell));
    if (text.size() == 4 && strncasecmp(text.data(), "true", 4) == 0) {
      v = true;
    } else if (text.size() == 5 && strncasecmp(text.data(), "false", 5) == 0) {
      v = false;
    } else {
      int64_t n = 0;
      if (!readInteger(cell, storage, t, n, e)) return false;
      v = n != 0;
    }
  }
  out.u8(1);
  out.u8(v ? 1 : 0);
  return true;
}

bool encodeDecimal(sqlite3_value* cell, int storage, const ColumnType& t, ByteWriter& out,
                   ValueError& e) {
  Int128 v = 0;
  if (!readScaled(cell, storage, t, t.scale, v, e)) return false;
  const Int128 magnitude = v < 0 ? -v : v;
  // Checked after rounding, since rounding can add a digit: the text "99.995" in a decimal(4,2)
  // becomes 10000, which is no longer below 10^4.
  if (magnitude >= pow10(t.precision)) return overflow(e, storage, t);
  const int length = decimalLength(t.precision);
  out.u8(uint8_t(length));
  // The sign travels in a byte of its own, 1 for zero and above, and the magnitude follows without
  // a sign. The length counts this byte, so the magnitude has length - 1 bytes.
  out.u8(v < 0 ? 0 : 1);
  const auto u = static_cast<unsigned __int128>(magnitude);
  const size_t bytes = size_t(length - 1);
  // The 128-bit magnitude is written as its lower 64 bits and then, for the larger precisions, as
  // many bytes of the upper half as are left.
  out.little(uint64_t(u), bytes < 8 ? bytes : 8);
  if (bytes > 8) out.little(uint64_t(u >> 64), bytes - 8);
  return true;
}

bool encodeMoney(sqlite3_value* cell, int storage, const ColumnType& t, ByteWriter& out,
                 ValueError& e) {
  Int128 v = 0;
  // Money has four fixed decimals, so 1.5 is sent as 15000. The range checks below apply to this
  // scaled number.
  if (!readScaled(cell, storage, t, 4, v, e)) return false;
  if (t.type == SqlType::kMoney) {
    if (v < INT64_MIN || v > INT64_MAX) return overflow(e, storage, t);
    const auto u = static_cast<uint64_t>(static_cast<int64_t>(v));
    out.u8(8);
    // An eight-byte money value is sent with its upper half first, and each half is little-endian;
    // a plain 64-bit write would swap the two halves.
    out.u32(uint32_t(u >> 32));
    out.u32(uint32_t(u));
  } else {
    if (v < INT32_MIN || v > INT32_MAX) return overflow(e, storage, t);
    out.u8(4);
    out.u32(static_cast<uint32_t>(static_cast<int32_t>(v)));
  }
  return true;
}

bool encodeFloat(sqlite3_value* cell, int storage, const ColumnType& t, ByteWriter& out,
                 ValueError& e) {
  double d = 0;
  if (storage == SQLITE_INTEGER || storage == SQLITE_FLOAT) {
    d = sqlite3_value_double(cell);
  } else {
    const std::string_view text = trim(columnText(cell));
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), d);
    if (ec != std::errc() || p != text.data() + text.size() || text.empty())
      return fail(e, 8114, "Error converting data type varchar to " + typeName(t) + ".");
  }
  // Text such as "inf" or "nan" is accepted by from_chars, so it has to be stopped here together
  // with stored infinities.
  if (!std::isfinite(d)) return overflow(e, storage, t);
  if (t.type == SqlType::kFloat) {
    out.u8(8);
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    out.u64(bits);
  } else {
    // Checked before the cast, because converting a double beyond the range of float is undefined.
    if (std::fabs(d) > FLT_MAX) return overflow(e, storage, t);
    const float f = float(d);
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    out.u8(4);
    out.u32(bits);
  }
  return true;
}

bool encodeDateTime(sqlite3_value* cell, int storage, const ColumnType& t, ByteWriter& out,
                    ValueError& e) {
  CivilTime c;
  if (!readDate(cell, storage, c, e)) return false;
  // Datetime takes at most three fraction digits, so ".1234" is a conversion error and is not
  // rounded.
  if (c.fractionDigits > 3) return dateError(e);
  int64_t days = daysFromCivil(c.year, c.month, c.day) - kDays1900;
  const int64_t ms = c.nanos / 1'000'000;
  // Three ticks are ten milliseconds, and adding 5 rounds to the nearest tick: 3 ms gives 14 / 10
  // = 1, and 999 ms gives 3002 / 10 = 300, a full second.
  int64_t ticks = (ms * 3 + 5) / 10;  // 1/300 s, as SQL Server rounds on input
  // Rounding can reach midnight: 23:59:59.999 gives 25920000 ticks, which is a whole day and
  // becomes tick 0 of the next date.
  if (ticks >= 300LL * 86400) {
    ticks -= 300LL * 86400;
    ++days;
  }
  // Tested after the carry, so the last instant of 9999-12-31 is out of range once it rounds into
  // the next day. Dates from 1753 to 1899 are valid and have negative day numbers.
  if (c.year < 1753 || days > daysFromCivil(9999, 12, 31) - kDays1900) return rangeError(e, t);
  out.u8(8);
  out.u32(uint32_t(int32_t(days)));
  out.u32(uint32_t(ticks));
  return true;
}

bool encodeSmallDateTime(sqlite3_value* cell, int storage, const ColumnType& t, ByteWriter& out,
                         ValueError& e) {
  CivilTime c;
  if (!readDate(cell, storage, c, e)) return false;
  if (c.fractionDigits > 3) return dateError(e);
  int64_t days = daysFromCivil(c.year, c.month, c.day) - kDays1900;
  // 29.998 s and less round down, 29.999 s and more up.
  const int64_t ms = c.nanos / 1'000'000;
  // 12:00:29.998 stays at 12:00 and 12:00:29.999 becomes 12:01. At 23:59 the same step gives
  // minute 1440, which the next lines carry into the following day.
  int64_t minutes = ms / 60000 + ((ms % 60000) >= 29999 ? 1 : 0);
  if (minutes >= 1440) {
    minutes -= 1440;
    ++days;
  }
  // Days are sent in 16 bits, and 2079-06-06 is day 65535, the last one that fits.
  if (days < 0 || days > daysFromCivil(2079, 6, 6) - kDays1900) return rangeError(e, t);
  out.u8(4);
  out.u16(uint16_t(days));
  out.u16(uint16_t(minutes));
  return true;
}

bool encodeDate(sqlite3_value* cell, int storage, ByteWriter& out, ValueError& e) {
  CivilTime c;
  if (!readDate(cell, storage, c, e)) return false;
  // Counts from 0001-01-01, and the parser refuses year 0, so the number is not negative;
  // 9999-12-31 is 3652058 and fits in three bytes. A time in the text must be valid but is
  // dropped.
  const auto days = uint32_t(daysFromCivil(c.year, c.month, c.day) - kDays0001);
  out.u8(3);
  out.u8(uint8_t(days));
  out.u8(uint8_t(days >> 8));
  out.u8(uint8_t(days >> 16));
  return true;
}

bool encodeDateTime2(sqlite3_value* cell, int storage, const ColumnType& t, ByteWriter& out,
                     ValueError& e) {
  CivilTime c;
  if (!readDate(cell, storage, c, e)) return false;
  if (c.fractionDigits > 7) return dateError(e);
  int64_t days = daysFromCivil(c.year, c.month, c.day) - kDays0001;
  int64_t unit = 1;
  // The length of one unit in nanoseconds, 10^(9 - scale): scale 3 gives 1000000.
  for (int k = t.scale; k < 9; ++k) unit *= 10;
  int64_t units = (c.nanos + unit / 2) / unit;
  const int64_t perDay = kNanosPerDay / unit;
  // With scale 3, 23:59:59.9996 rounds to 86400000 units, a full day, and so becomes midnight of
  // the next date.
  if (units >= perDay) {
    units -= perDay;
    ++days;
  }
  if (days > daysFromCivil(9999, 12, 31) - kDays0001) return rangeError(e, t);
  // The width follows the largest count per day: 8640000 for scale 2 fits in three bytes,
  // 864000000 for scale 4 in four, and scale 7 needs five.
  const int timeBytes = t.scale <= 2 ? 3 : t.scale <= 4 ? 4 : 5;
  out.u8(uint8_t(timeBytes + 3));
  uint8_t* p = out.grow(size_t(timeBytes + 3));
  for (int k = 0; k < timeBytes; ++k) p[k] = uint8_t(uint64_t(units) >> (8 * k));
  for (int k = 0; k < 3; ++k) p[timeBytes + k] = uint8_t(uint64_t(days) >> (8 * k));
  return true;
}

bool encodeChars(sqlite3_value* cell, const ColumnType& t, const CodePage& codePage,
                 ByteWriter& out, ValueError& e) {
  // Reserves the total length and one chunk length, 12 bytes in all. The text is encoded while the
  // arguments of finishPlp are evaluated, so its size is known when the lengths are filled in.
  if (t.length < 0) {  // varchar(max): PLP, one chunk
    const size_t at = out.size();
    out.u64(0);
    out.u32(0);
    finishPlp(out, at, codePage.encode(columnText(cell), out));
    return true;
  }
  const size_t at = out.size();
  out.u16(0);
  size_t n = codePage.encode(columnText(cell), out);
  // The declared length counts bytes in the target code page, so it can be compared only after
  // encoding. The bytes already written are part of the row that the caller discards.
  if (n > size_t(t.length)) return truncated(e);
  // Fixed-length char is padded with spaces to its declared length; varchar keeps the length it
  // has.
  if (t.type == SqlType::kChar && n < size_t(t.length)) {
    std::memset(out.grow(size_t(t.length) - n), ' ', size_t(t.length) - n);
    n = size_t(t.length);
  }
  out.setU16(at, uint16_t(n));
  return true;
}

bool encodeNChars(sqlite3_value* cell, const ColumnType& t, ByteWriter& out, ValueError& e) {
  if (t.length < 0) {  // nvarchar(max)
    const size_t at = out.size();
    out.u64(0);
    out.u32(0);
    finishPlp(out, at, 2 * out.utf16(columnText(cell)));
    return true;
  }
  const size_t at = out.size();
  out.u16(0);
  size_t units = out.utf16(columnText(cell));
  // Counts UTF-16 units, not characters, so one outside the basic plane takes two of the declared
  // length.
  if (units > size_t(t.length)) return truncated(e);
  for (; t.type == SqlType::kNChar && units < size_t(t.length); ++units) out.u16(' ');
  out.setU16(at, uint16_t(2 * units));
  return true;
}

void encodeLongText(sqlite3_value* cell, const ColumnType& t, const CodePage& codePage,
                    ByteWriter& out) {
  // Text and ntext need a text pointer and a timestamp before their four-byte length. There is no
  // declared maximum to check, so this encoder cannot fail.
  writeTextPointer(out);
  const size_t at = out.size();
  out.u32(0);
  const std::string_view text = columnText(cell);
  const size_t bytes = t.type == SqlType::kText ? codePage.encode(text, out) : 2 * out.utf16(text);
  out.setU32(at, uint32_t(bytes));
}

bool encodeGuid(sqlite3_value* cell, int storage, ByteWriter& out, ValueError& e) {
  uint8_t bytes[16];
  // A 16-byte blob is sent unchanged, so it must already be in wire order. Other values, blobs of
  // another size included, are read as GUID text.
  if (storage == SQLITE_BLOB && sqlite3_value_bytes(cell) == 16) {
    std::memcpy(bytes, sqlite3_value_blob(cell), 16);
  } else if (!parseGuid(columnText(cell), bytes)) {
    return fail(e, 8169,
                "Conversion failed when converting from a character string to "
                "uniqueidentifier.");
  }
  out.u8(16);
  out.bytes(bytes, 16);
  return true;
}

}  // namespace

bool RowEncoder::encodeCell(sqlite3_value* cell, int storage, const ColumnType& t, ByteWriter& out,
                            ValueError& e) const {
  // NULL is handled before the type is looked at, so the encoders below can count on a stored
  // value.
  if (storage == SQLITE_NULL) {
    encodeNull(t, out);
    return true;
  }
  switch (t.type) {
    case SqlType::kInt:
    case SqlType::kSmallInt:
    case SqlType::kTinyInt:
    case SqlType::kBigInt:
      return encodeInteger(cell, storage, t, out, e);
    case SqlType::kBit:
      return encodeBit(cell, storage, t, out, e);
    case SqlType::kDecimal:
    case SqlType::kNumeric:
      return encodeDecimal(cell, storage, t, out, e);
    case SqlType::kMoney:
    case SqlType::kSmallMoney:
      return encodeMoney(cell, storage, t, out, e);
    case SqlType::kFloat:
    case SqlType::kReal:
      return encodeFloat(cell, storage, t, out, e);
    case SqlType::kDateTime:
      return encodeDateTime(cell, storage, t, out, e);
    case SqlType::kSmallDateTime:
      return encodeSmallDateTime(cell, storage, t, out, e);
    case SqlType::kDate:
      return encodeDate(cell, storage, out, e);
    case SqlType::kDateTime2:
      return encodeDateTime2(cell, storage, t, out, e);
    case SqlType::kChar:
    case SqlType::kVarChar:
      return encodeChars(cell, t, codePage_, out, e);
    case SqlType::kNChar:
    case SqlType::kNVarChar:
      return encodeNChars(cell, t, out, e);
    case SqlType::kText:
    case SqlType::kNText:
      encodeLongText(cell, t, codePage_, out);
      return true;
    case SqlType::kUniqueIdentifier:
      return encodeGuid(cell, storage, out, e);
  }
  return true;
}

}  // namespace tds
