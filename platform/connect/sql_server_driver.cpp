// Connection strings of the SQL Server drivers of both platforms: plain string building, tested
// on either.
#include "platform/connect/sql_server_driver.h"

#include <algorithm>
#include <charconv>
#include <initializer_list>
#include <system_error>

#include "platform/base/ascii_case.h"
#include "platform/connect/data_link.h"
#include "platform/connect/init_string.h"

namespace vx {

namespace {

std::string portText(int port) {
  char digits[8];
  const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, port);
  (void)ec;
  return std::string(digits, end);
}

// "{value}", with '}' doubled when the driver follows the ODBC rule.
std::string braces(std::string_view value, bool doubleClosingBraces) {
  std::string out = "{";
  for (char c : value) {
    out += c;
    if (c == '}' && doubleClosingBraces) out += '}';
  }
  return out + "}";
}

// Builds "KEY=value;..." item by item, and hands it out only when the driver's rule reads every
// item back as written.
class ConnectionStringBuilder {
 public:
  ConnectionStringBuilder(std::string_view key, std::string_view value, bool brace,
                          OdbcQuoting quoting)
      : quoting_(quoting) {
    add(key, value, brace);
  }
  void plain(std::string_view key, std::string_view value) { add(key, value, false); }
  void braced(std::string_view key, std::string_view value) { add(key, value, true); }
  std::string take(std::string_view fileName) {
    checkBuiltConnectionString(text_, quoting_, added_, fileName);
    return std::move(text_);
  }

 private:
  void add(std::string_view key, std::string_view value, bool brace) {
    if (!text_.empty()) text_ += ';';
    text_ += key;
    text_ += '=';
    text_ += brace ? braces(value, quoting_ == OdbcQuoting::Standard) : std::string(value);
    added_.emplace_back(key, value);
  }

  OdbcQuoting quoting_;
  std::string text_;
  std::vector<std::pair<std::string, std::string>> added_;
};

bool isLocalDb(std::string_view dataSource) {
  return startsWithIgnoreCase(trimSpaceOrTab(dataSource), "(localdb)");
}

struct ServerAddress {
  std::string server;
  std::optional<int> port;
};

// FreeTDS reaches servers over TCP only and has no shared memory: "this machine" is loopback.
ServerAddress freeTdsAddress(std::string_view ds, std::string_view fileName) {
  ds = trimSpaceOrTab(ds);
  if (ds.empty()) return {"127.0.0.1", std::nullopt};  // OLE DB's default: this machine
  if (startsWithIgnoreCase(ds, "np:")) {
    throwDataLinkError(fileName,
                       "zdroj dat používá pojmenované kanály (np:), podporováno je jen TCP");
  }
  if (startsWithIgnoreCase(ds, "lpc:")) {
    throwDataLinkError(fileName, "zdroj dat používá sdílenou paměť (lpc:), podporováno je jen TCP");
  }
  if (startsWithIgnoreCase(ds, "tcp:")) ds = trimSpaceOrTab(ds.substr(4));
  if (isLocalDb(ds)) {
    throwDataLinkError(fileName, "zdroj dat (localdb) není podporován, podporováno je jen TCP");
  }

  ServerAddress address;
  if (const auto comma = ds.rfind(','); comma != std::string_view::npos) {
    const std::string_view digits = trimSpaceOrTab(ds.substr(comma + 1));
    int port = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() || port < 1 ||
        port > 65535) {
      throwDataLinkError(fileName, "port ve zdroji dat není číslo od 1 do 65535");
    }
    address.port = port;
    ds = trimSpaceOrTab(ds.substr(0, comma));
  }
  std::string_view machine = ds;
  std::string_view instance;
  if (const auto slash = ds.find('\\'); slash != std::string_view::npos) {
    machine = trimSpaceOrTab(ds.substr(0, slash));
    instance = trimSpaceOrTab(ds.substr(slash + 1));
    if (instance.empty()) throwDataLinkError(fileName, "zdroj dat má prázdný název instance");
  }
  if (machine.empty()) throwDataLinkError(fileName, "zdroj dat nemá název serveru");
  if (ds.find(',') != std::string_view::npos)
    throwDataLinkError(fileName, "zdroj dat má neplatný tvar");
  address.server = equalsOneOfIgnoreCase(machine, {".", "(local)", "localhost"})
                       ? "127.0.0.1"
                       : std::string(machine);
  if (!instance.empty()) {
    address.server += '\\';
    address.server += instance;
  }
  return address;
}

