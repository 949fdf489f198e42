// Data-link files: the init-string rules, the mapping to FreeTDS, file variants, errors, writer.
#include "platform/connect/data_link.h"
#include "platform/odbc/odbc_handles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "platform/locale/regional_settings.h"
#include "tests/support/data_link_error_text.h"

namespace vx {
namespace {

using Properties = std::vector<std::pair<std::string, std::string>>;

// A char array rather than a string_view, so that it can be added to a std::string with +. Most
// checks search for its tail instead of the whole text, which also catches a message that shows
// just part of it.
constexpr char kPassword[] = "Tajne-Heslo-77";

// UTF-8 (up to three-byte sequences, enough for test texts) to UTF-16LE bytes.
std::string utf16le(std::string_view utf8) {
  // Expects complete, valid UTF-8: the continuation bytes are read without a length check. For
  // "ř", the bytes C5 99 give (5 << 6) | 0x19 = 0x159, written as 59 01.
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    unsigned c;
    if (b < 0x80) {
      c = b, i += 1;
    } else if (b < 0xE0) {
      c = ((b & 0x1F) << 6) | (utf8[i + 1] & 0x3F), i += 2;
    } else {
      c = ((b & 0x0F) << 12) | ((utf8[i + 1] & 0x3F) << 6) | (utf8[i + 2] & 0x3F), i += 3;
    }
    // Low byte first. Sequences of up to three bytes give at most 0xFFFF, so one unit is enough
    // and no surrogate pair is needed.
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  }
  return out;
}

// The writer test compares a written file with this byte for byte, so the mark, the comment line
// and the CRLF endings are part of the expected format as well as input for the reader.
std::string platformFile(std::string_view initString) {
  return "\xFF\xFE" +
         utf16le("[oledb]\r\n; Everything after this line is an OLE DB initstring\r\n" +
                 std::string(initString) + "\r\n");
}

// Turns UTF-16LE into big-endian, mark included: FF FE becomes FE FF. With an odd length the last
// byte stays where it is.
std::string swappedPairs(std::string bytes) {
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) std::swap(bytes[i], bytes[i + 1]);
  return bytes;
}

