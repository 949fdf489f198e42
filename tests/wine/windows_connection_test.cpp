// The Windows command line under Wine: the connection it builds from each editor-written data
// link for the drivers Windows lists, a named instance found through the SQL Browser answer, and
// an MSDASQL data link naming a DSN of a private odbc.ini.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/connect/data_link.h"
#include "tests/support/cli_process.h"
#include "tests/support/data_link_cases.h"
#include "tests/support/export_fixture.h"
#include "tests/wine/wine_prefix_support.h"

namespace vx {
namespace {

using Result = CommandResult;

// Drives the Windows command-line program under Wine with data links the tests write themselves,
// then checks its exit code, its printed text and the rows it exports. The fixture keeps links,
// driver files, captured output and export targets in one temporary folder per test, while the
// registry's driver list lives in a prefix that outlasts the test. Tests that depend on that list
// set it first; those that connect start a sample server next, because its port goes into the
// link. Expected refusals end with code 3, and passwords are looked for in what was printed.
constexpr const char* kDriversKey = "HKLM\\Software\\ODBC\\ODBCINST.INI\\ODBC Drivers";

class WindowsConnectionTest : public ::testing::Test {
 protected:
  // Returns the start of a shell command; callers append the Wine program and its arguments. The
  // variables go through env, so they hold for that one command, and WINEDEBUG=-all keeps Wine's
  // debug lines out of the captured text.
  static std::string wine() {
    return "env WINEDEBUG=-all WINEPREFIX=" + shellQuote(wine::testPrefix()) + " " + wine::kWine;
  }

  // The driver list Windows programs in the prefix see: "SQL Server" and these.
  static void installDrivers(const std::vector<std::string>& names) {
    // Deleting the whole key first drops names left by an earlier call, which adding alone would
    // keep. The exit code is ignored because the key may not exist yet.
    std::system(
        (wine() + " reg delete " + shellQuote(kDriversKey) + " /f >/dev/null 2>&1").c_str());
    // An empty argument therefore still lists one driver, "SQL Server".
    std::vector<std::string> all = {"SQL Server"};
    all.insert(all.end(), names.begin(), names.end());
    // This function is static and cannot reach dir_, so reg's output gets a folder of its own.
    const TempDir said("wine-reg");
    for (const auto& name : all) {
      // The driver's name is the name of the registry value and "Installed" its data. The names
      // hold blanks, hence the quoting.
      const std::string cmd = wine() + " reg add " + shellQuote(kDriversKey) + " /v " +
                              shellQuote(name) + " /t REG_SZ /d Installed /f";
      // Wine's reg now and then exits 1 without a word while other prefixes are busy; the
      // value is set with /f, so asking again is harmless.
      Result r = runCommand(cmd, {}, said.file("out"), said.file("err"));
      // Three runs at most: the one above and attempts 1 and 2.
      for (int attempt = 1; attempt < 3 && r.code != 0; ++attempt)
        r = runCommand(cmd, {}, said.file("out"), said.file("err"));
      // ASSERT leaves only this function; the calling test goes on, already marked as failed.
      ASSERT_EQ(r.code, 0) << cmd << "\n" << r.out << r.err;
    }
  }

  // A fatal failure here keeps the test body from running, so a missing program is reported once
  // with its remedy.
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(wine::cliExe()))
        << wine::cliExe() << ": run tools/build-windows first";
    wine::writeSqlServerDriverList(dir_.path().string());
  }

  // The prefix is shared by this program's tests: it goes back to listing no driver.
  void TearDown() override {
    // Runs after failed tests too. Some tests install no drivers, so the key may be absent and the
    // result is ignored.
    std::system(
        (wine() + " reg delete " + shellQuote(kDriversKey) + " /f >/dev/null 2>&1").c_str());
  }

  // ODBCINI points at odbc.ini in the test's folder, which the DSN test fills before its first
  // run.
  Result windows(const std::vector<std::string>& args) {
    const std::string cmd =
        wine::shellCommand(wine::cliCommand(wine::testPrefix(), dir_.path().string(), "cs_CZ.UTF-8",
                                            {"ODBCINI=" + dir_.file("odbc.ini")}));
    return runCommand(cmd, args, dir_.file("out"), dir_.file("err"));
  }