[[noreturn]] void refuseValue(std::string_view fileName, std::string_view label,
                              std::string_view why) {
  std::string problem(label);
  problem += why;
  throwDataLinkError(fileName, problem);
}

}  // namespace

std::optional<std::string> braceOdbcValue(std::string_view value, OdbcQuoting quoting) {
  if (quoting == OdbcQuoting::FreeTds && value.find("};") != std::string_view::npos)
    return std::nullopt;
  return braces(value, quoting == OdbcQuoting::Standard);
}

std::string freeTdsConnectionString(const SqlServerSettings& s, std::string_view fileName) {
  ConnectionStringBuilder cs("DRIVER", "FreeTDS", false, OdbcQuoting::FreeTds);
  // Every value from the file goes in braces, so nothing in it can end the value or start a
  // key of its own. FreeTDS ends a braced value at the first "};" and has no escape for it;
  // such a value is refused. A braced value is never last: there FreeTDS would keep the brace.
  auto add = [&](std::string_view key, const std::optional<std::string>& value,
                 std::string_view label) {
    if (!value || value->empty()) return;
    if (value->find("};") != std::string::npos || value->find('\0') != std::string::npos) {
      refuseValue(fileName, label,
                  " obsahuje dvojici znaků '};' nebo znak NUL, které ovladač FreeTDS nedokáže "
                  "předat");
    }
    cs.braced(key, *value);
  };
  const ServerAddress address = freeTdsAddress(s.dataSource, fileName);
  add("Server", address.server, "hodnota položky 'Data Source'");
  if (address.port) cs.plain("Port", portText(*address.port));
  add("Database", s.database, "hodnota položky 'Initial Catalog'");
  if (s.trusted) {
    // The driver ignores UID and PWD then; leaving them out keeps the password out of the string.
    cs.plain("Trusted_Connection", "Yes");
  } else {
    add("UID", s.user, "hodnota položky 'User ID'");
    add("PWD", s.password, "heslo (Password)");
  }
  if (s.encrypt) cs.plain("Encryption", *s.encrypt ? "require" : "off");
  add("APP", s.appName, "hodnota položky 'Application Name'");
  add("WSID", s.workstation, "hodnota položky 'Workstation ID'");
  add("PacketSize", s.packetSize, "hodnota položky 'Packet Size'");
  add("Language", s.language, "hodnota položky 'Current Language'");
  add("ApplicationIntent", s.intent, "hodnota položky 'Application Intent'");
  add("MARS_Connection", s.mars, "hodnota položky 'MARS Connection'");
  add("ServerSPN", s.serverSpn, "hodnota položky 'Server SPN'");
  add("AttachDbFilename", s.attachFile, "hodnota položky 'Initial File Name'");
  // Without 7.4 a failed login falls back to a 5.0 login that can hang past the timeout.
  cs.plain("TDS_Version", "7.4");
  cs.plain("ClientCharset", "UTF-8");
  return cs.take(fileName);
}

std::string withNetworkAddress(std::string_view dataSource, std::string_view networkAddress) {
  dataSource = trimSpaceOrTab(dataSource);
  networkAddress = trimSpaceOrTab(networkAddress);
  if (networkAddress.empty()) return std::string(dataSource);
  std::string_view prefix;
  for (std::string_view p : {"tcp:", "np:", "lpc:"}) {
    if (startsWithIgnoreCase(dataSource, p)) prefix = dataSource.substr(0, p.size());
  }
  std::string_view rest = dataSource.substr(prefix.size());
  std::string out(prefix);
  out += networkAddress;
  // A pipe path names its machine itself: the address replaces all of it.
  if (networkAddress.find(',') != std::string_view::npos || rest.starts_with("\\\\")) return out;
  const auto slash = rest.find('\\');
  const auto comma = rest.rfind(',');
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
  if (value.empty() || ec != std::errc() || end != value.data() + value.size() || size < 512 ||
      size > 32767) {
    throwDataLinkError(fileName, "Packet Size není celé číslo od 512 do 32767");
  }
  return size;
}

