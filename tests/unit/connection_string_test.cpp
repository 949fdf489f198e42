// The ODBC connection strings the program builds: every form, byte for byte.
#include "platform/connect/connection_string.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/connect/data_link.h"
#include "platform/connect/init_string.h"
#include "tests/support/data_link_error_text.h"

namespace vx {
namespace {

using Field = std::optional<std::string> SqlServerSettings::*;

// The driver names go into the expected strings inside DRIVER={...} and into the refusal messages,
// and both are compared byte for byte, so a changed spelling here fails every row that uses it.
constexpr const char* kLegacy = "SQL Server";
constexpr const char* kNc9 = "SQL Native Client";
constexpr const char* kNc10 = "SQL Server Native Client 10.0";
constexpr const char* kNc11 = "SQL Server Native Client 11.0";
constexpr const char* k17 = "ODBC Driver 17 for SQL Server";
constexpr const char* k18 = "ODBC Driver 18 for SQL Server";

// A SQL Server login with a named instance and a port in the Data Source. The password holds ';'
// and '}' on purpose: a string that did not brace it would be split at the ';', and under the
// standard rule its brace has to be doubled, giving {p;a}}ss}. Encryption is left unset, so each
// test chooses it.
SqlServerSettings sqlLogin() {
  SqlServerSettings s;
  s.provider = "SQLOLEDB";
  s.dataSource = "server\\SQL2019,1433";
  s.database = "servis";
  s.user = "sa";
  s.password = "p;a}ss";
  return s;
}

// Leaves all other settings at their defaults, with no user, password or encryption choice. A test
// then sets just the one it is about, and any extra item in the built string comes from that
// setting or from the provider's own default.
SqlServerSettings settings(std::string provider, std::string dataSource) {
  SqlServerSettings s;
  s.provider = std::move(provider);
  s.dataSource = std::move(dataSource);
  return s;
}

// The Windows drivers take the Data Source as written; only an empty one is spelled out.
TEST(ConnectionString, WindowsDataSourceAsWritten) {
  // The list mixes local names, instances, ports, protocol prefixes and a port that is not a
  // number ("h,abc"). None of them may be rewritten or refused: ".\\SQLEXPRESS" stays as it is
  // here, while the FreeTDS string turns the dot into 127.0.0.1.
  for (const char* ds : {".", "(local)", "localhost", "SERVIS-PC", ".\\SQLEXPRESS",
                         "(local)\\SQLEXPRESS", "SERVIS-PC\\SQLEXPRESS,1433", "tcp:10.0.0.5,1433",
                         "np:\\\\SERVIS-PC\\pipe\\sql\\query", "lpc:SERVIS-PC", "h,abc"}) {
    const SqlServerSettings s = settings("SQLOLEDB", ds);
    EXPECT_EQ(windowsConnectionString(s, "SQL Server", "x.udl"),
              std::string("DRIVER={SQL Server};SERVER={") + ds + "};Trusted_Connection=No");
  }
  // dataSource is never assigned, which is the one case where the builder puts in a name of its
  // own, (local). The login is switched to trusted as well, so this also pins
  // Trusted_Connection=Yes without any UID or PWD.
  SqlServerSettings empty;
  empty.provider = "SQLOLEDB";
  empty.trusted = true;
  EXPECT_EQ(windowsConnectionString(empty, "SQL Server", "x.udl"),
            "DRIVER={SQL Server};SERVER={(local)};Trusted_Connection=Yes");
}

// Encryption as each provider does it, on each kind of driver: every cell of docs/connections.md's
// table.
TEST(ConnectionString, WindowsEncryptionAsTheProviderDoesIt) {
  constexpr const char* k18 = "ODBC Driver 18 for SQL Server";
  constexpr const char* k17 = "ODBC Driver 17 for SQL Server";
  constexpr const char* kNc = "SQL Server Native Client 11.0";
  constexpr const char* kLegacy = "SQL Server";
  constexpr const char* kRefused = "!";
  // One cell of the table: what the file says, the driver it meets and what must come out. A null
  // use differs from "False": the setting then stays unset and the provider's own default decides,
  // which is Encrypt=no for MSOLEDBSQL and Encrypt=yes for MSOLEDBSQL19.
  struct Cell {
    const char* use;  // Use Encryption for Data; nullptr when not set
    bool trust;       // Trust Server Certificate
    const char* driver;
    const char* items;  // after SERVER, before Trusted_Connection; "!" for a refusal
  };
  // These cells hold alike for all three older providers. Trust counts only once encryption is on:
  // unset with trust gives plain Encrypt=no on Native Client. Driver 18 gets
  // TrustServerCertificate=yes beside Encrypt=no even when the file does not ask for trust. The
  // cell for the legacy driver with nothing set is left out because the providers differ there; it
  // is checked after the loops.
  const Cell older[] = {
      {nullptr, false, k17, ";Encrypt=no"},
      {nullptr, true, kNc, ";Encrypt=no"},
      {"False", true, k17, ";Encrypt=no"},
      {nullptr, false, k18, ";Encrypt=no;TrustServerCertificate=yes"},
      {"False", false, k18, ";Encrypt=no;TrustServerCertificate=yes"},
      {"False", false, kLegacy, ";Encrypt=no"},
      {"True", false, k17, ";Encrypt=yes;TrustServerCertificate=no"},
      {"True", false, kNc, ";Encrypt=yes;TrustServerCertificate=no"},
      {"True", false, k18, ";Encrypt=yes;TrustServerCertificate=no"},
      {"True", false, kLegacy, ";Encrypt=yes"},
      {"True", true, k17, ";Encrypt=yes;TrustServerCertificate=yes"},
      {"True", true, kNc, ";Encrypt=yes;TrustServerCertificate=yes"},
      {"True", true, k18, ";Encrypt=yes;TrustServerCertificate=yes"},
      {"True", true, kLegacy, kRefused},
  };
  // Version 19 encrypts unless told otherwise, so an unset value gives Encrypt=yes. Optional and
  // Strict get a string only on driver 18 and are refused on the others listed. Unlike with the
  // older providers, trust is written out even beside Encrypt=no.
  const Cell version19[] = {
      {nullptr, false, k18, ";Encrypt=yes"},
      {"Mandatory", true, k18, ";Encrypt=yes;TrustServerCertificate=yes"},
      {"Optional", false, k18, ";Encrypt=no"},
      {"Optional", true, k18, ";Encrypt=no;TrustServerCertificate=yes"},
      {"Strict", false, k18, ";Encrypt=strict"},
      {nullptr, false, kLegacy, ";Encrypt=yes"},
      {nullptr, true, kLegacy, kRefused},
      {"Optional", false, kLegacy, kRefused},
      {"Strict", false, kLegacy, kRefused},
      {"Strict", false, k17, kRefused},
      {"Optional", true, k17, kRefused},
      {"Mandatory", true, k17, ";Encrypt=yes;TrustServerCertificate=yes"},
  };
  // Turns a cell into settings, then expects either a refusal or the exact string. The trace names
  // provider, setting, trust and driver, because one failing line in here serves every cell of
  // both tables.
  auto check = [](const char* provider, const Cell& c) {
    SqlServerSettings s = settings(provider, "h");
    if (c.use) {
      const std::string_view use = c.use;
      // True, Mandatory and Strict all switch encryption on; Strict also sets its own flag, since
      // encrypt alone cannot tell it from Mandatory. When use is null this block is skipped and
      // encrypt stays unset, which must not be confused with false.
      s.encrypt = use != "False" && use != "Optional";
      s.strictEncryption = use == "Strict";
    }
    s.trustServerCertificate = c.trust;
    const std::string trace = std::string(provider) + " " + (c.use ? c.use : "-") + " " +
                              (c.trust ? "trust" : "") + " " + c.driver;
    if (std::string_view(c.items) == kRefused) {
      // A try block is used instead of EXPECT_THROW because the message matters too: it has to
      // tell the user which driver to install. Only that advice is matched, as the refused setting
      // changes from cell to cell.
      try {
        windowsConnectionString(s, c.driver, "x.udl");
        ADD_FAILURE() << trace << ": not refused";
      } catch (const DataLinkError& e) {
        EXPECT_NE(std::string(e.what()).find("nainstalujte ovladač ODBC Driver 18 for SQL Server"),
                  std::string::npos)
            << trace << ": " << e.what();
      }
      // A refused cell has no string to compare. Going on would call the builder again outside the
      // try, and its exception would end the whole test instead of just this cell.
      return;
    }
    EXPECT_EQ(
        windowsConnectionString(s, c.driver, "x.udl"),
        std::string("DRIVER={") + c.driver + "};SERVER={h}" + c.items + ";Trusted_Connection=No")
        << trace;
  };
  for (const char* provider : {"SQLOLEDB", "SQLNCLI11", "MSOLEDBSQL"}) {
    for (const Cell& c : older) check(provider, c);
  }
  for (const Cell& c : version19) check("MSOLEDBSQL19", c);
  // The legacy driver gets nothing when an older provider's file says nothing, as before.
  EXPECT_EQ(windowsConnectionString(settings("SQLOLEDB", "h"), kLegacy, "x.udl"),
            "DRIVER={SQL Server};SERVER={h};Trusted_Connection=No");
  // The same driver and an equally silent file, but this provider does get an explicit Encrypt=no.
  // That difference is why neither result could stand in the shared table.
  EXPECT_EQ(windowsConnectionString(settings("MSOLEDBSQL", "h"), kLegacy, "x.udl"),
            "DRIVER={SQL Server};SERVER={h};Encrypt=no;Trusted_Connection=No");
}

// Network Library as each driver takes it; a protocol the Data Source names itself wins.
TEST(ConnectionString, NetworkLibraryAsEachDriverTakesIt) {
  // Here items starts with SERVER, unlike in the other tables, because the library can change the
  // server value itself. The legacy and Native Client drivers get a separate Network item, with
  // the name put in capitals (dbnmpntw becomes DBNMPNTW). Drivers 17 and 18 get a prefix instead:
  // tcp:, np: or lpc:. With "tcp:h,1433" neither is added, even though the library asks for named
  // pipes.
  const struct {
    const char* library;
    const char* dataSource;
    const char* driver;
    const char* items;
  } cases[] = {
      {"DBMSSOCN", "h", "SQL Server", ";SERVER={h};Network=DBMSSOCN"},
      {"dbnmpntw", "h", "SQL Server Native Client 11.0", ";SERVER={h};Network=DBNMPNTW;Encrypt=no"},
      {"DBMSLPCN", "h", "SQL Native Client", ";SERVER={h};Network=DBMSLPCN;Encrypt=no"},
      {"DBMSSOCN", "h", "ODBC Driver 17 for SQL Server", ";SERVER={tcp:h};Encrypt=no"},
      {"DBNMPNTW", "h", "ODBC Driver 17 for SQL Server", ";SERVER={np:h};Encrypt=no"},
      {"DBMSLPCN", "h", "ODBC Driver 18 for SQL Server",
       ";SERVER={lpc:h};Encrypt=no;TrustServerCertificate=yes"},
      {"DBNMPNTW", "tcp:h,1433", "SQL Server", ";SERVER={tcp:h,1433}"},
      {"DBNMPNTW", "tcp:h,1433", "ODBC Driver 17 for SQL Server",
       ";SERVER={tcp:h,1433};Encrypt=no"},
  };
  for (const auto& c : cases) {
    SqlServerSettings s = settings("SQLOLEDB", c.dataSource);
    s.networkLibrary = c.library;
    EXPECT_EQ(windowsConnectionString(s, c.driver, "x.udl"),
              std::string("DRIVER={") + c.driver + "}" + c.items + ";Trusted_Connection=No")
        << c.library << " " << c.driver;
  }
  // This library is refused even by the legacy driver, which takes the other three as a Network
  // item. It stands outside the table because a refusal gives no string to compare.
  SqlServerSettings multiprotocol = settings("SQLOLEDB", "h");
  multiprotocol.networkLibrary = "DBMSRPCN";
  EXPECT_THROW(windowsConnectionString(multiprotocol, "SQL Server", "x.udl"), DataLinkError);
}

// Every other setting: the driver's keyword, dropped where it changes nothing the program relies
// on, or refused (naming the setting and the driver to install) for security and routing.
TEST(ConnectionString, EverySettingHasItsFateOnEachDriver) {
  using Field = std::optional<std::string> SqlServerSettings::*;
  constexpr const char* kRefused = "!";
  // The outcome depends on the value as well as the setting: on the legacy driver ReadOnly intent
  // is refused, while ReadWrite, and False for MultiSubnetFailover, are dropped and leave items
  // empty. The Encrypt=no in many rows comes from the unset encryption of SQLOLEDB, not from the
  // setting under test.
  const struct {
    Field field;
    const char* value;
    const char* driver;
    const char* items;  // after SERVER (and Encrypt), "!" for a refusal
  } cases[] = {
      {&SqlServerSettings::failoverPartner, "ZALOHA", "SQL Server", kRefused},
      {&SqlServerSettings::failoverPartner, "ZALOHA", "SQL Native Client",
       ";Encrypt=no;Failover_Partner={ZALOHA}"},
      {&SqlServerSettings::failoverPartner, "ZALOHA", "ODBC Driver 17 for SQL Server",
       ";Encrypt=no;Failover_Partner={ZALOHA}"},
      {&SqlServerSettings::multiSubnetFailover, "True", "SQL Server Native Client 10.0", kRefused},
      {&SqlServerSettings::multiSubnetFailover, "True", "SQL Server Native Client 11.0",
       ";Encrypt=no;MultiSubnetFailover=Yes"},
      {&SqlServerSettings::multiSubnetFailover, "False", "SQL Server", ""},
      {&SqlServerSettings::intent, "ReadOnly", "SQL Server", kRefused},
      {&SqlServerSettings::intent, "ReadOnly", "ODBC Driver 17 for SQL Server",
       ";Encrypt=no;ApplicationIntent={ReadOnly}"},
      {&SqlServerSettings::intent, "ReadWrite", "SQL Server", ""},
      {&SqlServerSettings::mars, "True", "SQL Server", ""},
      {&SqlServerSettings::mars, "True", "SQL Native Client", ";Encrypt=no;MARS_Connection=Yes"},
      {&SqlServerSettings::serverSpn, "MSSQLSvc/h", "SQL Native Client", kRefused},
      {&SqlServerSettings::serverSpn, "MSSQLSvc/h", "SQL Server Native Client 10.0",
       ";Encrypt=no;ServerSPN={MSSQLSvc/h}"},
      {&SqlServerSettings::failoverPartnerSpn, "MSSQLSvc/z", "SQL Server", kRefused},
      {&SqlServerSettings::hostNameInCertificate, "h.firma.cz", "ODBC Driver 17 for SQL Server",
       kRefused},
      {&SqlServerSettings::hostNameInCertificate, "h.firma.cz", "ODBC Driver 18 for SQL Server",
       ";Encrypt=no;TrustServerCertificate=yes;HostnameInCertificate={h.firma.cz}"},
      {&SqlServerSettings::serverCertificate, "c:\\h.cer", "ODBC Driver 17 for SQL Server",
       kRefused},
      {&SqlServerSettings::authentication, "ActiveDirectoryPassword", "SQL Server", kRefused},
      {&SqlServerSettings::authentication, "ActiveDirectoryPassword",
       "ODBC Driver 17 for SQL Server", ";Encrypt=no;Authentication={ActiveDirectoryPassword}"},
      {&SqlServerSettings::connectRetryCount, "3", "SQL Server", ""},
      {&SqlServerSettings::connectRetryCount, "3", "ODBC Driver 17 for SQL Server",
       ";Encrypt=no;ConnectRetryCount={3}"},
      {&SqlServerSettings::networkIpResolution, "False", "ODBC Driver 17 for SQL Server",
       ";Encrypt=no;TransparentNetworkIPResolution=Disabled"},
      {&SqlServerSettings::networkIpResolution, "False", "SQL Server", ""},
      {&SqlServerSettings::oldPassword, "Stare-Jq8", "ODBC Driver 18 for SQL Server", kRefused},
      {&SqlServerSettings::language, "čeština", "SQL Server", ";Language={čeština}"},
  };
  for (const auto& c : cases) {
    SqlServerSettings s = settings("SQLOLEDB", "h");
    // The member pointer lets one loop set any of the optional text settings, so a new case needs
    // only a new row.
    s.*c.field = c.value;
    const std::string trace = std::string(c.value) + " on " + c.driver;
    if (std::string_view(c.items) == kRefused) {
      try {
        windowsConnectionString(s, c.driver, "x.udl");
        ADD_FAILURE() << trace << ": not refused";
      } catch (const DataLinkError& e) {
        // The searched text begins with the quote that closes the setting's name, so the name
        // itself is not checked here. EachWindowsDriverWithEverySetting compares whole messages,
        // names included.
        EXPECT_NE(std::string(e.what()).find("' ovladač " + std::string(c.driver) +
                                             " nepodporuje; nainstalujte ovladač ODBC Driver 18 "
                                             "for SQL Server"),
                  std::string::npos)
            << trace << ": " << e.what();
        // A refusal names the setting but must not repeat its value. One of the rows is an old
        // password, which would otherwise end up wherever the message is shown or logged.
        EXPECT_EQ(std::string(e.what()).find(c.value), std::string::npos) << e.what();
      }
      continue;
    }
    EXPECT_EQ(
        windowsConnectionString(s, c.driver, "x.udl"),
        std::string("DRIVER={") + c.driver + "};SERVER={h}" + c.items + ";Trusted_Connection=No")
        << trace;
  }
}

// The standard rule doubles a closing brace inside the value, so any text can be written. The
// FreeTDS rule has no doubling: "a}b" goes in unchanged because only a brace followed by ';' ends
// the value. "ab};c" contains just that pair, cannot be expressed, and gives nullopt instead of a
// string that would be cut short.
TEST(ConnectionString, BracesByEachRule) {
  EXPECT_EQ(braceOdbcValue("ab};c", OdbcQuoting::Standard), "{ab}};c}");
  EXPECT_EQ(braceOdbcValue("a}b", OdbcQuoting::FreeTds), "{a}b}");
  EXPECT_EQ(braceOdbcValue("ab};c", OdbcQuoting::FreeTds), std::nullopt);
}

TEST(ConnectionString, WindowsStringsUseOnlyTheDriversKeywords) {
  // The packet size and the ReadWrite intent are set but must leave no trace in the string for the
  // legacy driver. The same object is then reused for driver 18, where the packet size is still
  // dropped, but the intent, now ReadOnly, appears.
  SqlServerSettings s = sqlLogin();
  s.encrypt = true;
  s.intent = "ReadWrite";
  s.packetSize = "8192";
  s.appName = "Vortamex";
  EXPECT_EQ(windowsConnectionString(s, "SQL Server", "x.udl"),
            "DRIVER={SQL Server};SERVER={server\\SQL2019,1433};DATABASE={servis};UID={sa};"
            "PWD={p;a}}ss};Encrypt=yes;APP={Vortamex};Trusted_Connection=No");
  s.trustServerCertificate = true;
  s.intent = "ReadOnly";
  EXPECT_EQ(windowsConnectionString(s, "ODBC Driver 18 for SQL Server", "x.udl"),
            "DRIVER={ODBC Driver 18 for SQL Server};SERVER={server\\SQL2019,1433};"
            "DATABASE={servis};UID={sa};PWD={p;a}}ss};Encrypt=yes;TrustServerCertificate=yes;"
            "APP={Vortamex};ApplicationIntent={ReadOnly};Trusted_Connection=No");

  // User and password are still filled in from sqlLogin, yet a trusted login must leave out both
  // UID and PWD. The explicit false for encryption gives Encrypt=no.
  SqlServerSettings windowsLogin = sqlLogin();
  windowsLogin.trusted = true;
  windowsLogin.encrypt = false;
  windowsLogin.dataSource = "server\\SQL2019";
  EXPECT_EQ(windowsConnectionString(windowsLogin, "ODBC Driver 17 for SQL Server", ""),
            "DRIVER={ODBC Driver 17 for SQL Server};SERVER={server\\SQL2019};DATABASE={servis};"
            "Encrypt=no;Trusted_Connection=Yes");
}

TEST(ConnectionString, WindowsRefusals) {
  // Strict encryption needs both flags, as in the table tests. Driver 18 passes it on as
  // Encrypt=strict; the legacy driver has to refuse, since quietly using weaker encryption would
  // not be what the file asked for.
  SqlServerSettings strict = sqlLogin();
  strict.encrypt = true;
  strict.strictEncryption = true;
  EXPECT_NE(windowsConnectionString(strict, "ODBC Driver 18 for SQL Server", "x.udl")
                .find(";Encrypt=strict"),
            std::string::npos);
  EXPECT_THROW(windowsConnectionString(strict, "SQL Server", "x.udl"), DataLinkError);

  SqlServerSettings nul = sqlLogin();
  // The explicit length 7 keeps the NUL and what follows it; built from the literal alone, the
  // string would stop at "se". The builder must throw, and the message must not show the part
  // after the NUL either.
  nul.password = std::string("se\0cret", 7);
  try {
    windowsConnectionString(nul, "SQL Server", "x.udl");
    FAIL() << "a NUL was passed on";
  } catch (const DataLinkError& e) {
    EXPECT_EQ(std::string(e.what()).find("cret"), std::string::npos) << e.what();
  }
}

TEST(ConnectionString, FreeTds) {
  EXPECT_EQ(freeTdsConnectionString(sqlLogin(), "x.udl")
                .find("DRIVER=FreeTDS;Server={server\\SQL2019};Port=1433;"),
            0u);
  SqlServerSettings local = sqlLogin();
  local.dataSource = ".\\SQLEXPRESS";
  EXPECT_EQ(freeTdsConnectionString(local, "x.udl")
                .find("DRIVER=FreeTDS;Server={127.0.0.1\\SQLEXPRESS};"),
            0u);
  SqlServerSettings braces = sqlLogin();
  // The password contains "};", the one sequence that braceOdbcValue cannot write under the
  // FreeTDS rule, so the builder has to throw and not hand out a cut password.
  braces.password = "a};b";
  EXPECT_THROW(freeTdsConnectionString(braces, "x.udl"), DataLinkError);
}

// A built string is handed out only when its driver's rule reads every added item whole.
TEST(ConnectionString, BuiltStringsAreSplitAgainAndChecked) {
  using Added = std::vector<std::pair<std::string, std::string>>;
  // Each case gives a finished string, the rule to read it by and the items that must come back
  // whole. In "UID={sa;PWD={Jq8Wz5};..." the open brace of UID swallows everything up to the next
  // closing one, so PWD is never seen as an item. In "uid=x;UID={u}" the earlier key, equal but
  // for case, already holds another value. The 40000 letters go past the limit of 32767
  // characters.
  const struct {
    std::string text;
    OdbcQuoting quoting;
    Added added;
    const char* failingKey;  // nullptr: accepted
  } cases[] = {
      {"DRIVER=FreeTDS;PWD={a}b};UID=u",
       OdbcQuoting::FreeTds,
       {{"PWD", "a}b"}, {"UID", "u"}},
       nullptr},
      {"DRIVER={x};PWD={a}}b};UID=u",
       OdbcQuoting::Standard,
       {{"DRIVER", "x"}, {"PWD", "a}b"}},
       nullptr},
      // FreeTDS keeps the closing brace of a last braced value.
      {"DRIVER=FreeTDS;PWD={ab}", OdbcQuoting::FreeTds, {{"PWD", "ab"}}, "PWD"},
      {"UID={sa;PWD={Jq8Wz5};TDS_Version=7.4",
       OdbcQuoting::FreeTds,
       {{"PWD", "Jq8Wz5"}, {"TDS_Version", "7.4"}},
       "PWD"},
      {"UID={sa;PWD={Jq8Wz5};TDS_Version=7.4", OdbcQuoting::Standard, {{"PWD", "Jq8Wz5"}}, "PWD"},
      {"PWD={a}b};UID=u", OdbcQuoting::Standard, {{"PWD", "a}b"}}, "PWD"},
      {"uid=x;UID={u}", OdbcQuoting::Standard, {{"UID", "u"}}, "UID"},
      {"DSN=s;" + std::string(40000, 'x') + "=1;UID=u", OdbcQuoting::FreeTds, {{"UID", "u"}}, ""},
  };
  for (const auto& c : cases) {
    const std::string message =
        messageOf([&] { checkBuiltConnectionString(c.text, c.quoting, c.added, "f.udl"); });
    // failingKey has three meanings, tested in this order: null for accepted, a key name for the
    // item that did not read back, and an empty text for the length refusal, which names no key.
    // The null test must come first because the next one reads the first character.
    if (!c.failingKey) {
      EXPECT_EQ(message, "no exception") << c.text;
    } else if (*c.failingKey) {
      EXPECT_EQ(message,
                "Chyba v souboru připojení 'f.udl': sestavený připojovací řetězec ODBC "
                "by ovladač nepřečetl správně: klíč " +
                    std::string(c.failingKey) + " v něm nemá celou svou hodnotu.")
          << c.text;
    } else {
      EXPECT_NE(message.find("delší než 32767 znaků"), std::string::npos) << message;
    }
    // Jq8 is part of the password in two of the cases. The message may name the key PWD, never
    // what it holds.
    EXPECT_EQ(message.find("Jq8"), std::string::npos);
  }
}

// Every setting a data link can give, each with a value no driver refuses for its form.
SqlServerSettings everySetting() {
  // Trust, strict encryption and the old password are left unset. The legacy driver refuses the
  // first two once encryption is on, and an old password is refused even by driver 18, so with it
  // no driver would ever reach a finished string in the test below.
  SqlServerSettings s;
  s.provider = "SQLOLEDB";
  s.dataSource = "SERVIS-PC\\SQLEXPRESS";
  s.encrypt = true;
  s.database = "vortamex";
  s.user = "sa";
  s.password = "p;a}ss";
  s.appName = "Vortamex";
  s.workstation = "DILNA";
  s.packetSize = "4096";
  s.language = "čeština";
  s.intent = "ReadOnly";
  s.mars = "True";
  s.serverSpn = "MSSQLSvc/h";
  s.attachFile = "C:\\db.mdf";
  s.hostNameInCertificate = "h.firma.cz";
  s.networkLibrary = "DBNMPNTW";
  s.failoverPartner = "ZALOHA";
  s.failoverPartnerSpn = "MSSQLSvc/z";
  s.multiSubnetFailover = "Yes";
  s.connectRetryCount = "3";
  s.connectRetryInterval = "10";
  s.networkIpResolution = "False";
  s.authentication = "ActiveDirectoryPassword";
  s.serverCertificate = "c:\\h.cer";
  return s;
}

// Every setting at once on each driver: the settings it refuses, in the order it names them
// (each left out in turn), and the string it gets for the rest.
TEST(ConnectionString, EachWindowsDriverWithEverySetting) {
  // Maps each name as the refusal message prints it to the field to clear. It has to list every
  // setting from everySetting that some driver refuses; a name not found here stops the test.
  const std::pair<std::string_view, Field> refusable[] = {
      {"Application Intent", &SqlServerSettings::intent},
      {"Server SPN", &SqlServerSettings::serverSpn},
      {"Failover Partner", &SqlServerSettings::failoverPartner},
      {"Failover Partner SPN", &SqlServerSettings::failoverPartnerSpn},
      {"MultiSubnetFailover", &SqlServerSettings::multiSubnetFailover},
      {"Host Name In Certificate", &SqlServerSettings::hostNameInCertificate},
      {"Server Certificate", &SqlServerSettings::serverCertificate},
      {"Authentication", &SqlServerSettings::authentication},
  };
  // refused lists the settings in the order the builder complains about them, and expected is the
  // string once they are gone. The legacy driver refuses all eight, driver 18 none. Settings that
  // are merely dropped, such as the packet size, or MARS on the legacy driver, show up only by
  // their absence from expected.
  const struct {
    const char* driver;
    const char* refused;
    const char* expected;
  } rows[] = {
      {kLegacy,
       "Application Intent, Server SPN, Failover Partner, Failover Partner SPN, "
       "MultiSubnetFailover, Host Name In Certificate, Server Certificate, Authentication",
       "DRIVER={SQL Server};SERVER={SERVIS-PC\\SQLEXPRESS};Network=DBNMPNTW;DATABASE={vortamex};"
       "UID={sa};PWD={p;a}}ss};Encrypt=yes;APP={Vortamex};WSID={DILNA};Language={čeština};"
       "AttachDBFileName={C:\\db.mdf};Trusted_Connection=No"},
      {kNc9,
       "Application Intent, Server SPN, Failover Partner SPN, MultiSubnetFailover, Host Name In "
       "Certificate, Server Certificate, Authentication",
       "DRIVER={SQL Native Client};SERVER={SERVIS-PC\\SQLEXPRESS};Network=DBNMPNTW;"
       "DATABASE={vortamex};UID={sa};PWD={p;a}}ss};Encrypt=yes;TrustServerCertificate=no;"
       "APP={Vortamex};WSID={DILNA};Language={čeština};AttachDBFileName={C:\\db.mdf};"
       "MARS_Connection=Yes;Failover_Partner={ZALOHA};Trusted_Connection=No"},
      {kNc10,
       "Application Intent, MultiSubnetFailover, Host Name In Certificate, Server Certificate, "
       "Authentication",
       "DRIVER={SQL Server Native Client 10.0};SERVER={SERVIS-PC\\SQLEXPRESS};Network=DBNMPNTW;"
       "DATABASE={vortamex};UID={sa};PWD={p;a}}ss};Encrypt=yes;TrustServerCertificate=no;"
       "APP={Vortamex};WSID={DILNA};Language={čeština};AttachDBFileName={C:\\db.mdf};"
       "MARS_Connection=Yes;ServerSPN={MSSQLSvc/h};Failover_Partner={ZALOHA};"
       "FailoverPartnerSPN={MSSQLSvc/z};Trusted_Connection=No"},
      {kNc11, "Host Name In Certificate, Server Certificate, Authentication",
       "DRIVER={SQL Server Native Client 11.0};SERVER={SERVIS-PC\\SQLEXPRESS};Network=DBNMPNTW;"
       "DATABASE={vortamex};UID={sa};PWD={p;a}}ss};Encrypt=yes;TrustServerCertificate=no;"
       "APP={Vortamex};WSID={DILNA};Language={čeština};AttachDBFileName={C:\\db.mdf};"
       "ApplicationIntent={ReadOnly};MARS_Connection=Yes;ServerSPN={MSSQLSvc/h};"
       "Failover_Partner={ZALOHA};FailoverPartnerSPN={MSSQLSvc/z};MultiSubnetFailover=Yes;"
       "ConnectRetryCount={3};ConnectRetryInterval={10};Trusted_Connection=No"},
      {k17, "Host Name In Certificate, Server Certificate",
       "DRIVER={ODBC Driver 17 for SQL Server};SERVER={np:SERVIS-PC\\SQLEXPRESS};"
       "DATABASE={vortamex};UID={sa};PWD={p;a}}ss};Encrypt=yes;TrustServerCertificate=no;"
       "APP={Vortamex};WSID={DILNA};Language={čeština};AttachDBFileName={C:\\db.mdf};"
       "ApplicationIntent={ReadOnly};MARS_Connection=Yes;ServerSPN={MSSQLSvc/h};"
       "Failover_Partner={ZALOHA};FailoverPartnerSPN={MSSQLSvc/z};MultiSubnetFailover=Yes;"
       "Authentication={ActiveDirectoryPassword};ConnectRetryCount={3};"
       "ConnectRetryInterval={10};TransparentNetworkIPResolution=Disabled;Trusted_Connection=No"},
      {k18, "",
       "DRIVER={ODBC Driver 18 for SQL Server};SERVER={np:SERVIS-PC\\SQLEXPRESS};"
       "DATABASE={vortamex};UID={sa};PWD={p;a}}ss};Encrypt=yes;TrustServerCertificate=no;"
       "APP={Vortamex};WSID={DILNA};Language={čeština};AttachDBFileName={C:\\db.mdf};"
       "ApplicationIntent={ReadOnly};MARS_Connection=Yes;ServerSPN={MSSQLSvc/h};"
       "Failover_Partner={ZALOHA};FailoverPartnerSPN={MSSQLSvc/z};MultiSubnetFailover=Yes;"
       "HostnameInCertificate={h.firma.cz};ServerCertificate={c:\\h.cer};"
       "Authentication={ActiveDirectoryPassword};ConnectRetryCount={3};"
       "ConnectRetryInterval={10};TransparentNetworkIPResolution=Disabled;Trusted_Connection=No"},
  };
  const std::string prefix = "Chyba v souboru připojení 'x.udl': nastavení '";
  for (const auto& row : rows) {
    SqlServerSettings s = everySetting();
    std::string refused;
    std::string text;
    // Each try either gives the string or removes one refused setting. Eight refusable settings
    // need at most nine tries, the last being the one that succeeds, and the bound keeps a refusal
    // that never goes away from looping forever.
    for (std::size_t tries = 0; text.empty() && tries <= std::size(refusable); ++tries) {
      try {
        text = windowsConnectionString(s, row.driver, "x.udl");
      } catch (const DataLinkError& e) {
        const std::string message = e.what();
        ASSERT_EQ(message.rfind(prefix, 0), 0u) << message;
        // The name runs from the end of the prefix to the next quote. The ASSERT before it makes
        // sure the prefix is really there, as the positions would mean nothing otherwise.
        const std::string name =
            message.substr(prefix.size(), message.find('\'', prefix.size()) - prefix.size());
        EXPECT_EQ(message, prefix + name + "' ovladač " + row.driver +
                               " nepodporuje; nainstalujte ovladač ODBC Driver 18 for SQL Server.");
        bool known = false;
        for (const auto& [setting, field] : refusable) {
          if (setting != name) continue;
          known = true;
          // Clearing the field lets the next try get as far as the next refusal, which is how the
          // whole order becomes visible although each exception names only one setting.
          s.*field = std::nullopt;
        }
        ASSERT_TRUE(known) << message;
        refused += (refused.empty() ? "" : ", ") + name;
      }
    }
    EXPECT_EQ(refused, row.refused) << row.driver;
    EXPECT_EQ(text, row.expected) << row.driver;
  }
}

// The encryption items of every provider on every driver, for each file setting: "no/yes" is
// Encrypt=no;TrustServerCertificate=yes, "" no item, "!use" and "!trust" the refusal of Use
// Encryption for Data or Trust Server Certificate.
TEST(ConnectionString, EncryptionOfEveryProviderOnEveryDriver) {
  const std::vector<std::string> older = {"SQLOLEDB", "SQLNCLI", "SQLNCLI10", "SQLNCLI11"};
  std::vector<std::string> olderAndMsoledbsql = older;
  olderAndMsoledbsql.push_back("MSOLEDBSQL");
  const std::vector<std::string> middle = {kNc9, kNc10, kNc11, k17};
  // Providers and drivers that behave alike share a row, and the test multiplies them out. In the
  // row for the middle drivers, the sixth cell is True with trust, "yes/yes"; on the legacy driver
  // the same cell is "!trust", because encryption works there but trusting the certificate cannot
  // be passed on.
  const struct {
    std::vector<std::string> providers;
    std::vector<std::string> drivers;
    // Not set, False (Optional), True (Mandatory), Strict; each without and with trust.
    const char* cells[8];
  } rows[] = {
      {older, {kLegacy}, {"", "", "no", "no", "yes", "!trust", "!use", "!use"}},
      {{"MSOLEDBSQL"}, {kLegacy}, {"no", "no", "no", "no", "yes", "!trust", "!use", "!use"}},
      {olderAndMsoledbsql, middle, {"no", "no", "no", "no", "yes/no", "yes/yes", "!use", "!use"}},
      {olderAndMsoledbsql,
       {k18},
       {"no/yes", "no/yes", "no/yes", "no/yes", "yes/no", "yes/yes", "strict", "strict/yes"}},
      {{"MSOLEDBSQL19"},
       {kLegacy},
       {"yes", "!trust", "!use", "!use", "yes", "!trust", "!use", "!use"}},
      {{"MSOLEDBSQL19"},
       middle,
       {"yes", "yes/yes", "!use", "!use", "yes", "yes/yes", "!use", "!use"}},
      {{"MSOLEDBSQL19"},
       {k18},
       {"yes", "yes/yes", "no", "no/yes", "yes", "yes/yes", "strict", "strict/yes"}},
  };
  // Counts the combinations, so that a provider or driver left out of a row is noticed. The rows
  // give 4 + 1 + 20 + 5 + 1 + 4 + 1 = 36, which is six providers times six drivers.
  std::size_t pairs = 0;
  for (const auto& row : rows) {
    for (const std::string& provider : row.providers) {
      for (const std::string& driver : row.drivers) {
        ++pairs;
        for (int cell = 0; cell < 8; ++cell) {
          SqlServerSettings s = settings(provider, "h");
          // The cell number holds both choices: half of it is the encryption setting, and an odd
          // number means trust. Cells 0 and 1 leave encrypt unset. Cell 7 gives 7 / 2 = 3 and 7 %
          // 2 = 1, so strict with trust, and encrypt is true there as well.
          if (cell / 2 == 1) s.encrypt = false;
          if (cell / 2 >= 2) s.encrypt = true;
          s.strictEncryption = cell / 2 == 3;
          s.trustServerCertificate = cell % 2 == 1;
          const std::string expected = row.cells[cell];
          const std::string trace = provider + " on " + driver + ", cell " + std::to_string(cell);
          if (expected.starts_with("!")) {
            const std::string setting =
                expected == "!use" ? "Use Encryption for Data" : "Trust Server Certificate";
            try {
              windowsConnectionString(s, driver, "x.udl");
              ADD_FAILURE() << trace << ": not refused";
            } catch (const DataLinkError& e) {
              EXPECT_EQ(std::string(e.what()),
                        "Chyba v souboru připojení 'x.udl': nastavení '" + setting + "' ovladač " +
                            driver +
                            " nepodporuje; nainstalujte ovladač ODBC Driver 18 for SQL Server.")
                  << trace;
            }
            continue;
          }
          std::string items;
          if (!expected.empty()) {
            // Splits the short form at the slash: "no/yes" becomes
            // ;Encrypt=no;TrustServerCertificate=yes. Without a slash, substr takes the whole text
            // and no trust item is added. An empty cell skips the block, so no encryption item is
            // expected at all.
            const auto slash = expected.find('/');
            items = ";Encrypt=" + expected.substr(0, slash);
            if (slash != std::string::npos)
              items += ";TrustServerCertificate=" + expected.substr(slash + 1);
          }
          EXPECT_EQ(windowsConnectionString(s, driver, "x.udl"),
                    "DRIVER={" + driver + "};SERVER={h}" + items + ";Trusted_Connection=No")
              << trace;
        }
      }
    }
  }
  EXPECT_EQ(pairs, 36u) << "every provider with every driver, once";
}

TEST(ConnectionString, FreeTdsWithEverySetting) {
  SqlServerSettings windowsLogin = everySetting();
  windowsLogin.trusted = true;
  windowsLogin.encrypt = false;
  windowsLogin.dataSource = "tcp:localhost,1500";
  // A Data Source of a single blank counts as the local machine. With encryption unset there is no
  // Encryption item either, so this row shows the least the builder writes: server, login, TDS
  // version and character set.
  SqlServerSettings bare = settings("SQLOLEDB", " ");
  bare.trusted = true;
  const std::pair<SqlServerSettings, const char*> rows[] = {
      {everySetting(),
       "DRIVER=FreeTDS;Server={SERVIS-PC\\SQLEXPRESS};Database={vortamex};UID={sa};"
       "PWD={p;a}ss};Encryption=require;APP={Vortamex};WSID={DILNA};PacketSize={4096};"
       "Language={čeština};ApplicationIntent={ReadOnly};MARS_Connection={True};"
       "ServerSPN={MSSQLSvc/h};AttachDbFilename={C:\\db.mdf};TDS_Version=7.4;"
       "ClientCharset=UTF-8"},
      {windowsLogin,
       "DRIVER=FreeTDS;Server={127.0.0.1};Port=1500;Database={vortamex};Trusted_Connection=Yes;"
       "Encryption=off;APP={Vortamex};WSID={DILNA};PacketSize={4096};Language={čeština};"
       "ApplicationIntent={ReadOnly};MARS_Connection={True};ServerSPN={MSSQLSvc/h};"
       "AttachDbFilename={C:\\db.mdf};TDS_Version=7.4;ClientCharset=UTF-8"},
      {bare,
       "DRIVER=FreeTDS;Server={127.0.0.1};Trusted_Connection=Yes;TDS_Version=7.4;"
       "ClientCharset=UTF-8"},
  };
  for (const auto& [settings, expected] : rows) {
    EXPECT_EQ(freeTdsConnectionString(settings, "x.udl"), expected);
  }
}

// MSDASQL strings by both rules, with what they name to connect to.
TEST(ConnectionString, MsdasqlByEachRule) {
  // An item from the data link is added only if Extended Properties does not already give it, in
  // any letter case; Password there counts as PWD too. Data Source becomes the DSN only when no
  // driver, DSN or file DSN is named, as in the last row. With both Driver and DSN present, the
  // DSN is reported. An empty User ID adds nothing.
  const struct {
    const char* properties;  // after "Provider=MSDASQL.1;"
    const char* freeTds;
    const char* standard;
    const char* driver;
    const char* dsn;
    const char* fileDsn;
  } rows[] = {
      {"Extended Properties=\"DRIVER={SQL Server};SERVER=h\";User ID=sa;Password=p;"
       "Initial Catalog=d",
       "DRIVER={SQL Server};SERVER=h;UID={sa};PWD={p};DATABASE={d};TDS_Version=7.4;"
       "ClientCharset=UTF-8",
       "DRIVER={SQL Server};SERVER=h;UID={sa};PWD={p};DATABASE={d};", "SQL Server", "", ""},
      {"Extended Properties=\"dsn=s;uid=x;Pwd=y;database=z;tds_version=8;clientcharset=q\";"
       "User ID=sa;Password=p;Initial Catalog=d",
       "dsn=s;uid=x;Pwd=y;database=z;tds_version=8;clientcharset=q",
       "dsn=s;uid=x;Pwd=y;database=z;tds_version=8;clientcharset=q", "", "s", ""},
      {"Extended Properties=\"  DSN = q  ;\";Data Source=Servis;Password=\"a}b\"",
       "DSN = q  ;PWD={a}b};TDS_Version=7.4;ClientCharset=UTF-8", "DSN = q  ;PWD={a}}b};", "",
       " q  ", ""},
      {"Extended Properties=\"Driver=x;DSN=y\";Data Source=Servis;User ID=\"\"",
       "Driver=x;DSN=y;TDS_Version=7.4;ClientCharset=UTF-8", "Driver=x;DSN=y", "", "y", ""},
      {"Extended Properties=\"FILEDSN=f.dsn;Password=z\";Password=p",
       "FILEDSN=f.dsn;Password=z;TDS_Version=7.4;ClientCharset=UTF-8", "FILEDSN=f.dsn;Password=z",
       "", "", "f.dsn"},
      {"Data Source=Servis;Password=\"{p}\";Initial Catalog=\"ž ř\"",
       "DSN=Servis;PWD={{p}};DATABASE={ž ř};TDS_Version=7.4;ClientCharset=UTF-8",
       "DSN=Servis;PWD={{p}}};DATABASE={ž ř};", "", "Servis", ""},
  };
  for (const auto& row : rows) {
    const DataLink link = parseInitString(std::string("Provider=MSDASQL.1;") + row.properties, {});
    const OdbcConnectSettings tds = msdasqlToOdbc(link, "f.udl", OdbcQuoting::FreeTds);
    EXPECT_EQ(tds.connectionString, row.freeTds) << row.properties;
    EXPECT_EQ(tds.driver, row.driver) << row.properties;
    EXPECT_EQ(tds.dsn, row.dsn) << row.properties;
    EXPECT_EQ(tds.fileDsn, row.fileDsn) << row.properties;
    // The same link is converted again by the standard rule, which doubles the brace in "a}b" and
    // adds neither TDS_Version nor ClientCharset. A string that would end in a braced value gets a
    // closing ';'.
    EXPECT_EQ(msdasqlToOdbc(link, "f.udl", OdbcQuoting::Standard).connectionString, row.standard)
        << row.properties;
  }
}

// The file's own last value reads as written when the program appends nothing after it, as when
// it does: a braced value ending the string would keep its brace.
TEST(ConnectionString, MsdasqlLastValueIsReadAsWritten) {
  // The first two rows already contain TDS_Version and ClientCharset, so nothing is appended even
  // for FreeTDS and the braced value stays last. In the third, User ID adds an item behind it. The
  // fourth has blanks after the closing brace.
  const struct {
    const char* properties;  // after "Provider=MSDASQL.1;"
    const char* key;
    const char* value;
  } rows[] = {
      {"Extended Properties=\"DRIVER=FreeTDS;Server=h;UID=u;PWD=p;TDS_Version=7.4;"
       "ClientCharset=UTF-8;Database={servis}\"",
       "Database", "servis"},
      {"Extended Properties=\"DRIVER=FreeTDS;TDS_Version=7.4;ClientCharset=UTF-8;UID=u;"
       "PWD={a;b}\"",
       "PWD", "a;b"},
      {"Extended Properties=\"DSN=s;Database={servis}\";User ID=u", "Database", "servis"},
      {"Extended Properties=\"DSN=s;Database={servis}  \"", "Database", "servis"},
  };
  for (const OdbcQuoting quoting : {OdbcQuoting::FreeTds, OdbcQuoting::Standard}) {
    for (const auto& row : rows) {
      SCOPED_TRACE(row.properties);
      const DataLink link =
          parseInitString(std::string("Provider=MSDASQL.1;") + row.properties, {});
      const std::string built = msdasqlToOdbc(link, "f.udl", quoting).connectionString;
      // The string is read back by the rule it was built for, so the check is on what the driver
      // would see and not on the exact text. The key is compared with its case, as the builder
      // keeps the file's own spelling.
      const auto items = splitOdbcConnectionString(built, quoting);
      const auto it = std::find_if(items.begin(), items.end(),
                                   [&](const auto& item) { return item.first == row.key; });
      // This has to be an ASSERT: the next line reads through the iterator, which must not be the
      // end one.
      ASSERT_NE(it, items.end()) << built;
      EXPECT_EQ(it->second, row.value) << built;
      EXPECT_NE(built.back(), '}') << built;  // for the drivers that keep a last brace
    }
  }
}

}  // namespace
}  // namespace vx
