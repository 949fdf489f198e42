// The records FreeTDS gives for the common failures against the sample server, and the Czech
// sentence each gets before the driver's text, also on the command line.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/common/error_text.h"
#include "platform/connect/data_link.h"
#include "platform/odbc/failure_kind.h"
#include "source/server_connection.h"
#include "tests/support/cli_process.h"
#include "tests/support/export_fixture.h"

namespace vx {
namespace {

class FailureRecordsTest : public ::testing::Test {
 protected:
  // A server with the sample databases and a data-link file for it.
  std::string start(const std::vector<std::string>& extra = {}) {
    useCzechRegionalSettings();
    SampleServerOptions o;
    o.dataDir = VX_SAMPLE_DATA_DIR;
    o.extraArgs = extra;
    servers_.push_back(std::make_unique<SampleServer>(o));
    const std::string udl = dir_.file("server" + std::to_string(servers_.size()) + ".udl");
    writeSampleDataLink(udl, *servers_.back());
    return udl;
  }

  // The same file with one setting changed.
  std::string changed(const std::string& udl, const std::string& key, const std::string& value) {
    DataLink link = readDataLink(udl);
    link.set(key, value);
    const std::string path = dir_.file(key + ".udl");
    writeDataLinkFile(path, link);
    return path;
  }

  // What ends the run: the error a TADOQuery streaming "select * from table" gives, read to its
  // end; the message when it is not an OdbcError.
  static void readWhole(ServerConnection& server, const std::string& database,
                        const std::string& table) {
    server.connect();
    server.switchDatabase(database);
    TADOQuery& q = server.AdoQuery1pom;
    q.clearSQL();
    q.addSQL("select * from " + table);
    q.Open();
    for (q.First(); !q.Eof();) q.Next();
  }

  // Runs f and checks the OdbcError it ends with: its kind, and its message for display, which
  // is the kind's sentence and then the driver's whole text.
  template <class F>
  void expectFailure(F&& f, FailureKind kind, const std::string& driverText) {
    try {
      f();
      ADD_FAILURE() << "no error";
    } catch (const OdbcError& e) {
      std::string records;
      for (const auto& r : e.records())
        records += r.sqlState + " " + std::to_string(r.nativeError) + " " + r.message + "\n";
      EXPECT_EQ(failureKind(e), kind) << records;
      EXPECT_NE(std::string(e.what()).find(driverText), std::string::npos) << e.what();
      EXPECT_EQ(errorMessage(e), failureSentence(kind) + "\n" + e.what());
      EXPECT_EQ(errorMessage(e).find(password_), std::string::npos);
    }
  }

  TempDir dir_{"failure-records"};
  std::vector<std::unique_ptr<SampleServer>> servers_;
  const std::string password_ = "Spatne-Heslo-7";
};

TEST_F(FailureRecordsTest, AWrongPasswordIsARefusedLogin) {
  ServerConnection server(changed(start(), "Password", password_));
  expectFailure([&] { server.connect(); }, FailureKind::LoginRefused,
                "[FreeTDS][SQL Server]Login failed for user 'sa'.");
}

TEST_F(FailureRecordsTest, ADatabaseThatCannotBeOpenedAtTheLoginIsNotAccessible) {
  ServerConnection server(changed(start(), "Initial Catalog", "neni"));
  expectFailure([&] { server.connect(); }, FailureKind::DatabaseNotAccessible,
                "Cannot open database \"neni\" requested by the login.");
}

TEST_F(FailureRecordsTest, NothingListeningIsAServerNotFound) {
  const std::string udl = start();
  servers_.clear();  // the port was bound and let go
  ServerConnection server(udl);
  expectFailure([&] { server.connect(); }, FailureKind::ServerNotFound,
                "Unable to connect: Adaptive Server is unavailable or does not exist");
  // The window's second attempt: the listing connects on its own.
  expectFailure(
      [&] {
        struct NoList : DatabaseList {
          void clearItems() override {}
          void addItem(const std::string&) override {}
          void setText(const std::string&) override {}
        } none;
        server.nactidatabaze(none);
      },
      FailureKind::ServerNotFound, "Unable to connect");
}

TEST_F(FailureRecordsTest, AServerSilentAtTheLoginIsNotAnswering) {
  ServerConnection server(changed(start({"--stall"}), "Connect Timeout", "1"));
  expectFailure([&] { server.connect(); }, FailureKind::ServerNotFound, "Timeout expired");
}

TEST_F(FailureRecordsTest, AConnectionDroppedMidTableIsLost) {
  ServerConnection server(start({"--drop-after-rows", "10"}));
  expectFailure([&] { readWhole(server, "vortamex", "material"); }, FailureKind::ConnectionLost,
                "[FreeTDS][SQL Server]Unexpected EOF from the server");
}

TEST_F(FailureRecordsTest, AQueryWithoutAnAnswerInTimeTimesOut) {
  ServerConnection server(start({"--row-delay-ms", "3000"}));
  server.ADOConnection1.CommandTimeout = 1;
  expectFailure([&] { readWhole(server, "vortamex", "material"); }, FailureKind::Timeout,
                "Timeout expired");
}

TEST_F(FailureRecordsTest, AMissingTableIsMissing) {
  ServerConnection server(start());
  expectFailure([&] { readWhole(server, "neuplna", "users"); }, FailureKind::ObjectMissing,
                "[FreeTDS][SQL Server]Invalid object name 'users'.");
}

// The command line says the step, then the sentence, then the driver's text, and keeps its
// exit code. A missing table never reaches the read there: the command line checks all five
// first, so its driver text is the window's (export_window_test).
TEST_F(FailureRecordsTest, TheCommandLinePutsTheSentenceBeforeTheDriversText) {
  const std::string schema = std::string(VX_SOURCE_DIR) + "/resources/schema.sql";
  const std::string dropping = start({"--drop-after-rows", "10"});
  const std::string good = start();
  // Last, so no server of the test takes its port again.
  const std::string gone = start();
  servers_.pop_back();
  const std::string output = dir_.file("vystup.db");
  auto exportArgs = [&](const std::string& udl, const std::string& database) {
    return std::vector<std::string>{"--udl",    udl,    "--database", database,
                                    "--output", output, "--schema",   schema};
  };
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string lines;
    int exitCode = 3;
  } cases[] = {
      {"nothing listening",
       {"--list", "--udl", gone},
       "Nejde se připojit k databázi MSSQL, zkontrolujte nastavení připojení.\n" +
           failureSentence(FailureKind::ServerNotFound) +
           "\n[FreeTDS][SQL Server]Unable to connect: Adaptive Server is unavailable or does not "
           "exist\n"},
      {"dropped mid-table", exportArgs(dropping, "vortamex"),
       "Chyba při čtení tabulky material ze serveru:\n" +
           failureSentence(FailureKind::ConnectionLost) +
           "\n[FreeTDS][SQL Server]Unexpected EOF from the server\n"},
      {"a missing table", exportArgs(good, "neuplna"),
       "Tato databáze není úplná databáze programu vortamex: chybí v ní tabulka users.\n", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> all = {VX_CLI};
    all.insert(all.end(), c.args.begin(), c.args.end());
    CliProcess p(all, dir_.file("out"), dir_.file("err"));
    EXPECT_EQ(p.wait(std::chrono::seconds(120)), c.exitCode);
    const std::string err = readWholeFile(dir_.file("err"));
    const std::size_t at = err.find(c.lines);
    ASSERT_NE(at, std::string::npos) << err;
    EXPECT_TRUE(at == 0 || err[at - 1] == '\n') << err;
  }
}

}  // namespace
}  // namespace vx