  // The temporary stream closes at the end of its statement, so the file is complete before any
  // program reads it. Writing the same name again replaces the file, which several tests use to
  // change a link under an unchanged path.
  std::string writeDataLink(const std::string& name, const std::string& initString) {
    const std::string path = dir_.file(name);
    std::ofstream(path, std::ios::binary) << editorDataLinkFile(initString);
    return path;
  }

  // The links used with this name master as Initial Catalog, so the database to export has to come
  // from --database.
  std::vector<std::string> exportArgs(const std::string& udl, const std::string& target) {
    return {"--udl", windowsPath(udl), "--database", "vortamex", "--output", windowsPath(target)};
  }

  // GoogleTest builds a new fixture object for each test, so no link or export target is carried
  // over from another one.
  TempDir dir_{"wine-connection"};
};

TEST_F(WindowsConnectionTest, ConnectionInfoForEveryDataLink) {
  // Empty until the first install, so it differs even from an empty driver list and the first case
  // always installs.
  std::optional<std::vector<std::string>> installed;
  for (const DataLinkCase& c : dataLinkCases()) {
    SCOPED_TRACE(c.name);
    // Each install takes several Wine runs, so it is repeated only when the list changes: cases
    // wanting A, A, B install twice.
    if (installed != c.windowsDrivers) {
      installDrivers(c.windowsDrivers);
      installed = c.windowsDrivers;
    }
    const std::string path = writeDataLink(c.name + ".udl", c.initString);
    const Result r = windows({"--connection-info", "--udl", windowsPath(path)});
    // A leading "!" marks an expected refusal, and the rest is the reason: "!xyz" expects the
    // message to end in "': xyz." and nothing on standard output.
    if (c.windowsOut.starts_with("!")) {
      EXPECT_EQ(r.code, 3);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, "Chyba v souboru připojení '" + windowsPath(path) +
                           "': " + c.windowsOut.substr(1) + ".\n");
    } else {
      EXPECT_EQ(r.code, 0) << r.err;
      EXPECT_EQ(r.out, c.windowsOut);
      EXPECT_EQ(r.err, "");
    }
    EXPECT_EQ((r.out + r.err).find(kCasePassword), std::string::npos);
  }
}

// FreeTDS stands behind "SQL Server" and reads the strings by its own brace rule: what is checked
// is the printed string and that no piece of the password is printed, whatever the login does.
TEST_F(WindowsConnectionTest, MalformedDataLinksAreRefusedOrPassedWhole) {
  installDrivers({});
  SampleServerOptions o;
  o.dataDir = VX_SAMPLE_DATA_DIR;
  SampleServer server(o);
  for (const MalformedDataLinkCase& c : malformedDataLinkCases()) {
    SCOPED_TRACE(c.name);
    // The port is known only once the server runs, so it is put into the link here and into the
    // expected text below.
    const std::string path = writeDataLink(c.name + ".udl", withPort(c.initString, server.port()));
    const Result info = windows({"--connection-info", "--udl", windowsPath(path)});
    const Result list = windows({"--list", "--udl", windowsPath(path)});
    if (c.windowsOut.starts_with("!")) {
      const std::string message = "Chyba v souboru připojení '" + windowsPath(path) +
                                  "': " + c.windowsOut.substr(1) + ".\n";
      EXPECT_EQ(info.code, 3);
      EXPECT_EQ(info.out, "");
      EXPECT_EQ(info.err, message);
      EXPECT_EQ(list.code, 3);
      // Listing only has to contain the message, whereas --connection-info must print exactly that
      // and nothing more.
      EXPECT_NE(list.err.find(message), std::string::npos) << list.err;
    } else {
      EXPECT_EQ(info.code, 0) << info.err;
      EXPECT_EQ(info.out, withPort(c.windowsOut, server.port()));
    }
    for (const Result* r : {&info, &list}) {
      EXPECT_FALSE(holdsPieceOf(r->out + r->err, c.password)) << r->out << r->err;
    }
  }
}

TEST_F(WindowsConnectionTest, DriverMessagesQuotingThePasswordAreMasked) {
  SampleServerOptions o;
  o.dataDir = VX_SAMPLE_DATA_DIR;
  SampleServer server(o);
  // User name and password are the same text, so a driver message that quotes the user also quotes
  // the password.
  const std::string udl =
      writeDataLink("echo.udl",
                    "Provider=SQLOLEDB.1;User ID=Jq8Wz5Kv3x;Password=Jq8Wz5Kv3x;"
                    "Initial Catalog=master;Data Source=127.0.0.1," +
                        std::to_string(server.port()));
  const Result list = windows({"--list", "--udl", windowsPath(udl)});
  EXPECT_EQ(list.code, 3);
  // Finding the masked message shows that the login error was really printed; without this, the
  // next check would also pass on empty output.
  EXPECT_NE(list.err.find("Login failed for user '***'"), std::string::npos) << list.err;
  EXPECT_EQ(list.err.find("Jq8Wz5Kv3x"), std::string::npos) << list.err;
}

