// The choice of SQL Server driver and the parts of a data link's address: plain rules, tested on
// either platform.
#include "platform/connect/sql_server_driver.h"

#include <algorithm>
#include <charconv>
#include <initializer_list>
#include <system_error>

#include "platform/base/ascii_case.h"
#include "platform/connect/driver_rules.h"
#include "platform/connect/init_string.h"

namespace vx {

namespace {

// The comparison is exact, letter case included, so names in the rule tables must be spelled as
// the system lists them.
bool installed(const std::vector<std::string>& drivers, std::string_view name) {
  return std::find(drivers.begin(), drivers.end(), name) != drivers.end();
}

}  // namespace

// Splits the Data Source into prefix, machine and tail, and swaps only the machine:
// "tcp:old\inst,1433" with address "new" gives "tcp:new\inst,1433".
std::string withNetworkAddress(std::string_view dataSource, std::string_view networkAddress) {
  dataSource = trimSpaceOrTab(dataSource);
  networkAddress = trimSpaceOrTab(networkAddress);
  if (networkAddress.empty()) return std::string(dataSource);
  std::string_view prefix;
  for (std::string_view p : {"tcp:", "np:", "lpc:"}) {
    // Cut from the Data Source and not from the list, so the prefix keeps the letter case it was
    // written in.
    if (startsWithIgnoreCase(dataSource, p)) prefix = dataSource.substr(0, p.size());
  }
  std::string_view rest = dataSource.substr(prefix.size());
  std::string out(prefix);
  out += networkAddress;
  // A pipe path names its machine itself: the address replaces all of it.
  if (networkAddress.find(',') != std::string_view::npos || rest.starts_with("\\\\")) return out;
  const auto slash = rest.find('\\');
  const auto comma = rest.rfind(',');
  // The instance is tested first because its tail already carries a port written after it; the
  // comma branch serves "old,1433", which has no instance.
  if (slash != std::string_view::npos) {
    out += rest.substr(slash);
  } else if (comma != std::string_view::npos) {
    out += rest.substr(comma);
  }
  return out;
}

unsigned parsePacketSize(std::string_view value, std::string_view fileName) {
  value = trimSpaceOrTab(value);
  unsigned size = 0;
  const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), size);
  // from_chars reports overflow through ec and stops at the first character that is not a digit,
  // so "4096KB" fails on the end check although 4096 was read.
  if (value.empty() || ec != std::errc() || end != value.data() + value.size() || size < 512 ||
      size > 32767) {
    throwDataLinkError(fileName, "Packet Size není celé číslo od 512 do 32767");
  }
  return size;
}

// Doesn't look at what is installed, so windowsDriverConnection can compare the result with the
// driver really chosen.
std::string windowsProviderDriver(std::string_view provider) {
  const ProviderRule* rule = findProviderRule(provider);
  return std::string(rule ? rule->ownDriver : kLegacyDriver);
}

std::string windowsSqlServerDriver(const SqlServerSettings& s,
                                   const std::vector<std::string>& installedDrivers,
                                   std::string_view fileName) {
  // Tested before the provider is looked up, because its own driver may be one that cannot start a
  // LocalDB instance.
  if (isLocalDb(s.dataSource)) {
    for (std::string_view name : kLocalDbDrivers) {
      if (installed(installedDrivers, name)) return std::string(name);
    }
    throwDataLinkError(fileName,
                       "zdroj dat (localdb) vyžaduje ovladač ODBC Driver 18 nebo 17 for SQL "
                       "Server, který v systému není nainstalován");
  }
  const ProviderRule* rule = findProviderRule(s.provider);
  if (!rule) return std::string(kLegacyDriver);
  for (std::string_view name : {rule->ownDriver, rule->standIn}) {
    // An empty standIn means the provider has no second choice and is passed over.
    if (!name.empty() && installed(installedDrivers, name)) return std::string(name);
  }
  // Returned without consulting the list, so an empty list still yields a driver for any source
  // but LocalDB.
  return std::string(kLegacyDriver);
}

DriverConnection windowsDriverConnection(const SqlServerSettings& s,
                                         const std::vector<std::string>& installedDrivers,
                                         std::string_view fileName) {
  DriverConnection c;
  c.driver = windowsSqlServerDriver(s, installedDrivers, fileName);
  // Has to follow the choice of driver, since the keywords and encryption items depend on it.
  c.connectionString = windowsConnectionString(s, c.driver, fileName);
  // For SQLNCLI11 with only "SQL Server" installed, wantedDriver becomes "SQL Server Native Client
  // 11.0".
  if (const std::string own = windowsProviderDriver(s.provider);
      own != c.driver && !isLocalDb(s.dataSource))
    c.wantedDriver = own;
  if (s.packetSize) c.packetSize = parsePacketSize(*s.packetSize, fileName);
  return c;
}

}  // namespace vx
