// Connection strings of the SQL Server drivers of both platforms: plain string building, tested
// on either.
#include "platform/sql_server_driver.h"

#include <algorithm>
#include <charconv>
#include <initializer_list>
#include <system_error>

#include "platform/ascii_case.h"
#include "platform/data_link.h"
#include "platform/init_string.h"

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

std::string windowsSqlServerDriver(const SqlServerSettings& s,
                                   const std::vector<std::string>& installedDrivers,
                                   std::string_view fileName) {
  const bool localDb = isLocalDb(s.dataSource);
  if (localDb || s.provider == "MSOLEDBSQL" || s.provider == "MSOLEDBSQL19") {
    for (const char* name : {"ODBC Driver 18 for SQL Server", "ODBC Driver 17 for SQL Server"}) {
      if (std::find(installedDrivers.begin(), installedDrivers.end(), name) !=
          installedDrivers.end())
        return name;
    }
  }
  // The legacy driver cannot start or reach a LocalDB instance.
  if (localDb) {
    throwDataLinkError(fileName,
                       "zdroj dat (localdb) vyžaduje ovladač ODBC Driver 18 nebo 17 for SQL "
                       "Server, který v systému není nainstalován");
  }
  return "SQL Server";
}

std::string windowsConnectionString(const SqlServerSettings& s, std::string_view driver,
                                    std::string_view fileName) {
  const bool modern = driver.starts_with("ODBC Driver ");
  const bool driver18 = driver == "ODBC Driver 18 for SQL Server";
  ConnectionStringBuilder cs("DRIVER", driver, true, OdbcQuoting::Standard);
  auto add = [&](std::string_view key, const std::optional<std::string>& value,
                 std::string_view label) {
    if (!value || value->empty()) return;
    if (value->find('\0') != std::string::npos) refuseValue(fileName, label, " obsahuje znak NUL");
    cs.braced(key, *value);
  };
  // As written: the driver itself knows ".", "(local)", instances, ports and the protocol
  // prefixes.
  add("SERVER", s.dataSource.empty() ? std::string("(local)") : s.dataSource,
      "hodnota položky 'Data Source'");
  add("DATABASE", s.database, "hodnota položky 'Initial Catalog'");
  if (!s.trusted) {
    add("UID", s.user, "hodnota položky 'User ID'");
    add("PWD", s.password, "heslo (Password)");
  }
  std::optional<bool> encrypt = s.encrypt;
  // The ODBC Driver 18 encrypts by default and the provider of major version 18 does not; each
  // file keeps its own provider's default.
  if (!encrypt) {
    if (s.provider == "MSOLEDBSQL19") {
      encrypt = true;
    } else if (s.provider == "MSOLEDBSQL" || modern) {
      encrypt = false;
    }
  }
  if (encrypt) {
    if (s.strictEncryption && !driver18) {
      throwDataLinkError(fileName,
                         "šifrování Strict vyžaduje ovladač ODBC Driver 18 for SQL Server");
    }
    cs.plain("Encrypt", s.strictEncryption ? "strict" : *encrypt ? "yes" : "no");
  }
  if (modern && s.trustServerCertificate) cs.plain("TrustServerCertificate", "yes");
  if (driver18)
    add("HostnameInCertificate", s.hostNameInCertificate,
        "hodnota položky 'Host Name In Certificate'");
  add("APP", s.appName, "hodnota položky 'Application Name'");
  add("WSID", s.workstation, "hodnota položky 'Workstation ID'");
  add("Language", s.language, "hodnota položky 'Current Language'");
  add("AttachDBFileName", s.attachFile, "hodnota položky 'Initial File Name'");
  if (modern) {
    add("ApplicationIntent", s.intent, "hodnota položky 'Application Intent'");
    add("MARS_Connection", s.mars, "hodnota položky 'MARS Connection'");
    add("ServerSPN", s.serverSpn, "hodnota položky 'Server SPN'");
  }
  // Last and never braced: some driver managers keep the closing brace of a last value.
  cs.plain("Trusted_Connection", s.trusted ? "Yes" : "No");
  return cs.take(fileName);
}

}  // namespace vx
