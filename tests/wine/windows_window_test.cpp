// The Windows window program (vortamex2sqlite.exe) under Wine on a virtual X screen, against
// the Linux sample server: real Win32 windows, driven from the keyboard with xdotool and read
// through window_probe.exe, a Windows program that looks at the controls from beside it.
//
// One Xvfb and one Wine prefix (a copy of the build's fresh one, its server started on that
// screen) serve a test process; a wineserver started without a display would break the windows,
// so the prefix is not the command-line tests' one. Under ctest each test is a process of its
// own, so the tests run side by side.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "app/common/error_text.h"
#include "app/common/start_up.h"
#include "export/export_run.h"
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

class WindowsWindowTest : public ::testing::Test {
 protected:
  // The desktop is made by the first test's SetUp, not in SetUpTestSuite: GoogleTest reports
  // the tests of a suite whose SetUpTestSuite failed as skipped, which ctest counts as passed.
  static void startDesktop() {
    ASSERT_TRUE(fs::exists(kBuild + "/app/vortamex2sqlite.exe")) << "run tools/build-windows";
    // The GUI prefix: a wineserver started without a display would break the windows, so it is
    // this process's own; a set-up that fails gets one more try.
    if (desktopDir_ == nullptr) desktopDir_ = new TempDir("wine-window-desktop");
    for (int attempt = 1; desktop_ == nullptr; ++attempt) {
      try {
        auto desktop = std::make_unique<WineDesktop>(desktopDir_->file("prefix"));
        desktop->registerUdlRecorder(kBuild + "/tests/open_recorder.exe");
        desktop_ = desktop.release();
      } catch (const std::exception& e) {
        if (attempt == 2) FAIL() << "the desktop's set-up failed twice: " << e.what();
        std::fprintf(stderr, "the desktop's set-up failed, once more: %s\n", e.what());
      }
    }
  }
  static void TearDownTestSuite() {
    delete desktop_;
    desktop_ = nullptr;
    delete desktopDir_;
    desktopDir_ = nullptr;
  }

  void SetUp() override {
    if (desktop_ == nullptr) {
      ASSERT_NO_FATAL_FAILURE(startDesktop());
    }
    // The program's folder has Czech letters: wide paths all the way.
    appDir_ = dir_.path() / "Okno čeština";
    fs::create_directories(appDir_);
    exe_ = (appDir_ / "vortamex2sqlite.exe").string();
    fs::copy_file(kBuild + "/app/vortamex2sqlite.exe", exe_);
    fs::copy_file(kBuild + "/app/schema.sql", appDir_ / "schema.sql");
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
  }

  Env env() const {
    Env e = desktop_->base();
    e["ODBCSYSINI"] = dir_.path().string();
    e["VX_OPEN_RECORDER_LOG"] = windowsPath(dir_.file("opened.txt"));
    return e;
  }

  void startServer(std::vector<std::string> extraArgs = {},
                   std::string dataDir = VX_SAMPLE_DATA_DIR) {
    SampleServerOptions o;
    o.dataDir = std::move(dataDir);
    o.extraArgs = std::move(extraArgs);
    server_ = std::make_unique<SampleServer>(o);
    writeSampleDataLink((appDir_ / "mssql.udl").string(), *server_);
  }

  // The window program, started in cwd (its own folder unless given).
  void startWindow(const std::string& cwd = {}) {
    app_ = spawn({kWine, exe_}, env(), cwd.empty() ? appDir_.string() : cwd);
  }

  // Types database over the shown name, Tab twice to the export button, Return, and Return in the
  // save dialog: the proposed name in the program's folder. The dialog as it was before Return.
  Lines exportByKeys(const std::string& window, const std::string& database) {
    keys(window, {"type", "--delay", "20", database});
    keys(window, {"key", "Tab", "Tab", "Return"});
    const Lines dialog = probe({"save-dialog", "30000"});
    keys(get(dialog, "x11"), {"key", "Return"});
    return dialog;
  }

  // The main window's X11 window, once it is shown.
  std::string shownWindow() {
    const Lines w = probe({"find-window", "TForm1", "60000"});
    return get(w, "x11");
  }

  Lines probe(const std::vector<std::string>& args, int* code = nullptr) {
    std::vector<std::string> argv{kWine, kBuild + "/tests/window_probe.exe"};
    argv.insert(argv.end(), args.begin(), args.end());
    const Output o = run(argv, env(), {}, 90s);
    if (code) *code = o.code;
    return parseLines(o.text);
  }

