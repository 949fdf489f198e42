// The command line's view of a data link: --connection-info for the table of editor-written files,
// and an MSDASQL data link that names a DSN of a private odbc.ini, through the real driver.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/cli_process.h"
#include "tests/support/data_link_cases.h"
#include "tests/support/export_fixture.h"

namespace vx {
namespace {

using Result = CommandResult;

class CliConnectionTest : public ::testing::Test {
 protected:
  // The program with only the given ODBC configuration: never the system's DSNs.
  Result cli(const std::vector<std::string>& args) {
    // unixODBC looks for odbcinst.ini in the ODBCSYSINI directory and reads user DSNs from the
    // ODBCINI file, so both must point into dir_. The fixed locale keeps the output independent of
    // the caller's. This part is shell text, so the paths are quoted.
    std::string cmd = "env LC_ALL=cs_CZ.UTF-8 ODBCSYSINI=" + shellQuote(dir_.path().string()) +
                      " ODBCINI=" + shellQuote(dir_.file("odbc.ini")) + " " + shellQuote(VX_CLI);
    // The same two output paths serve each call, so the runs of a test must follow one another;
    // compare earlier runs through their Result, not through these files.
    return runCommand(cmd, args, dir_.file("out"), dir_.file("err"));
  }

  std::string writeDataLink(const std::string& name, const std::string& initString) {
    const std::string path = dir_.file(name);
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // program opens it. Binary mode keeps the encoded bytes as they are.
    std::ofstream(path, std::ios::binary) << editorDataLinkFile(initString);
    return path;
  }

  // FreeTDS under its own name and under the name every Windows has.
  void writeDrivers() {
    // The section names are what DRIVER= in a connection string or Driver= in a DSN refers to.
    // Both lead to the same library, so a link that ends up with either name can connect.
    std::ofstream(dir_.file("odbcinst.ini"))
        << "[FreeTDS]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so\n"
        << "[SQL Server]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so\n";
  }

  TempDir dir_{"cli-connection"};
};

TEST_F(CliConnectionTest, ConnectionInfoForEveryDataLink) {
  for (const DataLinkCase& c : dataLinkCases()) {
    SCOPED_TRACE(c.name);
    const std::string path = writeDataLink(c.name + ".udl", c.initString);
    const Result r = cli({"--connection-info", "--udl", path});
    // A leading "!" marks a case that must fail: the rest is the problem text, so "!abc" expects
    // exit code 3, empty stdout and "abc" inside the message. Without it, linuxOut is the whole of
    // stdout.
    if (c.linuxOut.starts_with("!")) {
      EXPECT_EQ(r.code, 3);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, "Chyba v souboru připojení '" + path + "': " + c.linuxOut.substr(1) + ".\n");
    } else {
      EXPECT_EQ(r.code, 0) << r.err;
      EXPECT_EQ(r.out, c.linuxOut);
      EXPECT_EQ(r.err, "");
    }
    // Checked for both outcomes, since an error message could quote the password as easily as the
    // table could.
    EXPECT_EQ((r.out + r.err).find(kCasePassword), std::string::npos);
  }
}

TEST_F(CliConnectionTest, ConnectionInfoOptionsAndTimeout) {
  // The timeout has no place in the expected connection string; its 15 comes back as a line of its
  // own after it.
  const std::string path = writeDataLink(
      "t.udl", "Provider=SQLOLEDB.1;Data Source=h;Connect Timeout=15;User ID=sa;Password=x");
  const Result r = cli({"--udl", path, "--connection-info"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, connectionInfo("FreeTDS",
                                  "DRIVER=FreeTDS;Server={h};UID={sa};PWD=***;"
                                  "TDS_Version=7.4;ClientCharset=UTF-8") +
                       "Časový limit přihlášení: 15 s\n");
  // The first list names its type so that the loop can deduce the element type; the bare braces
  // then convert to it. The last combination puts --connection-info at the end, so the clash must
  // be found whatever the order.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--connection-info", "--list"},
        {"--connection-info", "--database", "vortamex"},
        {"--database", "vortamex", "--output", dir_.file("x.db"), "--connection-info"}}) {
    const Result bad = cli(args);
    EXPECT_EQ(bad.code, 2) << args.back();
    // rfind with position 0 can match only at the start, so this tests a prefix and lets more text
    // follow.
    EXPECT_EQ(
        bad.err.rfind(
            "--connection-info nelze kombinovat s --list, --database, --output a --report.\n", 0),
        0u)
        << bad.err;
  }
  const std::string missing = dir_.file("chybi.udl");
  const Result none = cli({"--connection-info", "--udl", missing});
  EXPECT_EQ(none.code, 3);
  EXPECT_EQ(none.err.rfind("Soubor připojení '" + missing + "' nelze otevřít", 0), 0u) << none.err;
}

