// ODBC connection strings: reading them by each driver's quoting rule, and the one builder of
// the FreeTDS, Windows-driver and MSDASQL forms.
#include "platform/connect/connection_string.h"

#include <algorithm>
#include <charconv>
#include <initializer_list>
#include <system_error>

#include "platform/base/ascii_case.h"
#include "platform/connect/driver_rules.h"

namespace vx {

namespace {

// --- Reading -------------------------------------------------------------------------------

struct OdbcItem {
  std::size_t keyBegin;
  std::string_view key;              // as written, blanks trimmed
  std::size_t valueBegin, valueEnd;  // the value's raw text, braces included
  std::string value;                 // what the driver takes
  bool unclosed = false;             // "{" without the end the rule needs: runs to the end
  bool trailing = false;             // Standard: text between the closing '}' and the ';'
};

// FreeTDS 1.3.17 rules, checked against the installed driver: a braced value ends at the first
// "};" only; at the very end of the string the closing brace is kept as part of the value.
// The ODBC rule: "}}" inside braces is one '}', the first single '}' closes the value.
std::vector<OdbcItem> tokenizeOdbc(std::string_view s, OdbcQuoting quoting) {
  std::vector<OdbcItem> items;
  std::size_t p = 0;
  while (p < s.size()) {
    const std::size_t eq = s.find('=', p);
    if (eq == std::string_view::npos) {
      // Text without '=' that the driver skips; kept as a key so nothing of it goes unseen.
      if (!trimSpaceOrTab(s.substr(p)).empty())
        items.push_back({p, trimSpaceOrTab(s.substr(p)), s.size(), s.size(), {}});
      break;
    }
    OdbcItem item{p, trimSpaceOrTab(s.substr(p, eq - p)), eq + 1, s.size(), {}};
    const std::size_t v = eq + 1;
    if (v < s.size() && s[v] == '{' && quoting == OdbcQuoting::FreeTds) {
      const std::size_t close = s.find("};", v + 1);
      if (close != std::string_view::npos) {
        item.value = s.substr(v + 1, close - v - 1);
        item.valueEnd = close + 1;
        p = close + 2;
      } else {
        item.value = s.substr(v + 1);
        item.unclosed = true;
        p = s.size();
      }
    } else if (v < s.size() && s[v] == '{') {
      std::size_t i = v + 1;
      while (i < s.size()) {
        if (s[i] == '}') {
          if (i + 1 < s.size() && s[i + 1] == '}') {
            item.value += '}';
            i += 2;
            continue;
          }
          break;
        }
        item.value += s[i++];
      }
      item.unclosed = i >= s.size();
      // Whatever follows the closing brace up to ';' belongs to no key.
      const std::size_t semi = s.find(';', std::min(i, s.size()));
      if (!item.unclosed) {
        const std::size_t stop = semi == std::string_view::npos ? s.size() : semi;
        item.trailing = !trimSpaceOrTab(s.substr(i + 1, stop - i - 1)).empty();
      }
      item.valueEnd = semi == std::string_view::npos ? s.size() : semi;
      p = item.valueEnd + 1;
    } else {
      const std::size_t semi = s.find(';', v);
      const std::size_t end = semi == std::string_view::npos ? s.size() : semi;
      item.value = s.substr(v, end - v);
      item.valueEnd = end;
      p = end + 1;
    }
    items.push_back(std::move(item));
  }
  return items;
}

bool isPasswordKey(std::string_view key) {
  // A key that swallowed a ';' may still read as PWD to a driver with other rules.
  if (const auto semi = key.rfind(';'); semi != std::string_view::npos) {
    key = trimSpaceOrTab(key.substr(semi + 1));
  }
  return equalsIgnoreCase(key, "PWD") || equalsIgnoreCase(key, "Password");
}

// The ODBC keywords a message may name: a key from the file is shown only when it is one of
// these, since a damaged string can turn a piece of a password into a key.
std::string_view knownOdbcKey(std::string_view key) {
  static constexpr std::string_view kKeys[] = {"DRIVER",
                                               "DSN",
                                               "FILEDSN",
                                               "SERVER",
                                               "Servername",
                                               "Address",
                                               "Addr",
                                               "Port",
                                               "UID",
                                               "PWD",
                                               "Password",
                                               "DATABASE",
                                               "APP",
                                               "WSID",
                                               "Language",
                                               "TDS_Version",
                                               "ClientCharset",
                                               "Encrypt",
                                               "Encryption",
                                               "TrustServerCertificate",
                                               "Trusted_Connection",
                                               "Network",
                                               "Net",
                                               "PacketSize",
                                               "MARS_Connection",
                                               "ApplicationIntent",
                                               "ServerSPN",
                                               "AttachDbFilename",
                                               "Failover_Partner",
                                               "MultiSubnetFailover",
                                               "HostnameInCertificate",
                                               "AutoTranslate",
                                               "UseProcForPrepare",
                                               "Timeout"};
  for (std::string_view known : kKeys) {
    if (equalsIgnoreCase(key, known)) return known;
  }
  return {};
}

// "v položce č. N (klíč KEY)".
std::string itemPlace(const OdbcItem& item, std::size_t number) {
  std::string out = "v položce č. ";
  out += std::to_string(number);
  if (const std::string_view known = knownOdbcKey(item.key); !known.empty()) {
    out += " (klíč ";
    out += known;
    out += ')';
  }
  return out;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> splitOdbcConnectionString(std::string_view s,
                                                                           OdbcQuoting quoting) {
  std::vector<std::pair<std::string, std::string>> out;
  for (auto& item : tokenizeOdbc(s, quoting)) out.emplace_back(item.key, std::move(item.value));
  return out;
}

void checkBuiltConnectionString(std::string_view text, OdbcQuoting quoting,
                                const std::vector<std::pair<std::string, std::string>>& added,
                                std::string_view fileName) {
  const auto items = tokenizeOdbc(text, quoting);
  for (const auto& [key, value] : added) {
    std::size_t found = 0;
    bool whole = true;
    for (const OdbcItem& item : items) {
      if (!equalsIgnoreCase(item.key, key)) continue;
      ++found;
      whole = whole && !item.unclosed && !item.trailing && item.value == value;
    }
    if (found != 1 || !whole) {
      throwDataLinkError(fileName,
                         "sestavený připojovací řetězec ODBC by ovladač nepřečetl "
                         "správně: klíč " +
                             key + " v něm nemá celou svou hodnotu");
    }
  }
  // The driver call takes the length as a 16-bit count of UTF-16 units.
  std::size_t units = 0;
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if ((b & 0xC0) != 0x80) ++units;
    if (b >= 0xF0) ++units;
  }
  if (units > 32767) {
    throwDataLinkError(fileName,
                       "připojovací řetězec ODBC je delší než 32767 znaků, které "
                       "ovladač přijme; hodnoty v souboru jsou příliš dlouhé");
  }
}

std::vector<std::string> connectionSecrets(std::string_view connectionString, OdbcQuoting quoting,
                                           const std::optional<std::string>& password) {
  std::vector<std::string> secrets;
  if (password && !password->empty()) secrets.push_back(*password);
  for (const OdbcItem& item : tokenizeOdbc(connectionString, quoting)) {
    if (isPasswordKey(item.key) && !item.value.empty() &&
        std::find(secrets.begin(), secrets.end(), item.value) == secrets.end())
      secrets.push_back(item.value);
  }
  return secrets;
}

std::string redactedConnectionString(std::string_view connectionString, OdbcQuoting quoting) {
  std::string out;
  std::size_t copied = 0;
  bool afterPassword = false;
  for (const auto& item : tokenizeOdbc(connectionString, quoting)) {
    if (afterPassword && item.key.find_first_of("{}") != std::string_view::npos) {
      // FreeTDS ended a braced password at "};": the rest of it reads as a key of its own.
      out.append(connectionString, copied, item.keyBegin - copied);
      out += "***";
      copied = item.valueEnd;
      continue;
    }
    afterPassword = isPasswordKey(item.key);
    if (!afterPassword) continue;
    out.append(connectionString, copied, item.valueBegin - copied);
    out += "***";
    copied = item.valueEnd;
  }
  out.append(connectionString, copied);
  return out;
}

std::vector<std::pair<std::string, std::string>> splitWrittenOdbcString(std::string_view text,
                                                                        OdbcQuoting quoting,
                                                                        std::string_view fileName,
                                                                        std::string_view label) {
  auto refuse = [&](std::string_view what) {
    std::string problem = "hodnota položky '";
    problem += label;
    problem += "' ";
    problem += what;
    if (quoting == OdbcQuoting::FreeTds) problem += " pro ovladač FreeTDS";
    throwDataLinkError(fileName, problem);
  };
  if (text.find('\0') != std::string_view::npos) refuse("obsahuje znak NUL");
  // The driver reads it with the program's ';' after it.
  std::string terminated(text);
  if (!terminated.empty() && terminated.back() != ';') terminated += ';';
  std::vector<std::pair<std::string, std::string>> out;
  std::size_t number = 0;
  bool afterBraced = false;
  for (OdbcItem& item : tokenizeOdbc(terminated, quoting)) {
    ++number;
    const bool cutShort = afterBraced;
    afterBraced = item.valueBegin < terminated.size() && terminated[item.valueBegin] == '{';
    if (item.key.find_first_of("{}") != std::string_view::npos) {
      if (quoting == OdbcQuoting::FreeTds && cutShort) {
        throwDataLinkError(fileName, "položka '" + std::string(label) +
                                         "' obsahuje hodnotu s dvojicí znaků '};', kterou "
                                         "ovladač FreeTDS nedokáže přečíst");
      }
      refuse("má v položce č. " + std::to_string(number) +
             " složenou závorku mimo hodnotu v závorkách");
    }
    if (item.unclosed) {
      refuse("má " + itemPlace(item, number) + " neuzavřenou složenou závorku '{'");
    }
    if (item.trailing) {
      refuse("má " + itemPlace(item, number) + " za uzavírací složenou závorkou '}' další znaky");
    }
    out.emplace_back(item.key, std::move(item.value));
  }
  return out;
}

namespace {

// --- Writing -------------------------------------------------------------------------------

// "{value}", with '}' doubled by the ODBC rule; FreeTDS has no escape for it.
std::string braces(std::string_view value, OdbcQuoting quoting) {
  std::string out = "{";
  for (char c : value) {
    out += c;
    if (c == '}' && quoting == OdbcQuoting::Standard) out += '}';
  }
  return out + "}";
}

// Builds "KEY=value;..." item by item, after what the file wrote itself (MSDASQL's Extended
// Properties), and hands it out only when the driver's rule reads every added item back as
// written.
class OdbcStringBuilder {
 public:
  explicit OdbcStringBuilder(OdbcQuoting quoting, std::string written = {})
      : quoting_(quoting), text_(std::move(written)) {}
  void plain(std::string_view key, std::string_view value) { add(key, value, false); }
  // The caller has refused a value the rule cannot brace.
  void braced(std::string_view key, std::string_view value) { add(key, value, true); }
  std::string take(std::string_view fileName) {
    // Some drivers keep the closing brace of a braced value that ends the string, whoever wrote
    // it: the file's own last value as much as the program's.
    if (endsInBracedValue()) text_ += ';';
    checkBuiltConnectionString(text_, quoting_, added_, fileName);
    return std::move(text_);
  }