  void keys(const std::string& x11Window, const std::vector<std::string>& args) {
    std::vector<std::string> argv{"/usr/bin/xdotool", "windowfocus", "--sync", x11Window};
    argv.insert(argv.end(), args.begin(), args.end());
    const Output o = run(argv, {{"DISPLAY", desktop_->display()}}, {}, 30s);
    ASSERT_EQ(o.code, 0) << o.text;
  }

  // Polls the window until pred holds for its dump.
  Lines waitForDump(const std::function<bool(const Lines&)>& pred, std::chrono::seconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    Lines d;
    while (std::chrono::steady_clock::now() < end) {
      d = probe({"dump"});
      if (pred(d)) return d;
      std::this_thread::sleep_for(200ms);
    }
    ADD_FAILURE() << "the window did not reach the awaited state";
    return d;
  }

  static TempDir* desktopDir_;
  static WineDesktop* desktop_;
  TempDir dir_{"wine-window"};
  fs::path appDir_;
  std::string exe_;
  std::unique_ptr<SampleServer> server_;
  pid_t app_ = -1;
};

TempDir* WindowsWindowTest::desktopDir_ = nullptr;
WineDesktop* WindowsWindowTest::desktop_ = nullptr;

const std::string kBlank(24, ' ');

TEST_F(WindowsWindowTest, GoodStartListsTheServerInItsOrderShowsTheLastAndLaysOutTheWindow) {
  startServer();
  // The server's order, as the Windows command line lists it.
  const Output listed = run(
      {kWine, cliExe(), "--list", "--udl", windowsPath((appDir_ / "mssql.udl").string())}, env());
  ASSERT_EQ(listed.code, 0) << listed.text;
  std::vector<std::string> expected;
  std::istringstream lines(listed.text);
  for (std::string name; std::getline(lines, name);) {
    if (!name.empty() && name.back() == '\r') name.pop_back();
    if (!name.empty()) expected.push_back(name);
  }
  ASSERT_GE(expected.size(), 5u);

  startWindow();
  const std::string window = shownWindow();
  const Lines d = probe({"dump"});

  EXPECT_EQ(all(d, "dbcb.item"), expected);
  EXPECT_EQ(get(d, "dbcb.text"), expected.back());
  EXPECT_EQ(get(d, "dbcb.selected"), std::to_string(expected.size() - 1));
  EXPECT_EQ(get(d, "dbcb.readonly"), "0");

  EXPECT_EQ(get(d, "caption"), "převod databáze vortamex3 z MSSQL do SQLite");
  EXPECT_EQ(get(d, "dpi"), "96");
  EXPECT_EQ(get(d, "client"), "492x173");
  EXPECT_EQ(get(d, "style.thickframe"), "1");
  EXPECT_EQ(get(d, "style.minimizebox"), "1");
  EXPECT_EQ(get(d, "style.maximizebox"), "0");
  EXPECT_EQ(get(d, "style.sysmenu"), "1");
  EXPECT_EQ(get(d, "exstyle.appwindow"), "1");
  EXPECT_EQ(get(d, "owner"), "0x0");
  // The program's icon: a 32 and a 16 pixel image of 16 colours (the title bar shows it, see
  // docs/window-windows.png).
  EXPECT_EQ(all(probe({"icons", windowsPath(exe_)}), "icon"),
            (std::vector<std::string>{"32x32/16", "16x16/16"}));
  // Centred on the screen's work area.
  {
    int x, y, w, h, ax, ay, aw, ah;
    ASSERT_EQ(std::sscanf(get(d, "window").c_str(), "%d,%d,%d,%d", &x, &y, &w, &h), 4);
    ASSERT_EQ(std::sscanf(get(d, "workarea").c_str(), "%d,%d,%d,%d", &ax, &ay, &aw, &ah), 4);
    EXPECT_LE(std::abs((x + w / 2) - (ax + aw / 2)), 1);
    EXPECT_LE(std::abs((y + h / 2) - (ay + ah / 2)), 1);
  }
  struct Control {
    int id;
    const char* cls;
    const char* rect;
    std::string text;
  };
  const Control controls[] = {
      {101, "ComboBox", "18,70,145,21", expected.back()},
      {102, "Button", "16,13,195,25", "nastavit připojení  na MS SQL server"},
      {103, "Button", "186,68,141,25", "export do SQLite"},
      {105, "Static", "256,18,72,13", kBlank},
      {106, "msctls_statusbar32", "0,138,492,19", ""},
      {107, "msctls_progress32", "0,157,492,16", ""},
  };
  for (const Control& c : controls) {
    const std::string key = "control." + std::to_string(c.id);
    SCOPED_TRACE(key);
    EXPECT_EQ(get(d, key + ".class"), c.cls);
    EXPECT_EQ(get(d, key + ".rect"), c.rect);
    EXPECT_EQ(get(d, key + ".text"), c.text);
  }
  // Label1 is sized to its text in the window's font, at its place.
  EXPECT_EQ(get(d, "control.104.text"), "Vybrat databázi na serveru");
  EXPECT_EQ(get(d, "control.104.rect").rfind("20,54,", 0), 0u) << get(d, "control.104.rect");
  // A drop-down combo with an edit field: CBS_DROPDOWN (2), not the list-only kind (3).
  EXPECT_EQ(std::stoul(get(d, "control.101.style"), nullptr, 16) & 3u, 2u);
  EXPECT_EQ(get(d, "taborder"), "101,102,103");
  EXPECT_EQ(get(d, "sb1.simple"), "1");
  EXPECT_EQ(get(d, "sb1.text"), "");
  EXPECT_EQ(get(d, "pb1.min"), "0");
  EXPECT_EQ(get(d, "pb1.max"), "100");
  EXPECT_EQ(get(d, "pb1.position"), "0");

  // The bars follow the bottom edge over the full width; everything else stays.
  probe({"resize-client", "700", "300"});
  const Lines big = probe({"dump"});
  EXPECT_EQ(get(big, "client"), "700x300");
  EXPECT_EQ(get(big, "control.106.rect"), "0,265,700,19");
  EXPECT_EQ(get(big, "control.107.rect"), "0,284,700,16");
  EXPECT_EQ(get(big, "control.103.rect"), "186,68,141,25");
  EXPECT_EQ(get(big, "control.101.rect"), "18,70,145,21");

  // The list has the focus with its text selected: typing replaces it, and a typed name is kept
  // as typed without joining the list.
  keys(window, {"type", "--delay", "20", "neni-na-serveru"});
  const Lines typed =
      waitForDump([](const Lines& l) { return get(l, "dbcb.text") == "neni-na-serveru"; }, 10s);
  EXPECT_EQ(get(typed, "dbcb.count"), std::to_string(expected.size()));

  // Type-ahead against the list: the first name that starts with what was typed, the added part
  // selected; a deletion takes the added part away and stays.
  keys(window, {"key", "shift+Home"});
  keys(window, {"type", "--delay", "20", "ser"});
  EXPECT_EQ(
      get(waitForDump([](const Lines& l) { return get(l, "dbcb.text") == "servis 2019-b"; }, 10s),
          "dbcb.text"),
      "servis 2019-b");
  keys(window, {"key", "BackSpace"});
  EXPECT_EQ(get(waitForDump([](const Lines& l) { return get(l, "dbcb.text") == "ser"; }, 10s),
                "dbcb.text"),
            "ser");

  probe({"close"});
  EXPECT_EQ(waitExit(app_, 20s), 0);
}

