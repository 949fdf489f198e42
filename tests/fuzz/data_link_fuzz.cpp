// Fuzz target: the data-link file's reader and writer, and the connection built from it.
#include <cstdint>
#include <map>
#include <string>

#include "fuzz_support.h"
#include "platform/base/ascii_case.h"
#include "platform/connect/data_link.h"

namespace vx {
namespace {

const std::string& scratchFile() {
  static const std::string path = fuzz::scratchFolder() + "/link.udl";
  return path;
}

// The file the writer makes reads back as the same list.
void requireFileRoundTrip(const DataLink& link) {
  try {
    writeDataLinkFile(scratchFile(), link);
  } catch (const DataLinkError& e) {
    fuzz::require(!fuzz::showsSecret(e.what()), "no password in the writer's message", e.what());
    return;  // a value the reader took that the file cannot carry: init_string_fuzz checks which
  }
  const DataLink back = readDataLink(scratchFile());
  fuzz::require(back.properties == link.properties, "a written data link reads back equal",
                serializeInitString(link));
}

// The connection holds each key once and the planted password only where the masks cover it.
void requireConnection(DataLink link) {
  for (auto& property : link.properties) property.second = fuzz::withoutSecret(property.second);
  link.set("Password", std::string(fuzz::kSecret));
  OdbcConnectSettings settings;
  try {
    settings = dataLinkToOdbc(link, "fuzz.udl");
  } catch (const DataLinkError& e) {
    fuzz::require(!fuzz::showsSecret(e.what()), "no password in the connection's message",
                  e.what());
    return;
  }
  fuzz::require(!fuzz::showsSecret(settings.redacted()), "the redacted string hides the password",
                settings.redacted());
  // MSDASQL passes the file's own ODBC string on as it stands, repetitions and all.
  std::map<std::string, int> keys;
  const std::optional<std::string> provider = link.get("Provider");
  if (provider && startsWithIgnoreCase(*provider, "MSDASQL"))
    for (const auto& item :
         splitWrittenOdbcString(trimSpaceOrTab(link.get("Extended Properties").value_or("")),
                                platformOdbcQuoting(), "fuzz.udl", "Extended Properties"))
      --keys[toLowerAscii(item.first)];
  for (const auto& [key, value] :
       splitOdbcConnectionString(settings.connectionString, platformOdbcQuoting())) {
    fuzz::require(++keys[toLowerAscii(key)] <= 1, "no key twice in a built connection string",
                  settings.redacted());
    if (fuzz::showsSecret(value)) {
      bool masked = false;
      for (const std::string& secret : settings.secrets) masked = masked || secret == value;
      fuzz::require(masked, "every value with the password is masked", settings.redacted());
    }
  }
}

}  // namespace
}  // namespace vx

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vx;
  DataLink link;
  try {
    link = parseDataLink(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.udl");
  } catch (const DataLinkError&) {
    return 0;
  }
  requireFileRoundTrip(link);
  requireConnection(link);
  return 0;
}
