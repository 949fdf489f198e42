// Ctrl-C, SIGTERM and SIGHUP end the command line within a second in every phase of a run, a
// silent server at its documented time; the target stays as it was with no private file left,
// though that file is written without a journal; a reader of stderr gone or a file-size limit
// ends no run unsaid.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "tests/support/cli_process.h"
#include "tests/support/export_fixture.h"
#include "tests/support/waiting.h"

namespace vx {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kSchema = std::string(VX_SOURCE_DIR) + "/resources/schema.sql";
const std::string kOldContent = "puvodni obsah";

// Whether a TCP connection to 127.0.0.1:port is established, by the kernel's table.
bool connectedTo(int port) {
  char remote[16];
  std::snprintf(remote, sizeof remote, "0100007F:%04X", port);
  std::ifstream tcp("/proc/net/tcp");
  for (std::string line; std::getline(tcp, line);) {
    std::istringstream fields(line);
    std::string slot, local, peer, state;
    fields >> slot >> local >> peer >> state;
    if (peer == remote && state == "01") return true;
  }
  return false;
}

TEST(CliStopTest, EveryPhaseEndsWithinASecondAndLeavesTheTarget) {
  struct Phase {
    std::string name;
    std::vector<std::string> serverArgs;
    bool slowSchema;
    // The phase has begun once the server has this batch (empty: once the driver's connection
    // is made), and after settle: the time for rows to flow or for SQLite to be in the statement,
    // which nothing outside the program shows.
    std::string batchSeen;
    std::chrono::milliseconds settle;
    std::vector<std::string> cliArgs;
  } phases[] = {
      // The driver cannot cancel a login: the server accepts and never answers.
      {"connecting", {"--stall"}, false, "", 0ms, {}},
      // The first row never comes: the driver waits for a server that does not answer a cancel.
      {"a silent server", {"--row-delay-ms", "600000"}, false, "select * from material", 0ms, {}},
      // A schema statement that runs for minutes unless SQLite is interrupted.
      {"the schema step", {}, true, "USE [vortamex]", 400ms, {}},
      // Rows flowing: the copy stops between rows, the statement waiting on the next is cancelled.
      {"a table copy", {"--row-delay-ms", "5"}, false, "select * from material", 400ms, {}},
      // The same on one thread: the cancelled statement is the main thread's own fetch.
      {"a table copy without read-ahead",
       {"--row-delay-ms", "5"},
       false,
       "select * from material",
       400ms,
       {"--no-pipeline"}},
  };
  struct Signal {
    int number;
    int exitCode;
  } signals[] = {{SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 129}};

  for (const Phase& phase : phases) {
    for (const Signal& sig : signals) {
      SCOPED_TRACE(phase.name + " signal " + std::to_string(sig.number));
      TempDir dir("cli-stop");
      SampleServerOptions o;
      o.dataDir = VX_SAMPLE_DATA_DIR;
      o.logFile = dir.file("server.log");
      o.extraArgs = phase.serverArgs;
      SampleServer server(o);
      writeSampleDataLink(dir.file("mssql.udl"), server);
      std::string schema = kSchema;
      if (phase.slowSchema) {
        schema = dir.file("pomale.sql");
        std::ofstream(schema) << readWholeFile(kSchema)
                              << "\nCREATE TABLE pomala AS WITH RECURSIVE c(i) AS (SELECT 1 UNION "
                                 "ALL SELECT i + 1 FROM c WHERE i < 4000000000) SELECT count(*) "
                                 "FROM c;\n";
      }
      fs::create_directories(dir.path() / "cil");
      const std::string target = (dir.path() / "cil" / "vystup.db").string();
      std::ofstream(target, std::ios::binary) << kOldContent;

      std::vector<std::string> args = {VX_CLI,       "--udl",    dir.file("mssql.udl"),
                                       "--database", "vortamex", "--output",
                                       target,       "--schema", schema};
      args.insert(args.end(), phase.cliArgs.begin(), phase.cliArgs.end());
      CliProcess cli(args, dir.file("out"), dir.file("err"));
      if (phase.batchSeen.empty()) {
        ASSERT_TRUE(waitUntil([&] { return connectedTo(server.port()); }));
      } else {
        ASSERT_TRUE(waitForText(dir.file("server.log"), phase.batchSeen))
            << readWholeFile(dir.file("server.log"));
      }
      std::this_thread::sleep_for(phase.settle);
      ASSERT_TRUE(cli.running()) << readWholeFile(dir.file("err"));
      // Mid-run the private file is written without a rollback journal beside it.
      for (const auto& e : fs::directory_iterator(dir.path() / "cil"))
        EXPECT_FALSE(e.path().filename().string().ends_with("-journal")) << e.path();

      const auto sent = std::chrono::steady_clock::now();
      cli.signal(sig.number);
      const int code = cli.wait(20s);
      const auto took = std::chrono::steady_clock::now() - sent;
      EXPECT_EQ(code, sig.exitCode) << readWholeFile(dir.file("err"));
      // A second and a half: the second the program aims for, and room for a busy machine.
      EXPECT_LT(took, 1500ms) << std::chrono::duration<double>(took).count() << " s";
      const std::string err = readWholeFile(dir.file("err"));
      EXPECT_TRUE(err.ends_with("Přerušeno; nedokončená tabulka nebyla uložena.\nCílový soubor " +
                                target + " zůstal beze změny.\n"))
          << err;
      // A cancelled fetch or statement is the stop, not a read or write error.
      EXPECT_EQ(err.find("Chyba"), std::string::npos) << err;
      EXPECT_EQ(readWholeFile(dir.file("out")), "");
      EXPECT_EQ(readWholeFile(target), kOldContent);
      std::vector<std::string> left;
      for (const auto& e : fs::directory_iterator(dir.path() / "cil"))
        left.push_back(e.path().filename().string());
      EXPECT_EQ(left, std::vector<std::string>{"vystup.db"});
    }
  }
}

struct EndedRun {
  TempDir dir{"cli-end"};
  SampleServer server{[this] {
    SampleServerOptions o;
    o.dataDir = VX_SAMPLE_DATA_DIR;
    return o;
  }()};
  std::string target;