TEST_F(WindowsConnectionTest, DataLinkInAnotherUtf16IsNamed) {
  for (const auto& [name, bytes, problem] : otherEncodingCases()) {
    const std::string path = dir_.file(name);
    // The bytes go out as given, not through writeDataLink, because the encoding itself is under
    // test.
    std::ofstream(path, std::ios::binary) << bytes;
    const Result r = windows({"--connection-info", "--udl", windowsPath(path)});
    // An empty problem means the file must be read successfully.
    EXPECT_EQ(r.code, problem.empty() ? 0 : 3) << name << r.err;
    if (!problem.empty()) {
      EXPECT_EQ(r.err, "Chyba v souboru připojení '" + windowsPath(path) + "': " + problem + ".\n");
    }
    EXPECT_FALSE(holdsPieceOf(r.out + r.err, kEncodingCasePassword)) << name;
  }
}

// The editor's usual file (Packet Size=4096 as the connection attribute, Auto Translate, ...)
// through each provider's own driver, every name pointing at FreeTDS here.
TEST_F(WindowsConnectionTest, EditorsUsualFileThroughEachProvidersOwnDriver) {
  SampleServerOptions o;
  o.dataDir = VX_SAMPLE_DATA_DIR;
  SampleServer server(o);
  // Left the Provider written in the link, right the driver name that must be printed for it.
  const std::vector<std::pair<std::string, std::string>> providers = {
      {"SQLOLEDB.1", "SQL Server"},
      {"SQLNCLI11.1", "SQL Server Native Client 11.0"},
      {"SQLNCLI10.1", "SQL Server Native Client 10.0"},
      {"SQLNCLI.1", "SQL Native Client"},
      {"MSOLEDBSQL.1", "ODBC Driver 17 for SQL Server"},
      {"MSOLEDBSQL19.1", "ODBC Driver 18 for SQL Server"},
  };
  std::ofstream ini(dir_.file("odbcinst.ini"));
  for (const auto& [provider, driver] : providers)
    ini << "[" << driver << "]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so\n";
  // The stream stays in scope to the end of the test, so without closing it the programs could
  // read a file whose text is still buffered.
  ini.close();
  std::vector<std::string> all;
  for (const auto& [provider, driver] : providers) all.push_back(driver);
  // All names are installed at once, so a provider has to pick its own driver among the others.
  // "SQL Server" is added twice, which /f turns into a plain overwrite.
  installDrivers(all);
  for (const auto& [provider, driver] : providers) {
    SCOPED_TRACE(provider);
    const std::string udl = writeDataLink(
        "usual.udl", "Provider=" + provider + ";Password=" + o.password +
                         ";Persist Security Info=True;User ID=sa;Initial Catalog=master;"
                         "Data Source=127.0.0.1," +
                         std::to_string(server.port()) +
                         ";Use Procedure for Prepare=1;Auto Translate=True;Packet Size=4096;"
                         "Workstation ID=SERVIS-PC;Tag with column collation when possible=False");
    const Result info = windows({"--connection-info", "--udl", windowsPath(udl)});
    EXPECT_EQ(info.code, 0) << info.err;
    // rfind with position 0 can match only at the start, so the driver must be on the first line.
    EXPECT_EQ(info.out.rfind("Ovladač: " + driver + "\n", 0), 0u) << info.out;
    EXPECT_NE(info.out.find("Velikost paketu: 4096 B"), std::string::npos) << info.out;
    const Result list = windows({"--list", "--udl", windowsPath(udl)});
    EXPECT_EQ(list.code, 0) << list.err;
    // The line ends on both sides make this a whole line; a longer name such as "vortamex3" would
    // not match.
    EXPECT_NE(list.out.find("\nvortamex\n"), std::string::npos) << list.out;
    for (const Result* r : {&info, &list}) EXPECT_FALSE(holdsPieceOf(r->out + r->err, o.password));
  }
  const std::string target = dir_.file("usual.db");
  // usual.udl was rewritten on each pass, so the export runs through the last provider in the
  // list, MSOLEDBSQL19.1.
  const Result run = windows(exportArgs(dir_.file("usual.udl"), target));
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(countRows(target, "material"), 312);
}

