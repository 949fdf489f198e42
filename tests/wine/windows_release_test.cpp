// The release zip (tools/package) as a workstation meets it: unpacked into a folder with Czech
// letters and a blank, in a fresh Wine prefix; the settings button's first use writes
// mssql.udl; the command line from the zip prints its version and converts the sample; a folder
// the user may not write to gets the Czech Error box. test.sh makes the zip before these run.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <thread>

#include "app/common/settings_file.h"
#include "platform/connect/data_link.h"
#include "tests/support/cli_process.h"
#include "tests/support/export_fixture.h"
#include "tests/support/waiting.h"
#include "tests/wine/wine_desktop_support.h"

namespace vx {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace wine;

const std::string kBuild = VX_WINDOWS_BUILD_DIR;
const std::string kVersion = VX_VERSION;
const std::string kName = "vortamex2sqlite-" + kVersion;
const std::string kDist = std::string(VX_SOURCE_DIR) + "/dist";
const std::string kZip = kDist + "/" + kName + "-windows-x64.zip";

// The bytes of a new mssql.udl, as the system's editor writes one.
std::string newDataLinkBytes() {
  const std::string text =
      "[oledb]\r\n; Everything after this line is an OLE DB initstring\r\n"
      "Provider=SQLOLEDB.1;Integrated Security=SSPI;Persist Security Info=False\r\n";
  std::string bytes = "\xFF\xFE";
  for (char c : text) bytes += {c, '\0'};
  return bytes;
}

class WindowsReleaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(kZip)) << kZip << ": run tools/package " << kBuild;
    // Others (nobody, in one of the tests) must reach the folders.
    ::chmod(dir_.path().c_str(), 0755);
    shop_ = dir_.path() / "Dílna č. 1";
    fs::create_directories(shop_);
    const Output unzip = run({"/usr/bin/unzip", "-q", kZip, "-d", shop_.string()}, {});
    ASSERT_EQ(unzip.code, 0) << unzip.text;
    appDir_ = shop_ / kName;
    // The zip holds these programs, not an older build's.
    for (const char* exe : {"vortamex2sqlite.exe", "vortamex2sqlite-cli.exe"}) {
      ASSERT_EQ(readWholeFile(appDir_ / exe), readWholeFile(kBuild + "/app/" + exe))
          << exe << ": the zip is older than " << kBuild << "; run tools/package";
    }
    // The test's own Windows helpers beside the shop, where nobody reaches them too (the build
    // folder may be private to its owner, as a fresh mktemp -d is).
    helpers_ = dir_.path() / "helpers";
    fs::create_directories(helpers_);
    for (const char* helper : {"window_probe.exe", "open_recorder.exe"})
      fs::copy_file(kBuild + "/tests/" + helper, helpers_ / helper);
    writeSqlServerDriverList(dir_.path().string());
  }

  void TearDown() override {
    if (app_ > 0 && running(app_)) {
      probe({"close"});
      if (waitExit(app_, 10s) == -1) {
        kill(app_, SIGKILL);
        waitpid(app_, nullptr, 0);
      }
    }
    desktop_.reset();
  }

  // A fresh prefix of the test's own on its own screen, for root or for runAs.
  void startDesktop(const std::string& runAs = {}) {
    desktop_ = std::make_unique<WineDesktop>(dir_.file("prefix"), runAs);
    const std::string log = dir_.file("prefix.home");
    recorderLog_ = runAs.empty() ? dir_.file("opened.txt") : log + "/opened.txt";
    desktop_->registerUdlRecorder((helpers_ / "open_recorder.exe").string());
  }

  Env env() const {
    Env e = desktop_->base();
    e["ODBCSYSINI"] = dir_.path().string();
    e["VX_OPEN_RECORDER_LOG"] = windowsPath(recorderLog_);
    return e;
  }

  Output wineRun(std::vector<std::string> argv, std::chrono::milliseconds timeout = 120s) {
    argv.insert(argv.begin(), kWine);
    return run(desktop_->command(argv), env(), appDir_.string(), timeout);
  }

  Lines probe(const std::vector<std::string>& args) {
    std::vector<std::string> argv{(helpers_ / "window_probe.exe").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    return parseLines(wineRun(argv, 90s).text);
  }

  void keys(const std::string& x11Window, const std::vector<std::string>& args) {
    std::vector<std::string> argv{"/usr/bin/xdotool", "windowfocus", "--sync", x11Window};
    argv.insert(argv.end(), args.begin(), args.end());
    const Output o = run(argv, {{"DISPLAY", desktop_->display()}}, {}, 30s);
    ASSERT_EQ(o.code, 0) << o.text;
  }

  // Starts the window from its folder with no mssql.udl: the start-up's Error box and Error
  // report are dismissed, and the X11 window of the shown window is returned.
  std::string startWindowWithoutSettings() {
    app_ = spawn(desktop_->command({kWine, (appDir_ / "vortamex2sqlite.exe").string()}), env(),
                 appDir_.string());
    EXPECT_EQ(get(probe({"box", "120000"}), "caption"), "Chyba.");
    EXPECT_EQ(get(probe({"box", "60000"}), "caption"), "vortamex2sqlite");
    return get(probe({"find-window", "TForm1", "60000"}), "x11");
  }

  void closeWindow() {
    probe({"close"});
    EXPECT_EQ(waitExit(app_, 20s), 0);
    app_ = -1;
  }

  TempDir dir_{"wine-release"};
  fs::path shop_, appDir_, helpers_;
  std::unique_ptr<WineDesktop> desktop_;
  std::string recorderLog_;
  pid_t app_ = -1;
};

