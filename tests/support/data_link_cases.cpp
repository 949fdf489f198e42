// The table of data-link files and the connection each platform builds from them.
#include "tests/support/data_link_cases.h"

namespace vx {

namespace {

// The tables pair the text of a data link with what is expected from it on FreeTDS and on Windows:
// the connection description, or an error message marked by a leading "!". Small builders such as
// tds() and win() put the common parts around each row's own items, so shared wording stands in
// one place. Passwords show as *** in the expected connection strings. The malformed cases contain
// the marker %PORT%, which withPort() turns into a real port in links and expected texts alike.
// The remaining functions produce the bytes of data-link files in several encodings and look for
// leaked pieces of a password.
constexpr const char* kTds = ";TDS_Version=7.4;ClientCharset=UTF-8";
// Named in expected texts and in the driver list that ends a row. This driver encrypts unless told
// otherwise, so the rows write Encrypt out. Where it replaces driver 17 for a link without an
// encryption setting, the row expects Encrypt=no together with TrustServerCertificate=yes.
constexpr const char* k18 = "ODBC Driver 18 for SQL Server";
// The driver that belongs to the MSOLEDBSQL provider. The rows expect it even when driver 18 is in
// the list as well; with 18 alone that one is used with a note, and with neither the legacy driver
// is.
constexpr const char* k17 = "ODBC Driver 17 for SQL Server";

// Each item brings its own leading semicolon, because the fixed start and end have none to spare:
// ";Server={h}" gives DRIVER=FreeTDS;Server={h};TDS_Version=7.4;ClientCharset=UTF-8. An empty item
// list still gives a well-formed string.
std::string tds(std::string_view items) {
  return connectionInfo("FreeTDS", "DRIVER=FreeTDS" + std::string(items) + kTds);
}

// The driver name is put in braces here and left bare on the first line of the description. The
// result ends with a line break, so a row can append a further line, as those with a packet size
// do.
std::string win(std::string_view driver, std::string_view items) {
  return connectionInfo(driver, "DRIVER={" + std::string(driver) + "}" + std::string(items));
}

// The same when the provider's own driver is missing and `driver` stands in for it.
std::string winInstead(std::string_view wanted, std::string_view driver, std::string_view items) {
  std::string out = win(driver, items);
  const std::string note = "Ovladač " + std::string(wanted) +
                           ", který patří ke zprostředkovateli v souboru, není nainstalován; "
                           "použije se " +
                           std::string(driver) + ".\n";
  // The note belongs between the driver line and the connection string. connectionInfo() ends its
  // first line with a line break, so the search succeeds and the position after it is the start of
  // the second line.
  return out.insert(out.find('\n') + 1, note);
}

// The driver of the SQLNCLI11 provider. It does not serve the older native clients: the row for
// SQLNCLI10 has this driver in its list and still expects the legacy one.
constexpr const char* kNc11 = "SQL Server Native Client 11.0";
// Expected without a note for the SQLOLEDB provider, and with one where a provider's own driver is
// missing. It appears in no row's driver list, so rows with an empty list rely on it being there
// anyway. Some rows write the same name as a literal.
constexpr const char* kLegacy = "SQL Server";
// On Windows the packet size is not part of the connection string but a third line of the
// description; FreeTDS gets it as the item PacketSize={4096}.
const std::string kPacket4096 =
    "Velikost paketu: 4096 B (atribut připojení SQL_ATTR_PACKET_SIZE)\n";
// The end of the error for a setting the legacy driver cannot carry out. A row puts "!", the
// setting's name and the driver's name before it, as for Failover Partner, Trust Server
// Certificate or an encryption value of Optional.
const std::string kInstall18 = "nepodporuje; nainstalujte ovladač ODBC Driver 18 for SQL Server";

// Has no semicolon at either end, so the row supplies one after the provider and one before Data
// Source. Rows that use it expect UID={sa} with a masked password, and on Windows also
// Trusted_Connection=No.
const std::string kSqlLogin =
    "Persist Security Info=True;User ID=sa;Password=" + std::string(kCasePassword) +
    ";Initial Catalog=vortamex";

}  // namespace

// Two lines, each closed by a line break. The text is taken as it is and nothing is masked here,
// so callers must pass PWD=*** themselves.
std::string connectionInfo(std::string_view driver, std::string_view text) {
  return "Ovladač: " + std::string(driver) + "\nPřipojovací řetězec: " + std::string(text) + "\n";
}

// The same form for a link that names a DSN, where no driver is known and the DSN takes its place
// on the first line.
std::string dsnConnectionInfo(std::string_view dsn, std::string_view text) {
  return "DSN: " + std::string(dsn) + "\nPřipojovací řetězec: " + std::string(text) + "\n";
}

// A row holds its name, the data link, the FreeTDS expectation, the Windows expectation and the
// drivers taken as installed. The table is built on the first call and lives until the program
// ends, so the reference stays valid. It joins strings that are themselves initialised at
// start-up, so the first call must not come from the static initialisation of another source file.
const std::vector<DataLinkCase>& dataLinkCases() {
  // FreeTDS gets host and port as separate items and the loopback address for local names:
  // "localhost,1500" gives that address with Port=1500, while Windows keeps {localhost,1500}. An
  // empty data source becomes (local) on Windows. A Network Address replaces the host whichever
  // item comes first; it keeps the instance name unless it brings a port, in which case the
  // instance is dropped. Pipes, shared memory and localdb in the data source are errors for
  // FreeTDS, yet a pipe or shared-memory Network Library is left out of its string without one.
  static const std::vector<DataLinkCase> cases = {
      {"sql-login-host-port",
       "Provider=SQLOLEDB.1;" + kSqlLogin + ";Data Source=SERVIS-PC,1433",
       tds(";Server={SERVIS-PC};Port=1433;Database={vortamex};UID={sa};PWD=***"),
       win("SQL Server",
           ";SERVER={SERVIS-PC,1433};DATABASE={vortamex};UID={sa};PWD=***;Trusted_Connection=No"),
       {}},
      {"express-on-this-pc-windows-login",
       "Provider=SQLNCLI11.1;Integrated Security=SSPI;Persist Security Info=False;User ID=\"\";"
       "Initial Catalog=vortamex;Data Source=.\\SQLEXPRESS;Initial File Name=\"\";"
       "Server SPN=\"\"",
       tds(";Server={127.0.0.1\\SQLEXPRESS};Database={vortamex};Trusted_Connection=Yes"),
       winInstead(kNc11, "SQL Server",
                  ";SERVER={.\\SQLEXPRESS};DATABASE={vortamex};Trusted_Connection=Yes"),
       {k18}},
      {"native-client-11-own-driver",
       "Provider=SQLNCLI11.1;Integrated Security=SSPI;Data Source=.\\SQLEXPRESS;"
       "Use Encryption for Data=True",
       tds(";Server={127.0.0.1\\SQLEXPRESS};Trusted_Connection=Yes;Encryption=require"),
       win(kNc11,
           ";SERVER={.\\SQLEXPRESS};Encrypt=yes;TrustServerCertificate=no;"
           "Trusted_Connection=Yes"),
       {kNc11}},
      {"native-client-10-without-its-driver",
       "Provider=SQLNCLI10.1;Integrated Security=SSPI;Data Source=SERVIS-PC",
       tds(";Server={SERVIS-PC};Trusted_Connection=Yes"),
       winInstead("SQL Server Native Client 10.0", kLegacy,
                  ";SERVER={SERVIS-PC};Trusted_Connection=Yes"),
       {kNc11}},
      {"native-client-own-driver",
       "Provider=SQLNCLI.1;Integrated Security=SSPI;Data Source=h",
       tds(";Server={h};Trusted_Connection=Yes"),
       win("SQL Native Client", ";SERVER={h};Encrypt=no;Trusted_Connection=Yes"),
       {"SQL Native Client"}},
      {"editor-usual-file",
       "Provider=SQLOLEDB.1;Password=" + std::string(kCasePassword) +
           ";Persist Security Info=True;User ID=sa;Initial Catalog=vortamex;"
           "Data Source=SERVIS-PC\\SQLEXPRESS;Use Procedure for Prepare=1;Auto Translate=True;"
           "Packet Size=4096;Workstation ID=SERVIS-PC;Use Encryption for Data=False;"
           "Tag with column collation when possible=False",
       tds(";Server={SERVIS-PC\\SQLEXPRESS};Database={vortamex};UID={sa};PWD=***;"
           "Encryption=off;WSID={SERVIS-PC};PacketSize={4096}"),
       win(kLegacy,
           ";SERVER={SERVIS-PC\\SQLEXPRESS};DATABASE={vortamex};UID={sa};PWD=***;Encrypt=no;"
           "WSID={SERVIS-PC};Trusted_Connection=No") +
           kPacket4096,
       {}},
      {"network-address-after-data-source",
       "Provider=SQLOLEDB.1;Integrated Security=SSPI;Data Source=SERVIS-PC\\SQLEXPRESS;"
       "Network Address=10.0.0.5",
       tds(";Server={10.0.0.5\\SQLEXPRESS};Trusted_Connection=Yes"),
       win(kLegacy, ";SERVER={10.0.0.5\\SQLEXPRESS};Trusted_Connection=Yes"),
       {}},
      {"network-address-with-port-before-data-source",
       "Provider=SQLOLEDB.1;Integrated Security=SSPI;Network Address=10.0.0.5,1500;"
       "Data Source=SERVIS-PC\\SQLEXPRESS",
       tds(";Server={10.0.0.5};Port=1500;Trusted_Connection=Yes"),
       win(kLegacy, ";SERVER={10.0.0.5,1500};Trusted_Connection=Yes"),
       {}},
      {"network-library-tcp-legacy",
       "Provider=SQLOLEDB.1;Integrated Security=SSPI;Data Source=SERVIS-PC;"
       "Network Library=DBMSSOCN",
       tds(";Server={SERVIS-PC};Trusted_Connection=Yes"),
       win(kLegacy, ";SERVER={SERVIS-PC};Network=DBMSSOCN;Trusted_Connection=Yes"),
       {}},
      {"network-library-pipes-odbc-18",
       "Provider=MSOLEDBSQL19.1;Integrated Security=SSPI;Data Source=SERVIS-PC;"
       "Network Library=DBNMPNTW",
       tds(";Server={SERVIS-PC};Trusted_Connection=Yes"),
       win(k18, ";SERVER={np:SERVIS-PC};Encrypt=yes;Trusted_Connection=Yes"),
       {k18}},
      {"network-library-shared-memory-native-client",
       "Provider=SQLNCLI11.1;Integrated Security=SSPI;Data Source=SERVIS-PC;"
       "Network Library=DBMSLPCN",
       tds(";Server={SERVIS-PC};Trusted_Connection=Yes"),
       win(kNc11, ";SERVER={SERVIS-PC};Network=DBMSLPCN;Encrypt=no;Trusted_Connection=Yes"),
       {kNc11}},
      {"network-library-unknown",
       "Provider=SQLOLEDB.1;Integrated Security=SSPI;Data Source=h;Network Library=DBMSRPCN",
       tds(";Server={h};Trusted_Connection=Yes"),
       "!Network Library má hodnotu, kterou ovladače nepodporují (podporovány jsou DBMSSOCN, "
       "DBNMPNTW a DBMSLPCN)",
       {}},
      {"provider-string",
       "Provider=SQLNCLI11.1;Integrated Security=SSPI;Data Source=SERVIS-PC;Packet Size=8192;"
       "Extended Properties=\"Server=JINY-PC;Database=vortamex;APP=Dilna;PacketSize=512;"
       "MultiSubnetFailover=Yes;Failover_Partner=ZALOHA-PC;AutoTranslate=no\"",
       tds(";Server={SERVIS-PC};Database={vortamex};Trusted_Connection=Yes;APP={Dilna};"
           "PacketSize={8192}"),
       win(kNc11,
           ";SERVER={SERVIS-PC};DATABASE={vortamex};Encrypt=no;APP={Dilna};"
           "Failover_Partner={ZALOHA-PC};MultiSubnetFailover=Yes;Trusted_Connection=Yes") +
           "Velikost paketu: 8192 B (atribut připojení SQL_ATTR_PACKET_SIZE)\n",
       {kNc11}},
      {"provider-string-unknown-key",
       "Provider=SQLOLEDB.1;Integrated Security=SSPI;Data Source=h;"
       "Extended Properties=\"Database=x;Jq8Wz5=1\"",
       "!hodnota položky 'Extended Properties' má v položce č. 2 klíč, který zprostředkovatel "
       "nezná",
       "!hodnota položky 'Extended Properties' má v položce č. 2 klíč, který zprostředkovatel "
       "nezná",
       {}},
      {"failover-partner-no-driver-takes",
       "Provider=SQLOLEDB.1;Integrated Security=SSPI;Data Source=SERVIS-PC;"
       "Failover Partner=ZALOHA-PC",
       tds(";Server={SERVIS-PC};Trusted_Connection=Yes"),
       "!nastavení 'Failover Partner' ovladač SQL Server " + kInstall18,
       {}},
      {"encrypted-trusting-on-legacy",
       "Provider=SQLOLEDB.1;Integrated Security=SSPI;Data Source=SERVIS-PC;"
       "Use Encryption for Data=True;Trust Server Certificate=True",
       tds(";Server={SERVIS-PC};Trusted_Connection=Yes;Encryption=require"),
       "!nastavení 'Trust Server Certificate' ovladač SQL Server " + kInstall18,
       {k17}},
      {"msoledbsql19-trusting-on-legacy",
       "Provider=MSOLEDBSQL19.1;Integrated Security=SSPI;Data Source=SERVIS-PC;"
       "Trust Server Certificate=True",
       tds(";Server={SERVIS-PC};Trusted_Connection=Yes"),
       "!nastavení 'Trust Server Certificate' ovladač SQL Server " + kInstall18,
       {}},
      {"msoledbsql-on-driver-18-only",
       "Provider=MSOLEDBSQL.1;Integrated Security=SSPI;Data Source=SERVIS-PC",
       tds(";Server={SERVIS-PC};Trusted_Connection=Yes"),
       winInstead(k17, k18,
                  ";SERVER={SERVIS-PC};Encrypt=no;TrustServerCertificate=yes;"
                  "Trusted_Connection=Yes"),
       {k18}},
      {"native-client-9-without-its-driver",
       "Provider=SQLNCLI.1;Integrated Security=SSPI;Data Source=h",
       tds(";Server={h};Trusted_Connection=Yes"),
       winInstead("SQL Native Client", kLegacy, ";SERVER={h};Trusted_Connection=Yes"),
       {}},
      {"msoledbsql19-without-its-drivers",
       "Provider=MSOLEDBSQL19.1;Integrated Security=SSPI;Data Source=h",
       tds(";Server={h};Trusted_Connection=Yes"),
       winInstead(k18, kLegacy, ";SERVER={h};Encrypt=yes;Trusted_Connection=Yes"),
       {}},
      {"msoledbsql19-optional-on-legacy",
       "Provider=MSOLEDBSQL19.1;Integrated Security=SSPI;Data Source=h;"
       "Use Encryption for Data=Optional",
       tds(";Server={h};Trusted_Connection=Yes;Encryption=off"),
       "!nastavení 'Use Encryption for Data' ovladač SQL Server " + kInstall18,
       {}},
      {"msoledbsql19-strict",
       "Provider=MSOLEDBSQL19.1;Integrated Security=SSPI;Data Source=h;"
       "Use Encryption for Data=Strict",
       tds(";Server={h};Trusted_Connection=Yes;Encryption=require"),
       win(k18, ";SERVER={h};Encrypt=strict;Trusted_Connection=Yes"),
       {k18}},
      {"encrypted-on-driver-18",
       "Provider=SQLOLEDB.1;Integrated Security=SSPI;Data Source=(localdb)\\MSSQLLocalDB;"
       "Use Encryption for Data=True",
       "!zdroj dat (localdb) není podporován, podporováno je jen TCP",
       win(k18,
           ";SERVER={(localdb)\\MSSQLLocalDB};Encrypt=yes;TrustServerCertificate=no;"
           "Trusted_Connection=Yes"),
       {k18}},
      {"encrypted-on-legacy",
       "Provider=SQLOLEDB.1;Integrated Security=SSPI;Data Source=h;Use Encryption for Data=True",
       tds(";Server={h};Trusted_Connection=Yes;Encryption=require"),
       win(kLegacy, ";SERVER={h};Encrypt=yes;Trusted_Connection=Yes"),
       {k17}},
      {"encrypted-trusting-on-driver-17",
       "Provider=MSOLEDBSQL.1;Integrated Security=SSPI;Data Source=h;"
       "Use Encryption for Data=True;Trust Server Certificate=True",
       tds(";Server={h};Trusted_Connection=Yes;Encryption=require"),
       win(k17, ";SERVER={h};Encrypt=yes;TrustServerCertificate=yes;Trusted_Connection=Yes"),
       {k17}},
      {"not-encrypted-trusting-on-native-client",
       "Provider=SQLNCLI11.1;Integrated Security=SSPI;Data Source=h;"
       "Use Encryption for Data=False;Trust Server Certificate=True",
       tds(";Server={h};Trusted_Connection=Yes;Encryption=off"),
       win(kNc11, ";SERVER={h};Encrypt=no;Trusted_Connection=Yes"),
       {kNc11}},
      {"msoledbsql-without-its-drivers",
       "Provider=MSOLEDBSQL.1;Integrated Security=SSPI;Data Source=SERVIS-PC",
       tds(";Server={SERVIS-PC};Trusted_Connection=Yes"),
       winInstead(k17, kLegacy, ";SERVER={SERVIS-PC};Encrypt=no;Trusted_Connection=Yes"),
       {}},
      {"local-instance",
       "Provider=SQLOLEDB.1;" + kSqlLogin + ";Data Source=(local)\\SQLEXPRESS",
       tds(";Server={127.0.0.1\\SQLEXPRESS};Database={vortamex};UID={sa};PWD=***"),
       win("SQL Server",
           ";SERVER={(local)\\SQLEXPRESS};DATABASE={vortamex};UID={sa};PWD=***;"
           "Trusted_Connection=No"),
       {}},
      {"localhost-port",
       "Provider=SQLOLEDB.1;Integrated Security=SSPI;Data Source=localhost,1500",
       tds(";Server={127.0.0.1};Port=1500;Trusted_Connection=Yes"),
       win("SQL Server", ";SERVER={localhost,1500};Trusted_Connection=Yes"),
       {}},
      {"empty-data-source",
       "Provider=SQLOLEDB.1;Integrated Security=SSPI;Data Source=\"\"",
       tds(";Server={127.0.0.1};Trusted_Connection=Yes"),
       win("SQL Server", ";SERVER={(local)};Trusted_Connection=Yes"),
       {}},
      {"machine-instance-czech-database",
       "Provider=SQLOLEDB.1;Persist Security Info=True;User ID=sa;Password=" +
           std::string(kCasePassword) +
           ";Initial Catalog=Dílna Žluťoučký kůň;Data Source=SERVIS-PC\\SQLEXPRESS",
       tds(";Server={SERVIS-PC\\SQLEXPRESS};Database={Dílna Žluťoučký kůň};UID={sa};PWD=***"),
       win("SQL Server",
           ";SERVER={SERVIS-PC\\SQLEXPRESS};DATABASE={Dílna Žluťoučký kůň};UID={sa};PWD=***;"
           "Trusted_Connection=No"),
       {}},
      {"tcp-prefix",
       "Provider=SQLOLEDB.1;Integrated Security=SSPI;Data Source=tcp:SERVIS-PC,1433",
       tds(";Server={SERVIS-PC};Port=1433;Trusted_Connection=Yes"),
       win("SQL Server", ";SERVER={tcp:SERVIS-PC,1433};Trusted_Connection=Yes"),
       {}},
      {"named-pipe",
       "Provider=SQLOLEDB.1;Integrated Security=SSPI;Data "
       "Source=np:\\\\SERVIS-PC\\pipe\\sql\\query",
       "!zdroj dat používá pojmenované kanály (np:), podporováno je jen TCP",
       win("SQL Server", ";SERVER={np:\\\\SERVIS-PC\\pipe\\sql\\query};Trusted_Connection=Yes"),
       {}},
      {"shared-memory",
       "Provider=SQLOLEDB.1;Integrated Security=SSPI;Data Source=lpc:SERVIS-PC",
       "!zdroj dat používá sdílenou paměť (lpc:), podporováno je jen TCP",
       win("SQL Server", ";SERVER={lpc:SERVIS-PC};Trusted_Connection=Yes"),
       {}},
      {"localdb-with-driver-17",
       "Provider=SQLOLEDB.1;Integrated Security=SSPI;Data Source=(localdb)\\MSSQLLocalDB",
       "!zdroj dat (localdb) není podporován, podporováno je jen TCP",
       win(k17, ";SERVER={(localdb)\\MSSQLLocalDB};Encrypt=no;Trusted_Connection=Yes"),
       {k17}},
      {"localdb-without-driver",
       "Provider=MSOLEDBSQL.1;Integrated Security=SSPI;Data Source=(localdb)\\MSSQLLocalDB",
       "!zdroj dat (localdb) není podporován, podporováno je jen TCP",
       "!zdroj dat (localdb) vyžaduje ovladač ODBC Driver 18 nebo 17 for SQL Server, který v "
       "systému není nainstalován",
       {}},
      {"msoledbsql-no-encryption-setting",
       "Provider=MSOLEDBSQL.1;" + kSqlLogin + ";Data Source=SERVIS-PC\\SQLEXPRESS",
       tds(";Server={SERVIS-PC\\SQLEXPRESS};Database={vortamex};UID={sa};PWD=***"),
       win(k17,
           ";SERVER={SERVIS-PC\\SQLEXPRESS};DATABASE={vortamex};UID={sa};PWD=***;Encrypt=no;"
           "Trusted_Connection=No"),
       {k17, k18}},
      {"msoledbsql-encrypted-trusting",
       "Provider=MSOLEDBSQL.1;" + kSqlLogin +
           ";Data Source=SERVIS-PC;Use Encryption for Data=True;Trust Server Certificate=True",
       tds(";Server={SERVIS-PC};Database={vortamex};UID={sa};PWD=***;Encryption=require"),
       winInstead(k17, k18,
                  ";SERVER={SERVIS-PC};DATABASE={vortamex};UID={sa};PWD=***;Encrypt=yes;"
                  "TrustServerCertificate=yes;Trusted_Connection=No"),
       {k18}},
      {"msoledbsql-on-driver-17",
       "Provider=MSOLEDBSQL;Integrated Security=SSPI;Data Source=.",
       tds(";Server={127.0.0.1};Trusted_Connection=Yes"),
       win(k17, ";SERVER={.};Encrypt=no;Trusted_Connection=Yes"),
       {k17}},
      {"msoledbsql19-default",
       "Provider=MSOLEDBSQL19.1;Integrated Security=SSPI;Data Source=SERVIS-PC",
       tds(";Server={SERVIS-PC};Trusted_Connection=Yes"),
       win(k18, ";SERVER={SERVIS-PC};Encrypt=yes;Trusted_Connection=Yes"),
       {k18}},
      {"msoledbsql19-optional",
       "Provider=MSOLEDBSQL19.1;Integrated Security=SSPI;Data Source=SERVIS-PC;"
       "Use Encryption for Data=Optional",
       tds(";Server={SERVIS-PC};Trusted_Connection=Yes;Encryption=off"),
       win(k18, ";SERVER={SERVIS-PC};Encrypt=no;Trusted_Connection=Yes"),
       {k18}},
      {"password-semicolon-equals",
       "Provider=SQLOLEDB.1;User ID=sa;Password=\"ta;j=ne\";Data Source=h",
       tds(";Server={h};UID={sa};PWD=***"),
       win("SQL Server", ";SERVER={h};UID={sa};PWD=***;Trusted_Connection=No"),
       {}},
      {"password-closing-brace",
       "Provider=SQLOLEDB.1;User ID=sa;Password=ta}jne;Data Source=h",
       tds(";Server={h};UID={sa};PWD=***"),
       win("SQL Server", ";SERVER={h};UID={sa};PWD=***;Trusted_Connection=No"),
       {}},
      {"password-brace-semicolon",
       "Provider=SQLOLEDB.1;User ID=sa;Password=\"ab};c\";Data Source=h",
       "!heslo (Password) obsahuje dvojici znaků '};' nebo znak NUL, které ovladač FreeTDS "
       "nedokáže předat",
       win("SQL Server", ";SERVER={h};UID={sa};PWD=***;Trusted_Connection=No"),
       {}},
      {"msdasql-dsn",
       "Provider=MSDASQL.1;Password=" + std::string(kCasePassword) +
           ";Persist Security Info=True;User ID=sa;Data Source=Servis;"
           "Initial Catalog=vortamex;Extended Properties=\"\"",
       dsnConnectionInfo("Servis",
                         "DSN=Servis;UID={sa};PWD=***;DATABASE={vortamex}" + std::string(kTds)),
       dsnConnectionInfo("Servis", "DSN=Servis;UID={sa};PWD=***;DATABASE={vortamex};"),
       {}},
      {"msdasql-dsn-password-brace",
       "Provider=MSDASQL.1;User ID=sa;Password=\"x}};y\";Data Source=Servis",
       "!heslo (Password) obsahuje dvojici znaků '};', kterou ovladač FreeTDS nedokáže předat",
       dsnConnectionInfo("Servis", "DSN=Servis;UID={sa};PWD=***;"),
       {}},
      {"msdasql-odbc-string",
       "Provider=MSDASQL.1;Extended Properties=\"DRIVER={SQL Server};SERVER=SERVIS-PC;"
       "UID=sa;PWD=" +
           std::string(kCasePassword) + ";DATABASE=vortamex\"",
       connectionInfo("SQL Server",
                      "DRIVER={SQL Server};SERVER=SERVIS-PC;UID=sa;PWD=***;"
                      "DATABASE=vortamex" +
                          std::string(kTds)),
       connectionInfo("SQL Server",
                      "DRIVER={SQL Server};SERVER=SERVIS-PC;UID=sa;PWD=***;DATABASE=vortamex"),
       {}},
  };
  return cases;
}

namespace {

// Exactly three items, so whatever a row appends starts as item 4: with ";UID=sa;PWD=x" the user
// is item 4 and the password item 5. The expected messages count on this, and an item added here
// would shift all their numbers.
const std::string kOdbc = "DRIVER={SQL Server};Server=127.0.0.1;Port=%PORT%";

// The ODBC string goes inside double quotes, so it must not contain one; the row with a quoted
// password builds its link with single quotes instead. rest lies outside the quotes and needs its
// own leading semicolon, as in ";User ID=sa".
std::string msdasql(std::string_view extended, std::string_view rest = {}) {
  return "Provider=MSDASQL.1;Extended Properties=\"" + std::string(extended) + "\"" +
         std::string(rest);
}

// The password is inserted unchanged, so the caller adds the quoting the link needs: double quotes
// around a value with a semicolon, single quotes around one that holds a double quote, nothing for
// a lone brace.
std::string sqlOleDb(std::string_view quotedPassword) {
  return "Provider=SQLOLEDB.1;User ID=sa;Password=" + std::string(quotedPassword) +
         ";Data Source=127.0.0.1,%PORT%";
}

// One text serves every row made by sqlOleDb(), since those links differ only in the password and
// that is masked. It also stands for the password with "};", which Windows accepts and FreeTDS
// refuses.
const std::string kWindowsSqlOleDb =
    win("SQL Server", ";SERVER={127.0.0.1,%PORT%};UID={sa};PWD=***;Trusted_Connection=No");

// The place is a ready phrase with the item's number and, where it can be given, its key. The
// message tells where the brace is wrong without quoting the value, which may be a password.
std::string extendedPlace(std::string_view place, std::string_view what, bool freeTds) {
  std::string out =
      "!hodnota položky 'Extended Properties' má " + std::string(place) + " " + std::string(what);
  // Both platforms word the fault alike; this ending is the only difference between their
  // messages.
  if (freeTds) out += " pro ovladač FreeTDS";
  return out;
}

}  // namespace

// A row holds its name, the link, the password in it, then the FreeTDS and the Windows
// expectation. Where FreeTDS can use the link, its expectation is the bare password again instead
// of a description. Only the first item separator counts, so "PWD==x" means the password "=x", and
// a semicolon or equals sign within braces belongs to the value.
const std::vector<MalformedDataLinkCase>& malformedDataLinkCases() {
  // Three different faults. "{sa" is never closed. "{a}b}" has text after the brace that ends the
  // value; FreeTDS reads that one up to the last brace, as "a}b", so only Windows reports it.
  const std::string unclosed = "neuzavřenou složenou závorku '{'";
  const std::string trailing = "za uzavírací složenou závorkou '}' další znaky";
  // In "PWD={a};b}" the value ends at the first brace on Windows, so "b}" becomes an item of its
  // own. With the password as item 5 the message therefore names item 6, and no key, as the brace
  // is not in a value.
  const std::string outside = "složenou závorku mimo hodnotu v závorkách";
  static const std::vector<MalformedDataLinkCase> cases = {
      {"extended-user-unclosed", msdasql(kOdbc + ";UID={sa", ";Password=Jq8-Wz5-Kv3"),
       "Jq8-Wz5-Kv3", extendedPlace("v položce č. 4 (klíč UID)", unclosed, true),
       extendedPlace("v položce č. 4 (klíč UID)", unclosed, false)},
      {"extended-password-unclosed", msdasql(kOdbc + ";UID=sa;PWD={Jq8Wz5Kv3"), "Jq8Wz5Kv3",
       extendedPlace("v položce č. 5 (klíč PWD)", unclosed, true),
       extendedPlace("v položce č. 5 (klíč PWD)", unclosed, false)},
      {"extended-password-brace-semicolon", msdasql(kOdbc + ";UID=sa;PWD={Jq8};Wz5}"), "Jq8};Wz5",
       "!položka 'Extended Properties' obsahuje hodnotu s dvojicí znaků '};', kterou ovladač "
       "FreeTDS nedokáže přečíst",
       extendedPlace("v položce č. 6", outside, false)},
      {"extended-password-stray-brace", msdasql(kOdbc + ";UID=sa;PWD={Jq8}Wz5}"), "Jq8}Wz5",
       "Jq8}Wz5", extendedPlace("v položce č. 5 (klíč PWD)", trailing, false)},
      {"extended-key-brace", msdasql(kOdbc + ";U{ID=sa;PWD=Jq8Wz5Kv"), "Jq8Wz5Kv",
       extendedPlace("v položce č. 4", outside, true),
       extendedPlace("v položce č. 4", outside, false)},
      {"extended-password-plain-brace", msdasql(kOdbc + ";UID=sa;PWD=Jq8}Wz5"), "Jq8}Wz5",
       "Jq8}Wz5", connectionInfo("SQL Server", kOdbc + ";UID=sa;PWD=***")},
      {"extended-password-semicolon-equals", msdasql(kOdbc + ";UID=sa;PWD={Jq8;W=z5};APP=vx"),
       "Jq8;W=z5", "Jq8;W=z5", connectionInfo("SQL Server", kOdbc + ";UID=sa;PWD=***;APP=vx")},
      {"extended-password-quotes",
       "Provider=MSDASQL.1;Extended Properties='" + kOdbc + ";UID=sa;PWD=\"Jq8Wz5\"'", "\"Jq8Wz5\"",
       "\"Jq8Wz5\"", connectionInfo("SQL Server", kOdbc + ";UID=sa;PWD=***")},
      {"extended-password-equals", msdasql(kOdbc + ";UID=sa;PWD==Jq8Wz5"), "=Jq8Wz5", "=Jq8Wz5",
       connectionInfo("SQL Server", kOdbc + ";UID=sa;PWD=***")},
      {"own-password-braces", msdasql(kOdbc, ";User ID=sa;Password=\"Jq8}Wz5{\""), "Jq8}Wz5{",
       "Jq8}Wz5{", connectionInfo("SQL Server", kOdbc + ";UID={sa};PWD=***;")},
      {"password-brace-semicolon", sqlOleDb("\"Jq8};Wz5\""), "Jq8};Wz5",
       "!heslo (Password) obsahuje dvojici znaků '};' nebo znak NUL, které ovladač FreeTDS "
       "nedokáže předat",
       kWindowsSqlOleDb},
      {"password-open-brace", sqlOleDb("{Jq8Wz5"), "{Jq8Wz5", "{Jq8Wz5", kWindowsSqlOleDb},
      {"password-closing-brace-last", sqlOleDb("Jq8Wz5}"), "Jq8Wz5}", "Jq8Wz5}", kWindowsSqlOleDb},
      {"password-quote-semicolon", sqlOleDb("'Jq8;\"Wz5'"), "Jq8;\"Wz5", "Jq8;\"Wz5",
       kWindowsSqlOleDb},
  };
  return cases;
}

std::vector<EncodingCase> otherEncodingCases() {
  const std::string initString =
      "Provider=SQLOLEDB.1;User ID=sa;Password=" + std::string(kEncodingCasePassword) +
      ";Data Source=SERVIS-PC";
  // The other UTF-16 files are derived from these bytes, so they hold the same text and differ
  // only in byte order and mark.
  const std::string le = editorDataLinkFile(initString);
  // Exchanges the two bytes of each UTF-16 unit: FF FE 5B 00 becomes FE FF 00 5B, which turns the
  // byte order mark around as well. An odd last byte would stay where it is.
  auto swapped = [](std::string bytes) {
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) std::swap(bytes[i], bytes[i + 1]);
    return bytes;
  };
  // Starts with a comma because it continues the sentence that names the encoding found.
  const std::string notEditors =
      ", ne tak, jak ho ukládá systémový editor připojení (UTF-16 LE se značkou pořadí bajtů); "
      "uložte ho v tomto kódování";
  return {
      {"utf16be.udl", swapped(le), "soubor je uložen v kódování UTF-16 big-endian" + notEditors},
      {"utf16-no-bom.udl", le.substr(2),
       "soubor je uložen v kódování UTF-16 bez značky pořadí bajtů" + notEditors},
      {"utf16be-no-bom.udl", swapped(le.substr(2)),
       "soubor je uložen v kódování UTF-16 bez značky pořadí bajtů" + notEditors},
      {"utf8.udl", "[oledb]\n" + initString + "\n", ""},
  };
}

