// The server operations against the sample server: connect, list, checks and the switch.
#include "source/server_connection.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/base/errors.h"
#include "platform/connect/data_link.h"
#include "platform/connect/init_string.h"
#include "tests/support/export_fixture.h"

namespace vx {
namespace {

// Keeps what a listing does to the list in plain fields, so a test can fill items beforehand and
// see whether they were cleared.
class RecordingList : public DatabaseList {
 public:
  std::vector<std::string> items;
  std::string text = "untouched";
  void clearItems() override { items.clear(); }
  void addItem(const std::string& name) override { items.push_back(name); }
  void setText(const std::string& name) override { text = name; }
};

class ServerConnectionTest : public ::testing::Test {
 protected:
  // Called by each test instead of SetUp, because some need extra server arguments. The data link
  // is written last, since it describes the server already running.
  void start(std::vector<std::string> extra = {}) {
    useCzechRegionalSettings();
    SampleServerOptions o;
    o.dataDir = VX_SAMPLE_DATA_DIR;
    o.logFile = dir_.file("server.log");
    o.extraArgs = std::move(extra);
    server_ = std::make_unique<SampleServer>(o);
    writeSampleDataLink(udl(), *server_);
  }
  std::string udl() const { return dir_.file("mssql.udl"); }

  // The batch texts the server received, in order.
  std::vector<std::string> batches() {
    // The log is read from its start on each call, so the result holds every batch so far, not
    // just those since the last call.
    std::ifstream in(dir_.file("server.log"));
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) {
      auto at = line.find(" batch: ");
      // " batch: " is 8 characters long, so at + 8 is where the text starts: a line ending in "
      // batch: SET DATEFIRST 1" gives "SET DATEFIRST 1".
      if (at != std::string::npos) out.push_back(line.substr(at + 8));
    }
    return out;
  }

