// The command line: exit codes and what it prints, against the sample server.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/child_process.h"
#include "tests/support/cli_process.h"
#include "tests/support/export_fixture.h"
#include "tests/support/waiting.h"

namespace vx {
namespace {

using Result = CommandResult;

// Runs the command-line program as a child process and judges it from outside, by exit code,
// captured output and the SQLite file it leaves. A test that needs a server calls startServer
// first, which also writes the data link mssql.udl that the arguments then name. The server sits
// behind a pointer so that a test can do without one, swap it or stop it halfway.
class CliTest : public ::testing::Test {
 protected:
  Result cli(const std::vector<std::string>& args) {
    // The assignment before the quoted program sets the Czech locale for that one command and
    // leaves the test process's own locale alone.
    return runCommand("LC_ALL=cs_CZ.UTF-8 " + shellQuote(VX_CLI), args, dir_.file("out"),
                      dir_.file("err"));
  }

  // May be called again within a test: the new server is up before the assignment destroys the old
  // one, and the data link is then rewritten to point at the new one.
  void startServer(std::vector<std::string> extraArgs = {}) {
    SampleServerOptions o;
    o.dataDir = VX_SAMPLE_DATA_DIR;
    o.extraArgs = std::move(extraArgs);
    server_ = std::make_unique<SampleServer>(o);
    writeSampleDataLink(dir_.file("mssql.udl"), *server_);
  }

