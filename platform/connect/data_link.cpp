// Data-link files: decoding, the settings for the SQL Server driver, and the platform's format.
#include "platform/connect/data_link.h"

#include <array>
#include <charconv>
#include <initializer_list>
#include <system_error>

#include "platform/base/ascii_case.h"
#include "platform/base/unicode.h"
#include "platform/connect/driver_rules.h"
#include "platform/connect/sql_server_driver.h"
#include "platform/locale/code_page.h"
#include "platform/locale/regional_settings.h"
#include "platform/os/files.h"

namespace vx {

namespace {

constexpr std::string_view kCommentLine = "; Everything after this line is an OLE DB initstring";

[[noreturn]] void throwFileError(std::string_view path, std::string_view action,
                                 std::string_view reason) {
  std::string message = "Soubor připojení '";
  message += path;
  message += "' nelze ";
  message += action;
  message += ": ";
  message += reason;
  throw DataLinkError(message);
}

// True for text whose first two characters are ASCII in UTF-16 without a byte-order mark: the
// file must start with "[oledb]" or blanks, so a byte-order mark is the only thing missing.
bool looksLikeUtf16WithoutBom(std::string_view bytes) {
  if (bytes.size() < 4 || bytes.size() % 2 != 0) return false;
  auto asciiUnit = [&](std::size_t i, bool bigEndian) {
    const auto lead = static_cast<unsigned char>(bytes[i + (bigEndian ? 0 : 1)]);
    const auto low = static_cast<unsigned char>(bytes[i + (bigEndian ? 1 : 0)]);
    return lead == 0 && low != 0 && low < 0x80;
  };
  for (bool bigEndian : {false, true}) {
    if (asciiUnit(0, bigEndian) && asciiUnit(2, bigEndian)) return true;
  }
  return false;
}

constexpr std::string_view kNotEditorsEncoding =
    ", ne tak, jak ho ukládá systémový editor připojení (UTF-16 LE se značkou pořadí bajtů); "
    "uložte ho v tomto kódování";

std::string decodeFileText(std::string_view bytes, std::string_view fileName) {
  std::string text;
  if (bytes.starts_with("\xFE\xFF")) {
    throwDataLinkError(fileName, "soubor je uložen v kódování UTF-16 big-endian" +
                                     std::string(kNotEditorsEncoding));
  }
  if (!bytes.starts_with("\xFF\xFE") && looksLikeUtf16WithoutBom(bytes)) {
    throwDataLinkError(fileName, "soubor je uložen v kódování UTF-16 bez značky pořadí bajtů" +
                                     std::string(kNotEditorsEncoding));
  }
  if (bytes.starts_with("\xFF\xFE")) {
    bytes.remove_prefix(2);
    if (bytes.size() % 2 != 0) throwDataLinkError(fileName, "text v UTF-16 má lichý počet bajtů");
    if (!unicode::appendUtf16LeAsUtf8(text, bytes)) {
      throwDataLinkError(fileName, "text v UTF-16 obsahuje neplatný znak");
    }
  } else if (bytes.starts_with("\xEF\xBB\xBF")) {
    bytes.remove_prefix(3);
    if (!unicode::isValidUtf8(bytes))
      throwDataLinkError(fileName, "text označený jako UTF-8 není platné UTF-8");
    text = bytes;
  } else if (unicode::isValidUtf8(bytes)) {
    text = bytes;
  } else {
    // Tools that write "ANSI" use the workstation's code page, as Windows reads such files.
    try {
      text = ansiToUtf8(bytes, processRegionalSettings().ansiCodePage);
    } catch (const EConvertError&) {
      throwDataLinkError(fileName, "text nelze převést z kódové stránky systému");
    }
  }
  if (text.find('\0') != std::string::npos)
    throwDataLinkError(fileName, "soubor obsahuje znak NUL");
  return text;
}

// --- Settings ------------------------------------------------------------------------------

enum Field : std::size_t {
  kProvider,
  kDataSource,
  kNetworkAddress,
  kCatalog,
  kUserId,
  kPassword,
  kIntegrated,
  kTimeout,
  kEncryption,
  kAppName,
  kWorkstation,
  kPacketSize,
  kLanguage,
  kIntent,
  kMars,
  kServerSpn,
  kAttachFile,
  kTrustCertificate,
  kHostNameInCertificate,
  kExtended,
  kNetworkLibrary,
  kFailoverPartner,
  kFailoverPartnerSpn,
  kMultiSubnetFailover,
  kConnectRetryCount,
  kConnectRetryInterval,
  kNetworkIpResolution,
  kAuthentication,
  kServerCertificate,
  kOldPassword,
  kAccessToken,
  kDropped,  // read and left out on purpose: see kSettings
  kFieldCount
};

struct Alias {
  std::string_view keyword;
  Field field;
};

// Every data-link setting of the SQL Server providers and its fate. A field goes to the
// driver's keyword or a connection attribute (driver_rules.cpp has which driver takes which,
// and what a driver without it does); kDropped ones change nothing the program does:
// they concern how OLE DB or ADO keep the file or describe results, and the program reads text
// as Unicode, prepares no statements and sets each command's own time limit. Keywords not listed
// are ignored, as before.
constexpr Alias kSettings[] = {
    {"Provider", kProvider},
    {"Data Source", kDataSource},
    {"Server", kDataSource},
    {"Network Address", kNetworkAddress},
    {"Address", kNetworkAddress},
    {"Addr", kNetworkAddress},
    {"Network Library", kNetworkLibrary},
    {"Initial Catalog", kCatalog},
    {"Database", kCatalog},
    {"User ID", kUserId},
    {"Password", kPassword},
    {"Integrated Security", kIntegrated},
    {"Connect Timeout", kTimeout},
    {"Use Encryption for Data", kEncryption},
    {"Trust Server Certificate", kTrustCertificate},
    {"Host Name In Certificate", kHostNameInCertificate},
    {"Server Certificate", kServerCertificate},
    {"Application Name", kAppName},
    {"Workstation ID", kWorkstation},
    {"Packet Size", kPacketSize},
    {"Current Language", kLanguage},
    {"Application Intent", kIntent},
    {"MARS Connection", kMars},
    {"Server SPN", kServerSpn},
    {"Initial File Name", kAttachFile},
    {"Extended Properties", kExtended},
    {"Failover Partner", kFailoverPartner},
    {"Failover Partner SPN", kFailoverPartnerSpn},
    {"MultiSubnetFailover", kMultiSubnetFailover},
    {"Connect Retry Count", kConnectRetryCount},
    {"Connect Retry Interval", kConnectRetryInterval},
    {"Transparent Network IP Resolution", kNetworkIpResolution},
    {"Authentication", kAuthentication},
    {"Old Password", kOldPassword},
    {"Access Token", kAccessToken},
    // How the file is kept: the program never writes the settings back.
    {"Persist Security Info", kDropped},
    {"Persist Encrypted", kDropped},
    // Code-page translation of char data: the program reads every text as Unicode.
    {"Auto Translate", kDropped},
    // Prepared statements: the program prepares none.
    {"Use Procedure for Prepare", kDropped},
    // Describing results (collation tags, old type names, FMTONLY): the program reads its own
    // column types.
    {"Tag with column collation when possible", kDropped},
    {"DataTypeCompatibility", kDropped},
    {"Use FMTONLY", kDropped},
    // Sorting and conversion locale: the program converts with the workstation's settings.
    {"Locale Identifier", kDropped},
    // Command time limit: each command sets its own (30 s).
    {"General Timeout", kDropped},
    // ADO and OLE DB services: prompting, pooling, access mode, a replication login flag.
    {"Prompt", kDropped},
    {"Mode", kDropped},
    {"OLE DB Services", kDropped},
    {"Window Handle", kDropped},
    {"Asynchronous Processing", kDropped},
    {"Replication server name connect option", kDropped},
};

// The keys of the SQL Server providers' provider string (their Extended Properties) and the
// settings they stand for; Trusted_Connection is read apart.
constexpr Alias kProviderStringKeys[] = {
    {"Server", kDataSource},
    {"Address", kNetworkAddress},
    {"Addr", kNetworkAddress},
    {"Network", kNetworkLibrary},
    {"Net", kNetworkLibrary},
    {"Database", kCatalog},
    {"UID", kUserId},
    {"PWD", kPassword},
    {"Timeout", kTimeout},
    {"Encrypt", kEncryption},
    {"TrustServerCertificate", kTrustCertificate},
    {"HostNameInCertificate", kHostNameInCertificate},
    {"ServerCertificate", kServerCertificate},
    {"APP", kAppName},
    {"WSID", kWorkstation},
    {"PacketSize", kPacketSize},
    {"Language", kLanguage},
    {"ApplicationIntent", kIntent},
    {"MARS_Connection", kMars},
    {"MarsConn", kMars},
    {"ServerSPN", kServerSpn},
    {"AttachDBFileName", kAttachFile},
    {"Failover_Partner", kFailoverPartner},
    {"FailoverPartner", kFailoverPartner},
    {"FailoverPartnerSPN", kFailoverPartnerSpn},
    {"MultiSubnetFailover", kMultiSubnetFailover},
    {"ConnectRetryCount", kConnectRetryCount},
    {"ConnectRetryInterval", kConnectRetryInterval},
    {"TransparentNetworkIPResolution", kNetworkIpResolution},
    {"Authentication", kAuthentication},
    {"AutoTranslate", kDropped},
    {"UseProcForPrepare", kDropped},
    {"QuotedId", kDropped},
    {"AnsiNPW", kDropped},
    {"Regional", kDropped},
};

std::optional<int> parseTimeout(const std::optional<std::string>& value,
                                std::string_view fileName) {
  if (!value) return std::nullopt;
  const std::string_view text = trimSpaceOrTab(*value);
  if (text.empty()) return std::nullopt;
  int seconds = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  if (ec != std::errc() || end != text.data() + text.size() || seconds < 0) {
    throwDataLinkError(fileName, "Connect Timeout není celé nezáporné číslo");
  }
  return seconds;
}

std::string canonicalProvider(std::string_view provider) {
  provider = trimSpaceOrTab(provider);
  if (provider.size() > 2 && provider.ends_with(".1")) provider.remove_suffix(2);
  std::string upper(provider);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

}  // namespace

DataLink parseDataLink(std::string_view fileBytes, std::string_view fileName) {
  if (fileBytes.empty()) throwDataLinkError(fileName, "soubor je prázdný");
  const std::string text = decodeFileText(fileBytes, fileName);

  bool headerSeen = false;
  bool anyContent = false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    const std::string_view line = trimSpaceOrTab(std::string_view(text).substr(pos, end - pos));
    pos = end;
    if (pos < text.size() && text[pos++] == '\r' && pos < text.size() && text[pos] == '\n') ++pos;

    if (line.empty()) continue;
    anyContent = true;
    if (!headerSeen) {
      if (!equalsIgnoreCase(line, "[oledb]")) throwDataLinkError(fileName, "chybí řádek [oledb]");
      headerSeen = true;
      continue;
    }
    if (line.front() == ';') continue;
    return parseInitString(line, fileName);
  }
  if (!anyContent) throwDataLinkError(fileName, "soubor je prázdný");
  throwDataLinkError(fileName, "za řádkem [oledb] chybí připojovací řetězec");
}

DataLink readDataLink(const std::string& path) {
  std::string bytes;
  try {
    bytes = files::readFile(path, files::Sharing::Any);
  } catch (const files::FileError& e) {
    throwFileError(path, e.stage() == files::Stage::Open ? "otevřít" : "přečíst", e.what());
  }
  return parseDataLink(bytes, path);
}

namespace {

using Fields = std::array<std::optional<std::string>, kFieldCount>;

Fields fieldsOf(const DataLink& link) {
  Fields fields;
  for (const auto& [keyword, value] : link.properties) {
    const std::string_view key = trimSpaceOrTab(keyword);
    for (const auto& alias : kSettings) {
      if (equalsIgnoreCase(key, alias.keyword)) fields[alias.field] = value;
    }
  }
  return fields;
}

// Reads the SQL Server providers' provider string (their Extended Properties, ODBC syntax) into
// the settings the data link leaves unset or empty. Throws DataLinkError for a string the rule
// cannot read or a key the providers do not know.
void applyProviderString(Fields& fields, std::string_view fileName) {
  const std::string text(trimSpaceOrTab(fields[kExtended].value_or("")));
  if (text.empty()) return;
  std::size_t number = 0;
  for (auto& [key, value] :
       splitWrittenOdbcString(text, OdbcQuoting::Standard, fileName, "Extended Properties")) {
    ++number;
    auto fill = [&](Field f, std::string v) {
      if (!fields[f] || fields[f]->empty()) fields[f] = std::move(v);
    };
    if (equalsIgnoreCase(key, "Trusted_Connection")) {
      if (isIntegratedLogin(value)) fill(kIntegrated, "SSPI");
      continue;
    }
    const Alias* known = nullptr;
    for (const Alias& alias : kProviderStringKeys) {
      if (equalsIgnoreCase(key, alias.keyword)) known = &alias;
    }
    if (!known) {
      throwDataLinkError(fileName, "hodnota položky 'Extended Properties' má v položce č. " +
                                       std::to_string(number) +
                                       " klíč, který zprostředkovatel nezná");
    }
    if (known->field != kDropped) fill(known->field, std::move(value));
  }
}

// The settings that go to the driver as the file writes them (absent or empty: not given).
constexpr std::pair<Field, SqlServerSetting> kPassedAsWritten[] = {
    {kCatalog, &SqlServerSettings::database},
    {kUserId, &SqlServerSettings::user},
    {kPassword, &SqlServerSettings::password},
    {kAppName, &SqlServerSettings::appName},
    {kWorkstation, &SqlServerSettings::workstation},
    {kPacketSize, &SqlServerSettings::packetSize},
    {kLanguage, &SqlServerSettings::language},
    {kIntent, &SqlServerSettings::intent},
    {kMars, &SqlServerSettings::mars},
    {kServerSpn, &SqlServerSettings::serverSpn},
    {kAttachFile, &SqlServerSettings::attachFile},
    {kHostNameInCertificate, &SqlServerSettings::hostNameInCertificate},
    {kNetworkLibrary, &SqlServerSettings::networkLibrary},
    {kFailoverPartner, &SqlServerSettings::failoverPartner},
    {kFailoverPartnerSpn, &SqlServerSettings::failoverPartnerSpn},
    {kMultiSubnetFailover, &SqlServerSettings::multiSubnetFailover},
    {kConnectRetryCount, &SqlServerSettings::connectRetryCount},
    {kConnectRetryInterval, &SqlServerSettings::connectRetryInterval},
    {kNetworkIpResolution, &SqlServerSettings::networkIpResolution},
    {kAuthentication, &SqlServerSettings::authentication},
    {kServerCertificate, &SqlServerSettings::serverCertificate},
    {kOldPassword, &SqlServerSettings::oldPassword},
    {kAccessToken, &SqlServerSettings::accessToken},
};

// The settings for the SQL Server driver, the login and encryption values checked. Throws
// DataLinkError for a value the providers do not know.
SqlServerSettings sqlServerSettings(const Fields& fields, const std::string& provider,
                                    std::string_view fileName) {
  SqlServerSettings sql;
  sql.provider = provider;
  sql.dataSource =
      withNetworkAddress(fields[kDataSource].value_or(""), fields[kNetworkAddress].value_or(""));
  if (fields[kIntegrated]) {
    const std::string_view v = trimSpaceOrTab(*fields[kIntegrated]);
    if (isIntegratedLogin(v)) {
      sql.trusted = true;
    } else if (!v.empty() && !equalsOneOfIgnoreCase(v, {"false", "no"})) {
      throwDataLinkError(fileName, "Integrated Security má neznámou hodnotu (očekává se SSPI)");
    }
  }
  if (fields[kEncryption]) {
    const std::string_view v = trimSpaceOrTab(*fields[kEncryption]);
    if (equalsOneOfIgnoreCase(v, {"true", "yes", "mandatory", "strict"})) {
      sql.encrypt = true;
      sql.strictEncryption = equalsOneOfIgnoreCase(v, {"strict"});
    } else if (equalsOneOfIgnoreCase(v, {"false", "no", "optional"})) {
      sql.encrypt = false;
    } else if (!v.empty()) {
      throwDataLinkError(
          fileName, "Use Encryption for Data má neznámou hodnotu (očekává se True nebo False)");
    }
  }
  if (fields[kTrustCertificate]) {
    const std::string_view v = trimSpaceOrTab(*fields[kTrustCertificate]);
    if (equalsOneOfIgnoreCase(v, {"true", "yes"})) {
      sql.trustServerCertificate = true;
    } else if (!v.empty() && !equalsOneOfIgnoreCase(v, {"false", "no"})) {
      throwDataLinkError(
          fileName, "Trust Server Certificate má neznámou hodnotu (očekává se True nebo False)");
    }
  }
  for (const auto& [field, setting] : kPassedAsWritten) {
    if (fields[field] && !fields[field]->empty()) sql.*setting = fields[field];
  }
  return sql;
}

}  // namespace

OdbcConnectSettings msdasqlToOdbc(const DataLink& link, std::string_view fileName,
                                  OdbcQuoting quoting) {
  const Fields fields = fieldsOf(link);
  OdbcConnectSettings settings;
  settings.loginTimeoutSeconds = parseTimeout(fields[kTimeout], fileName);
  MsdasqlSettings msdasql;
  msdasql.extendedProperties = trimSpaceOrTab(fields[kExtended].value_or(""));
  msdasql.dataSource = trimSpaceOrTab(fields[kDataSource].value_or(""));
  msdasql.user = fields[kUserId];
  msdasql.password = fields[kPassword];
  msdasql.catalog = fields[kCatalog];
  MsdasqlConnection c = msdasqlConnectionString(msdasql, quoting, fileName);
  settings.secrets = connectionSecrets(c.connectionString, quoting, fields[kPassword]);
  settings.connectionString = std::move(c.connectionString);
  settings.driver = std::move(c.driver);
  settings.dsn = std::move(c.dsn);
  settings.fileDsn = std::move(c.fileDsn);
  return settings;
}

OdbcConnectSettings dataLinkToOdbc(const DataLink& link, std::string_view fileName) {
  Fields fields = fieldsOf(link);
  if (!fields[kProvider] || trimSpaceOrTab(*fields[kProvider]).empty()) {
    throwDataLinkError(fileName, "chybí zprostředkovatel (Provider)");
  }
  const std::string provider = canonicalProvider(*fields[kProvider]);
  if (provider == "MSDASQL") return msdasqlToOdbc(link, fileName, platformOdbcQuoting());

  OdbcConnectSettings settings;
  settings.loginTimeoutSeconds = parseTimeout(fields[kTimeout], fileName);

  if (!findProviderRule(provider)) {
    throwDataLinkError(fileName,
                       "zprostředkovatel není podporován; podporováni jsou SQLOLEDB, SQLNCLI, "
                       "SQLNCLI10, SQLNCLI11, MSOLEDBSQL, MSOLEDBSQL19 a MSDASQL");
  }

  applyProviderString(fields, fileName);
  const SqlServerSettings sql = sqlServerSettings(fields, provider, fileName);
  DriverConnection connection = sqlServerConnection(sql, fileName);
  settings.driver = std::move(connection.driver);
  settings.wantedDriver = std::move(connection.wantedDriver);
  settings.packetSize = connection.packetSize;
  settings.secrets =
      connectionSecrets(connection.connectionString, platformOdbcQuoting(), sql.password);
  settings.connectionString = std::move(connection.connectionString);
  return settings;
}

bool isIntegratedLogin(std::string_view value) {
  return equalsOneOfIgnoreCase(trimSpaceOrTab(value), {"SSPI", "true", "yes"});
}

std::string OdbcConnectSettings::redacted(OdbcQuoting quoting) const {
  return redactedConnectionString(connectionString, quoting);
}

OdbcConnectSettings readDataLinkFile(const std::string& path) {
  return dataLinkToOdbc(readDataLink(path), path);
}

OdbcConnectSettings resolveConnectionString(std::string_view adoConnectionString) {
  if (trimSpaceOrTab(adoConnectionString).empty())
    throwDataLinkError({}, "připojovací řetězec je prázdný");
  const DataLink link = parseInitString(adoConnectionString, {});
  if (const auto file = link.get("File Name")) {
    if (file->empty()) throwDataLinkError({}, "položka FILE NAME neobsahuje cestu");
    return readDataLinkFile(*file);
  }
  return dataLinkToOdbc(link, {});
}

namespace {

// The file's bytes as the system's editor writes them.
std::string dataLinkFileBytes(const std::string& path, const DataLink& link) {
  std::string text = "[oledb]\r\n";
  text += kCommentLine;
  text += "\r\n";
  text += serializeInitString(link);
  text += "\r\n";
  std::string bytes = "\xFF\xFE";
  if (!unicode::appendUtf8AsUtf16Le(bytes, text))
    throwDataLinkError(path, "text k zápisu není platné UTF-8");
  return bytes;
}

}  // namespace

void writeDataLinkFile(const std::string& path, const DataLink& link) {
  const std::string bytes = dataLinkFileBytes(path, link);
  try {
    files::replaceFile(path, bytes, true);
  } catch (const files::FileError& e) {
    throwFileError(path, "zapsat", e.what());
  }
}

bool createDataLinkFile(const std::string& path, const DataLink& link) {
  return files::writeNewFile(path, dataLinkFileBytes(path, link), true);
}

}  // namespace vx