  // Declared before the server, so it is destroyed after it: the directory holding the log
  // outlives the process writing there.
  TempDir dir_{"server-connection"};
  std::unique_ptr<SampleServer> server_;
};

TEST_F(ServerConnectionTest, ConnectsOnceWithTheDateSettings) {
  start();
  ServerConnection c(udl());
  EXPECT_TRUE(c.pripojksql());
  EXPECT_EQ(batches(), (std::vector<std::string>{"SET DATEFIRST 1", "SET DATEFORMAT dmy"}));
  // A second call on an open connection gives true and sends nothing, so the count stays at two.
  EXPECT_TRUE(c.pripojksql());
  EXPECT_EQ(batches().size(), 2u);
  EXPECT_EQ(c.ADOConnection1.ConnectionString(), "FILE NAME=" + udl());
}

TEST_F(ServerConnectionTest, AFailedConnectGivesFalseAndTheListingRaisesTheDriversError) {
  start();
  const std::string password = server_->options().password;
  DataLink wrong = readDataLink(udl());
  wrong.set("Password", "spatne-heslo");
  writeDataLinkFile(dir_.file("wrong.udl"), wrong);
  DataLink closed = readDataLink(udl());
  closed.set("Data Source", "127.0.0.1,1");
  writeDataLinkFile(dir_.file("closed.udl"), closed);

  // Three different causes: no data link file, a login the server refuses, and a port where the
  // driver finds no server.
  struct Case {
    std::string udl;
    std::string error;
  } cases[] = {
      {dir_.file("missing.udl"), "missing.udl"},
      {dir_.file("wrong.udl"), "Login failed for user 'sa'"},
      {dir_.file("closed.udl"), "[FreeTDS]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.udl);
    ServerConnection connection(c.udl);
    // Starts as true, so the false checked below can only come from the call.
    bool result = true;
    EXPECT_NO_THROW(result = connection.pripojksql());
    EXPECT_FALSE(result);
    RecordingList list;
    // An entry placed beforehand shows that the list is cleared only once the query has succeeded;
    // a failed listing leaves the old names standing.
    list.items = {"kept"};
    try {
      connection.nactidatabaze(list);
      ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
      // Neither the right password nor the mistyped one may appear in the message.
      EXPECT_EQ(std::string(e.what()).find(password), std::string::npos);
      EXPECT_EQ(std::string(e.what()).find("spatne-heslo"), std::string::npos);
    }
    EXPECT_EQ(list.items, std::vector<std::string>{"kept"});
  }
}

TEST_F(ServerConnectionTest, ASilentServerFailsWithinTheLoginTimeout) {
  start({"--stall"});
  DataLink link = readDataLink(udl());
  // Two seconds keep the test short; the connect has to give up by itself, as the stalled server
  // does not complete the login.
  link.set("Connect Timeout", "2");
  writeDataLinkFile(udl(), link);
  ServerConnection c(udl());
  EXPECT_FALSE(c.pripojksql());
}

TEST_F(ServerConnectionTest, AConnectMadeByTheListingHasNoDateSettings) {
  start();
  // The file appears only after the failed start-up connect, as when the operator fixes it.
  const std::string later = dir_.file("later.udl");
  ServerConnection c(later);
  EXPECT_FALSE(c.pripojksql());
  // The connection keeps the path, not the contents, so the same object can connect once the file
  // exists.
  std::filesystem::copy_file(udl(), later);
  RecordingList list;
  c.nactidatabaze(list);
  // A single batch proves that the two SET statements were not sent. The doubled backslashes match
  // the log, which writes a line break as visible characters and so keeps a batch on one line.
  EXPECT_EQ(batches(), std::vector<std::string>{"SELECT name FROM sys.databases\\r\\n"});
}

TEST_F(ServerConnectionTest, ListsInServerOrderAndShowsTheLast) {
  start();
  ServerConnection c(udl());
  ASSERT_TRUE(c.pripojksql());
  const std::vector<std::string> expected = {"master",        "tempdb",   "model",
                                             "msdb",          "jina",     "neuplna",
                                             "servis 2019-b", "vortamex", "vortamex-prazdna"};
  RecordingList list;
  c.nactidatabaze(list);
  EXPECT_EQ(list.items, expected);
  EXPECT_EQ(list.text, "vortamex-prazdna");
  // Listing again replaces the items; without the clearing there would be 18 names instead of 9.
  c.nactidatabaze(list);
  EXPECT_EQ(list.items, expected);
}

TEST_F(ServerConnectionTest, DatabaseCheckIsExact) {
  start();
  ServerConnection c(udl());
  ASSERT_TRUE(c.pripojksql());
  // Case and surrounding spaces count here, unlike in the table check, where the collation
  // decides. The empty name is simply not found.
  struct Case {
    const char* name;
    bool exists;
  } cases[] = {
      {"vortamex", true},   {"vortamex-prazdna", true}, {"master", true}, {"VORTAMEX", false},
      {"vortamex ", false}, {" vortamex", false},       {"", false},      {"neni", false},
  };
  for (const auto& k : cases) EXPECT_EQ(c.databazeexistuje(k.name), k.exists) << k.name;
}

TEST_F(ServerConnectionTest, SwitchAndTableCheckQuoteWhatTheyAreGiven) {
  start();
  ServerConnection c(udl());
  ASSERT_TRUE(c.pripojksql());
  // The space and the hyphen make this name valid in USE only inside brackets.
  c.switchDatabase("servis 2019-b");
  EXPECT_TRUE(c.tabulkaexistuje("material"));
  c.switchDatabase("vortamex");
  EXPECT_TRUE(c.tabulkaexistuje("MATERIAL"));       // the collation ignores case
  EXPECT_TRUE(c.tabulkaexistuje("prehled_oprav"));  // a view counts
  EXPECT_FALSE(c.tabulkaexistuje("x' or '1'='1"));  // a literal, not SQL
  c.switchDatabase("jina");
  // The same table was found in the two databases before, so its absence shows that the switch
  // took effect.
  EXPECT_FALSE(c.tabulkaexistuje("material"));
  // A typed name can only name a database: "]" is doubled inside the brackets.
  try {
    c.switchDatabase("a]; drop table x; --");
    ADD_FAILURE() << "no error";
  } catch (const EDatabaseError& e) {
    EXPECT_NE(std::string(e.what()).find("Database 'a]; drop table x; --' does not exist"),
              std::string::npos)
        << e.what();
  }
  auto sent = batches();
  EXPECT_NE(std::find(sent.begin(), sent.end(), "USE [servis 2019-b]"), sent.end());
  // The name's own "]" becomes "]]", so the bracket closes only at the very end and the rest stays
  // part of the name.
  EXPECT_NE(std::find(sent.begin(), sent.end(), "USE [a]]; drop table x; --]"), sent.end());
  // Each quote in the name is doubled, so x' or '1'='1 arrives as one literal. The search covers
  // the whole log because other batches come before and after it.
  EXPECT_NE(std::find(sent.begin(), sent.end(),
                      "select * from INFORMATION_SCHEMA.TABLES where TABLE_NAME='x'' or "
                      "''1''=''1'\\r\\n"),
            sent.end());
}

}  // namespace
}  // namespace vx
