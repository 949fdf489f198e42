// SQL Server column types parsed from SQLite declared types, and their TDS TYPE_INFO.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "byte_writer.h"
#include "collation.h"
#include "tokens.h"

namespace tds {

enum class SqlType {
  kInt,
  kSmallInt,
  kTinyInt,
  kBigInt,
  kBit,
  kDecimal,
  kNumeric,
  kMoney,
  kSmallMoney,
  kFloat,
  kReal,
  kDateTime,
  kSmallDateTime,
  kDate,
  kDateTime2,
  kChar,
  kVarChar,
  kText,
  kNChar,
  kNVarChar,
  kNText,
  kUniqueIdentifier,
};

struct ColumnType {
  SqlType type = SqlType::kNVarChar;
  int length = -1;  // characters for string types; -1 means (max)
  int precision = 0;
  int scale = 0;
};

// Parses a declared type such as `decimal(18, 4)`, `"nvarchar(max)"` or `[varchar(max)]`.
// Case and blanks are free; nullopt when the text names no supported type.
std::optional<ColumnType> parseDeclaredType(std::string_view declared);

// SQL Server's own spelling, used in conversion messages.
std::string typeName(const ColumnType& t);

// Bytes of the value length in DECIMALN/NUMERICN for a precision.
int decimalLength(int precision);

// TYPE_INFO of COLMETADATA; TEXT/NTEXT also get the table name they belong to.
void writeTypeInfo(ByteWriter& out, const ColumnType& t, const Collation& collation,
                   const Dialect& d, std::string_view tableName);

}  // namespace tds
