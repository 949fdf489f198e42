// Fuzz target: the ODBC connection strings' builders and splitter.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "fuzz_support.h"
#include "platform/base/ascii_case.h"
#include "platform/connect/connection_string.h"

namespace vx {
namespace {

using Items = std::vector<std::pair<std::string, std::string>>;

std::optional<std::string> maybe(FuzzedDataProvider& input) {
  // Absent and present but empty are different cases for the builders, so the draw decides
  // presence first and the text may still come out empty.
  if (!input.ConsumeBool()) return std::nullopt;
  return fuzz::withoutSecret(input.ConsumeRandomLengthString(40));
}

std::map<std::string, int> keyCounts(const Items& items) {
  std::map<std::string, int> counts;
  // Keys are folded to lower case, so "PWD" and "pwd" count as one key given twice.
  for (const auto& item : items) ++counts[toLowerAscii(item.first)];
  return counts;
}

// A braced value reads back as itself, also with an item after it.
void requireBraceRoundTrip(const std::string& value, OdbcQuoting quoting) {
  const std::optional<std::string> braced = braceOdbcValue(value, quoting);
  if (!braced) {
    // A value such as a};b may be refused under the FreeTDS quoting only. Under the standard
    // quoting every value has to be braced.
    fuzz::require(quoting == OdbcQuoting::FreeTds && value.find("};") != std::string::npos,
                  "only FreeTDS refuses a value, one with \"};\"", value);
    return;
  }
  // The item B=1 after the value shows that the closing brace was found in the right place: a
  // value ending too early or too late would change the second item or add a third.
  const Items want{{"A", value}, {"B", "1"}};
  fuzz::require(splitOdbcConnectionString("A=" + *braced + ";B=1", quoting) == want,
                "a braced value reads back as written", *braced);
}

// The program's own keys stand once each, the password as given, whatever the values hold.
void requireBuilt(const std::string& built, OdbcQuoting quoting, const Items& fromFile,
                  const std::optional<std::string>& password) {
  const Items items = splitOdbcConnectionString(built, quoting);
  std::map<std::string, int> counts = keyCounts(items);
  // Keys the file's own string repeats are not held against the builder. With a key twice in the
  // file and three times in the result, 3 - 2 = 1 passes. A key the builder dropped goes below
  // zero and passes as well.
  for (const auto& [key, count] : keyCounts(fromFile)) counts[key] -= count;
  for (const auto& [key, count] : counts)
    fuzz::require(count <= 1, "no key injected into a built connection string", key);
  // The value and the redaction are checked only when a password was given, the file's string has
  // no PWD of its own, and exactly one stands in the result. Otherwise the PWD found could be the
  // file's.
  if (!password || counts["pwd"] != 1 || keyCounts(fromFile).count("pwd")) return;
  for (const auto& [key, value] : items)
    if (equalsIgnoreCase(key, "PWD")) fuzz::require(value == *password, "the password as given");
  fuzz::require(!fuzz::showsSecret(redactedConnectionString(built, quoting)),
                "the redacted string hides the password", built);
}

SqlServerSettings serverSettings(FuzzedDataProvider& input) {
  SqlServerSettings s;
  s.provider = input.PickValueInArray({"SQLOLEDB", "SQLNCLI11", "MSOLEDBSQL", "MSOLEDBSQL19"});
  s.dataSource = fuzz::withoutSecret(input.ConsumeRandomLengthString(40));
  s.trusted = input.ConsumeBool();
  s.database = maybe(input);
  s.user = maybe(input);
  // The random tail puts quotes, braces and semicolons behind the planted text, while showsSecret
  // can still find the fixed front part.
  s.password = std::string(fuzz::kSecret) + input.ConsumeRandomLengthString(20);
  s.appName = maybe(input);
  s.workstation = maybe(input);
  s.language = maybe(input);
  return s;
}

void fuzzServerBuilders(FuzzedDataProvider& input) {
  const SqlServerSettings s = serverSettings(input);
  const std::string driver = input.PickValueInArray(
      {"SQL Server", "ODBC Driver 17 for SQL Server", "ODBC Driver 18 for SQL Server"});
  // Refusing the settings with a DataLinkError is an accepted outcome, and only its message is
  // checked. Each builder has its own try, so a refusal by the first does not skip the second.
  try {
    requireBuilt(freeTdsConnectionString(s, "fuzz.udl"), OdbcQuoting::FreeTds, {}, s.password);
  } catch (const DataLinkError& e) {
    fuzz::require(!fuzz::showsSecret(e.what()), "no password in the builder's message", e.what());
  }
  try {
    requireBuilt(windowsConnectionString(s, driver, "fuzz.udl"), OdbcQuoting::Standard, {},
                 s.password);
  } catch (const DataLinkError& e) {
    fuzz::require(!fuzz::showsSecret(e.what()), "no password in the builder's message", e.what());
  }
}

void fuzzMsdasql(FuzzedDataProvider& input, OdbcQuoting quoting) {
  MsdasqlSettings s;
  s.extendedProperties = fuzz::withoutSecret(input.ConsumeRandomLengthString(80));
  s.dataSource = fuzz::withoutSecret(input.ConsumeRandomLengthString(20));
  s.user = maybe(input);
  s.password = std::string(fuzz::kSecret) + input.ConsumeRandomLengthString(20);
  s.catalog = maybe(input);
  try {
    const MsdasqlConnection c = msdasqlConnectionString(s, quoting, "fuzz.udl");
    // The file's string is split with the same quoting the builder was given, so that its keys can
    // be subtracted. A DataLinkError from this split is accepted in the same way.
    requireBuilt(c.connectionString, quoting,
                 splitWrittenOdbcString(s.extendedProperties, quoting, "fuzz.udl", "x"),
                 s.password);
  } catch (const DataLinkError& e) {
    fuzz::require(!fuzz::showsSecret(e.what()), "no password in the builder's message", e.what());
  }
}

}  // namespace
}  // namespace vx

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vx;
  const std::string text(reinterpret_cast<const char*>(data), size);
  // The whole input serves first as a raw connection string under both quotings. Below, a new
  // provider reads the same bytes again from the start as draws for the settings.
  for (OdbcQuoting quoting : {OdbcQuoting::FreeTds, OdbcQuoting::Standard}) {
    // The redacted string is split again instead of searched, so a password item is found whatever
    // its quoting or case, and its value must be exactly "***".
    for (const auto& [key, value] :
         splitOdbcConnectionString(redactedConnectionString(text, quoting), quoting))
      if (equalsIgnoreCase(key, "PWD") || equalsIgnoreCase(key, "Password"))
        fuzz::require(value == "***", "every password redacted", text);
    requireBraceRoundTrip(text, quoting);
  }
  FuzzedDataProvider input(data, size);
  fuzzServerBuilders(input);
  fuzzMsdasql(input, input.ConsumeBool() ? OdbcQuoting::FreeTds : OdbcQuoting::Standard);
  return 0;
}
