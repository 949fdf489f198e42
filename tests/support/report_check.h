// The command line's report of altered values, checked from outside: a fixture of awkward
// values, a CSV reader, and the lines a report must hold worked out from the server's rows and
// the target's cells.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vx {

// Rows for a copy of vortamex-prazdna: a Czech value, characters outside code page 1250 (CJK, an
// emoji outside the BMP, Vietnamese letters), '"' and '\'' in every text column kind (varchar,
// nvarchar, nvarchar(max), char, text, ntext), NULLs, and a value with ';', '"', a line break
// and a tab.
std::string reportFixtureSql();

// The value of the fixture with ';', '"', a line break and a tab.
std::string reportFixtureAwkwardValue();

// The fixture's user password with '"', '\'', ',', ';' and a letter code page 1252 lacks.
std::string reportFixturePassword();

// The value of the fixture with ',' that a spreadsheet separating at ',' would split.
std::string reportFixtureCommaValue();

// What the report holds in both value columns of a users.heslo line.
inline constexpr const char* kReportPasswordHidden = "(heslo skryto)";

using CsvRecord = std::vector<std::string>;

// Reads CSV text as a spreadsheet does with any of separators between fields (";", or ",;" as
// LibreOffice splits by default): a field in double quotes may hold anything, "" standing for
// one quote. Records end with CR LF. Throws std::runtime_error on text that breaks those rules
// (a bare LF or CR ending a record, text after a closing quote, a quote left open).
std::vector<CsvRecord> readCsv(std::string_view text, std::string_view separators = ";");

// The report's lines for a run from the server database file source into target under the code
// page (an iconv name such as "WINDOWS-1250"): every text value of a transferred column whose
// characters the code page lacks, and every quoted value whose text, trimmed, holds a quote
// character; tabulka, klíč, sloupec, the server's value, the target's cell decoded, změna. A
// password (users.heslo) has kReportPasswordHidden in both value columns.
std::vector<CsvRecord> expectedReport(const std::string& source, const std::string& target,
                                      const std::string& codePage);

// The counts of the run's summary per table: {replaced, unquoted}.
std::map<std::string, std::pair<long long, long long>> summaryCounts(const std::string& out);

// The same counts from report lines.
std::map<std::string, std::pair<long long, long long>> reportCounts(
    const std::vector<CsvRecord>& lines);

}  // namespace vx
