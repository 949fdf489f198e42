// Text forms of source values as the export reads them: numbers in the regional formats, dates
// as short date and long time, texts in the ANSI code page. Each runs once per cell, so each has
// an append form that writes into a caller's buffer; NULL is the caller's empty text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/locale/regional_settings.h"

namespace vx {

// A date and time as the driver delivers it (SQL_C_TYPE_TIMESTAMP).
struct SqlTimestamp {
  int year = 1900;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  std::uint32_t fractionNs = 0;
};

// A uniqueidentifier as the driver delivers it (SQL_C_GUID).
struct SqlGuid {
  std::uint32_t data1 = 0;
  std::uint16_t data2 = 0;
  std::uint16_t data3 = 0;
  std::uint8_t data4[8] = {};
};

// tinyint, smallint, int, bigint, and decimal/numeric of scale 0 below precision 10: digits,
// "-" when negative.
void appendTextFormInteger(std::string& out, std::int64_t value);
std::string textFormInteger(std::int64_t value);

// bit: "True" or "False".
void appendTextFormBit(std::string& out, bool value);
std::string textFormBit(bool value);

// Other decimal/numeric, money, smallmoney, from the driver's exact text ("-12345678.91",
// ".5"): rounded to 4 decimals half away from zero in decimal arithmetic, no trailing zeros, no
// bare separator, no grouping, never "-0". Throws EConvertError "'<text>' is not a valid BCD
// value" when the text is no plain decimal number.
void appendTextFormDecimal(std::string& out, std::string_view exact, const RegionalSettings& rs);
std::string textFormDecimal(std::string_view exact, const RegionalSettings& rs);

// float, and real widened to double: 15 significant digits, no trailing zeros; fixed notation
// when 0.0001 <= |value| < 1E15 after rounding, else "1,5E-7" form (no '+', no leading zeros
// in the exponent). Infinities and NaN (SQL Server stores none) give "INF", "-INF", "NAN".
void appendTextFormFloat(std::string& out, double value, const RegionalSettings& rs);
std::string textFormFloat(double value, const RegionalSettings& rs);
void appendTextFormReal(std::string& out, float value, const RegionalSettings& rs);
std::string textFormReal(float value, const RegionalSettings& rs);

// datetime, smalldatetime, and datetime2 alike: short date, a blank, long time; the date alone
// when hours, minutes and seconds are 0. Fractions of a second are not shown.
void appendTextFormDateTime(std::string& out, const SqlTimestamp& t, const RegionalSettings& rs);
std::string textFormDateTime(const SqlTimestamp& t, const RegionalSettings& rs);

// date: the short date. time: the long time, also at midnight. Only the fields they name count.
void appendTextFormDate(std::string& out, const SqlTimestamp& t, const RegionalSettings& rs);
std::string textFormDate(const SqlTimestamp& t, const RegionalSettings& rs);
void appendTextFormTime(std::string& out, const SqlTimestamp& t, const RegionalSettings& rs);
std::string textFormTime(const SqlTimestamp& t, const RegionalSettings& rs);

// uniqueidentifier: "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case.
void appendTextFormGuid(std::string& out, const SqlGuid& guid);
std::string textFormGuid(const SqlGuid& guid);

// binary, varbinary, image: the bytes as upper-case hex digits, two per byte.
void appendTextFormBinary(std::string& out, std::string_view bytes);
std::string textFormBinary(std::string_view bytes);

// char, varchar, text, nchar, nvarchar, ntext: as stored (trailing blanks kept), in the ANSI
// code page; a character it lacks becomes its best fit or '?'.
void appendTextFormUtf16(std::string& out, std::u16string_view text, const RegionalSettings& rs);
std::string textFormUtf16(std::u16string_view text, const RegionalSettings& rs);
void appendTextFormUtf8(std::string& out, std::string_view text, const RegionalSettings& rs);
std::string textFormUtf8(std::string_view text, const RegionalSettings& rs);

// Formats a date and time by a strftime pattern, as the text forms do: numeric fields are
// formatted here, not by the C library; "%y" and "%D" give the four-digit year (a converted date
// must keep its century) unless "%C" stands right before "%y"; "%r", "%x", "%X" stand for the
// settings' patterns; glibc's flags '-', '_', '0', '^' and a width are honoured. Names of months
// and days ("%b", "%A", ...) come from strftime in the current LC_TIME. Output in ANSI.
void appendDateTimePattern(std::string& out, std::string_view pattern, const SqlTimestamp& t,
                           const RegionalSettings& rs);

// A decimal column read as a double: the driver's exact text parsed. Throws EConvertError
// "'<text>' is not a valid floating point value" when it is no number.
double readDecimalAsDouble(std::string_view exact);

// A text column read as a double: blanks around it ignored, an optional sign, digits with the
// regional decimal separator, an optional exponent ("1,5E3"). Empty or non-numeric text, or a
// number out of the double's range, throws EConvertError "'<text>' is not a valid floating
// point value"; a number too small for a double gives 0.
double readTextAsDouble(std::string_view textForm, const RegionalSettings& rs);

}  // namespace vx