TEST_F(WindowsReleaseTest, TheZipHoldsOneFolderWithBothProgramsTheSchemaAndTheGuide) {
  EXPECT_EQ(fileNamesIn(shop_), std::set<std::string>{kName});
  EXPECT_EQ(fileNamesIn(appDir_),
            (std::set<std::string>{"vortamex2sqlite.exe", "vortamex2sqlite-cli.exe", "schema.sql",
                                   "NAVOD.txt"}));
  EXPECT_EQ(readWholeFile(appDir_ / "schema.sql"), readWholeFile(kBuild + "/app/schema.sql"));

  // For Notepad: UTF-8 with a BOM, every line ended by CR LF.
  const std::string guide = readWholeFile(appDir_ / "NAVOD.txt");
  ASSERT_EQ(guide.rfind("\xEF\xBB\xBF", 0), 0u);
  for (std::size_t i = guide.find('\n'); i != std::string::npos; i = guide.find('\n', i + 1))
    ASSERT_TRUE(i > 0 && guide[i - 1] == '\r') << "a line end without CR at " << i;
  for (const std::string& part :
       {"vortamex2sqlite " + kVersion, std::string("nastavit připojení"),
        std::string("export do SQLite"), std::string("--version"), std::string("--connection-info"),
        std::string("do které smíte zapisovat")})
    EXPECT_NE(guide.find(part), std::string::npos) << part;

  // SHA256SUMS names the zip with its digest, as sha256sum -c reads it.
  const Output check = run({"/bin/sh", "-c", "cd '" + kDist + "' && sha256sum -c SHA256SUMS"}, {});
  EXPECT_EQ(check.code, 0) << check.text;
  EXPECT_NE(check.text.find(kName + "-windows-x64.zip: OK"), std::string::npos) << check.text;
}

