// A silent server under Wine: the Windows program ends the run after the documented minute. A
// program of its own with a prefix of its own, so its minute passes beside the other wine tests.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/cli_process.h"
#include "tests/support/export_fixture.h"
#include "tests/support/waiting.h"
#include "tests/wine/wine_prefix_support.h"

namespace vx {
namespace {

class WindowsStallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(wine::cliExe()))
        << wine::cliExe() << ": run tools/build-windows first";
    wine::writeSqlServerDriverList(dir_.path().string());
    ASSERT_TRUE(wine::copyFreshPrefix(prefix_)) << "no fresh prefix in " VX_WINDOWS_BUILD_DIR;
  }

  void TearDown() override {
    const std::string stop = "WINEPREFIX=" + shellQuote(prefix_) + " wineserver -k 2>/dev/null";
    (void)std::system(stop.c_str());
  }

  TempDir dir_{"wine-stall"};
  const std::string prefix_ = dir_.file("prefix");
};

// Wine hands the Windows program's calls to the host's FreeTDS, so a silent server (the query
// and then the driver's cancel unanswered) ends the run after the same documented minute.
TEST_F(WindowsStallTest, ASilentServerEndsTheRunAfterTheDocumentedMinute) {
  SampleServerOptions o;
  o.dataDir = VX_SAMPLE_DATA_DIR;
  o.logFile = dir_.file("server.log");
  o.extraArgs = {"--row-delay-ms", "600000"};
  SampleServer server(o);
  writeSampleDataLink(dir_.file("mssql.udl"), server);
  const std::string target = dir_.file("ticho.db");
  std::vector<std::string> cmd = wine::cliCommand(prefix_, dir_.path().string(), "cs_CZ.UTF-8");
  cmd.insert(cmd.end(), {"--udl", windowsPath(dir_.file("mssql.udl")), "--database", "vortamex",
                         "--output", windowsPath(target)});
  CliProcess cli(cmd, dir_.file("out"), dir_.file("err"));
  ASSERT_TRUE(waitForText(dir_.file("server.log"), "select * from material"))
      << readWholeFile(dir_.file("server.log"));
  const auto sent = std::chrono::steady_clock::now();
  const int code = cli.wait(std::chrono::seconds(90));
  const double took =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
  EXPECT_EQ(code, 3) << readWholeFile(dir_.file("err"));
  EXPECT_NEAR(took, 60.0, 2.0);
  const std::string err = readWholeFile(dir_.file("err"));
  EXPECT_NE(err.find("Server neodpověděl včas"), std::string::npos) << err;
  EXPECT_FALSE(std::filesystem::exists(target));
  EXPECT_TRUE(privateFilesIn(dir_.path(), "ticho.db").empty());
}

}  // namespace
}  // namespace vx