TEST_F(WindowsWindowTest, StartWithoutServerShowsTheErrorBoxThenTheErrorReportThenAnEmptyList) {
  // A server that refuses: a port that was bound and let go.
  SampleServerOptions o;
  o.dataDir = VX_SAMPLE_DATA_DIR;
  {
    SampleServer gone(o);
    writeSampleDataLink((appDir_ / "mssql.udl").string(), gone);
  }
  startWindow();
  const Lines first = probe({"box", "60000"});
  EXPECT_EQ(get(first, "caption"), "Chyba.");
  EXPECT_EQ(get(first, "text"), kMsgCannotConnect);
  EXPECT_EQ(get(first, "icon.error"), "1");
  EXPECT_EQ(get(first, "ok"), "1");
  EXPECT_EQ(get(first, "cancel"), "0");
  EXPECT_EQ(get(first, "owner"), "none");  // the window is not shown yet

  // The list's second attempt fails with the driver's message: the Error report.
  const Lines second = probe({"box", "90000"});
  EXPECT_EQ(get(second, "caption"), "vortamex2sqlite");  // the file name by the rule
  const std::string message = get(second, "text");
  EXPECT_NE(message, "<none>");
  EXPECT_FALSE(message.empty());
  EXPECT_EQ(errorReportText(message), message) << "the rule's full stop is there";
  // The Czech sentence of a server that does not answer, then the driver's text.
  EXPECT_EQ(message.rfind(failureSentence(FailureKind::ServerNotFound) + "\n[FreeTDS]", 0), 0u)
      << message;
  EXPECT_EQ(message.find(o.password), std::string::npos);
  EXPECT_EQ(get(second, "icon.error"), "1");

  const std::string window = shownWindow();
  const Lines d = probe({"dump"});
  EXPECT_EQ(get(d, "dbcb.count"), "0");
  EXPECT_EQ(get(d, "dbcb.text"), "");
  EXPECT_EQ(get(d, "dbcb.readonly"), "1");
  keys(window, {"type", "--delay", "20", "vortamex"});
  // Tab after the letters: once the focus has moved on, the window has had the letters too.
  keys(window, {"key", "Tab"});
  const std::string typedInto = get(d, "focus");
  const Lines after =
      waitForDump([&](const Lines& l) { return get(l, "focus") != typedInto; }, 30s);
  EXPECT_EQ(get(after, "dbcb.text"), "");
  probe({"close"});
  EXPECT_EQ(waitExit(app_, 20s), 0);
}