TEST_F(WindowsReleaseTest, FromTheZipTheSettingsPressWritesTheFileAndTheCommandLineConverts) {
  startDesktop();
  const fs::path udl = appDir_ / "mssql.udl";

  // Both programs carry the version Windows shows in their properties.
  for (const std::string exe : {"vortamex2sqlite.exe", "vortamex2sqlite-cli.exe"}) {
    SCOPED_TRACE(exe);
    const Lines v = probe({"version", windowsPath((appDir_ / exe).string())});
    EXPECT_EQ(get(v, "fixed.file"), kVersion + ".0");
    EXPECT_EQ(get(v, "fixed.product"), kVersion + ".0");
    EXPECT_EQ(get(v, "FileVersion"), kVersion);
    EXPECT_EQ(get(v, "ProductVersion"), kVersion);
    EXPECT_EQ(get(v, "ProductName"), "vortamex2sqlite");
    EXPECT_EQ(get(v, "FileDescription").rfind("převod databáze vortamex3 z MSSQL do SQLite", 0),
              0u);
    EXPECT_EQ(get(v, "translation"), "\\StringFileInfo\\040504b0\\");
    EXPECT_EQ(get(v, "OriginalFilename"), exe);
  }

  // The first press writes a new data-link file and hands it to the open action.
  const std::string window = startWindowWithoutSettings();
  ASSERT_FALSE(fs::exists(udl));
  keys(window, {"key", "Tab", "space"});
  const fs::path recorderFolder = fs::path(recorderLog_).parent_path();
  waitForChange(
      {recorderFolder}, [&] { return !readWholeFile(recorderLog_).empty(); }, 30s);
  EXPECT_EQ(readWholeFile(recorderLog_), windowsPath(udl.string()) + "\n");
  EXPECT_EQ(readWholeFile(udl), newDataLinkBytes());
  EXPECT_EQ(fileNamesIn(appDir_).size(), 5u) << "only mssql.udl is new";

  // A second press opens the file as it is, whatever it holds now.
  std::ofstream(udl, std::ios::binary) << "vlastni";
  keys(window, {"key", "space"});
  waitForChange(
      {recorderFolder},
      [&] {
        return readWholeFile(recorderLog_).size() >= 2 * (windowsPath(udl.string()).size() + 1);
      },
      30s);
  EXPECT_EQ(readWholeFile(recorderLog_),
            windowsPath(udl.string()) + "\n" + windowsPath(udl.string()) + "\n");
  EXPECT_EQ(readWholeFile(udl), "vlastni");
  closeWindow();

  // The command line from the zip: its version, then the sample through a data link beside it.
  const Output version = wineRun({(appDir_ / "vortamex2sqlite-cli.exe").string(), "--version"});
  EXPECT_EQ(version.code, 0);
  std::string printed = version.text;
  while (!printed.empty() && (printed.back() == '\n' || printed.back() == '\r')) printed.pop_back();
  EXPECT_EQ(printed, "vortamex2sqlite " + kVersion);

  SampleServerOptions o;
  o.dataDir = VX_SAMPLE_DATA_DIR;
  SampleServer server(o);
  writeSampleDataLink(udl.string(), server);
  const fs::path target = appDir_ / "převod.db";
  const Output converted = wineRun({(appDir_ / "vortamex2sqlite-cli.exe").string(), "--database",
                                    "vortamex", "--output", windowsPath(target.string())},
                                   300s);
  ASSERT_EQ(converted.code, 0) << converted.text;
  const std::string sample = std::string(VX_SAMPLE_DATA_DIR) + "/vortamex.sqlite";
  for (const char* table : {"material", "prematerial", "zakaznici", "users", "opravy"})
    EXPECT_EQ(countRows(target.string(), table), countRows(sample, table)) << table;
}

TEST_F(WindowsReleaseTest, AFolderTheUserMayNotWriteToGetsTheCzechErrorBoxAndNothingIsWritten) {
  // Root writes anywhere, so the window runs as nobody, in a prefix nobody owns; the program's
  // folder stays root's (0755).
  startDesktop("nobody");
  const auto before = fileNamesIn(appDir_);
  const std::string window = startWindowWithoutSettings();
  keys(window, {"key", "Tab", "space"});
  const Lines box = probe({"box", "30000"});
  EXPECT_EQ(get(box, "caption"), "Chyba.");
  const std::string text = get(box, "text");
  EXPECT_NE(text.find(windowsPath(appDir_.string()) + "\\"), std::string::npos) << text;
  EXPECT_NE(text.find("mssql.udl"), std::string::npos) << text;
  EXPECT_NE(text.find("Umístěte program do složky, do které smíte zapisovat"), std::string::npos)
      << text;
  EXPECT_EQ(get(box, "icon.error"), "1");
  // Shown after the window: owned by it.
  EXPECT_EQ(get(box, "owner"), "TForm1");
  closeWindow();
  EXPECT_EQ(fileNamesIn(appDir_), before);
  EXPECT_EQ(readWholeFile(recorderLog_), "") << "the editor was not asked to open anything";
}

}  // namespace
}  // namespace vx