  // Declared before server_, so destroyed after it: the server has stopped by the time the folder
  // holding its files goes.
  TempDir dir_{"cli"};
  std::unique_ptr<SampleServer> server_;
};

TEST_F(CliTest, ExportsAndReportsRowCounts) {
  startServer();
  const std::string target = dir_.file("vystup.db");
  Result r = cli({"--udl", dir_.file("mssql.udl"), "--database", "vortamex", "--output", target,
                  "--schema", std::string(VX_SOURCE_DIR) + "/resources/schema.sql"});
  // An assertion that ends the test, since the checks below need a finished run and its file.
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("Hotovo: " + target), std::string::npos) << r.out;
  // Table names are padded to 13 columns, so "users" is followed by 8 blanks and "prematerial" by
  // 2. A change of the padding breaks these texts.
  for (const char* line : {"material     zdroj 312, cíl 312", "prematerial  zdroj 68, cíl 68",
                           "zakaznici    zdroj 112, cíl 112", "users        zdroj 20, cíl 20",
                           "opravy       zdroj 164, cíl 164"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  // Not a terminal: one progress line per table.
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 5) << r.err;
  EXPECT_NE(r.err.find("opravy"), std::string::npos);
  // Counts in the file itself, so a report that merely repeats the server's numbers is not enough.
  EXPECT_EQ(countRows(target, "opravy"), 164);
}

// Rows read ahead on a second thread and rows read in turn give the same file, byte for byte,
// and the same report.
TEST_F(CliTest, ReadAheadAndOneThreadWriteTheSameFile) {
  startServer();
  Result ways[2];
  for (int k = 0; k < 2; ++k) {
    std::vector<std::string> args = {
        "--udl",      dir_.file("mssql.udl"),
        "--database", "vortamex",
        "--output",   dir_.file("way" + std::to_string(k) + ".db"),
        "--schema",   std::string(VX_SOURCE_DIR) + "/resources/schema.sql"};
    // Way 0 reads ahead, way 1 does not; the arguments otherwise differ only in the output name.
    if (k == 1) args.push_back("--no-pipeline");
    ways[k] = cli(args);
    ASSERT_EQ(ways[k].code, 0) << ways[k].err;
  }
  const std::string pipelined = readWholeFile(dir_.file("way0.db"));
  // Two empty files would compare equal too, so the first must have content.
  EXPECT_GT(pipelined.size(), 0u);
  // Compared as a bool so that a failure does not print two binary databases.
  EXPECT_TRUE(pipelined == readWholeFile(dir_.file("way1.db")));
  // Drops the first line of output, because the runs name different targets, way0.db and way1.db.
  // Output without a newline would make substr throw.
  const auto report = [](std::string out) { return out.substr(out.find('\n')); };
  EXPECT_EQ(report(ways[0].out), report(ways[1].out));
}

// A table that changed between its count and its rows: the report gives the rows read.
TEST_F(CliTest, ReportsTheRowsReadNotTheServersCount) {
  // The offset shifts only the server's count: for material it says 317 or 307, while 312 rows
  // arrive and must be reported.
  for (const char* offset : {"5", "-5"}) {
    SCOPED_TRACE(offset);
    startServer({"--count-offset", offset});
    // Both passes use the same name, so the second also replaces the file of the first.
    const std::string target = dir_.file("zmena.db");
    Result r = cli({"--udl", dir_.file("mssql.udl"), "--database", "vortamex", "--output", target,
                    "--schema", std::string(VX_SOURCE_DIR) + "/resources/schema.sql"});
    ASSERT_EQ(r.code, 0) << r.err;
    for (const char* line : {"material     zdroj 312, cíl 312", "prematerial  zdroj 68, cíl 68",
                             "zakaznici    zdroj 112, cíl 112", "users        zdroj 20, cíl 20",
                             "opravy       zdroj 164, cíl 164"})
      EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  }
}

TEST_F(CliTest, ExitCodesForChecksAndArguments) {
  startServer();
  const std::string udl = dir_.file("mssql.udl");
  // Code 1 goes with a database or schema that fails its check, code 2 with arguments that cannot
  // be accepted.
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string err;
  } cases[] = {
      {{"--udl", udl, "--database", "neexistuje", "--output", dir_.file("x.db")},
       1,
       "Vybraná databáze nebyla nalezena: neexistuje. Databáze serveru vypíše "
       "vortamex2sqlite-cli --list.\n"},
      {{"--udl", udl, "--database", "", "--output", dir_.file("x.db")},
       1,
       "Vybraná databáze nebyla nalezena: (prázdný název). Databáze serveru vypíše "
       "vortamex2sqlite-cli --list.\n"},
      {{"--udl", udl, "--database", "jina", "--output", dir_.file("x.db"), "--schema",
        std::string(VX_SOURCE_DIR) + "/resources/schema.sql"},
       1,
       "Tato databáze není databáze programu vortamex.\n"},
      {{"--udl", udl, "--database", "vortamex", "--output", dir_.file("x.db"), "--schema",
        dir_.file("chybi.sql")},
       1,
       "Nenalezen definiční soubor databáze SQLite.\n"},
      {{"--bogus"}, 2, "Neznámý parametr --bogus."},
      {{"--database", "vortamex"}, 2, "Zadejte --list, nebo --database a --output."},
      {{"--output"}, 2, "Chybí hodnota parametru --output."},
      // Neither value would win silently, nor a flag count twice.
      {{"--udl", udl, "--database", "vortamex", "--output", dir_.file("x.db"), "--output",
        dir_.file("y.db")},
       2,
       "Parametr --output je zadán dvakrát."},
      {{"--udl", udl, "--udl", udl, "--list"}, 2, "Parametr --udl je zadán dvakrát."},
      {{"--list", "--udl", udl, "--list"}, 2, "Parametr --list je zadán dvakrát."},
  };
  for (const auto& c : cases) {
    // Joins the first and last argument to tell cases apart in a failure, so args must not be
    // empty.
    SCOPED_TRACE(c.args.front() + " " + c.args.back());
    Result r = cli(c.args);
    EXPECT_EQ(r.code, c.code) << r.err;
    // Searching backwards from position 0 can match only at the very start: the error output must
    // begin with the text, but may go on after it.
    EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
  }
}

TEST_F(CliTest, ListsTheDatabasesInServerOrder) {
  startServer();
  Result r = cli({"--list", "--udl", dir_.file("mssql.udl")});
  ASSERT_EQ(r.code, 0) << r.err;
  // The whole output is compared. The expected order is not alphabetical (tempdb comes before
  // model), so sorting the names would fail here.
  EXPECT_EQ(r.out,
            "master\ntempdb\nmodel\nmsdb\nbez-prematerial\njina\nneuplna\nservis 2019-b\n"
            "vortamex\nvortamex-prazdna\n");
}

TEST_F(CliTest, AnUnreachableServerIsAnError) {
  // A port nobody listens on: the connect fails, the second attempt reports the driver's error.
  { startServer(); }
  // The server is a member and outlives the block above; this reset stops it, while the data link
  // still names its port.
  server_.reset();
  Result r = cli({"--list", "--udl", dir_.file("mssql.udl")});
  EXPECT_EQ(r.code, 3);
  EXPECT_EQ(
      r.err.rfind("Nejde se připojit k databázi MSSQL, zkontrolujte nastavení připojení.\n", 0), 0u)
      << r.err;
  // The driver's own text must follow the program's message, not be replaced by it.
  EXPECT_NE(r.err.find("[FreeTDS]"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("Vx-Test-Pa55!"), std::string::npos);
}

TEST_F(CliTest, CtrlCStopsCleanly) {
  // Set up by hand because startServer takes no log file, and the log is what shows when the copy
  // has begun.
  SampleServerOptions o;
  o.dataDir = VX_SAMPLE_DATA_DIR;
  o.extraArgs = {"--row-delay-ms", "10"};
  o.logFile = dir_.file("server.log");
  server_ = std::make_unique<SampleServer>(o);
  writeSampleDataLink(dir_.file("mssql.udl"), *server_);
  const std::string target = dir_.file("preruseno.db");
  std::vector<std::string> args = {
      VX_CLI,       "--udl",    dir_.file("mssql.udl"),
      "--database", "vortamex", "--output",
      target,       "--schema", std::string(VX_SOURCE_DIR) + "/resources/schema.sql"};
  std::vector<char*> argv;
  // The pointers lead into the strings of args, which must stay unchanged until the spawn; the
  // list has to end with a null pointer.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, dir_.file("err").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  // Spawned directly, without a shell between, so that pid is the program itself and the signal
  // reaches it.
  ASSERT_EQ(posix_spawn(&pid, VX_CLI, &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);

  // Interrupt once the copy of material is under way (its rows come 10 ms apart).
  EXPECT_TRUE(waitForText(dir_.file("server.log"), "select * from material"))
      << readWholeFile(dir_.file("server.log"));
  // At 10 ms a row the 312 rows of material take about three seconds, which leaves time to hit the
  // middle of the copy.
  kill(pid, SIGINT);
  // A program ignoring the signal would need about 7 seconds for its 676 rows; it could end within
  // this limit, and the exit code below would then expose it.
  const std::optional<int> exited = waitForExit(pid, std::chrono::seconds(10));
  if (!exited) FAIL() << "did not stop";
  const int status = *exited;
  // The program must handle the signal and exit by itself; WEXITSTATUS has a meaning only in that
  // case.
  ASSERT_TRUE(WIFEXITED(status));
  // The shell convention of 128 plus the signal number, SIGINT being 2.
  EXPECT_EQ(WEXITSTATUS(status), 130);
  EXPECT_NE(readWholeFile(dir_.file("err")).find("Přerušeno"), std::string::npos)
      << readWholeFile(dir_.file("err"));
  // Nothing of the run reached the target's name.
  EXPECT_FALSE(std::filesystem::exists(target));
}

TEST_F(CliTest, HelpAndMissingDataLink) {
  Result help = cli({"--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("--database NÁZEV"), std::string::npos);
  Result missing = cli({"--list", "--udl", dir_.file("chybi.udl")});
  // The same code as for an unreachable server; the message must name the file that was not found.
  EXPECT_EQ(missing.code, 3);
  EXPECT_NE(missing.err.find("chybi.udl"), std::string::npos) << missing.err;
}

TEST_F(CliTest, VersionAloneIsPrintedWithTheProgramsName) {
  Result version = cli({"--version"});
  EXPECT_EQ(version.code, 0);
  // Compared whole, so that scripts can rely on this single line.
  EXPECT_EQ(version.out, std::string("vortamex2sqlite ") + VX_VERSION + "\n");
  EXPECT_EQ(version.err, "");
  // Beside other arguments it is no option of an export.
  EXPECT_EQ(cli({"--version", "--list"}).code, 2);
}

}  // namespace
}  // namespace vx