// Every case is refused with its Czech message, or the driver reads the password whole and the
// case connects; nothing printed holds a piece of the password.
TEST_F(CliConnectionTest, MalformedDataLinksAreRefusedOrConnect) {
  writeDrivers();
  for (const MalformedDataLinkCase& c : malformedDataLinkCases()) {
    SCOPED_TRACE(c.name);
    SampleServerOptions o;
    o.dataDir = VX_SAMPLE_DATA_DIR;
    const bool refused = c.linux.starts_with("!");
    // For a case that connects, linux holds the password as the driver should read it. The server
    // is given exactly that, so a password cut short or wrongly unquoted fails the login.
    if (!refused) o.password = c.linux;
    SampleServer server(o);
    const std::string path = writeDataLink(c.name + ".udl", withPort(c.initString, server.port()));
    const Result info = cli({"--connection-info", "--udl", path});
    const Result list = cli({"--list", "--udl", path});
    if (refused) {
      const std::string message =
          "Chyba v souboru připojení '" + path + "': " + c.linux.substr(1) + ".\n";
      EXPECT_EQ(info.code, 3);
      EXPECT_EQ(info.out, "");
      EXPECT_EQ(info.err, message);
      EXPECT_EQ(list.code, 3);
      // Searched for, not compared whole: with --list, stderr may hold more than this message.
      EXPECT_NE(list.err.find(message), std::string::npos) << list.err;
    } else {
      EXPECT_EQ(info.code, 0) << info.err;
      EXPECT_NE(info.out.find("PWD=***"), std::string::npos) << info.out;
      EXPECT_EQ(list.code, 0) << list.err;
      // The newlines on both sides demand a line that is exactly the database name, not a longer
      // name containing it.
      EXPECT_NE(list.out.find("\nvortamex\n"), std::string::npos) << list.out;
    }
    for (const Result* r : {&info, &list}) {
      EXPECT_FALSE(holdsPieceOf(r->out + r->err, c.password)) << r->out << r->err;
    }
  }
}

// The server names the login it refused; a user name that is the password is masked.
TEST_F(CliConnectionTest, DriverMessagesQuotingThePasswordAreMasked) {
  writeDrivers();
  SampleServerOptions o;
  o.dataDir = VX_SAMPLE_DATA_DIR;
  SampleServer server(o);
  // User and password are the same string, so a server message that quotes only the user would
  // still give the password away.
  const std::string udl =
      writeDataLink("echo.udl",
                    "Provider=SQLOLEDB.1;User ID=Jq8Wz5Kv3x;Password=Jq8Wz5Kv3x;"
                    "Initial Catalog=master;Data Source=127.0.0.1," +
                        std::to_string(server.port()));
  const Result list = cli({"--list", "--udl", udl});
  EXPECT_EQ(list.code, 3);
  EXPECT_NE(list.err.find("Login failed for user '***'"), std::string::npos) << list.err;
  EXPECT_EQ(list.err.find("Jq8Wz5Kv3x"), std::string::npos) << list.err;
}

// UTF-16 the system's editor does not write is named as such; UTF-8 is read.
TEST_F(CliConnectionTest, DataLinkInAnotherUtf16IsNamed) {
  // The bytes go to disk directly, because writeDataLink would encode them as the editor does. An
  // empty problem means the file must be read and exit with 0.
  for (const auto& [name, bytes, problem] : otherEncodingCases()) {
    const std::string path = dir_.file(name);
    std::ofstream(path, std::ios::binary) << bytes;
    const Result r = cli({"--connection-info", "--udl", path});
    EXPECT_EQ(r.code, problem.empty() ? 0 : 3) << name << r.err;
    if (!problem.empty()) {
      EXPECT_EQ(r.err, "Chyba v souboru připojení '" + path + "': " + problem + ".\n");
    }
    EXPECT_FALSE(holdsPieceOf(r.out + r.err, kEncodingCasePassword)) << name;
  }
}