namespace {

constexpr std::string_view kLegacy = "SQL Server";
constexpr std::string_view kSnac9 = "SQL Native Client";
constexpr std::string_view kSnac10 = "SQL Server Native Client 10.0";
constexpr std::string_view kSnac11 = "SQL Server Native Client 11.0";
constexpr std::string_view kOdbc17 = "ODBC Driver 17 for SQL Server";
constexpr std::string_view kOdbc18 = "ODBC Driver 18 for SQL Server";

// The kinds of Windows driver, as a set of bits for the keyword table.
enum DriverKind : unsigned {
  kLegacyKind = 1,
  kSnac9Kind = 2,
  kSnac10Kind = 4,
  kSnac11Kind = 8,
  kOdbc17Kind = 16,
  kOdbc18Kind = 32,
  kNativeClients = kSnac9Kind | kSnac10Kind | kSnac11Kind,
  kOdbcDrivers = kOdbc17Kind | kOdbc18Kind,
};

DriverKind driverKind(std::string_view driver) {
  if (driver == kSnac9) return kSnac9Kind;
  if (driver == kSnac10) return kSnac10Kind;
  if (driver == kSnac11) return kSnac11Kind;
  if (driver == kOdbc17) return kOdbc17Kind;
  if (driver == kOdbc18) return kOdbc18Kind;
  return kLegacyKind;
}

bool isTrue(std::string_view value) {
  return equalsOneOfIgnoreCase(trimSpaceOrTab(value), {"true", "yes", "1"});
}

// What happens to a setting on a driver that has no keyword for it.
enum class Missing {
  Drop,    // the program does not rely on it: one statement at a time, no reconnects
  Refuse,  // security or routing: connecting without it would not be what the file asks
};

// How a setting's value is written.
enum class Form {
  Braced,             // the value as written
  YesWhenTrue,        // "Yes" for True/yes/1; any other value leaves the setting out
  DisabledWhenFalse,  // "Disabled" for False/no/0; any other value leaves it out
  NotReadWrite,       // the value, unless it is the default ReadWrite
};

// Every data-link setting a Windows driver may take as a keyword (the others: see
// windowsConnectionString and the README's table).
struct Keyword {
  std::optional<std::string> SqlServerSettings::*field;
  std::string_view setting;  // the data link's name, for messages
  std::string_view odbcKey;
  unsigned drivers;
  Missing missing;
  Form form;
};

constexpr unsigned kAll = kLegacyKind | kNativeClients | kOdbcDrivers;

const Keyword kKeywords[] = {
    {&SqlServerSettings::appName, "Application Name", "APP", kAll, Missing::Drop, Form::Braced},
    {&SqlServerSettings::workstation, "Workstation ID", "WSID", kAll, Missing::Drop, Form::Braced},
    {&SqlServerSettings::language, "Current Language", "Language", kAll, Missing::Drop,
     Form::Braced},
    {&SqlServerSettings::attachFile, "Initial File Name", "AttachDBFileName", kAll, Missing::Drop,
     Form::Braced},
    {&SqlServerSettings::intent, "Application Intent", "ApplicationIntent",
     kSnac11Kind | kOdbcDrivers, Missing::Refuse, Form::NotReadWrite},
    {&SqlServerSettings::mars, "MARS Connection", "MARS_Connection", kNativeClients | kOdbcDrivers,
     Missing::Drop, Form::YesWhenTrue},
    {&SqlServerSettings::serverSpn, "Server SPN", "ServerSPN",
     kSnac10Kind | kSnac11Kind | kOdbcDrivers, Missing::Refuse, Form::Braced},
    {&SqlServerSettings::failoverPartner, "Failover Partner", "Failover_Partner",
     kNativeClients | kOdbcDrivers, Missing::Refuse, Form::Braced},
    {&SqlServerSettings::failoverPartnerSpn, "Failover Partner SPN", "FailoverPartnerSPN",
     kSnac10Kind | kSnac11Kind | kOdbcDrivers, Missing::Refuse, Form::Braced},
    {&SqlServerSettings::multiSubnetFailover, "MultiSubnetFailover", "MultiSubnetFailover",
     kSnac11Kind | kOdbcDrivers, Missing::Refuse, Form::YesWhenTrue},
    {&SqlServerSettings::hostNameInCertificate, "Host Name In Certificate", "HostnameInCertificate",
     kOdbc18Kind, Missing::Refuse, Form::Braced},
    {&SqlServerSettings::serverCertificate, "Server Certificate", "ServerCertificate", kOdbc18Kind,
     Missing::Refuse, Form::Braced},
    {&SqlServerSettings::authentication, "Authentication", "Authentication", kOdbcDrivers,
     Missing::Refuse, Form::Braced},
    {&SqlServerSettings::connectRetryCount, "Connect Retry Count", "ConnectRetryCount",
     kSnac11Kind | kOdbcDrivers, Missing::Drop, Form::Braced},
    {&SqlServerSettings::connectRetryInterval, "Connect Retry Interval", "ConnectRetryInterval",
     kSnac11Kind | kOdbcDrivers, Missing::Drop, Form::Braced},
    {&SqlServerSettings::networkIpResolution, "Transparent Network IP Resolution",
     "TransparentNetworkIPResolution", kOdbcDrivers, Missing::Drop, Form::DisabledWhenFalse},
    // No driver takes these through the string: a password change, a token login.
    {&SqlServerSettings::oldPassword, "Old Password", "", 0, Missing::Refuse, Form::Braced},
    {&SqlServerSettings::accessToken, "Access Token", "", 0, Missing::Refuse, Form::Braced},
};

[[noreturn]] void refuseOnDriver(std::string_view fileName, std::string_view setting,
                                 std::string_view driver) {
  std::string problem = "nastavení '";
  problem += setting;
  problem += "' ovladač ";
  problem += driver;
  problem += " nepodporuje; nainstalujte ovladač ";
  problem += kOdbc18;
  throwDataLinkError(fileName, problem);
}

bool installed(const std::vector<std::string>& drivers, std::string_view name) {
  return std::find(drivers.begin(), drivers.end(), name) != drivers.end();
}

}  // namespace

