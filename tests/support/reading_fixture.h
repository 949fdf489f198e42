// A vortamex database whose five tables hold the values that test how rows are read: long
// values in pieces, NULL in every column and '' in every text column.
#pragma once

#include <string>

namespace vx {

// SQL for sqlite3 to run on a copy of the sample database vortamex: per table a row of long
// values (several pieces, with the short columns after them set), a row of NULLs but the key
// and a row of empty texts.
std::string readingFixtureSql();

}  // namespace vx
