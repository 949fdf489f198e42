// The tables of what each SQL Server provider and driver does with a data link's settings.
#include "platform/connect/driver_rules.h"

#include "platform/base/ascii_case.h"

namespace vx {

namespace {

struct DriverName {
  std::string_view name;
  DriverKind kind;
};

constexpr DriverName kDrivers[] = {
    {kLegacyDriver, kLegacyKind},
    {kNativeClient9Driver, kNativeClient9Kind},
    {kNativeClient10Driver, kNativeClient10Kind},
    {kNativeClient11Driver, kNativeClient11Kind},
    {kOdbc17Driver, kOdbc17Kind},
    {kOdbc18Driver, kOdbc18Kind},
};

constexpr ProviderRule kProviders[] = {
    {"SQLOLEDB", kSqlOledb, kLegacyDriver, {}},
    {"SQLNCLI", kSqlNcli, kNativeClient9Driver, {}},
    {"SQLNCLI10", kSqlNcli10, kNativeClient10Driver, {}},
    {"SQLNCLI11", kSqlNcli11, kNativeClient11Driver, {}},
    {"MSOLEDBSQL", kMsOledbSql, kOdbc17Driver, kOdbc18Driver},
    {"MSOLEDBSQL19", kMsOledbSql19, kOdbc18Driver, kOdbc17Driver},
};

constexpr NetworkLibraryRule kNetworkLibraries[] = {
    {"DBMSSOCN", "tcp:"},
    {"DBNMPNTW", "np:"},
    {"DBMSLPCN", "lpc:"},
};

using S = SqlServerSettings;

constexpr FreeTdsKeyword kFreeTdsKeywords[] = {
    {&S::appName, "Application Name", "APP"},
    {&S::workstation, "Workstation ID", "WSID"},
    {&S::packetSize, "Packet Size", "PacketSize"},
    {&S::language, "Current Language", "Language"},
    {&S::intent, "Application Intent", "ApplicationIntent"},
    {&S::mars, "MARS Connection", "MARS_Connection"},
    {&S::serverSpn, "Server SPN", "ServerSPN"},
    {&S::attachFile, "Initial File Name", "AttachDbFilename"},
};

// A driver and the ones after it.
constexpr unsigned kFromNativeClient9 = kNativeClients | kOdbcDrivers;
constexpr unsigned kFromNativeClient10 = kNativeClient10Kind | kNativeClient11Kind | kOdbcDrivers;
constexpr unsigned kFromNativeClient11 = kNativeClient11Kind | kOdbcDrivers;
using enum Missing;
using enum ValueForm;

// Packet Size goes as a connection attribute on Windows (sql_server_driver.h).
constexpr WindowsKeyword kWindowsKeywords[] = {
    {&S::appName, "Application Name", "APP", kEveryDriver, Drop, Braced},
    {&S::workstation, "Workstation ID", "WSID", kEveryDriver, Drop, Braced},
    {&S::language, "Current Language", "Language", kEveryDriver, Drop, Braced},
    {&S::attachFile, "Initial File Name", "AttachDBFileName", kEveryDriver, Drop, Braced},
    {&S::intent, "Application Intent", "ApplicationIntent", kFromNativeClient11, Refuse,
     NotReadWrite},
    {&S::mars, "MARS Connection", "MARS_Connection", kFromNativeClient9, Drop, YesWhenTrue},
    {&S::serverSpn, "Server SPN", "ServerSPN", kFromNativeClient10, Refuse, Braced},
    {&S::failoverPartner, "Failover Partner", "Failover_Partner", kFromNativeClient9, Refuse,
     Braced},
    {&S::failoverPartnerSpn, "Failover Partner SPN", "FailoverPartnerSPN", kFromNativeClient10,
     Refuse, Braced},
    {&S::multiSubnetFailover, "MultiSubnetFailover", "MultiSubnetFailover", kFromNativeClient11,
     Refuse, YesWhenTrue},
    {&S::hostNameInCertificate, "Host Name In Certificate", "HostnameInCertificate", kOdbc18Kind,
     Refuse, Braced},
    {&S::serverCertificate, "Server Certificate", "ServerCertificate", kOdbc18Kind, Refuse, Braced},
    {&S::authentication, "Authentication", "Authentication", kOdbcDrivers, Refuse, Braced},
    {&S::connectRetryCount, "Connect Retry Count", "ConnectRetryCount", kFromNativeClient11, Drop,
     Braced},
    {&S::connectRetryInterval, "Connect Retry Interval", "ConnectRetryInterval",
     kFromNativeClient11, Drop, Braced},
    {&S::networkIpResolution, "Transparent Network IP Resolution", "TransparentNetworkIPResolution",
     kOdbcDrivers, Drop, DisabledWhenFalse},
    // No driver takes these through the string: a password change, a token login.
    {&S::oldPassword, "Old Password", "", 0, Refuse, Braced},
    {&S::accessToken, "Access Token", "", 0, Refuse, Braced},
};

// --- Encryption ----------------------------------------------------------------------------

// The file's Use Encryption for Data, as bits: not set, False or Optional, True or Mandatory,
// Strict.
enum UseEncryption : unsigned { kUnset = 1, kOff = 2, kOn = 4, kStrict = 8 };
enum class Trust { Any, No, Yes };

constexpr unsigned kOlderProviders = kSqlOledb | kSqlNcli | kSqlNcli10 | kSqlNcli11;
constexpr unsigned kUpTo18 = kOlderProviders | kMsOledbSql;
constexpr unsigned kEveryProvider = kUpTo18 | kMsOledbSql19;

constexpr std::string_view kUse = "Use Encryption for Data";
constexpr std::string_view kTrust = "Trust Server Certificate";

constexpr EncryptionItems refuse(std::string_view setting) {
  return {{}, {}, setting};
}

struct EncryptionRow {
  unsigned providers;  // ProviderKind bits
  unsigned use;        // UseEncryption bits
  Trust trust;
  // "SQL Server"; Native Client and ODBC Driver 17; ODBC Driver 18.
  EncryptionItems legacy, clients, odbc18;
};

// OLE DB 18 and older validate the certificate only when asked to encrypt; ODBC Driver 18
// validates even with Encrypt=no when the server forces encryption, so there "no" needs
// TrustServerCertificate=yes to stay what the provider does. Optional validates a certificate
// the server forces, as only Driver 18 does with "no". The legacy driver has no trust setting.
// {E, T} is Encrypt=E;TrustServerCertificate=T, an empty one left out.
// clang-format off
constexpr EncryptionRow kEncryption[] = {
  // providers      use           trust       "SQL Server"    Native, 17      Driver 18
  {kOlderProviders, kUnset,       Trust::Any, {},             {"no"},         {"no", "yes"}},
  {kMsOledbSql,     kUnset,       Trust::Any, {"no"},         {"no"},         {"no", "yes"}},
  {kUpTo18,         kOff,         Trust::Any, {"no"},         {"no"},         {"no", "yes"}},
  {kUpTo18,         kOn,          Trust::No,  {"yes"},        {"yes", "no"},  {"yes", "no"}},
  {kUpTo18,         kOn,          Trust::Yes, refuse(kTrust), {"yes", "yes"}, {"yes", "yes"}},
  {kMsOledbSql19,   kUnset | kOn, Trust::No,  {"yes"},        {"yes"},        {"yes"}},
  {kMsOledbSql19,   kUnset | kOn, Trust::Yes, refuse(kTrust), {"yes", "yes"}, {"yes", "yes"}},
  {kMsOledbSql19,   kOff,         Trust::No,  refuse(kUse),   refuse(kUse),   {"no"}},
  {kMsOledbSql19,   kOff,         Trust::Yes, refuse(kUse),   refuse(kUse),   {"no", "yes"}},
  {kEveryProvider,  kStrict,      Trust::No,  refuse(kUse),   refuse(kUse),   {"strict"}},
  {kEveryProvider,  kStrict,      Trust::Yes, refuse(kUse),   refuse(kUse),   {"strict", "yes"}},
};
// clang-format on

constexpr bool matches(const EncryptionRow& row, unsigned provider, unsigned use, bool trust) {
  return (row.providers & provider) != 0 && (row.use & use) != 0 &&
         (row.trust == Trust::Any || (row.trust == Trust::Yes) == trust);
}

constexpr bool everyCaseHasOneRow() {
  for (unsigned provider = kSqlOledb; provider <= kMsOledbSql19; provider <<= 1) {
    for (unsigned use = kUnset; use <= kStrict; use <<= 1) {
      for (bool trust : {false, true}) {
        int rows = 0;
        for (const EncryptionRow& row : kEncryption) rows += matches(row, provider, use, trust);
        if (rows != 1) return false;
      }
    }
  }
  return true;
}
static_assert(everyCaseHasOneRow(), "the encryption table names each case exactly once");

}  // namespace

DriverKind driverKind(std::string_view driver) {
  for (const DriverName& d : kDrivers) {
    if (d.name == driver) return d.kind;
  }
  return kLegacyKind;
}

const ProviderRule* findProviderRule(std::string_view provider) {
  for (const ProviderRule& rule : kProviders) {
    if (rule.provider == provider) return &rule;
  }
  return nullptr;
}

bool isLocalDb(std::string_view dataSource) {
  return startsWithIgnoreCase(trimSpaceOrTab(dataSource), "(localdb)");
}

const NetworkLibraryRule* findNetworkLibrary(std::string_view library) {
  for (const NetworkLibraryRule& rule : kNetworkLibraries) {
    if (equalsIgnoreCase(library, rule.library)) return &rule;
  }
  return nullptr;
}

std::span<const FreeTdsKeyword> freeTdsKeywords() {
  return kFreeTdsKeywords;
}

std::span<const WindowsKeyword> windowsKeywords() {
  return kWindowsKeywords;
}

EncryptionItems windowsEncryption(const SqlServerSettings& s, DriverKind kind) {
  const ProviderRule* rule = findProviderRule(s.provider);
  const unsigned provider = rule ? rule->kind : kSqlOledb;
  const unsigned use = s.strictEncryption ? kStrict : !s.encrypt ? kUnset : *s.encrypt ? kOn : kOff;
  for (const EncryptionRow& row : kEncryption) {
    if (!matches(row, provider, use, s.trustServerCertificate)) continue;
    return kind == kLegacyKind ? row.legacy : kind == kOdbc18Kind ? row.odbc18 : row.clients;
  }
  return {};  // never: every case has its row
}

}  // namespace vx