std::string windowsProviderDriver(std::string_view provider) {
  if (provider == "SQLNCLI11") return std::string(kSnac11);
  if (provider == "SQLNCLI10") return std::string(kSnac10);
  if (provider == "SQLNCLI") return std::string(kSnac9);
  if (provider == "MSOLEDBSQL") return std::string(kOdbc17);
  if (provider == "MSOLEDBSQL19") return std::string(kOdbc18);
  return std::string(kLegacy);
}

std::string windowsSqlServerDriver(const SqlServerSettings& s,
                                   const std::vector<std::string>& installedDrivers,
                                   std::string_view fileName) {
  if (isLocalDb(s.dataSource)) {
    // The legacy driver cannot start or reach a LocalDB instance.
    for (std::string_view name : {kOdbc18, kOdbc17}) {
      if (installed(installedDrivers, name)) return std::string(name);
    }
    throwDataLinkError(fileName,
                       "zdroj dat (localdb) vyžaduje ovladač ODBC Driver 18 nebo 17 for SQL "
                       "Server, který v systému není nainstalován");
  }
  const std::string own = windowsProviderDriver(s.provider);
  if (installed(installedDrivers, own)) return own;
  if (s.provider == "MSOLEDBSQL" && installed(installedDrivers, kOdbc18))
    return std::string(kOdbc18);
  if (s.provider == "MSOLEDBSQL19" && installed(installedDrivers, kOdbc17))
    return std::string(kOdbc17);
  return std::string(kLegacy);
}

DriverConnection windowsDriverConnection(const SqlServerSettings& s,
                                         const std::vector<std::string>& installedDrivers,
                                         std::string_view fileName) {
  DriverConnection c;
  c.driver = windowsSqlServerDriver(s, installedDrivers, fileName);
  c.connectionString = windowsConnectionString(s, c.driver, fileName);
  if (const std::string own = windowsProviderDriver(s.provider);
      own != c.driver && !isLocalDb(s.dataSource))
    c.wantedDriver = own;
  if (s.packetSize) c.packetSize = parsePacketSize(*s.packetSize, fileName);
  return c;
}

