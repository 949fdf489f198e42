// Connection strings of the SQL Server drivers of both platforms: plain string building, tested
// on either.
#include "platform/sql_server_driver.h"

#include <algorithm>
#include <charconv>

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

// Builds "KEY=value;..." item by item.
class ConnectionStringBuilder {
 public:
  explicit ConnectionStringBuilder(std::string_view first) : text_(first) {}
  void plain(std::string_view key, std::string_view value) {
    text_ += ';';
    text_ += key;
    text_ += '=';
    text_ += value;
  }
  void braced(std::string_view key, std::string_view value, bool doubleClosingBraces) {
    plain(key, braces(value, doubleClosingBraces));
  }
  std::string take() { return std::move(text_); }

 private:
  std::string text_;
};

[[noreturn]] void refuseValue(std::string_view fileName, std::string_view label,
                              std::string_view why) {
  std::string problem(label);
  problem += why;
  throwDataLinkError(fileName, problem);
}

}  // namespace

std::string freeTdsConnectionString(const SqlServerSettings& s, std::string_view fileName) {
  ConnectionStringBuilder cs("DRIVER=FreeTDS");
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
    cs.braced(key, *value, false);
  };
  add("Server", s.server, "hodnota položky 'Data Source'");
  if (s.port) cs.plain("Port", portText(*s.port));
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
  return cs.take();
}

std::string windowsSqlServerDriver(std::string_view provider,
                                   const std::vector<std::string>& installedDrivers) {
  if (provider == "MSOLEDBSQL" || provider == "MSOLEDBSQL19") {
    for (const char* name : {"ODBC Driver 18 for SQL Server", "ODBC Driver 17 for SQL Server"}) {
      if (std::find(installedDrivers.begin(), installedDrivers.end(), name) !=
          installedDrivers.end())
        return name;
    }
  }
  return "SQL Server";
}

std::string windowsConnectionString(const SqlServerSettings& s, std::string_view driver,
                                    std::string_view fileName) {
  const bool modern = driver.starts_with("ODBC Driver ");
  const bool driver18 = driver == "ODBC Driver 18 for SQL Server";
  ConnectionStringBuilder cs("DRIVER=" + braces(driver, true));
  auto add = [&](std::string_view key, const std::optional<std::string>& value,
                 std::string_view label) {
    if (!value || value->empty()) return;
    if (value->find('\0') != std::string::npos) refuseValue(fileName, label, " obsahuje znak NUL");
    cs.braced(key, *value, true);
  };
  std::string server = s.server;
  if (s.port) {
    server += ',';
    server += portText(*s.port);
  }
  add("SERVER", server, "hodnota položky 'Data Source'");
  add("DATABASE", s.database, "hodnota položky 'Initial Catalog'");
  if (!s.trusted) {
    add("UID", s.user, "hodnota položky 'User ID'");
    add("PWD", s.password, "heslo (Password)");
  }
  if (s.encrypt) {
    if (s.strictEncryption && !driver18) {
      throwDataLinkError(fileName,
                         "šifrování Strict vyžaduje ovladač ODBC Driver 18 for SQL Server");
    }
    cs.plain("Encrypt", s.strictEncryption ? "strict" : *s.encrypt ? "yes" : "no");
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
  return cs.take();
}

}  // namespace vx