TEST_F(WindowsWindowTest, TheErrorReportCaptionIsTheProgramsFileNameByTheRule) {
  // The same program under an upper-case name, as older Windows gave module names: the rule
  // makes "Vortamex2sqlite" of it. No data-link file: the box texts come at once.
  const fs::path upper = appDir_ / "VORTAMEX2SQLITE.EXE";
  fs::rename(exe_, upper);
  exe_ = upper.string();
  startWindow();
  const Lines first = probe({"box", "60000"});
  EXPECT_EQ(get(first, "caption"), "Chyba.");
  const Lines report = probe({"box", "60000"});
  EXPECT_EQ(get(report, "caption"), "Vortamex2sqlite");
  // The layer's message, which ends in a full stop of its own, is shown unchanged.
  const std::string text = get(report, "text");
  EXPECT_NE(text.find("mssql.udl"), std::string::npos) << text;
  EXPECT_EQ(text.back(), '.');
  shownWindow();
  probe({"close"});
  EXPECT_EQ(waitExit(app_, 20s), 0);
}

TEST_F(WindowsWindowTest, ExportFromTheKeyboardWritesTheSameFileAsTheCommandLine) {
  startServer();
  startWindow();
  const std::string window = shownWindow();
  const Lines dialog = exportByKeys(window, "vortamex");
  EXPECT_EQ(get(dialog, "filename"), "vortamex.db");
  EXPECT_EQ(get(dialog, "owner"), "TForm1");
  waitForDump(
      [](const Lines& l) {
        return get(l, "sb1.text") == "" && get(l, "control.105.text") != kBlank;
      },
      120s);
  // The window answers the probe once per copied row, so the reads of one dump may straddle
  // the export's end (the counter read before it, the status after): read once more now.
  const Lines done = probe({"dump"});
  EXPECT_EQ(get(done, "sb1.text"), "");
  EXPECT_EQ(get(done, "pb1.position"), "0");
  probe({"close"});
  ASSERT_EQ(waitExit(app_, 30s), 0);

  const std::string fromWindow = (appDir_ / "vortamex.db").string();
  ASSERT_TRUE(fs::exists(fromWindow));
  const std::string fromCli = dir_.file("cli.db");
  const Output cli = run({kWine, cliExe(), "--udl", windowsPath((appDir_ / "mssql.udl").string()),
                          "--database", "vortamex", "--output", windowsPath(fromCli)},
                         env());
  ASSERT_EQ(cli.code, 0) << cli.text;
  for (const char* table : {"material", "prematerial", "zakaznici", "users", "opravy"}) {
    SCOPED_TRACE(table);
    const std::string sql = std::string("select * from ") + table + " order by rowid";
    const auto a = readTarget(fromWindow, sql);
    EXPECT_FALSE(a.empty());
    EXPECT_EQ(a, readTarget(fromCli, sql));
  }
  EXPECT_EQ(targetTables(fromWindow), targetTables(fromCli));
  // The row counter shows the last opravy row's cislozakazky.
  const auto last =
      readTarget(fromCli, "select cislozakazky from opravy order by rowid desc limit 1");
  ASSERT_EQ(last.size(), 1u);
  const std::string counter = last[0][0].substr(2);
  EXPECT_EQ(get(done, "control.105.text"), counter);
}

