// The Windows command line under Wine killed in the middle of a table (as "End task" or a power
// cut would): the next run removes its private files and nothing else, and completes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <thread>

#include "export/target/leftover_work_files.h"
#include "tests/support/child_process.h"
#include "tests/support/cli_process.h"
#include "tests/support/export_fixture.h"
#include "tests/support/waiting.h"
#include "tests/wine/wine_prefix_support.h"

namespace vx {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class WindowsCliLeftoversTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(wine::cliExe())) << wine::cliExe() << ": run tools/build-windows first";
    wine::writeSqlServerDriverList(dir_.path().string());
    fs::create_directories(targets_);
    SampleServerOptions o;
    o.dataDir = VX_SAMPLE_DATA_DIR;
    o.extraArgs = {"--row-delay-ms", "10"};
    o.logFile = log_;  // a table's select shows that its copy has begun
    server_ = std::make_unique<SampleServer>(o);
    writeSampleDataLink(dir_.file("mssql.udl"), *server_);
  }

  // Starts the export into target; exec makes the shell's pid the Windows program's own.
  pid_t start(const std::string& target) {
    std::vector<std::string> argv =
        wine::cliCommand(wine::testPrefix(), dir_.path().string(), "cs_CZ.UTF-8");
    argv.insert(argv.end(), {"--udl", windowsPath(dir_.file("mssql.udl")), "--database", "vortamex",
                             "--output", windowsPath(target)});
    const std::string cmd = "exec " + wine::shellCommand(argv) + " >" +
                            shellQuote(dir_.file("out")) + " 2>" + shellQuote(dir_.file("err")) +
                            " </dev/null";
    std::ofstream(dir_.file("err"), std::ios::trunc).close();
    const pid_t pid = fork();
    if (pid == 0) {
      execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    return pid;
  }

  std::set<std::string> names() { return fileNamesIn(targets_); }

  // The target's private files and their companions, with their sizes; not the test's own.
  std::map<std::string, std::uintmax_t> privateFiles(const std::string& target) {
    return privateFilesIn(targets_, target, planted_);
  }

  TempDir dir_{"wine-leftovers"};
  fs::path targets_ = dir_.path() / "cíl";
  std::string log_ = dir_.file("server.log");
  std::unique_ptr<SampleServer> server_;
  std::set<std::string> planted_;
};

TEST_F(WindowsCliLeftoversTest, TheNextRunRemovesWhatKilledRunsLeftAndNothingElse) {
  const std::string name = "dílna.db";
  const std::string t = (targets_ / name).string();
  const std::string sqlite = std::string("SQLite format 3\0", 16) + std::string(4080, '\1');
  // Names like ours that the program did not make: a SQLite backup the user dated (the earlier
  // name form), a text journal beside an empty private file, another target's files.
  const std::map<std::string, std::string> others = {
      {name + ".backup.tmp", sqlite},
      {name + ".tmp", sqlite},
      {name + ".20241215.tmp", sqlite},
      {name + ".~vxkkkkkkkk.tmp-journal", "text, který si tu někdo nechal"},
      {"jiny.db.~vxk3x9a0qz.tmp", sqlite},
      {"jiny.db.~vxk3x9a0qz.tmp-journal", std::string(512, '\2')},
  };
  for (const auto& [file, bytes] : others) {
    std::ofstream(targets_ / file, std::ios::binary) << bytes;
    planted_.insert(file);
  }

  // What the run before left: at first an empty private file beside that text journal.
  std::map<std::string, std::uintmax_t> left = {{name + ".~vxkkkkkkkk.tmp", 0}};
  std::ofstream(targets_ / (name + ".~vxkkkkkkkk.tmp"), std::ios::binary);
  auto expectRemovalSaid = [&](const std::string& said) {
    std::uintmax_t bytes = 0;
    std::set<std::string> paths;
    for (const auto& [file, size] : left) {
      bytes += size;
      paths.insert(windowsPath((targets_ / file).string()));
    }
    const std::string count = leftoversRemovedLine(int(left.size()), bytes);
    EXPECT_EQ(said.rfind(count + "\n", 0), 0u) << said;
    EXPECT_EQ(removedFilesSaid(said, count), paths) << said;
  };
  // Killed once a table is done and the server has the next one's select, whose rows then come
  // 10 ms apart.
  const struct {
    const char* tableDone;
    const char* nextSelect;
  } kills[] = {{"material ", "select * from prematerial"},
               {"prematerial ", "select * from zakaznici"}};
  for (const auto& step : kills) {
    SCOPED_TRACE(step.tableDone);
    const pid_t pid = start(t);
    ASSERT_GT(pid, 0);
    const bool seen = waitForChange({dir_.path()}, [&] {
      return readWholeFile(dir_.file("err")).find(step.tableDone) != std::string::npos &&
             readWholeFile(log_).find(step.nextSelect) != std::string::npos;
    });
    kill(pid, SIGKILL);
    const std::optional<int> status = waitForExit(pid, 10s);
    ASSERT_TRUE(seen) << readWholeFile(dir_.file("err"));
    ASSERT_TRUE(status && WIFSIGNALED(*status))
        << "ended before the kill: " << readWholeFile(dir_.file("err"));
    expectRemovalSaid(readWholeFile(dir_.file("err")));
    // Wine's server closes the killed program's handles a moment later.
    waitForChange(
        {targets_}, [&] { return !fs::exists(t + ".vxlock"); }, 5s);
    left = privateFiles(name);
    ASSERT_GE(left.size(), 1u) << testing::PrintToString(names());
    EXPECT_TRUE(left.begin()->first.ends_with(".tmp"));
    EXPECT_FALSE(fs::exists(t));
  }

  const pid_t pid = start(t);
  const std::optional<int> status = waitForExit(pid, 120s);
  ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
      << readWholeFile(dir_.file("err"));
  expectRemovalSaid(readWholeFile(dir_.file("err")));
  const std::pair<const char*, std::int64_t> tables[] = {
      {"material", 312}, {"prematerial", 68}, {"zakaznici", 112}, {"users", 20}, {"opravy", 164}};
  for (const auto& [table, rows] : tables) EXPECT_EQ(countRows(t, table), rows) << table;
  std::set<std::string> expected = planted_;
  expected.insert(name);
  EXPECT_EQ(names(), expected);
  for (const auto& [file, content] : others)
    EXPECT_EQ(readWholeFile(targets_ / file), content) << file;
}

}  // namespace
}  // namespace vx