// Looks for any three neighbouring characters of the secret, so a message that shows only part of
// a password is caught too. A secret of nine characters gives seven such pieces. One shorter than
// three gives none and the answer is false, and one with a common run of letters could match
// ordinary text.
bool holdsPieceOf(std::string_view text, std::string_view secret) {
  // Adding 3 to i, rather than subtracting it from the size, keeps the unsigned arithmetic from
  // wrapping for a short secret.
  for (std::size_t i = 0; i + 3 <= secret.size(); ++i) {
    if (text.find(secret.substr(i, 3)) != std::string_view::npos) return true;
  }
  return false;
}

// Takes UTF-8 and gives the UTF-16 little-endian bytes with CR LF line ends. The input must be
// valid UTF-8 with characters of at most three bytes, since each one is written as a single 16-bit
// unit.
std::string editorDataLinkFile(std::string_view initString) {
  const std::string text = "[oledb]\r\n; Everything after this line is an OLE DB initstring\r\n" +
                           std::string(initString) + "\r\n";
  // The byte order mark U+FEFF with its low byte first.
  std::string out = "\xFF\xFE";
  for (std::size_t i = 0; i < text.size();) {
    // Plain char may be signed, and a byte such as C5 would then be negative and pass for ASCII in
    // the test below.
    const auto b = static_cast<unsigned char>(text[i]);
    unsigned c;
    if (b < 0x80) {
      c = b, i += 1;
    } else if (b < 0xE0) {
      // The letter ů is C5 AF: 5 shifted by 6 gives 140 hex, and 2F from the second byte makes
      // 16F. i moves on only after both bytes are read.
      c = ((b & 0x1F) << 6) | (text[i + 1] & 0x3F), i += 2;
    } else {
      // The euro sign is E2 82 AC: 2000, 80 and 2C hex add up to 20AC.
      c = ((b & 0x0F) << 12) | ((text[i + 1] & 0x3F) << 6) | (text[i + 2] & 0x3F), i += 3;
    }
    // Low byte first, so ů is written as 6F 01 and "[" as 5B 00.
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  }
  return out;
}

// Replaces every marker, and a text without one comes back unchanged, so it can be applied to
// links, descriptions and error messages alike.
std::string withPort(std::string text, int port) {
  const std::string digits = std::to_string(port);
  // Each search starts from the beginning again; it ends because the digits put in can never form
  // a new marker.
  for (auto at = text.find("%PORT%"); at != std::string::npos; at = text.find("%PORT%"))
    text.replace(at, 6, digits);
  return text;
}

}  // namespace vx