// The editor's usual file, with a provider string and a Network Address that take the place of
// what the data link leaves open, still lists and converts.
TEST_F(CliConnectionTest, EditorsUsualFileWithProviderStringAndNetworkAddress) {
  writeDrivers();
  SampleServerOptions o;
  o.dataDir = VX_SAMPLE_DATA_DIR;
  // Holds both characters that are special in a provider string: inside braces the semicolon is
  // plain text and "}" is doubled, so {Jq8;W}}z5} below reads back as Jq8;W}z5.
  o.password = "Jq8;W}z5";
  SampleServer server(o);
  const std::string udl = writeDataLink(
      "usual.udl",
      "Provider=SQLOLEDB.1;Persist Security Info=True;User ID=sa;"
      "Data Source=SERVIS-PC;Use Procedure for Prepare=1;Auto Translate=True;"
      "Packet Size=4096;Workstation ID=SERVIS-PC;Use Encryption for Data=False;"
      "Tag with column collation when possible=False;Network Address=127.0.0.1," +
          std::to_string(server.port()) +
          ";Extended Properties=\"Database=master;PWD={Jq8;W}}z5};AutoTranslate=yes\"");
  const Result info = cli({"--connection-info", "--udl", udl});
  EXPECT_EQ(info.out, connectionInfo("FreeTDS", "DRIVER=FreeTDS;Server={127.0.0.1};Port=" +
                                                    std::to_string(server.port()) +
                                                    ";Database={master};UID={sa};PWD=***;"
                                                    "Encryption=off;WSID={SERVIS-PC};"
                                                    "PacketSize={4096};TDS_Version=7.4;"
                                                    "ClientCharset=UTF-8"));
  const Result list = cli({"--list", "--udl", udl});
  ASSERT_EQ(list.code, 0) << list.err;
  EXPECT_NE(list.out.find("\nvortamex\n"), std::string::npos) << list.out;
  const std::string target = dir_.file("usual.db");
  const Result run = cli({"--udl", udl, "--database", "vortamex", "--output", target, "--schema",
                          std::string(VX_SOURCE_DIR) + "/resources/schema.sql"});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(countRows(target, "material"), 312);
  for (const Result* r : {&info, &list, &run})
    EXPECT_FALSE(holdsPieceOf(r->out + r->err, o.password));
}

// The data link names a DSN and carries the login; the DSN says where the server is.
TEST_F(CliConnectionTest, MsdasqlDataLinkWithADsnListsAndConverts) {
  SampleServerOptions o;
  o.dataDir = VX_SAMPLE_DATA_DIR;
  o.password = "Dsn-Heslo;42";
  SampleServer server(o);
  std::ofstream(dir_.file("odbcinst.ini"))
      << "[FreeTDS]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so\n";
  std::ofstream(dir_.file("odbc.ini"))
      << "[Servis Vortamex]\nDriver=FreeTDS\nServer=127.0.0.1\nPort=" << server.port() << "\n";
  // Each call rewrites the same dsn.udl and returns the same path. The quotes around the password
  // keep its semicolon from ending the value.
  auto dataLink = [&](const std::string& password) {
    return writeDataLink("dsn.udl", "Provider=MSDASQL.1;Password=\"" + password +
                                        "\";Persist Security Info=True;User ID=sa;"
                                        "Data Source=Servis Vortamex;Initial Catalog=master;"
                                        "Extended Properties=\"\"");
  };
  const std::string udl = dataLink(o.password);

  const Result info = cli({"--connection-info", "--udl", udl});
  // No server or port appears here: the DSN is passed on by name, and the driver manager finds the
  // address in odbc.ini.
  EXPECT_EQ(info.out, dsnConnectionInfo("Servis Vortamex",
                                        "DSN=Servis Vortamex;UID={sa};PWD=***;DATABASE={master};"
                                        "TDS_Version=7.4;ClientCharset=UTF-8"));

  const Result list = cli({"--list", "--udl", udl});
  ASSERT_EQ(list.code, 0) << list.err;
  EXPECT_NE(list.out.find("\nvortamex\n"), std::string::npos) << list.out;

  const std::string target = dir_.file("dsn.db");
  const Result run = cli({"--udl", udl, "--database", "vortamex", "--output", target, "--schema",
                          std::string(VX_SOURCE_DIR) + "/resources/schema.sql"});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(countRows(target, "material"), 312);

  // The returned path is not needed, since udl already names this file; the next run reads the
  // wrong password from it.
  dataLink("Spatne;Heslo");
  const Result refused = cli({"--list", "--udl", udl});
  EXPECT_EQ(refused.code, 3);
  EXPECT_EQ(refused.err.rfind(
                "Nejde se připojit k databázi MSSQL, zkontrolujte nastavení připojení.\n", 0),
            0u)
      << refused.err;
  for (const Result* r : {&info, &list, &run, &refused}) {
    // Leaving out "Dsn-" also catches a password that lost its beginning.
    EXPECT_EQ((r->out + r->err).find("Heslo;42"), std::string::npos);
    EXPECT_EQ((r->out + r->err).find("Spatne;Heslo"), std::string::npos);
  }
}

}  // namespace
}  // namespace vx