std::string windowsConnectionString(const SqlServerSettings& s, std::string_view driver,
                                    std::string_view fileName) {
  const DriverKind kind = driverKind(driver);
  const bool odbc = (kind & kOdbcDrivers) != 0;
  ConnectionStringBuilder cs("DRIVER", driver, true, OdbcQuoting::Standard);
  auto add = [&](std::string_view key, const std::optional<std::string>& value,
                 std::string_view label) {
    if (!value || value->empty()) return;
    if (value->find('\0') != std::string::npos) refuseValue(fileName, label, " obsahuje znak NUL");
    cs.braced(key, *value);
  };

  // As written: the driver itself knows ".", "(local)", instances, ports and the protocol
  // prefixes. Network Library picks the protocol where the Data Source names none.
  std::string server = s.dataSource.empty() ? std::string("(local)") : s.dataSource;
  std::string_view network;
  if (s.networkLibrary && !trimSpaceOrTab(*s.networkLibrary).empty()) {
    const std::string_view library = trimSpaceOrTab(*s.networkLibrary);
    std::string_view prefix;
    if (equalsIgnoreCase(library, "DBMSSOCN")) {
      network = "DBMSSOCN", prefix = "tcp:";
    } else if (equalsIgnoreCase(library, "DBNMPNTW")) {
      network = "DBNMPNTW", prefix = "np:";
    } else if (equalsIgnoreCase(library, "DBMSLPCN")) {
      network = "DBMSLPCN", prefix = "lpc:";
    } else {
      throwDataLinkError(fileName,
                         "Network Library má hodnotu, kterou ovladače nepodporují (podporovány "
                         "jsou DBMSSOCN, DBNMPNTW a DBMSLPCN)");
    }
    bool hasPrefix = false;
    for (std::string_view p : {"tcp:", "np:", "lpc:", "admin:"})
      hasPrefix = hasPrefix || startsWithIgnoreCase(s.dataSource, p);
    if (hasPrefix) {
      network = {};
    } else if (odbc) {
      server = std::string(prefix) + server;
      network = {};
    }
  }
  add("SERVER", server, "hodnota položky 'Data Source'");
  if (!network.empty()) cs.plain("Network", network);
  add("DATABASE", s.database, "hodnota položky 'Initial Catalog'");
  if (!s.trusted) {
    add("UID", s.user, "hodnota položky 'User ID'");
    add("PWD", s.password, "heslo (Password)");
  }

  // Encryption as the provider does it. OLE DB 18 and older validate the certificate only when
  // asked to encrypt; ODBC Driver 18 validates even with Encrypt=no when the server forces
  // encryption, so there "no" needs TrustServerCertificate=yes to stay what the provider does.
  if (s.provider == "MSOLEDBSQL19") {
    const bool optional = s.encrypt == false;
    // Optional validates a certificate the server forces, as only Driver 18 does with "no".
    if (kind != kOdbc18Kind && (optional || s.strictEncryption))
      refuseOnDriver(fileName, "Use Encryption for Data", driver);
    if (kind == kLegacyKind && s.trustServerCertificate)
      refuseOnDriver(fileName, "Trust Server Certificate", driver);
    cs.plain("Encrypt", s.strictEncryption ? "strict" : optional ? "no" : "yes");
    if (s.trustServerCertificate) cs.plain("TrustServerCertificate", "yes");
  } else if (s.strictEncryption) {
    if (kind != kOdbc18Kind) refuseOnDriver(fileName, "Use Encryption for Data", driver);
    cs.plain("Encrypt", "strict");
    if (s.trustServerCertificate) cs.plain("TrustServerCertificate", "yes");
  } else if (s.encrypt == true) {
    cs.plain("Encrypt", "yes");
    if (kind == kLegacyKind) {
      if (s.trustServerCertificate) refuseOnDriver(fileName, "Trust Server Certificate", driver);
    } else {
      cs.plain("TrustServerCertificate", s.trustServerCertificate ? "yes" : "no");
    }
  } else if (kind == kOdbc18Kind) {
    cs.plain("Encrypt", "no");
    cs.plain("TrustServerCertificate", "yes");
  } else if (kind != kLegacyKind || s.encrypt || s.provider == "MSOLEDBSQL") {
    cs.plain("Encrypt", "no");
  }

  for (const Keyword& k : kKeywords) {
    const std::optional<std::string>& value = s.*k.field;
    if (!value || trimSpaceOrTab(*value).empty()) continue;
    std::string text = *value;
    switch (k.form) {
      case Form::Braced:
        break;
      case Form::YesWhenTrue:
        if (!isTrue(text)) continue;
        text = "Yes";
        break;
      case Form::DisabledWhenFalse:
        if (!equalsOneOfIgnoreCase(trimSpaceOrTab(text), {"false", "no", "0"})) continue;
        text = "Disabled";
        break;
      case Form::NotReadWrite:
        if (equalsIgnoreCase(trimSpaceOrTab(text), "ReadWrite")) continue;
        break;
    }
    if ((k.drivers & kind) == 0) {
      if (k.missing == Missing::Refuse) refuseOnDriver(fileName, k.setting, driver);
      continue;
    }
    if (k.form == Form::Braced || k.form == Form::NotReadWrite) {
      std::string label = "hodnota položky '";
      label += k.setting;
      label += '\'';
      add(k.odbcKey, text, label);
    } else {
      cs.plain(k.odbcKey, text);
    }
  }
  // Last and never braced: some driver managers keep the closing brace of a last value.
  cs.plain("Trusted_Connection", s.trusted ? "Yes" : "No");
  return cs.take(fileName);
}

}  // namespace vx
