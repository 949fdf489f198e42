// Runs of the command line killed in the middle of a table (a crash, a power cut, "End task"):
// the next run removes what they left beside the target and nothing else; a run still going
// keeps its private file.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <thread>

#include "export/target/leftover_work_files.h"
#include "tests/support/cli_process.h"
#include "tests/support/export_fixture.h"
#include "tests/support/waiting.h"

namespace vx {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kSchema = std::string(VX_SOURCE_DIR) + "/resources/schema.sql";
const std::string kSqliteStart("SQLite format 3\0", 16);

class CliLeftoversTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(targets_);
    SampleServerOptions o;
    o.dataDir = VX_SAMPLE_DATA_DIR;
    o.extraArgs = {"--row-delay-ms", "10"};  // material takes about 3 s, the others 0.2–1.6 s
    o.logFile = log_;                        // a table's select shows that its copy has begun
    server_ = std::make_unique<SampleServer>(o);
    writeSampleDataLink(udl_, *server_);
  }

  std::vector<std::string> exportArgs(const std::string& output) {
    return {VX_CLI,     "--udl", udl_,       "--database", "vortamex",
            "--output", output,  "--schema", kSchema};
  }

  std::set<std::string> names() { return fileNamesIn(targets_); }

  // Waits until what is true, looking again at each change of the run's files.
  bool waitFor(const std::function<bool()>& what) {
    return waitForChange({dir_.path(), targets_}, what);
  }

  // The target's private files and their companions, with their sizes; not the test's own.
  std::map<std::string, std::uintmax_t> privateFiles(const std::string& target) {
    return privateFilesIn(targets_, target, planted_);
  }

  TempDir dir_{"cli-leftovers"};
  fs::path targets_ = dir_.path() / "cil";
  std::string udl_ = dir_.file("mssql.udl");
  std::string log_ = dir_.file("server.log");
  std::unique_ptr<SampleServer> server_;
  std::set<std::string> planted_;
};

// Says removal's lines: the count, then each file that went on a line of its own.
void expectRemovalLines(const std::string& said, const std::string& folder,
                        const std::map<std::string, std::uintmax_t>& files) {
  std::uintmax_t bytes = 0;
  std::set<std::string> expected;
  for (const auto& [file, size] : files) {
    bytes += size;
    expected.insert(folder + "/" + file);
  }
  EXPECT_EQ(removedFilesSaid(said, leftoversRemovedLine(int(files.size()), bytes)), expected)
      << said;
}

