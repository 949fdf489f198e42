// Fuzz target: the report's CSV, read back field by field as a spreadsheet reads it.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/cli/cli_report.h"
#include "fuzz_support.h"

namespace vx {
namespace {

// RFC 4180 with ';': the records of the file after its byte-order mark.
std::vector<std::vector<std::string>> readCsv(std::string_view text) {
  // Starting with one record of one empty field makes back().back() valid from the first character
  // on. Each ';' adds a field and each CR LF a record, so "a;b\r\n" leaves {"a","b"} followed by a
  // record with one empty field.
  std::vector<std::vector<std::string>> records(1, std::vector<std::string>(1));
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    std::string& field = records.back().back();
    if (quoted) {
      // Inside quotes a doubled quote has to be tried before the closing one: "x""y" reads as x"y,
      // and the extra ++i skips the second quote of the pair.
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ';') {
      records.back().emplace_back();
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      // Only the pair CR LF ends a record. A lone CR or LF outside quotes falls through to the
      // check below and stops the run.
      records.emplace_back(1);
      ++i;
    } else {
      fuzz::require(c != '\n' && c != '\r' && c != ',' && c != '\t',
                    "a line break, ',' or tab only inside quotes", text);
      field += c;
    }
  }
  // The record opened by the last CR LF must still be one empty field. Text after the last line
  // end, or a quote left open, breaks this. The empty record is then dropped, as it is no line of
  // the file.
  fuzz::require(!quoted && records.back() == std::vector<std::string>(1), "the file ends a line");
  records.pop_back();
  return records;
}

// What the value column shows: a formula mark defused by a leading "'".
std::string shown(const std::string& value) {
  // Only the first character decides: "=1+1" is expected as "'=1+1", while "1=1" stays as it is.
  if (!value.empty() && std::string_view("=+-@\t\r").find(value.front()) != std::string::npos)
    return "'" + value;
  return value;
}

}  // namespace
}  // namespace vx

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vx;
  FuzzedDataProvider input(data, size);
  std::vector<std::vector<std::string>> rows;
  CliReport report(fuzz::scratchFolder() + "/report.csv");
  // Both calls answer with a problem text, empty when there is none, and the name is claimed
  // before create() runs.
  fuzz::require(report.file().claim().empty() && report.file().lockProblem().empty(),
                "the report's name is free");
  report.create();
  while (input.remaining_bytes() > 0 && rows.size() < 8) {
    std::vector<std::string> f;
    for (int i = 0; i < 5; ++i)
      f.push_back(fuzz::withoutSecret(input.ConsumeRandomLengthString(24)));
    // The planted password enters the report only here, since the five texts drawn above went
    // through withoutSecret. Finding it in the file later therefore means this row was not masked.
    if (input.ConsumeBool()) f[0] = "users", f[2] = "heslo", f[3] = std::string(fuzz::kSecret);
    const bool replaced = input.ConsumeBool(), unquoted = input.ConsumeBool();
    const bool numbered = input.ConsumeBool();
    report.changedValue({f[0], f[1], f[2], f[3], f[4], replaced, unquoted, numbered});
    // Decided from the texts and not from the draw above, so a fuzzed row that happens to spell
    // the same two names is expected masked too.
    const bool password = f[0] == "users" && f[2] == "heslo";
    // The expected row, built beside the report's own. A password hides both value columns, and a
    // numbered key outranks the two other remarks, which are joined when both apply.
    rows.push_back(
        {f[0], f[1].empty() ? "(prázdný)" : f[1], f[2], password ? "(heslo skryto)" : shown(f[3]),
         password ? "(heslo skryto)" : shown(f[4]),
         numbered   ? "prázdný klíč očíslován"
         : replaced ? (unquoted ? "nahrazené znaky, odstraněné uvozovky" : "nahrazené znaky")
                    : (unquoted ? "odstraněné uvozovky" : "")});
  }
  fuzz::require(report.finishWriting().empty(), "the report is written");
  std::ostringstream text;
  text << std::ifstream(report.file().privateFile(), std::ios::binary).rdbuf();
  const std::string csv = text.str();
  fuzz::require(!fuzz::showsSecret(csv), "no password in the report");
  const std::string bom = "\xEF\xBB\xBF";
  fuzz::require(csv.compare(0, bom.size(), bom) == 0, "a byte-order mark first");
  auto records = readCsv(std::string_view(csv).substr(bom.size()));
  // The header accounts for the one extra record. It is counted here but its wording is not
  // compared, as the next line removes it.
  fuzz::require(records.size() == rows.size() + 1, "one line per value after the header", csv);
  records.erase(records.begin());
  fuzz::require(records == rows, "every field reads back as written", csv);
  report.discard();
  return 0;
}