TEST_F(WindowsWindowTest, AnExportErrorIsReportedWithItsStepAndTheCzechReason) {
  startServer();
  startWindow();
  const std::string window = shownWindow();
  // A database without the table users.
  exportByKeys(window, "neuplna");
  const Lines report = probe({"box", "120000"});
  EXPECT_EQ(get(report, "caption"), "vortamex2sqlite");
  EXPECT_EQ(get(report, "icon.error"), "1");
  EXPECT_EQ(get(report, "text"), "Chyba při čtení tabulky users ze serveru:\n" +
                                     failureSentence(FailureKind::ObjectMissing) +
                                     "\n[FreeTDS][SQL Server]Invalid object name 'users'.");
  probe({"close"});
  EXPECT_EQ(waitExit(app_, 30s), 0);
}

// A refused row is named as the command line names it, with the NULL-key row whose number its
// key repeats.
TEST_F(WindowsWindowTest, ARefusedRowIsNamedWithTheNullKeyRowItMet) {
  TempDir data("wine-window-null-key");
  sampleVariant(data.path(), "kolize", "vortamex-prazdna",
                "insert into material (id) values (1), (NULL), (2)");
  startServer({}, data.path().string());
  startWindow();
  const std::string window = shownWindow();
  exportByKeys(window, "kolize");
  const Lines report = probe({"box", "120000"});
  EXPECT_EQ(get(report, "caption"), "vortamex2sqlite");
  EXPECT_EQ(get(report, "text"),
            "Chyba při zápisu tabulky material do cílového souboru:\nUNIQUE constraint failed: "
            "material.id\nŘádek č. 3 tabulky material, id 2. Číslo 2 dal cílový soubor už řádku "
            "č. 2, který má na serveru id prázdný (NULL).");
  probe({"close"});
  EXPECT_EQ(waitExit(app_, 30s), 0);
}

TEST_F(WindowsWindowTest, CloseDuringAnExportWaitsForItsEndAndASecondPressStartsNothing) {
  startServer({"--row-delay-ms", "4"});
  startWindow();
  const std::string window = shownWindow();
  exportByKeys(window, "vortamex");
  // The export is under way when the status bar names a table.
  waitForDump([](const Lines& l) { return get(l, "sb1.text").rfind("export tabulky ", 0) == 0; },
              60s);

  // The export button has the focus again: a second press opens no dialog.
  keys(window, {"key", "space"});
  int code = -1;
  const Lines none = probe({"no-dialog", "1000"}, &code);
  EXPECT_EQ(code, 0) << get(none, "dialog");

  probe({"close"});
  // The window handles the probe's messages between rows, and the close posted before them
  // first: a dump that finds the window whole comes after the close was handled.
  EXPECT_NE(get(probe({"dump"}), "pb1.position"), "<none>") << "the window closed at once";
  EXPECT_TRUE(running(app_)) << "the program ended before its export";
  ASSERT_EQ(waitExit(app_, 120s), 0);
  app_ = -1;

  const std::string target = (appDir_ / "vortamex.db").string();
  const std::string sample = std::string(VX_SAMPLE_DATA_DIR) + "/vortamex.sqlite";
  for (const char* table : {"material", "prematerial", "zakaznici", "users", "opravy"})
    EXPECT_EQ(countRows(target, table), countRows(sample, table)) << table;
  EXPECT_FALSE(fs::exists(target + "-journal"));
  EXPECT_EQ(readTarget(target, "pragma integrity_check").at(0).at(0), "t:ok");
  EXPECT_EQ(fileNamesIn(appDir_), (std::set<std::string>{"mssql.udl", "schema.sql", "vortamex.db",
                                                         "vortamex2sqlite.exe"}));
}