// Each object owns a fresh directory and deletes it with its contents when destroyed, so it must
// outlive the use of the paths it returns. Tests that count directory entries rely on it starting
// empty.
class TempDir {
 public:
  TempDir() {
    // mkdtemp replaces the six X characters in place, so it needs a writable buffer and not a
    // constant.
    std::string pattern = (std::filesystem::temp_directory_path() / "udl-test-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  // Builds the path without creating anything, which is how the tests name a missing file or a
  // target still to be written.
  std::string file(std::string_view name) const { return (path_ / name).string(); }
  std::string write(std::string_view name, std::string_view bytes) const {
    const std::string p = file(name);
    // The temporary stream is closed at the end of the statement, so the bytes are on disk before
    // the caller gets the path. Binary mode keeps line endings and NUL bytes as given.
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

std::string readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// --- Init-string syntax --------------------------------------------------------------------

TEST(InitString, ParsesByOleDbRules) {
  struct Case {
    std::string input;
    Properties expected;
  };
  // A doubled quote stands for one inside quotes of the same kind, while a quote in the middle of
  // a bare value is plain text. In a keyword "==" stands for one "=": "a===b" reads as keyword
  // "a=" and value "b". A repeated keyword drops the earlier entry and takes the later place and
  // spelling, so "Data Source=a;y=1;data source=b" leaves y first.
  const Case cases[] = {
      {"Provider=SQLOLEDB.1;Data Source=srv", {{"Provider", "SQLOLEDB.1"}, {"Data Source", "srv"}}},
      {"  Provider  =  SQLOLEDB  ; x=1 ;", {{"Provider", "SQLOLEDB"}, {"x", "1"}}},
      {"User ID=\"\";Password=''", {{"User ID", ""}, {"Password", ""}}},
      {"Password=\"a;b\"\"c\"", {{"Password", "a;b\"c"}}},
      {"Password='it''s;x'", {{"Password", "it's;x"}}},
      {"Password='say \"hi\"'", {{"Password", "say \"hi\""}}},
      {"Password=  spaced value  ;x=1", {{"Password", "spaced value"}, {"x", "1"}}},
      {"Password=\" padded \" ;x=1", {{"Password", " padded "}, {"x", "1"}}},
      {"Password=ab\"c'd", {{"Password", "ab\"c'd"}}},
      {"a==b=c", {{"a=b", "c"}}},
      {"a===b", {{"a=", "b"}}},
      {"x=a=b", {{"x", "a=b"}}},
      {"x=", {{"x", ""}}},
      {"x=1;X=2;y=3", {{"X", "2"}, {"y", "3"}}},
      {"Data Source=a;y=1;data source=b", {{"y", "1"}, {"data source", "b"}}},
      {";;  ;x=1;;", {{"x", "1"}}},
      {"", {}},
  };
  for (const auto& c : cases) {
    // The empty second argument means that no file is involved; the error texts in the next test
    // depend on it.
    EXPECT_EQ(parseInitString(c.input, {}).properties, c.expected) << c.input;
  }
}

TEST(InitString, MalformedStringsAreRejectedWithoutTheirValues) {
  struct Case {
    std::string input;
    std::string problem;
  };
  // Items are counted from 1 and named by position, because the text of a malformed item may be a
  // piece of a password. In the second row the unquoted semicolon cuts the password in two, and
  // its second half becomes item 3 without an equals sign.
  const Case cases[] = {
      {"Tajne-Heslo-77", "položka č. 1 nemá tvar klíč=hodnota"},
      {"x=1;Password=Tajne;Heslo-77;y=2", "položka č. 3 nemá tvar klíč=hodnota"},
      {"=Tajne-Heslo-77", "položka č. 1 nemá název klíče"},
      {"x=1;  =v", "položka č. 2 nemá název klíče"},
      {"Password=\"Tajne-Heslo-77", "položka č. 1 má neuzavřené uvozovky"},
      {"Password='Tajne-Heslo-77;x=1", "položka č. 1 má neuzavřené uvozovky"},
      {"Password=\"Tajne-\"Heslo-77", "položka č. 1 má za uzavírací uvozovkou další znaky"},
      {"Password='Tajne' Heslo-77;x=1", "položka č. 1 má za uzavírací uvozovkou další znaky"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(messageOf([&] { parseInitString(c.input, {}); }),
              "Chyba v připojovacím řetězci: " + c.problem + ".")
        << c.input;
    // With a file name the opening of the message changes and the problem text stays the same.
    const std::string inFile = messageOf([&] { parseInitString(c.input, "/x/mssql.udl"); });
    EXPECT_EQ(inFile, "Chyba v souboru připojení '/x/mssql.udl': " + c.problem + ".");
    EXPECT_EQ(inFile.find("Heslo-77"), std::string::npos);
  }
}

TEST(InitString, SerializesWithQuotesOnlyWhereNeededAndReadsBack) {
  // Each property needs a different treatment: nothing, quotes for an empty value, quotes around a
  // semicolon, either kind of quote inside, both kinds at once, "=" in the keyword, a leading
  // blank, and letters outside ASCII.
  const DataLink link{{{"Provider", "SQLOLEDB.1"},
                       {"User ID", ""},
                       {"Password", "a;b"},
                       {"x", "it's"},
                       {"y", "say \"hi\""},
                       {"z", "both ' and \""},
                       {"k=eq", "v=w"},
                       {"p", " lead"},
                       {"q", "Žluťoučký kůň"}}};
  const std::string text = serializeInitString(link);
  // A value holding just double quotes goes into single quotes. One holding both kinds goes into
  // double quotes with the inner double quote doubled. "k=eq" becomes "k==eq", while its value
  // "v=w" needs no change.
  EXPECT_EQ(text,
            "Provider=SQLOLEDB.1;User ID=\"\";Password=\"a;b\";x=\"it's\";y='say \"hi\"';"
            "z=\"both ' and \"\"\";k==eq=v=w;p=\" lead\";q=Žluťoučký kůň");
  EXPECT_EQ(parseInitString(text, {}).properties, link.properties);
}

// Values the reader would misread unquoted, and one it reads as it stands.
TEST(InitString, ValuesTheReaderWouldMisreadAreQuoted) {
  // Written bare, the first value would give Password==abc. The reader takes "==" as an equals
  // sign inside the keyword, finds the keyword text "Password=abc" and no separator after it.
  const struct {
    const char* value;
    const char* written;
  } cases[] = {
      {"=abc", "Password=\"=abc\""},  // unquoted, "==" would join it to the keyword
      {"=a=b", "Password=\"=a=b\""},
      {"==", "Password=\"==\""},
      {"a=b", "Password=a=b"},  // '=' inside needs nothing
  };
  for (const auto& c : cases) {
    const DataLink link{{{"Password", c.value}}};
    const std::string text = serializeInitString(link);
    EXPECT_EQ(text, c.written);
    EXPECT_EQ(parseInitString(text, {}).properties, link.properties) << c.value;
  }
}

// Generated settings from the characters the rules treat apart, read back after writing: as an
// init string in every case, through the file now and then.
TEST(InitString, EveryGeneratedSettingReadsBackAsWritten) {
  // Each piece is a whole character, so joined pieces remain valid UTF-8, which the file writer
  // requires. The emoji lies beyond 0xFFFF and therefore takes a surrogate pair in the UTF-16
  // file.
  static constexpr std::string_view kPieces[] = {"=",  ";", "\"", "'", "{", "}", " ",
                                                 "\t", "a", "Z",  "q", "č", "€", "😀"};
  // The engine's output is fixed by the C++ standard and is reduced with % instead of a library
  // distribution, so the same cases arise with any standard library.
  std::mt19937_64 rng(31);
  // maxLength counts pieces, not bytes. A semicolon that is not allowed is dropped without a
  // replacement, so the result can be shorter than the length drawn.
  auto text = [&](std::size_t maxLength, bool semicolon) {
    std::string out;
    const std::size_t length = rng() % (maxLength + 1);
    for (std::size_t i = 0; i < length; ++i) {
      const std::string_view piece = kPieces[rng() % std::size(kPieces)];
      if (piece != ";" || semicolon) out += piece;
    }
    return out;
  };
  // Keys the writer can carry: no ';', no blank at either end, not empty.
  auto key = [&] {
    static constexpr const char* kKeywords[] = {"Password", "User ID", "Extended Properties"};
    // Half the draws use real keywords, which makes repeated ones common; the loop below draws
    // again when that happens.
    if (rng() % 2 == 0) return std::string(kKeywords[rng() % std::size(kKeywords)]);
    // Trimming can leave nothing, for instance from a text of blanks alone, and an empty keyword
    // is refused by the writer.
    std::string k(trimSpaceOrTab(text(16, false)));
    return k.empty() ? std::string("k") : k;
  };
  TempDir dir;
  const std::string file = dir.file("generated.udl");
  for (int n = 0; n < 100000; ++n) {
    DataLink link;
    // The target count of 1 to 4 is drawn once, and the loop runs until that many distinct
    // keywords are in. Without the lookup a repeated keyword would be merged by the parser, and
    // the comparison would fail for a correct writer. The lookup ignores letter case, as the
    // parser does.
    for (std::size_t count = 1 + rng() % 4; link.properties.size() < count;) {
      std::string k = key();
      if (!link.get(k)) link.properties.emplace_back(std::move(k), text(64, true));
    }
    const std::string written = serializeInitString(link);
    ASSERT_EQ(parseInitString(written, {}).properties, link.properties) << written;
    // 100 of the 100000 cases also go through UTF-16 conversion and the disk, overwriting the same
    // file each time.
    if (n % 1000 == 0) {
      writeDataLinkFile(file, link);
      ASSERT_EQ(readDataLink(file).properties, link.properties) << written;
    }
  }
}

TEST(InitString, RefusesWhatTheFileCannotCarry) {
  // Values can be quoted but keywords cannot, so a keyword that is empty, starts with a blank or
  // holds a semicolon has no written form. A line break would end the init string early in the
  // file. The NUL case passes its length, as the literal would otherwise stop at the NUL.
  const Properties cases[] = {
      {{"", "v"}},
      {{" x", "v"}},
      {{"a;b", "v"}},
      {{"x", "a\nb"}},
      {{"x", std::string("a\0b", 3)}},
      {{"x\r", "v"}},
  };
  for (const auto& props : cases) {
    EXPECT_THROW(serializeInitString(DataLink{props}), DataLinkError);
  }
}

TEST(InitString, LooksUpKeywordsWithoutLetterCase) {
  DataLink link{{{"Provider", "SQLOLEDB"}, {"Data Source", "a"}, {"Custom Key", "1"}}};
  EXPECT_EQ(link.get("data SOURCE"), "a");
  EXPECT_EQ(link.get("Password"), std::nullopt);
  // Setting a present keyword changes its value in place and keeps the stored spelling and
  // position, unlike the parser, where a repeated keyword moves to the end. An absent keyword is
  // appended.
  link.set("DATA SOURCE", "b");
  link.set("Password", "p");
  EXPECT_TRUE(link.erase("provider"));
  // The second call finds nothing left to remove, and the return value tells the two outcomes
  // apart.
  EXPECT_FALSE(link.erase("provider"));
  EXPECT_EQ(link.properties,
            (Properties{{"Data Source", "b"}, {"Custom Key", "1"}, {"Password", "p"}}));
}

// --- Mapping to the FreeTDS driver ----------------------------------------------------------

std::string odbcFor(std::string_view initString) {
  // The parser gets no file name and the mapping gets a dummy one, which would appear in mapping
  // errors only. Settings kept outside the string, such as the login timeout, are not visible
  // through this helper.
  return dataLinkToOdbc(parseInitString(initString, {}), "f.udl").connectionString;
}

// Begins with the separator so it can follow the last mapped key directly. These fixed settings
// close each string that the mapping builds for a SQL Server provider.
constexpr std::string_view kTail = ";TDS_Version=7.4;ClientCharset=UTF-8";

TEST(DataLinkToOdbc, AcceptsEverySqlServerProvider) {
  // Covers names with and without a version suffix and in different letter case. The blanks around
  // the last one are unquoted, so the parser strips them before the mapping sees the name.
  for (const char* provider : {"SQLOLEDB", "SQLOLEDB.1", "sqloledb.1", "SQLNCLI", "SQLNCLI10.1",
                               "SQLNCLI11", "sqlncli11.1", "MSOLEDBSQL", "MSOLEDBSQL.1",
                               "MSOLEDBSQL19", "msoledbsql19.1", " SQLOLEDB "}) {
    EXPECT_EQ(odbcFor(std::string("Provider=") + provider + ";Data Source=h"),
              "DRIVER=FreeTDS;Server={h}" + std::string(kTail))
        << provider;
  }
}

TEST(DataLinkToOdbc, MapsEveryKnownKeyword) {
  struct Case {
    std::string properties;  // after "Provider=SQLOLEDB.1;"
    std::string expected;    // between "DRIVER=FreeTDS" and the fixed tail
  };
  const Case cases[] = {
      {"Persist Security Info=False;User ID=sa;Password=heslo;Initial Catalog=vortamex;"
       "Data Source=SRV01",
       ";Server={SRV01};Database={vortamex};UID={sa};PWD={heslo}"},
      {"Data Source=host,1433", ";Server={host};Port=1433"},
      {"Data Source=host\\SQLEXPRESS", ";Server={host\\SQLEXPRESS}"},
      {"Data Source=host\\inst,50000", ";Server={host\\inst};Port=50000"},
      {"Data Source=tcp:host,1433", ";Server={host};Port=1433"},
      {"Data Source=TCP:host", ";Server={host}"},
      {"Data Source=host , 01433", ";Server={host};Port=1433"},
      {"Data Source=.", ";Server={127.0.0.1}"},
      {"Data Source=(local)\\SQLEXPRESS", ";Server={127.0.0.1\\SQLEXPRESS}"},
      {"Data Source=LOCALHOST,1500", ";Server={127.0.0.1};Port=1500"},
      {"Data Source=\"\"", ";Server={127.0.0.1}"},
      {"User ID=sa", ";Server={127.0.0.1};UID={sa}"},
      {"Server=s1", ";Server={s1}"},
      {"Address=s2", ";Server={s2}"},
      {"Addr=s3", ";Server={s3}"},
      {"Network Address=s4", ";Server={s4}"},
      {"Data Source=a;Server=b", ";Server={b}"},
      {"Data Source=h;Database=d1;Initial Catalog=d2", ";Server={h};Database={d2}"},
      {"Data Source=h;User ID=\"\";Password=\"\";Initial Catalog=\"\"", ";Server={h}"},
      {"Data Source=h;User ID=sa;Password=p;Integrated Security=SSPI",
       ";Server={h};Trusted_Connection=Yes"},
      {"Data Source=h;Integrated Security=\"\";User ID=sa", ";Server={h};UID={sa}"},
      {"Data Source=h;Use Encryption for Data=True", ";Server={h};Encryption=require"},
      {"Data Source=h;Use Encryption for Data=Mandatory", ";Server={h};Encryption=require"},
      {"Data Source=h;Use Encryption for Data=False", ";Server={h};Encryption=off"},
      {"Data Source=h;Application Name=VX;Workstation ID=PC1;Packet Size=4096;"
       "Current Language=čeština;Application Intent=ReadOnly;MARS Connection=True;"
       "Server SPN=MSSQLSvc/h:1433;Initial File Name=C:\\db.mdf",
       ";Server={h};APP={VX};WSID={PC1};PacketSize={4096};Language={čeština};"
       "ApplicationIntent={ReadOnly};MARS_Connection={True};ServerSPN={MSSQLSvc/h:1433};"
       "AttachDbFilename={C:\\db.mdf}"},
      {"Data Source=h;Persist Security Info=True;Auto Translate=True;Network Library=dbmssocn;"
       "Failover Partner=h2;Use Procedure for Prepare=1;Tag with column collation=False;X=1",
       ";Server={h}"},
  };
  for (const auto& c : cases) {
    // Comparing whole strings also fixes the order of the keys and shows up any extra one.
    EXPECT_EQ(odbcFor("Provider=SQLOLEDB.1;" + c.properties),
              "DRIVER=FreeTDS" + c.expected + std::string(kTail))
        << c.properties;
  }
}

// Values are checked by splitting the result the way FreeTDS does: each value must come back
// whole and no key may appear that the data link did not ask for.
TEST(DataLinkToOdbc, ValuesCannotAddOrChangeKeys) {
  for (const std::string value : {"a;b", "{x", "x}", "}x{", "a}b", "=;=", " sp ", "{p}", "x};",
                                  "ř ě", "a;Server=evil;", "}}", "{};{", "TDS_Version=5.0"}) {
    DataLink link{{{"Provider", "SQLOLEDB"}, {"Data Source", "h"}, {"User ID", value}}};
    // FreeTDS ends a braced value at "};", and there is no escape for that pair, so such a value
    // has to be refused. With "x};" the driver would read the value as "x" and take the rest for a
    // new item. A lone "}" elsewhere is carried as it stands.
    if (value.find("};") != std::string::npos) {
      EXPECT_THROW(dataLinkToOdbc(link, "f.udl"), DataLinkError) << value;
      continue;
    }
    // The same text goes into three keys, so a value that broke out of its braces would disturb
    // the items after it as well.
    link.set("Password", value);
    link.set("Application Name", value);
    const auto items = splitOdbcConnectionString(dataLinkToOdbc(link, "f.udl").connectionString);
    const Properties expected{{"DRIVER", "FreeTDS"},
                              {"Server", "h"},
                              {"UID", value},
                              {"PWD", value},
                              {"APP", value},
                              {"TDS_Version", "7.4"},
                              {"ClientCharset", "UTF-8"}};
    EXPECT_EQ(items, expected) << value;
  }
}

// The Windows strings by the ODBC rule: every value comes back whole and the mask hides all of it.
TEST(DataLinkToOdbc, WindowsValuesCannotAddOrChangeKeysAndAreMaskedWhole) {
  for (const std::string value : {"ab};c", "}", "}}", "{", "a;b", "x}};y", "};", "=;=", "PWD=x",
                                  "{p}", "a;Server=evil;", " sp "}) {
    // The settings are filled in directly, without a data link. Nothing is refused here, since the
    // ODBC rule can carry any of these values by doubling the closing brace: "ab};c" is written as
    // {ab}};c}.
    SqlServerSettings s;
    s.provider = "SQLOLEDB";
    s.dataSource = "h";
    s.user = value;
    s.password = value;
    OdbcConnectSettings settings;
    settings.connectionString = windowsConnectionString(s, "SQL Server", "f.udl");
    const Properties expected{{"DRIVER", "SQL Server"},
                              {"SERVER", "h"},
                              {"UID", value},
                              {"PWD", value},
                              {"Trusted_Connection", "No"}};
    EXPECT_EQ(splitOdbcConnectionString(settings.connectionString, OdbcQuoting::Standard), expected)
        << value;
    const std::string masked = settings.redacted(OdbcQuoting::Standard);
    // None of the values contains ";PWD=", so find stops at the real key. Comparing through to the
    // end of the string shows that no remnant of the value sits between the mask and the next key.
    EXPECT_EQ(masked.substr(masked.find(";PWD=")), ";PWD=***;Trusted_Connection=No") << value;
  }
}

TEST(DataLinkToOdbc, TakesTheLoginTimeoutApart) {
  const auto settings = dataLinkToOdbc(
      parseInitString("Provider=SQLOLEDB;Data Source=h;Connect Timeout=15", {}), "f");
  EXPECT_EQ(settings.loginTimeoutSeconds, 15);
  EXPECT_EQ(settings.connectionString, "DRIVER=FreeTDS;Server={h}" + std::string(kTail));
  // An explicit 0 must stay distinct from a missing timeout, which is reported as nullopt by the
  // check below.
  EXPECT_EQ(dataLinkToOdbc(parseInitString("Provider=SQLOLEDB;Connect Timeout=0", {}), "f")
                .loginTimeoutSeconds,
            0);
  EXPECT_EQ(dataLinkToOdbc(parseInitString("Provider=SQLOLEDB", {}), "f").loginTimeoutSeconds,
            std::nullopt);
}

TEST(DataLinkToOdbc, PassesAnOdbcStringThroughMsdasql) {
  // The embedded string is kept as written and just gains the fixed settings it lacks. The timeout
  // comes from the data link beside it, and the driver name is read out of the embedded string.
  const auto settings =
      dataLinkToOdbc(parseInitString("Provider=MSDASQL.1;Connect Timeout=5;Extended Properties="
                                     "\"DRIVER=FreeTDS;Server=h;UID=u;PWD={p;w};Database=d\"",
                                     {}),
                     "f.udl");
  EXPECT_EQ(settings.connectionString,
            "DRIVER=FreeTDS;Server=h;UID=u;PWD={p;w};Database=d" + std::string(kTail));
  EXPECT_EQ(settings.loginTimeoutSeconds, 5);
  EXPECT_EQ(settings.driver, "FreeTDS");
  EXPECT_EQ(settings.redacted(),
            "DRIVER=FreeTDS;Server=h;UID=u;PWD=***;Database=d" + std::string(kTail));
}

// MSDASQL data links as the editor writes them: the DSN in Data Source, the login beside it.
TEST(DataLinkToOdbc, BuildsMsdasqlStringsAsTheProviderDoes) {
  struct Case {
    std::string properties;  // after "Provider=MSDASQL.1;"
    std::string freeTds, standard;
    std::string dsn;
  };
  // Keys in Extended Properties win over the data link. In the third row its DSN, UID, PWD and
  // TDS_Version stay, and just the missing DATABASE is added. In the fourth, the Database already
  // there keeps Initial Catalog out, and ClientCharset is not written twice. A FILEDSN replaces
  // the DSN from Data Source and leaves dsn empty. The two rules also differ in escaping: "a;b}=c"
  // keeps its brace for FreeTDS and has it doubled for ODBC.
  const Case cases[] = {
      {"Password=p;Persist Security Info=True;User ID=sa;Initial Catalog=vortamex;"
       "Data Source=Servis;Extended Properties=\"\"",
       "DSN=Servis;UID={sa};PWD={p};DATABASE={vortamex};TDS_Version=7.4;ClientCharset=UTF-8",
       "DSN=Servis;UID={sa};PWD={p};DATABASE={vortamex};", "Servis"},
      {"Data Source=Servis;User ID=sa;Password=\"a;b}=c\"",
       "DSN=Servis;UID={sa};PWD={a;b}=c};TDS_Version=7.4;ClientCharset=UTF-8",
       "DSN=Servis;UID={sa};PWD={a;b}}=c};", "Servis"},
      {"Data Source=Servis;Extended Properties=\"DSN=Jiny;UID=u;PWD=x;TDS_Version=7.2\";"
       "User ID=sa;Password=p;Initial Catalog=d",
       "DSN=Jiny;UID=u;PWD=x;TDS_Version=7.2;DATABASE={d};ClientCharset=UTF-8",
       "DSN=Jiny;UID=u;PWD=x;TDS_Version=7.2;DATABASE={d};", "Jiny"},
      {"Data Source=Servis;Extended Properties=\"Database=x;ClientCharset=UTF-8;\";Initial "
       "Catalog=d",
       "Database=x;ClientCharset=UTF-8;DSN=Servis;TDS_Version=7.4",
       "Database=x;ClientCharset=UTF-8;DSN=Servis", "Servis"},
      {"Data Source=Servis;Extended Properties=\"FILEDSN=c:\\servis.dsn\"",
       "FILEDSN=c:\\servis.dsn;TDS_Version=7.4;ClientCharset=UTF-8", "FILEDSN=c:\\servis.dsn", ""},
  };
  for (const auto& c : cases) {
    const DataLink link = parseInitString("Provider=MSDASQL.1;" + c.properties, {});
    // The same link goes through both rules. The fixed FreeTDS settings are appended for the
    // FreeTDS rule and not for the standard one.
    const auto tds = msdasqlToOdbc(link, "f.udl", OdbcQuoting::FreeTds);
    EXPECT_EQ(tds.connectionString, c.freeTds) << c.properties;
    EXPECT_EQ(tds.dsn, c.dsn);
    EXPECT_EQ(msdasqlToOdbc(link, "f.udl", OdbcQuoting::Standard).connectionString, c.standard)
        << c.properties;
  }
  // The password is the one item masked, by the rule that wrote it.
  const DataLink link = parseInitString(
      "Provider=MSDASQL;Data Source=Servis;User ID=sa;Password=\"ab};c=d\";Initial Catalog=x", {});
  // The password contains "};", which the ODBC rule writes as "}};". Redaction has to use the same
  // rule, or it would take the value to end too early.
  EXPECT_EQ(msdasqlToOdbc(link, "f.udl", OdbcQuoting::Standard).redacted(OdbcQuoting::Standard),
            "DSN=Servis;UID={sa};PWD=***;DATABASE={x};");
  // The same link is refused for FreeTDS, because there the "};" inside the password would close
  // the value.
  EXPECT_EQ(messageOf([&] { msdasqlToOdbc(link, "f.udl", OdbcQuoting::FreeTds); }),
            "Chyba v souboru připojení 'f.udl': heslo (Password) obsahuje dvojici znaků '};', "
            "kterou ovladač FreeTDS nedokáže předat.");
  // The DSN is written without braces, so a semicolon or a brace in the name could not be told
  // from the syntax around it.
  EXPECT_EQ(messageOf([&] {
              msdasqlToOdbc(parseInitString("Provider=MSDASQL;Data Source=\"Ser;vis\"", {}),
                            "f.udl", OdbcQuoting::Standard);
            }),
            "Chyba v souboru připojení 'f.udl': název DSN v položce Data Source obsahuje znak "
            "';', '{' nebo '}', který název zdroje dat ODBC mít nesmí.");
  // FreeTDS would end this PWD at the first "};" and read what follows as a separate item. The
  // message names the property and shows none of its text.
  EXPECT_EQ(messageOf([&] {
              msdasqlToOdbc(parseInitString("Provider=MSDASQL;Extended Properties=\"DSN=s;"
                                            "PWD={Tajne};Heslo-77}\"",
                                            {}),
                            "f.udl", OdbcQuoting::FreeTds);
            }),
            "Chyba v souboru připojení 'f.udl': položka 'Extended Properties' obsahuje hodnotu s "
            "dvojicí znaků '};', kterou ovladač FreeTDS nedokáže přečíst.");
}

// Other members keep their defaults, so a redaction test depends on the string alone.
OdbcConnectSettings settingsOf(const std::string& connectionString) {
  OdbcConnectSettings settings;
  settings.connectionString = connectionString;
  return settings;
}

// Extended Properties a driver would read otherwise than written never reach it.
TEST(DataLinkToOdbc, RefusesExtendedPropertiesTheDriverWouldMisread) {
  const struct {
    const char* extended;
    const char* freeTds;   // the problem, or nullptr when accepted
    const char* standard;  // the same by the ODBC rule
  } cases[] = {
      {"DSN=s;UID={sa",
       "má v položce č. 2 (klíč UID) neuzavřenou složenou závorku '{' pro ovladač "
       "FreeTDS",
       "má v položce č. 2 (klíč UID) neuzavřenou složenou závorku '{'"},
      {"DSN=s;PWD={Jq8}Wz5;UID=u",
       "má v položce č. 2 (klíč PWD) neuzavřenou složenou závorku "
       "'{' pro ovladač FreeTDS",
       "má v položce č. 2 (klíč PWD) za uzavírací složenou závorkou '}' další znaky"},
      {"DSN=s;Xy={Jq8} ;UID=u",
       "má v položce č. 2 neuzavřenou složenou závorku '{' pro ovladač FreeTDS", nullptr},
      {"DSN=s;Jq8}Wz5=1",
       "má v položce č. 2 složenou závorku mimo hodnotu v závorkách pro "
       "ovladač FreeTDS",
       "má v položce č. 2 složenou závorku mimo hodnotu v závorkách"},
      {"DSN=s;PWD={Jq8}}Wz5};UID=u", nullptr, nullptr},
      {"DSN=s;PWD=Jq8}Wz5{;UID=u", nullptr, nullptr},
      {"DSN=s;PWD={Jq8;Wz5}", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    const DataLink link = parseInitString(
        std::string("Provider=MSDASQL;Extended Properties=\"") + c.extended + "\"", {});
    // Runs each row under both rules, pairing the rule with the message expected from it. A null
    // problem means the string must be accepted.
    for (const auto& [quoting, problem] :
         {std::pair{OdbcQuoting::FreeTds, c.freeTds}, {OdbcQuoting::Standard, c.standard}}) {
      const std::string message = messageOf([&, q = quoting] { msdasqlToOdbc(link, "f.udl", q); });
      if (!problem) {
        EXPECT_EQ(message, "no exception") << c.extended;
      } else {
        EXPECT_EQ(message, std::string("Chyba v souboru připojení 'f.udl': hodnota položky "
                                       "'Extended Properties' ") +
                               problem + ".")
            << c.extended;
      }
      // Stands outside the branch, so it holds for accepted strings and refused ones alike.
      EXPECT_EQ(message.find("Jq8"), std::string::npos);
    }
  }
}

TEST(DataLinkToOdbc, DriverMessagesAreMaskedWhereTheyQuoteThePassword) {
  // One secret is the beginning of another, so the longer must be replaced first. Replacing
  // "Jq8;Wz5" first would leave "}x" behind the mask. "Jq8" has three characters and stays, as
  // masking so short a text would hit ordinary words.
  const std::vector<std::string> secrets = {"Jq8;Wz5", "Jq8", "Jq8;Wz5}x"};
  EXPECT_EQ(maskSecrets("Login failed for user 'sa;PWD={Jq8;Wz5}x'. Jq8;Wz5 Jq8", secrets),
            "Login failed for user 'sa;PWD={***'. *** Jq8");
  EXPECT_EQ(maskSecrets("no secret here", {}), "no secret here");
  // Four characters count, not bytes: "žluť" is masked, "žlu" is not.
  EXPECT_EQ(maskSecrets("žluť žlu", {"žluť", "žlu"}), "*** žlu");
  // Masking must reach both what() and the stored records, and must keep the native error number,
  // which callers can query through hasNativeError.
  const OdbcError masked =
      maskedOdbcError(OdbcError({{"28000", 18456, "Login failed for user 'Jq8;Wz5'."}}), secrets);
  EXPECT_STREQ(masked.what(), "Login failed for user '***'.");
  EXPECT_EQ(masked.records().at(0).message, "Login failed for user '***'.");
  EXPECT_TRUE(masked.hasNativeError(18456));
}

// The SQL Server providers' Extended Properties is a provider string: its keys count where the
// data link leaves a setting unset or empty.
TEST(DataLinkToOdbc, ReadsTheProviderStringWhereTheDataLinkLeavesSettingsOpen) {
  // The data link's own Data Source beats Server=jiny. The empty User ID counts as open, Database
  // is filled in, and Trusted_Connection selects the integrated login, so no PWD appears in the
  // result.
  const auto settings = dataLinkToOdbc(
      parseInitString("Provider=SQLNCLI11;Data Source=h;User ID=\"\";Extended Properties=\""
                      "Trusted_Connection=yes;Server=jiny;Database=d;PWD={Jq8;W}}z5}\"",
                      {}),
      "f.udl");
  EXPECT_EQ(settings.connectionString,
            "DRIVER=FreeTDS;Server={h};Database={d};Trusted_Connection=Yes" + std::string(kTail));
  // The password is remembered for masking even though it is not sent, and in its decoded form:
  // "}}" in the provider string stands for a single "}".
  EXPECT_EQ(settings.secrets, std::vector<std::string>{"Jq8;W}z5"});
  for (const char* bad : {"Database=d;PWD={Jq8", "PWD={Jq8}Wz5;Database=d", "Jq8}Wz5=1"}) {
    const std::string message = messageOf([&] {
      dataLinkToOdbc(parseInitString(std::string("Provider=SQLOLEDB;Data Source=h;"
                                                 "Extended Properties=\"") +
                                         bad + "\"",
                                     {}),
                     "f.udl");
    });
    // rfind with position 0 can match at the very start alone, so this is a prefix test. The item
    // number and the details after it vary between the three strings.
    EXPECT_EQ(message.rfind("Chyba v souboru připojení 'f.udl': hodnota položky 'Extended "
                            "Properties' má v položce č. ",
                            0),
              0u)
        << message;
    EXPECT_EQ(message.find("Jq8"), std::string::npos) << message;
  }
}

TEST(DataLinkToOdbc, RedactsPasswords) {
  // The keyword and the blanks around it are kept, and the value is replaced together with its
  // braces. In the first row the value is "a;b}", because FreeTDS closes at the "};" that follows.
  // In the last two rows it closes inside the password, which leaves a piece without an equals
  // sign, and that piece is masked as an item of its own.
  const std::pair<std::string, std::string> cases[] = {
      {"DRIVER=FreeTDS;Server={h};UID={sa};PWD={a;b}};TDS_Version=7.4",
       "DRIVER=FreeTDS;Server={h};UID={sa};PWD=***;TDS_Version=7.4"},
      {"pwd=abc", "pwd=***"},
      {" Password = x;y=1", " Password =***;y=1"},
      {"PWD={x}", "PWD=***"},
      {"a;PWD=x;b=1", "a;PWD=***;b=1"},
      {"DRIVER=FreeTDS;Server=h", "DRIVER=FreeTDS;Server=h"},
      // A password with "};" that FreeTDS cuts short: the rest is masked too.
      {"DSN=s;PWD={ab};c};UID=u", "DSN=s;PWD=***;***"},
      {"DSN=s;PWD={ab};c}", "DSN=s;PWD=***;***"},
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(settingsOf(input).redacted(OdbcQuoting::FreeTds), expected) << input;
  }
  // The ODBC rule: "}}" stays inside the value, so no piece of it is left after the mask.
  const std::pair<std::string, std::string> standard[] = {
      {"DRIVER={SQL Server};PWD={ab}};c};Trusted_Connection=No",
       "DRIVER={SQL Server};PWD=***;Trusted_Connection=No"},
      {"PWD={}};x}};y};UID=u", "PWD=***;UID=u"},
      {"UID={a}}b};PWD={p}", "UID={a}}b};PWD=***"},
  };
  // The last row shows that a doubled brace in the UID is stepped over correctly and that a value
  // other than the password stays readable.
  for (const auto& [input, expected] : standard) {
    EXPECT_EQ(settingsOf(input).redacted(OdbcQuoting::Standard), expected) << input;
  }
}

TEST(DataLinkToOdbc, RejectsWhatCannotBeUsedWithoutShowingValues) {
  struct Case {
    std::string initString;
    std::string problem;
  };
  // Added to rows whose fault lies elsewhere, so there is a password in the input that a careless
  // message could show.
  const std::string pw = std::string(";Password=") + kPassword;
  // The provider suffix ".2" is refused although ".1" is accepted, and the message lists the
  // supported names without repeating the one given. Ports are tried just outside both ends of the
  // range, 0 and 65536, and also as text and as an empty string after the comma. An empty host and
  // an empty instance name count as errors, unlike a wholly empty Data Source, which means the
  // local machine.
  const Case cases[] = {
      {"Data Source=h" + pw, "chybí zprostředkovatel (Provider)"},
      {"Provider=\"\";Data Source=h" + pw, "chybí zprostředkovatel (Provider)"},
      {"Provider=Microsoft.Jet.OLEDB.4.0" + pw,
       "zprostředkovatel není podporován; podporováni jsou SQLOLEDB, SQLNCLI, SQLNCLI10, "
       "SQLNCLI11, MSOLEDBSQL, MSOLEDBSQL19 a MSDASQL"},
      {"Provider=SQLOLEDB.2" + pw,
       "zprostředkovatel není podporován; podporováni jsou SQLOLEDB, SQLNCLI, SQLNCLI10, "
       "SQLNCLI11, MSOLEDBSQL, MSOLEDBSQL19 a MSDASQL"},
      {"Provider=MSDASQL" + pw,
       "zprostředkovatel MSDASQL vyžaduje název zdroje dat ODBC (DSN) v položce Data Source nebo "
       "připojovací řetězec ODBC v položce Extended Properties"},
      {"Provider=SQLOLEDB;Data Source=np:\\\\h\\pipe\\sql\\query" + pw,
       "zdroj dat používá pojmenované kanály (np:), podporováno je jen TCP"},
      {"Provider=SQLOLEDB;Data Source=LPC:h" + pw,
       "zdroj dat používá sdílenou paměť (lpc:), podporováno je jen TCP"},
      {"Provider=SQLOLEDB;Data Source=(localdb)\\MSSQLLocalDB" + pw,
       "zdroj dat (localdb) není podporován, podporováno je jen TCP"},
      {"Provider=SQLOLEDB;Data Source=h,abc" + pw, "port ve zdroji dat není číslo od 1 do 65535"},
      {"Provider=SQLOLEDB;Data Source=h,0" + pw, "port ve zdroji dat není číslo od 1 do 65535"},
      {"Provider=SQLOLEDB;Data Source=h,65536" + pw, "port ve zdroji dat není číslo od 1 do 65535"},
      {"Provider=SQLOLEDB;Data Source=h," + pw, "port ve zdroji dat není číslo od 1 do 65535"},
      {"Provider=SQLOLEDB;Data Source=,1433" + pw, "zdroj dat nemá název serveru"},
      {"Provider=SQLOLEDB;Data Source=h\\" + pw, "zdroj dat má prázdný název instance"},
      {"Provider=SQLOLEDB;Data Source=\"a,b,1433\"" + pw, "zdroj dat má neplatný tvar"},
      {"Provider=SQLOLEDB;Connect Timeout=abc" + pw, "Connect Timeout není celé nezáporné číslo"},
      {"Provider=SQLOLEDB;Connect Timeout=-1" + pw, "Connect Timeout není celé nezáporné číslo"},
      {"Provider=SQLOLEDB;Use Encryption for Data=maybe" + pw,
       "Use Encryption for Data má neznámou hodnotu (očekává se True nebo False)"},
      {"Provider=SQLOLEDB;Integrated Security=Kerberos" + pw,
       "Integrated Security má neznámou hodnotu (očekává se SSPI)"},
      {"Provider=SQLOLEDB;Password=\"Tajne};Heslo-77\"",
       "heslo (Password) obsahuje dvojici znaků '};' nebo znak NUL, které ovladač FreeTDS "
       "nedokáže předat"},
      {"Provider=SQLOLEDB;User ID=\"a};b\"" + pw,
       "hodnota položky 'User ID' obsahuje dvojici znaků '};' nebo znak NUL, které ovladač FreeTDS "
       "nedokáže předat"},
  };
  for (const auto& c : cases) {
    // Parsing and mapping run inside one call, so a failure of either is caught, but the expected
    // file name shows that the mapping is the part that must refuse.
    const std::string message =
        messageOf([&] { dataLinkToOdbc(parseInitString(c.initString, {}), "/x/mssql.udl"); });
    EXPECT_EQ(message, "Chyba v souboru připojení '/x/mssql.udl': " + c.problem + ".")
        << c.initString;
    EXPECT_EQ(message.find("Heslo-77"), std::string::npos);
  }
}

// --- Files -----------------------------------------------------------------------------------

TEST(DataLinkFile, ReadsThePlatformFormatAndLenientVariants) {
  // The Czech letters and the semicolon in the password make the result sensitive to wrong
  // decoding and wrong quoting at the same time.
  const std::string init =
      "Provider=SQLOLEDB.1;Password=\"Žluťoučký;kůň\";Persist Security Info=True;User ID=sa;"
      "Initial Catalog=servis;Data Source=srv\\SQLEXPRESS";
  const std::string expected =
      "DRIVER=FreeTDS;Server={srv\\SQLEXPRESS};Database={servis};UID={sa};"
      "PWD={Žluťoučký;kůň}" +
      std::string(kTail);
  const std::string header = "[oledb]\r\n; Everything after this line is an OLE DB initstring\r\n";
  const std::string lf = "[oledb]\n; Everything after this line is an OLE DB initstring\n";
  // The header may have blanks around it and any letter case. Blank lines and comment lines are
  // skipped, and the first remaining line after the header is the init string, so "ignored=1" in
  // the last variant has no effect. The final line break is optional.
  const std::pair<const char*, std::string> variants[] = {
      {"utf16-crlf", platformFile(init)},
      {"utf16-lf", "\xFF\xFE" + utf16le(lf + init + "\n")},
      {"utf16-no-final-break", "\xFF\xFE" + utf16le(header + init)},
      {"utf8-crlf", header + init + "\r\n"},
      {"utf8-bom-crlf", "\xEF\xBB\xBF" + header + init + "\r\n"},
      {"utf8-lf", lf + init + "\n"},
      {"utf8-bom-lf", "\xEF\xBB\xBF" + lf + init},
      {"utf8-cr", "[oledb]\r; comment\r" + init + "\r"},
      {"blank-lines-and-comments",
       "\r\n  [OLEDB]  \r\n\r\n; one\r\n;two\r\n\r\n  " + init + "  \r\nignored=1\r\n"},
  };
  TempDir dir;
  // The variant names double as file names, so the reader is shown not to depend on an extension.
  for (const auto& [name, bytes] : variants) {
    EXPECT_EQ(readDataLinkFile(dir.write(name, bytes)).connectionString, expected) << name;
  }
}

TEST(DataLinkFile, ReadsAnAnsiFileInTheWorkstationCodePage) {
  // The code page is a setting of the whole process. It is saved here and put back before the
  // result is checked, so later tests do not run with the Czech one.
  const RegionalSettings saved = processRegionalSettings();
  RegionalSettings czech = saved;
  czech.ansiCodePage = 1250;
  setProcessRegionalSettings(czech);
  TempDir dir;
  // "heslo ř" in windows-1250: ř is 0xF8.
  const auto settings = readDataLinkFile(
      dir.write("ansi.udl", "[oledb]\r\nProvider=SQLOLEDB;Data Source=h;Password=heslo \xF8\r\n"));
  setProcessRegionalSettings(saved);
  EXPECT_EQ(settings.connectionString,
            "DRIVER=FreeTDS;Server={h};PWD={heslo ř}" + std::string(kTail));
}

TEST(DataLinkFile, ReportsEveryProblemWithTheFileNameAndNoPassword) {
  TempDir dir;
  const std::string pw = std::string(";Password=") + kPassword;
  const std::string valid = "Provider=SQLOLEDB;Data Source=h" + pw;
  struct Case {
    const char* name;
    std::string bytes;
    std::string problem;
  };
  // Invalid UTF-8 is an encoding error just when a mark promised UTF-8; the "garbage" row has no
  // mark and fails on the missing header instead. The odd case keeps 41 bytes, a 2-byte mark and
  // 39 bytes of text. In the surrogate case D800 is followed by "x" and not by a low surrogate.
  // Texts with NUL bytes pass their length explicitly. UTF-16 stored the wrong way round or
  // without its mark is recognised and gets advice of its own, not the general NUL message.
  const Case cases[] = {
      {"empty", "", "soubor je prázdný"},
      {"bom-only", "\xFF\xFE", "soubor je prázdný"},
      {"blank", "\r\n  \r\n", "soubor je prázdný"},
      {"no-header", valid + "\r\n", "chybí řádek [oledb]"},
      {"header-only", "\xFF\xFE" + utf16le("[oledb]\r\n; comment\r\n"),
       "za řádkem [oledb] chybí připojovací řetězec"},
      {"binary", std::string("\x7f\x45\x4c\x46\x02\x01\x01\x00\x00\xfe", 10),
       "soubor obsahuje znak NUL"},
      {"garbage", "\x13\x37\xC3(\x9F\xE2\x82", "chybí řádek [oledb]"},
      {"odd-utf16", platformFile(valid).substr(0, 41), "text v UTF-16 má lichý počet bajtů"},
      {"lone-surrogate", "\xFF\xFE" + utf16le("[oledb]\r\n") + std::string("\x00\xD8x\x00", 4),
       "text v UTF-16 obsahuje neplatný znak"},
      {"bad-utf8-after-bom", "\xEF\xBB\xBF[oledb]\r\n\xC3" + valid,
       "text označený jako UTF-8 není platné UTF-8"},
      {"nul", "[oledb]\r\n" + valid + std::string("\0", 1), "soubor obsahuje znak NUL"},
      {"utf16-big-endian", swappedPairs(platformFile(valid)),
       "soubor je uložen v kódování UTF-16 big-endian, ne tak, jak ho ukládá systémový editor "
       "připojení (UTF-16 LE se značkou pořadí bajtů); uložte ho v tomto kódování"},
      {"utf16-without-bom", platformFile(valid).substr(2),
       "soubor je uložen v kódování UTF-16 bez značky pořadí bajtů, ne tak, jak ho ukládá "
       "systémový editor připojení (UTF-16 LE se značkou pořadí bajtů); uložte ho v tomto "
       "kódování"},
      {"utf16-big-endian-without-bom", swappedPairs(platformFile(valid).substr(2)),
       "soubor je uložen v kódování UTF-16 bez značky pořadí bajtů, ne tak, jak ho ukládá "
       "systémový editor připojení (UTF-16 LE se značkou pořadí bajtů); uložte ho v tomto "
       "kódování"},
      {"malformed", "[oledb]\r\nProvider=SQLOLEDB;Password=\"Tajne-Heslo-77",
       "položka č. 2 má neuzavřené uvozovky"},
      {"unknown-provider", platformFile("Provider=Microsoft.ACE.OLEDB.12.0" + pw),
       "zprostředkovatel není podporován; podporováni jsou SQLOLEDB, SQLNCLI, SQLNCLI10, "
       "SQLNCLI11, MSOLEDBSQL, MSOLEDBSQL19 a MSDASQL"},
      {"no-provider", platformFile("Data Source=h" + pw), "chybí zprostředkovatel (Provider)"},
      {"pipe", platformFile("Provider=SQLOLEDB;Data Source=np:h" + pw),
       "zdroj dat používá pojmenované kanály (np:), podporováno je jen TCP"},
      {"bad-password",
       platformFile("Provider=SQLOLEDB;Data Source=h;Password=\"Tajne-Heslo-77};x\""),
       "heslo (Password) obsahuje dvojici znaků '};' nebo znak NUL, které ovladač FreeTDS "
       "nedokáže předat"},
  };
  for (const auto& c : cases) {
    const std::string path = dir.write(c.name, c.bytes);
    const std::string message = messageOf([&] { readDataLinkFile(path); });
    // Comparing the whole message fixes the full path and the problem together, and leaves no room
    // for text from the file.
    EXPECT_EQ(message, "Chyba v souboru připojení '" + path + "': " + c.problem + ".") << c.name;
    EXPECT_EQ(message.find("Heslo-77"), std::string::npos) << c.name;
  }

  const std::string missing = dir.file("missing.udl");
  // Failures of the system use another sentence, with the path followed by the system's own error
  // text. A missing file fails on opening, while a folder fails on reading.
  EXPECT_EQ(messageOf([&] { readDataLinkFile(missing); }),
            "Soubor připojení '" + missing + "' nelze otevřít: No such file or directory");
  const std::string folder = dir.path().string();
  EXPECT_EQ(messageOf([&] { readDataLinkFile(folder); }),
            "Soubor připojení '" + folder + "' nelze přečíst: Is a directory");
}

TEST(DataLinkFile, ResolvesAdoConnectionStrings) {
  TempDir dir;
  std::filesystem::create_directory(dir.path() / "with space");
  // The blank in the folder name shows that an unquoted FILE NAME value runs on to the semicolon
  // or the end of the string.
  const std::string path =
      dir.write("with space/mssql.udl", platformFile("Provider=SQLOLEDB.1;Data Source=h"));
  const std::string expected = "DRIVER=FreeTDS;Server={h}" + std::string(kTail);
  EXPECT_EQ(resolveConnectionString("FILE NAME=" + path).connectionString, expected);
  EXPECT_EQ(resolveConnectionString("file name=" + path + ";").connectionString, expected);
  // A string without FILE NAME is mapped directly, and gives the same result as the file holding
  // the same settings.
  EXPECT_EQ(resolveConnectionString("Provider=SQLOLEDB;Data Source=h").connectionString, expected);
  EXPECT_EQ(messageOf([] { resolveConnectionString("  "); }),
            "Chyba v připojovacím řetězci: připojovací řetězec je prázdný.");
  // Without a file the message speaks of the connection string. In the check below, a file that
  // cannot be opened is named itself.
  EXPECT_EQ(messageOf([] { resolveConnectionString("Data Source=h;Password=Tajne-Heslo-77"); }),
            "Chyba v připojovacím řetězci: chybí zprostředkovatel (Provider).");
  const std::string missing = dir.file("none.udl");
  EXPECT_EQ(messageOf([&] { resolveConnectionString("FILE NAME=" + missing); }),
            "Soubor připojení '" + missing + "' nelze otevřít: No such file or directory");
}

// --- Writer ----------------------------------------------------------------------------------

TEST(DataLinkWriter, WritesThePlatformFormatPrivatelyAndReadsBack) {
  TempDir dir;
  // Starting from an existing file with wider permissions shows that writing replaces both the
  // content and the mode, which must end up as 0600.
  const std::string path = dir.write("mssql.udl", "old content");
  ::chmod(path.c_str(), 0644);
  const DataLink link{{{"Provider", "SQLOLEDB.1"},
                       {"Password", "ř;x"},
                       {"Persist Security Info", "True"},
                       {"User ID", ""},
                       {"Data Source", "h,1433"}}};
  writeDataLinkFile(path, link);

  const std::string bytes = readBytes(path);
  // The length is given because the text contains NUL bytes. Six bytes cover the mark and the
  // first two UTF-16 units, "[" and "o".
  EXPECT_EQ(bytes.substr(0, 6), std::string("\xFF\xFE[\0o\0", 6));
  EXPECT_EQ(bytes, platformFile("Provider=SQLOLEDB.1;Password=\"ř;x\";Persist Security Info=True;"
                                "User ID=\"\";Data Source=h,1433"));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask removes the file type bits that st_mode also carries.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // A default-constructed directory iterator marks the end, so the distance is the number of
  // entries, and the target must be the single one.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1)
      << "no temporary file is left behind";

  EXPECT_EQ(readDataLink(path).properties, link.properties);
  // The empty User ID survives in the file, as the comparison above requires, but yields no UID
  // key in the mapped string.
  EXPECT_EQ(readDataLinkFile(path).connectionString,
            "DRIVER=FreeTDS;Server={h};Port=1433;PWD={ř;x}" + std::string(kTail));
}

TEST(DataLinkWriter, LeavesTheTargetAloneWhenItCannotWrite) {
  TempDir dir;
  const std::string path = dir.write("mssql.udl", "old content");
  // C3 opens a two-byte sequence that "(" cannot complete, so the text has no UTF-16 form. The
  // second value is refused for its line break. Both must fail without touching the old file or
  // leaving a temporary one beside it.
  EXPECT_THROW(writeDataLinkFile(path, DataLink{{{"Password", "\xC3("}}}), DataLinkError);
  EXPECT_THROW(writeDataLinkFile(path, DataLink{{{"Password", "a\r\nb"}}}), DataLinkError);
  EXPECT_EQ(readBytes(path), "old content");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);

  const std::string nowhere = dir.file("no-such-folder/mssql.udl");
  // The message must name the requested target and the system's reason. The link holds a password,
  // and the exact comparison leaves no place for it in the text.
  EXPECT_EQ(messageOf([&] {
              writeDataLinkFile(nowhere, DataLink{{{"Password", kPassword}}});
            }),
            "Soubor připojení '" + nowhere + "' nelze zapsat: No such file or directory");
}

}  // namespace
}  // namespace vx