TEST_F(WindowsConnectionTest, NamedInstanceThroughTheBrowserAnswer) {
  SampleServerOptions o;
  o.dataDir = VX_SAMPLE_DATA_DIR;
  o.extraArgs = {"--instance", "VORTAMEX"};
  SampleServer server(o);
  auto dataLink = [&](const std::string& dataSource) {
    return writeDataLink("instance.udl",
                         "Provider=SQLOLEDB.1;Persist Security Info=True;"
                         "User ID=sa;Password=" +
                             o.password + ";Initial Catalog=master;Data Source=" + dataSource);
  };
  // The data source gives an instance name and no port, so the port has to be found by asking.
  const std::string udl = dataLink("127.0.0.1\\VORTAMEX");
  const Result list = windows({"--list", "--udl", windowsPath(udl)});
  ASSERT_EQ(list.code, 0) << list.err;
  EXPECT_NE(list.out.find("\nvortamex\n"), std::string::npos) << list.out;

  const std::string target = dir_.file("instance.db");
  const Result run = windows(exportArgs(udl, target));
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(countRows(target, "material"), 312);

  // The returned path is the same as before; udl now leads to a link naming an instance the server
  // does not have.
  dataLink("127.0.0.1\\NEZNAMA");
  const Result unknown = windows({"--list", "--udl", windowsPath(udl)});
  EXPECT_EQ(unknown.code, 3);
  EXPECT_EQ(unknown.err.rfind(
                "Nejde se připojit k databázi MSSQL, zkontrolujte nastavení připojení.\n", 0),
            0u)
      << unknown.err;
  EXPECT_EQ(unknown.err.find(o.password), std::string::npos);
}

TEST_F(WindowsConnectionTest, MsdasqlDataLinkWithADsnListsAndConverts) {
  SampleServerOptions o;
  o.dataDir = VX_SAMPLE_DATA_DIR;
  // The semicolon also separates attributes in the link, so dataLink puts the password in double
  // quotes.
  o.password = "Dsn-Heslo;42";
  SampleServer server(o);
  std::ofstream(dir_.file("odbc.ini")) << "[Servis Vortamex]\nDriver=SQL Server\nServer=127.0.0.1\n"
                                       << "Port=" << server.port() << "\nTDS_Version=7.4\n";
  auto dataLink = [&](const std::string& password) {
    return writeDataLink("dsn.udl", "Provider=MSDASQL.1;Password=\"" + password +
                                        "\";Persist Security Info=True;User ID=sa;"
                                        "Data Source=Servis Vortamex;Initial Catalog=master;"
                                        "Extended Properties=\"\"");
  };
  const std::string udl = dataLink(o.password);

  const Result info = windows({"--connection-info", "--udl", windowsPath(udl)});
  // Server and port stay in odbc.ini: the expected string carries only the DSN name, the login and
  // the database, with the password masked.
  EXPECT_EQ(info.out, dsnConnectionInfo("Servis Vortamex",
                                        "DSN=Servis Vortamex;UID={sa};PWD=***;DATABASE={master};"));

  const Result list = windows({"--list", "--udl", windowsPath(udl)});
  ASSERT_EQ(list.code, 0) << list.err;
  EXPECT_NE(list.out.find("\nvortamex\n"), std::string::npos) << list.out;

  const std::string target = dir_.file("dsn.db");
  const Result run = windows(exportArgs(udl, target));
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(countRows(target, "material"), 312);

  // This wrong password holds a semicolon as well, so the refusal is checked for the same kind of
  // value.
  dataLink("Spatne;Heslo");
  const Result refused = windows({"--list", "--udl", windowsPath(udl)});
  EXPECT_EQ(refused.code, 3);
  EXPECT_EQ(refused.err.rfind(
                "Nejde se připojit k databázi MSSQL, zkontrolujte nastavení připojení.\n", 0),
            0u)
      << refused.err;
  for (const Result* r : {&info, &list, &run, &refused}) {
    // Searching for the tail "Heslo;42" catches the whole password and also one printed without
    // its beginning.
    EXPECT_EQ((r->out + r->err).find("Heslo;42"), std::string::npos);
    EXPECT_EQ((r->out + r->err).find("Spatne;Heslo"), std::string::npos);
  }
}

}  // namespace
}  // namespace vx