  EndedRun() {
    writeSampleDataLink(dir.file("mssql.udl"), server);
    fs::create_directories(dir.path() / "cil");
    target = (dir.path() / "cil" / "vystup.db").string();
  }
  std::vector<std::string> args(std::vector<std::string> before = {}) const {
    before.insert(before.end(), {VX_CLI, "--udl", dir.file("mssql.udl"), "--database", "vortamex",
                                 "--output", target, "--schema", kSchema});
    return before;
  }
};

// The reader of stderr goes at the start ("2>&1 | head -n 1"): the progress lines then fail,
// and the run goes on to its own end and exit code.
TEST(CliStopTest, AReaderOfStderrGoneEndsNoRun) {
  EndedRun run;
  const std::string fifo = run.dir.file("err.fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A reader first, so the program's end opens; it goes once the program holds its end.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  CliProcess cli(run.args(), run.dir.file("out"), fifo);
  ::close(reader);
  EXPECT_EQ(cli.wait(60s), 0) << readWholeFile(run.dir.file("out"));
  EXPECT_NE(readWholeFile(run.dir.file("out")).find("Hotovo: " + run.target), std::string::npos);
  EXPECT_GT(countRows(run.target, "material"), 0);
  EXPECT_EQ(fileNamesIn(run.dir.path() / "cil"), std::set<std::string>{"vystup.db"});
}

// A file-size limit ("ulimit -f") makes the writes fail instead of killing the program: the
// step and SQLite's reason are said, the private file goes, the target stays.
TEST(CliStopTest, AFileSizeLimitIsAWriteError) {
  EndedRun run;
  std::ofstream(run.target, std::ios::binary) << kOldContent;
  CliProcess cli(run.args({"/usr/bin/prlimit", "--fsize=65536", "--"}), run.dir.file("out"),
                 run.dir.file("err"));
  EXPECT_EQ(cli.wait(60s), 3);
  const std::string err = readWholeFile(run.dir.file("err"));
  EXPECT_NE(err.find("Chyba při "), std::string::npos) << err;
  EXPECT_TRUE(err.ends_with("Cílový soubor " + run.target + " zůstal beze změny.\n")) << err;
  EXPECT_EQ(readWholeFile(run.target), kOldContent);
  EXPECT_EQ(fileNamesIn(run.dir.path() / "cil"), std::set<std::string>{"vystup.db"});
}

// A server that takes the query and never answers, not even the cancel the driver sends once the
// query's 30 s are over: the driver gives the cancel another 30 s, and then the run ends.
TEST(CliStopTest, ASilentServerEndsTheRunAfterTheDocumentedMinute) {
  TempDir dir("cli-silent");
  SampleServerOptions o;
  o.dataDir = VX_SAMPLE_DATA_DIR;
  o.logFile = dir.file("server.log");
  o.extraArgs = {"--row-delay-ms", "600000"};
  SampleServer server(o);
  writeSampleDataLink(dir.file("mssql.udl"), server);
  const std::string target = dir.file("vystup.db");
  std::ofstream(target, std::ios::binary) << kOldContent;

  CliProcess cli({VX_CLI, "--udl", dir.file("mssql.udl"), "--database", "vortamex", "--output",
                  target, "--schema", kSchema},
                 dir.file("out"), dir.file("err"));
  ASSERT_TRUE(waitForText(dir.file("server.log"), "select * from material"))
      << readWholeFile(dir.file("server.log"));
  const auto sent = std::chrono::steady_clock::now();
  const int code = cli.wait(90s);
  const double took =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
  EXPECT_EQ(code, 3) << readWholeFile(dir.file("err"));
  EXPECT_NEAR(took, 60.0, 2.0);
  const std::string err = readWholeFile(dir.file("err"));
  EXPECT_NE(err.find("Server neodpověděl včas"), std::string::npos) << err;
  EXPECT_EQ(readWholeFile(target), kOldContent);
  EXPECT_EQ(fileNamesIn(dir.path()),
            (std::set<std::string>{"err", "mssql.udl", "out", "server.log", "vystup.db"}));
}

}  // namespace
}  // namespace vx
