// The ways of reading a table's rows (every short column bound, the old rule after a refusal,
// nothing bound) write byte-identical files, summaries and reports through the real driver.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/cli_process.h"
#include "tests/support/export_fixture.h"
#include "tests/support/reading_fixture.h"

namespace vx {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kSchema = std::string(VX_SOURCE_DIR) + "/resources/schema.sql";

// The ODBC calls of a run's readers, from the lines "calls rows" they appended.
std::uint64_t callsIn(const std::string& path) {
  std::ifstream in(path);
  std::uint64_t total = 0, calls = 0, rows = 0;
  while (in >> calls >> rows) total += calls;
  return total;
}

TEST(CliReadingTest, EveryWayOfReadingWritesTheSameBytes) {
  TempDir dir("cli-reading");
  const fs::path data = dir.path() / "data";
  sampleVariant(data, "cteni", "vortamex", readingFixtureSql());
  SampleServerOptions o;
  o.dataDir = data.string();
  SampleServer server(o);
  const std::string udl = dir.file("mssql.udl");
  writeSampleDataLink(udl, server);

  struct Way {
    const char* name;
    const char* forced;  // VORTAMEX2SQLITE_ODBC_READING
    const char* flag;
  };
  const Way ways[] = {{"bound", "", ""},
                      {"bound-one-thread", "", "--no-pipeline"},
                      {"refused", "refused", ""},
                      {"one-row", "one-row", ""},
                      {"one-row-one-thread", "one-row", "--no-pipeline"}};
  std::string file, report, out;
  std::map<std::string, std::uint64_t> calls;
  for (const Way& w : ways) {
    SCOPED_TRACE(w.name);
    const std::string target = dir.file(std::string(w.name) + ".db");
    const std::string csv = dir.file(std::string(w.name) + ".csv");
    const std::string callsFile = dir.file(std::string(w.name) + ".calls");
    std::vector<std::string> args = {VX_CLI, "--udl",    udl,     "--database", "cteni", "--output",
                                     target, "--schema", kSchema, "--report",   csv};
    if (*w.flag) args.push_back(w.flag);
    setenv("VORTAMEX2SQLITE_ODBC_READING", w.forced, 1);
    setenv("VORTAMEX2SQLITE_BENCH_ODBC_CALLS", callsFile.c_str(), 1);
    int code = -1;
    {
      CliProcess p(args, dir.file("out"), dir.file("err"));
      code = p.wait(120s);
    }
    unsetenv("VORTAMEX2SQLITE_ODBC_READING");
    unsetenv("VORTAMEX2SQLITE_BENCH_ODBC_CALLS");
    ASSERT_EQ(code, 0) << readWholeFile(dir.file("err"));
    calls[w.name] = callsIn(callsFile);
    // The summary names the target and the report; the rest must match word for word.
    std::string summary = readWholeFile(dir.file("out"));
    for (const std::string& name : {target, csv})
      for (auto at = summary.find(name); at != std::string::npos; at = summary.find(name))
        summary.replace(at, name.size(), "NAME");
    if (file.empty()) {
      file = readWholeFile(target);
      report = readWholeFile(csv);
      out = summary;
      ASSERT_GT(file.size(), 1000000u);
      EXPECT_NE(report.find("nahrazené znaky"), std::string::npos);
      continue;
    }
    // EXPECT_TRUE: a failure must not print megabytes.
    EXPECT_TRUE(readWholeFile(target) == file);
    EXPECT_TRUE(readWholeFile(csv) == report);
    EXPECT_EQ(summary, out);
  }
  // Every short column bound takes the fewest calls; nothing bound the most.
  EXPECT_GT(calls["bound"], 0u);
  EXPECT_LT(calls["bound"], calls["refused"]);
  EXPECT_LT(calls["refused"], calls["one-row"]);
  EXPECT_EQ(calls["bound"], calls["bound-one-thread"]);
}

}  // namespace
}  // namespace vx