// Over earlier files of the names the dialog proposes: a database without the second table (the
// Error report) and one that is not the shop's (the Error box) leave theirs byte for byte with
// nothing beside it; a complete export replaces its file, which keeps what Wine keeps of its
// access (its Unix mode) and its hidden attribute.
TEST_F(WindowsWindowTest, OnlyACompleteExportReplacesTheEarlierFileAndNothingIsLeftBesideIt) {
  startServer();
  const std::string earlier = "puvodni obsah";
  for (const char* name : {"bez-prematerial.db", "jina.db", "vortamex.db"}) {
    std::ofstream(appDir_ / name, std::ios::binary) << earlier;
    ASSERT_EQ(::chmod((appDir_ / name).c_str(), 0640), 0);
  }
  const std::string replaced = (appDir_ / "vortamex.db").string();
  auto attrib = [&](const std::string& change) {
    std::vector<std::string> argv{kWine, "cmd", "/c", "attrib"};
    if (!change.empty()) argv.push_back(change);
    argv.push_back(windowsPath(replaced));
    return run(argv, env());
  };
  ASSERT_EQ(attrib("+h").code, 0);
  const std::set<std::string> before = fileNamesIn(appDir_);

  startWindow();
  const std::string window = shownWindow();
  // Types the name over the list's text, presses the export button from the keyboard and takes
  // the proposed name. The list has the focus at the start; after a run the export button has
  // it, and Tab goes round to the list, its text selected.
  auto exportFromKeyboard = [&](const std::string& database, bool listHasFocus) {
    if (!listHasFocus) keys(window, {"key", "Tab"});
    EXPECT_EQ(get(exportByKeys(window, database), "filename"), database + ".db");
  };
  struct Case {
    std::string database, caption, text, contains;
  };
  const Case cases[] = {
      {"bez-prematerial", "vortamex2sqlite", "", "prematerial"},
      {"jina", "Chyba.", kMsgNotVortamex, ""},
  };
  bool listHasFocus = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.database);
    exportFromKeyboard(c.database, listHasFocus);
    listHasFocus = false;
    const Lines box = probe({"box", "60000"});
    EXPECT_EQ(get(box, "caption"), c.caption);
    if (c.contains.empty()) {
      EXPECT_EQ(get(box, "text"), c.text);
    } else {
      EXPECT_NE(get(box, "text").find(c.contains), std::string::npos) << get(box, "text");
    }
    // The run ends once its box is closed; the window answers the dump after that.
    probe({"dump"});
    EXPECT_EQ(fileNamesIn(appDir_), before);
    EXPECT_EQ(readWholeFile((appDir_ / (c.database + ".db")).string()), earlier);
  }

  // The end shows as the row counter on the last order number, the status text empty.
  const std::string sample = std::string(VX_SAMPLE_DATA_DIR) + "/vortamex.sqlite";
  const auto last =
      readTarget(sample, "select cislozakazky from opravy order by rowid desc limit 1");
  ASSERT_EQ(last.size(), 1u);
  const std::string lastOrder = last[0][0].substr(2);
  exportFromKeyboard("vortamex", false);
  waitForDump(
      [&](const Lines& l) {
        return get(l, "control.105.text") == lastOrder && get(l, "sb1.text") == "";
      },
      120s);
  EXPECT_EQ(fileNamesIn(appDir_), before);
  for (const char* table : {"material", "prematerial", "zakaznici", "users", "opravy"})
    EXPECT_EQ(countRows(replaced, table), countRows(sample, table)) << table;
  for (const char* name : {"bez-prematerial.db", "jina.db"})
    EXPECT_EQ(readWholeFile((appDir_ / name).string()), earlier) << name;
  struct stat st {};
  ASSERT_EQ(::stat(replaced.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0770u);  // the owner's bits for owner and group, none for others
  const Output shown = attrib("");
  EXPECT_NE(shown.text.substr(0, shown.text.find(windowsPath(replaced))).find('H'),
            std::string::npos)
      << shown.text;
  probe({"close"});
  EXPECT_EQ(waitExit(app_, 20s), 0);
}

TEST_F(WindowsWindowTest, SettingsButtonOpensTheDataLinkFileBesideTheProgramFromAnyFolder) {
  startServer();
  const std::string expected = windowsPath((appDir_ / "mssql.udl").string());
  const fs::path elsewhere = dir_.path() / "jinde";
  fs::create_directories(elsewhere);
  std::vector<std::string> opened;
  for (const std::string& cwd : {appDir_.string(), elsewhere.string()}) {
    SCOPED_TRACE(cwd);
    fs::remove(dir_.file("opened.txt"));
    startWindow(cwd);
    const std::string window = shownWindow();
    // From the list, Tab to the settings button and press it.
    keys(window, {"key", "Tab", "space"});
    waitForChange(
        {dir_.path()}, [&] { return !readWholeFile(dir_.file("opened.txt")).empty(); }, 30s);
    EXPECT_EQ(readWholeFile(dir_.file("opened.txt")), expected + "\n");
    // Nothing waits for the editor and nothing is reported.
    int code = -1;
    probe({"no-dialog", "300"}, &code);
    EXPECT_EQ(code, 0);
    probe({"close"});
    EXPECT_EQ(waitExit(app_, 20s), 0);
    app_ = -1;
  }
}

}  // namespace
}  // namespace vx