 private:
  void add(std::string_view key, std::string_view value, bool brace) {
    if (!text_.empty() && text_.back() != ';') text_ += ';';
    text_ += key;
    text_ += '=';
    text_ += brace ? braces(value, quoting_) : std::string(value);
    added_.emplace_back(key, value);
  }

  bool endsInBracedValue() const {
    if (text_.empty() || text_.back() == ';') return false;
    const auto items = tokenizeOdbc(text_, quoting_);
    return !items.empty() && items.back().valueBegin < text_.size() &&
           text_[items.back().valueBegin] == '{';
  }

  OdbcQuoting quoting_;
  std::string text_;
  std::vector<std::pair<std::string, std::string>> added_;
};

std::string settingLabel(std::string_view setting) {
  std::string label = "hodnota položky '";
  label += setting;
  label += '\'';
  return label;
}

[[noreturn]] void refuseValue(std::string_view fileName, std::string_view label,
                              std::string_view why) {
  std::string problem(label);
  problem += why;
  throwDataLinkError(fileName, problem);
}

// --- FreeTDS -------------------------------------------------------------------------------

std::string portText(int port) {
  char digits[8];
  const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, port);
  (void)ec;
  return std::string(digits, end);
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

// Every value from the file goes in braces, so nothing in it can end the value or start a key of
// its own. FreeTDS ends a braced value at the first "};" and has no escape for it; such a value
// is refused.
void addFreeTdsValue(OdbcStringBuilder& cs, std::string_view key,
                     const std::optional<std::string>& value, std::string_view label,
                     std::string_view fileName) {
  if (!value || value->empty()) return;
  if (value->find("};") != std::string::npos || value->find('\0') != std::string::npos) {
    refuseValue(fileName, label,
                " obsahuje dvojici znaků '};' nebo znak NUL, které ovladač FreeTDS nedokáže "
                "předat");
  }
  cs.braced(key, *value);
}

// --- Windows drivers -----------------------------------------------------------------------

[[noreturn]] void refuseOnDriver(std::string_view fileName, std::string_view setting,
                                 std::string_view driver) {
  std::string problem = "nastavení '";
  problem += setting;
  problem += "' ovladač ";
  problem += driver;
  problem += " nepodporuje; nainstalujte ovladač ";
  problem += kOdbc18Driver;
  throwDataLinkError(fileName, problem);
}

// The Windows drivers take any value in braces but a NUL, which would end the string.
void addWindowsValue(OdbcStringBuilder& cs, std::string_view key,
                     const std::optional<std::string>& value, std::string_view label,
                     std::string_view fileName) {
  if (!value || value->empty()) return;
  if (value->find('\0') != std::string::npos) refuseValue(fileName, label, " obsahuje znak NUL");
  cs.braced(key, *value);
}

// As written: the driver itself knows ".", "(local)", instances, ports and the protocol
// prefixes. Network Library picks the protocol where the Data Source names none.
void addWindowsServer(OdbcStringBuilder& cs, const SqlServerSettings& s, DriverKind kind,
                      std::string_view fileName) {
  std::string server = s.dataSource.empty() ? std::string("(local)") : s.dataSource;
  std::string_view network;
  if (s.networkLibrary && !trimSpaceOrTab(*s.networkLibrary).empty()) {
    const NetworkLibraryRule* library = findNetworkLibrary(trimSpaceOrTab(*s.networkLibrary));
    if (!library) {
      throwDataLinkError(fileName,
                         "Network Library má hodnotu, kterou ovladače nepodporují (podporovány "
                         "jsou DBMSSOCN, DBNMPNTW a DBMSLPCN)");
    }
    const bool hasPrefix = std::any_of(
        std::begin(kProtocolPrefixes), std::end(kProtocolPrefixes),
        [&](std::string_view prefix) { return startsWithIgnoreCase(s.dataSource, prefix); });
    if (hasPrefix) {
      // The Data Source's own protocol wins.
    } else if ((kind & kNetworkKeywordDrivers) != 0) {
      network = library->library;
    } else {
      server = std::string(library->prefix) + server;
    }
  }
  addWindowsValue(cs, "SERVER", server, "hodnota položky 'Data Source'", fileName);
  if (!network.empty()) cs.plain("Network", network);
}

void addWindowsEncryption(OdbcStringBuilder& cs, const SqlServerSettings& s, DriverKind kind,
                          std::string_view driver, std::string_view fileName) {
  const EncryptionItems items = windowsEncryption(s, kind);
  if (!items.refused.empty()) refuseOnDriver(fileName, items.refused, driver);
  if (!items.encrypt.empty()) cs.plain("Encrypt", items.encrypt);
  if (!items.trust.empty()) cs.plain("TrustServerCertificate", items.trust);
}

// What a keyword is given for a value that is not blank, or nothing when its form leaves the
// setting out.
std::optional<std::string> keywordValue(ValueForm form, const std::string& value) {
  const std::string_view trimmed = trimSpaceOrTab(value);
  switch (form) {
    case ValueForm::Braced:
      return value;
    case ValueForm::YesWhenTrue:
      if (!equalsOneOfIgnoreCase(trimmed, {"true", "yes", "1"})) return std::nullopt;
      return "Yes";
    case ValueForm::DisabledWhenFalse:
      if (!equalsOneOfIgnoreCase(trimmed, {"false", "no", "0"})) return std::nullopt;
      return "Disabled";
    case ValueForm::NotReadWrite:
      if (equalsIgnoreCase(trimmed, "ReadWrite")) return std::nullopt;
      return value;
  }
  return std::nullopt;
}

void addWindowsKeywords(OdbcStringBuilder& cs, const SqlServerSettings& s, DriverKind kind,
                        std::string_view driver, std::string_view fileName) {
  for (const WindowsKeyword& k : windowsKeywords()) {
    const std::optional<std::string>& value = s.*k.field;
    if (!value || trimSpaceOrTab(*value).empty()) continue;
    const std::optional<std::string> text = keywordValue(k.form, *value);
    if (!text) continue;
    if ((k.drivers & kind) == 0) {
      if (k.missing == Missing::Refuse) refuseOnDriver(fileName, k.setting, driver);
      continue;
    }
    if (k.form == ValueForm::Braced || k.form == ValueForm::NotReadWrite) {
      addWindowsValue(cs, k.odbcKey, text, settingLabel(k.setting), fileName);
    } else {
      cs.plain(k.odbcKey, *text);
    }
  }
}

// --- MSDASQL -------------------------------------------------------------------------------

void addMsdasqlValue(OdbcStringBuilder& cs, std::string_view key, std::string_view value,
                     std::string_view label, OdbcQuoting quoting, std::string_view fileName) {
  if (value.find('\0') != std::string_view::npos)
    refuseValue(fileName, label, " obsahuje znak NUL");
  if (!braceOdbcValue(value, quoting)) {
    refuseValue(fileName, label,
                " obsahuje dvojici znaků '};', kterou ovladač FreeTDS nedokáže předat");
  }
  cs.braced(key, value);
}

}  // namespace

std::optional<std::string> braceOdbcValue(std::string_view value, OdbcQuoting quoting) {
  if (quoting == OdbcQuoting::FreeTds && value.find("};") != std::string_view::npos)
    return std::nullopt;
  return braces(value, quoting);
}

std::string freeTdsConnectionString(const SqlServerSettings& s, std::string_view fileName) {
  OdbcStringBuilder cs(OdbcQuoting::FreeTds);
  cs.plain("DRIVER", "FreeTDS");
  // A braced value is never last: there FreeTDS would keep the brace.
  const ServerAddress address = freeTdsAddress(s.dataSource, fileName);
  addFreeTdsValue(cs, "Server", address.server, "hodnota položky 'Data Source'", fileName);
  if (address.port) cs.plain("Port", portText(*address.port));
  addFreeTdsValue(cs, "Database", s.database, "hodnota položky 'Initial Catalog'", fileName);
  if (s.trusted) {
    // The driver ignores UID and PWD then; leaving them out keeps the password out of the string.
    cs.plain("Trusted_Connection", "Yes");
  } else {
    addFreeTdsValue(cs, "UID", s.user, "hodnota položky 'User ID'", fileName);
    addFreeTdsValue(cs, "PWD", s.password, "heslo (Password)", fileName);
  }
  if (s.encrypt) cs.plain("Encryption", *s.encrypt ? "require" : "off");
  for (const FreeTdsKeyword& k : freeTdsKeywords())
    addFreeTdsValue(cs, k.odbcKey, s.*k.field, settingLabel(k.setting), fileName);
  // Without 7.4 a failed login falls back to a 5.0 login that can hang past the timeout.
  cs.plain("TDS_Version", "7.4");
  cs.plain("ClientCharset", "UTF-8");
  return cs.take(fileName);
}

std::string windowsConnectionString(const SqlServerSettings& s, std::string_view driver,
                                    std::string_view fileName) {
  const DriverKind kind = driverKind(driver);
  OdbcStringBuilder cs(OdbcQuoting::Standard);
  cs.braced("DRIVER", driver);
  addWindowsServer(cs, s, kind, fileName);
  addWindowsValue(cs, "DATABASE", s.database, "hodnota položky 'Initial Catalog'", fileName);
  if (!s.trusted) {
    addWindowsValue(cs, "UID", s.user, "hodnota položky 'User ID'", fileName);
    addWindowsValue(cs, "PWD", s.password, "heslo (Password)", fileName);
  }
  addWindowsEncryption(cs, s, kind, driver, fileName);
  addWindowsKeywords(cs, s, kind, driver, fileName);
  // Last and never braced: some driver managers keep the closing brace of a last value.
  cs.plain("Trusted_Connection", s.trusted ? "Yes" : "No");
  return cs.take(fileName);
}

MsdasqlConnection msdasqlConnectionString(const MsdasqlSettings& s, OdbcQuoting quoting,
                                          std::string_view fileName) {
  if (s.extendedProperties.find('\0') != std::string::npos) {
    throwDataLinkError(fileName, "hodnota položky 'Extended Properties' obsahuje znak NUL");
  }
  const auto items =
      splitWrittenOdbcString(s.extendedProperties, quoting, fileName, "Extended Properties");
  auto named = [&](std::initializer_list<std::string_view> keys) -> const std::string* {
    for (const auto& [key, value] : items) {
      if (equalsOneOfIgnoreCase(key, keys)) return &value;
    }
    return nullptr;
  };

  MsdasqlConnection c;
  OdbcStringBuilder cs(quoting, s.extendedProperties);
  if (const std::string* dsn = named({"DSN"})) {
    c.dsn = *dsn;
  } else if (const std::string* driver = named({"DRIVER"})) {
    c.driver = *driver;
  } else if (const std::string* file = named({"FILEDSN"})) {
    c.fileDsn = *file;
  } else if (!s.dataSource.empty()) {
    // Plain, as the provider writes it: a DSN name cannot hold the characters braces would guard.
    if (s.dataSource.find_first_of(std::string_view(";{}\0", 4)) != std::string::npos) {
      throwDataLinkError(fileName,
                         "název DSN v položce Data Source obsahuje znak ';', '{' nebo '}', který "
                         "název zdroje dat ODBC mít nesmí");
    }
    c.dsn = s.dataSource;
    cs.plain("DSN", s.dataSource);
  } else {
    throwDataLinkError(fileName,
                       "zprostředkovatel MSDASQL vyžaduje název zdroje dat ODBC (DSN) v položce "
                       "Data Source nebo připojovací řetězec ODBC v položce Extended Properties");
  }
  auto own = [&](const std::optional<std::string>& value,
                 std::initializer_list<std::string_view> keys, std::string_view key,
                 std::string_view label) {
    if (!value || value->empty() || named(keys)) return;
    addMsdasqlValue(cs, key, *value, label, quoting, fileName);
  };
  own(s.user, {"UID"}, "UID", "hodnota položky 'User ID'");
  own(s.password, {"PWD", "Password"}, "PWD", "heslo (Password)");
  own(s.catalog, {"DATABASE"}, "DATABASE", "hodnota položky 'Initial Catalog'");
  if (quoting == OdbcQuoting::FreeTds) {
    // Without 7.4 a failed login falls back to a 5.0 login that can hang past the timeout.
    if (!named({"TDS_Version"})) cs.plain("TDS_Version", "7.4");
    if (!named({"ClientCharset"})) cs.plain("ClientCharset", "UTF-8");
  }
  c.connectionString = cs.take(fileName);
  return c;
}
}  // namespace vx
