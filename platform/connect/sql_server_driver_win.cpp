// SQL Server on Windows: the system's drivers, as the ODBC installer lists them.
#include <windows.h>

#include <odbcinst.h>

#include "platform/base/unicode.h"
#include "platform/connect/sql_server_driver.h"

namespace vx {

namespace {

// The names of the installed ODBC drivers; empty when the installer cannot say.
std::vector<std::string> installedDrivers() {
  std::vector<wchar_t> buffer(16384);
  WORD used = 0;
  if (!SQLGetInstalledDriversW(buffer.data(), static_cast<WORD>(buffer.size()), &used)) return {};
  std::vector<std::string> names;
  // A list of NUL-terminated names ended by an empty one.
  for (const wchar_t* p = buffer.data(); p < buffer.data() + buffer.size() && *p;
       p += wcslen(p) + 1) {
    std::string name;
    unicode::appendUtf16AsUtf8(
        name, std::u16string_view(reinterpret_cast<const char16_t*>(p), wcslen(p)));
    names.push_back(std::move(name));
  }
  return names;
}

}  // namespace

OdbcQuoting platformOdbcQuoting() {
  return OdbcQuoting::Standard;
}

DriverConnection sqlServerConnection(const SqlServerSettings& settings, std::string_view fileName) {
  return windowsDriverConnection(settings, installedDrivers(), fileName);
}

}  // namespace vx