TEST_F(CliLeftoversTest, TheNextRunRemovesWhatKilledRunsLeftAndNothingElse) {
  const std::string name = "servis.db", reportName = "servis.csv";
  const std::string t = (targets_ / name).string(), report = (targets_ / reportName).string();
  const std::string folder = targets_.string();
  // Names like ours that the program did not make, and another target's and report's files.
  const std::string sqlite = kSqliteStart + std::string(4080, '\1');
  const std::string journal = std::string("\xd9\xd5\x05\xf9\x20\xa1\x63\xd7", 8) + "\1\1\1\1";
  const std::string reportStart = "\xEF\xBB\xBFtabulka;kl\xC3\xAD\xC4\x8D;";
  const std::map<std::string, std::string> others = {
      {name + ".backup.tmp", sqlite},
      {name + ".tmp", sqlite},
      {name + ".20241215.tmp", sqlite},  // a backup the user dated: the earlier name form
      {name + ".k3x9a0qz.tmp", ""},
      {name + ".~vxkkkkkkkk.tmp-journal", "deník, ale textový"},
      {name + ".~vxk3x9a0qz.tmp.bak", sqlite},
      {"jiny.db.~vxk3x9a0qz.tmp", sqlite},
      {"jiny.db.~vxk3x9a0qz.tmp-journal", journal},
      {"jiny.csv.~vxk3x9a0qz.tmp", reportStart},
      {reportName + ".~vxk3x9a0qz.tmp", "tabulka;klíč; bez BOM, tedy ne náš"},
  };
  for (const auto& [file, bytes] : others)
    std::ofstream(targets_ / file, std::ios::binary) << bytes;
  for (const auto& [file, bytes] : others) planted_.insert(file);

  // Killed in the middle of material, prematerial and zakaznici (the lines of the tables done
  // come on stderr when it is no terminal): once the table before is done and the server has the
  // table's select, whose rows then come 10 ms apart.
  const struct {
    const char* tableDone;  // nullptr: the schema is in the file
    const char* select;
  } kills[] = {{nullptr, "select * from material"},
               {"material ", "select * from prematerial"},
               {"prematerial ", "select * from zakaznici"}};
  // What the run before left: at first, a run of an earlier version that kept a rollback
  // journal and a write-ahead log beside its file (today's private file has neither); the text
  // journal beside an empty private file stays, the file goes.
  std::map<std::string, std::uintmax_t> left = {{name + ".~vxkkkkkkkk.tmp", 0}};
  std::ofstream(targets_ / (name + ".~vxkkkkkkkk.tmp"), std::ios::binary);
  for (const auto& [suffix, bytes] :
       std::map<std::string, std::string>{{"", sqlite},
                                          {"-journal", journal},
                                          {"-wal", std::string("\x37\x7f\x06\x82", 4) + "\3\3"},
                                          {"-shm", std::string(1024, '\3')}}) {
    const std::string file = name + ".~vxk0b1c2d3.tmp" + suffix;
    std::ofstream(targets_ / file, std::ios::binary) << bytes;
    left[file] = bytes.size();
  }
  std::map<std::string, std::uintmax_t> reportLeft = {{reportName + ".~vxr0b1c2d3.tmp", 0}};
  std::ofstream(targets_ / (reportName + ".~vxr0b1c2d3.tmp"), std::ios::binary);
  for (const auto& kill : kills) {
    SCOPED_TRACE(kill.tableDone ? kill.tableDone : "schema");
    const std::string err = dir_.file("err");
    std::vector<std::string> args = exportArgs(t);
    args.insert(args.end(), {"--report", report});
    CliProcess p(args, dir_.file("out"), err);
    ASSERT_TRUE(waitFor([&] {
      if (readWholeFile(log_).find(kill.select) == std::string::npos) return false;
      if (kill.tableDone) return readWholeFile(err).find(kill.tableDone) != std::string::npos;
      for (const auto& [file, size] : privateFiles(name))
        if (!left.contains(file) && size > 0) return true;
      return false;
    })) << readWholeFile(err);
    ASSERT_TRUE(p.running()) << readWholeFile(err);
    p.signal(SIGKILL);
    EXPECT_EQ(p.wait(10s), 128 + SIGKILL);
    // The run began by removing what the run before it left, and said so, file by file.
    const std::string said = readWholeFile(err);
    EXPECT_EQ(said.rfind("Odstran", 0), 0u) << said;
    expectRemovalLines(said, folder, left);
    expectRemovalLines(said, folder, reportLeft);
    left = privateFiles(name);
    reportLeft = privateFiles(reportName);
    // Its database alone: the private file is written without a journal.
    ASSERT_EQ(left.size(), 1u) << testing::PrintToString(names());
    ASSERT_EQ(reportLeft.size(), 1u) << testing::PrintToString(names());
    const std::string database = left.begin()->first;
    EXPECT_TRUE(database.ends_with(".tmp"));
    EXPECT_EQ(readWholeFile((targets_ / database).string()).substr(0, 16), kSqliteStart);
    EXPECT_FALSE(fs::exists(t));
    EXPECT_FALSE(fs::exists(report));
  }

  std::vector<std::string> args = exportArgs(t);
  args.insert(args.end(), {"--report", report});
  CliProcess p(args, dir_.file("out"), dir_.file("err"));
  ASSERT_EQ(p.wait(120s), 0) << readWholeFile(dir_.file("err"));
  expectRemovalLines(readWholeFile(dir_.file("err")), folder, left);
  expectRemovalLines(readWholeFile(dir_.file("err")), folder, reportLeft);
  const std::pair<const char*, std::int64_t> tables[] = {
      {"material", 312}, {"prematerial", 68}, {"zakaznici", 112}, {"users", 20}, {"opravy", 164}};
  for (const auto& [table, rows] : tables) EXPECT_EQ(countRows(t, table), rows) << table;
  std::set<std::string> expected = planted_;
  expected.insert(name);
  expected.insert(reportName);
  EXPECT_EQ(names(), expected);
  for (const auto& [file, content] : others)
    EXPECT_EQ(readWholeFile((targets_ / file).string()), content) << file;
}

TEST_F(CliLeftoversTest, ARunStillGoingKeepsItsPrivateFile) {
  const std::string name = "bezi.db";
  const std::string t = (targets_ / name).string();
  CliProcess first(exportArgs(t), dir_.file("first.out"), dir_.file("first.err"));
  ASSERT_TRUE(waitFor([&] {
    return readWholeFile(dir_.file("first.err")).find("material ") != std::string::npos;
  })) << readWholeFile(dir_.file("first.err"));
  const auto writing = privateFiles(name);
  ASSERT_FALSE(writing.empty());

  CliProcess second(exportArgs(t), dir_.file("second.out"), dir_.file("second.err"));
  EXPECT_EQ(second.wait(60s), 1);
  EXPECT_EQ(readWholeFile(dir_.file("second.err")),
            "Do cílového souboru " + t + " právě zapisuje jiný export.\nCílový soubor " + t +
                " nebyl vytvořen.\n");
  for (const auto& [file, size] : writing)
    if (file.ends_with(".tmp")) {
      EXPECT_TRUE(fs::exists(targets_ / file)) << file;
    }

  // The first run completes with its file untouched.
  ASSERT_EQ(first.wait(120s), 0) << readWholeFile(dir_.file("first.err"));
  EXPECT_EQ(countRows(t, "opravy"), 164);
  EXPECT_EQ(names(), std::set<std::string>{name});
}

}  // namespace
}  // namespace vx
