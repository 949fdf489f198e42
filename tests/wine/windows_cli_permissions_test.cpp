// Who may read the Windows command line's files under Wine: what Wine keeps of the access list
// (it stores access as the Unix mode) and of the hidden and system attributes, and a target or
// report with the read-only attribute left alone, a target swapped during the run.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include "tests/support/cli_process.h"
#include "tests/support/export_fixture.h"
#include "tests/support/waiting.h"
#include "tests/wine/wine_prefix_support.h"

namespace vx {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kOld = "puvodni obsah";

class WindowsCliPermissionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(wine::cliExe())) << wine::cliExe() << ": run tools/build-windows first";
    wine::writeSqlServerDriverList(dir_.path().string());
    fs::create_directories(folder_);
  }

  void startServer(std::vector<std::string> extraArgs = {}) {
    SampleServerOptions o;
    o.dataDir = VX_SAMPLE_DATA_DIR;
    o.extraArgs = std::move(extraArgs);
    server_ = std::make_unique<SampleServer>(o);
    writeSampleDataLink(dir_.file("mssql.udl"), *server_);
  }

  // A Windows program with its arguments, run in Wine (under CliProcess's locale).
  std::vector<std::string> wine(const std::vector<std::string>& program) {
    std::vector<std::string> all = wine::wineCommand(wine::testPrefix(), dir_.path().string());
    all.insert(all.end(), program.begin(), program.end());
    return all;
  }

  std::vector<std::string> exportArgs(const std::string& database) {
    return wine({wine::cliExe(), "--udl", windowsPath(dir_.file("mssql.udl")), "--database",
                 database, "--output", windowsPath(target_), "--report", windowsPath(report_)});
  }

  CommandResult run(const std::vector<std::string>& args) {
    CliProcess p(args, dir_.file("out"), dir_.file("err"));
    CommandResult r;
    r.code = p.wait(120s);
    r.out = readWholeFile(dir_.file("out"));
    r.err = readWholeFile(dir_.file("err"));
    return r;
  }

  // Windows' attribute letters of a file (of "RHS"), as the system's attrib command shows them.
  std::string attributes(const std::string& path) {
    const CommandResult r = run(wine({"cmd", "/c", "attrib", windowsPath(path)}));
    const std::size_t at = r.out.find(windowsPath(path));
    EXPECT_NE(at, std::string::npos) << r.out;
    std::string letters;
    for (const char c : std::string("RHS"))
      if (r.out.substr(0, at).find(c) != std::string::npos) letters += c;
    return letters;
  }

  // Sets attributes such as "+h" with the system's attrib command, one at a time.
  void setAttributes(const std::string& path, const std::vector<std::string>& changes) {
    for (const std::string& change : changes) {
      const CommandResult r = run(wine({"cmd", "/c", "attrib", change, windowsPath(path)}));
      ASSERT_EQ(r.code, 0) << r.out << r.err;
    }
  }

  void plant(const std::string& path, mode_t mode) {
    fs::remove(path);
    std::ofstream(path, std::ios::binary) << kOld;
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
  }

  TempDir dir_{"wine-permissions"};
  fs::path folder_ = dir_.path() / "dilna";
  std::string target_ = (folder_ / "cil.db").string();
  std::string report_ = (folder_ / "zmeny.csv").string();
  std::unique_ptr<SampleServer> server_;
};

// Wine keeps a file's access as its Unix mode and maps the user's entry to the owner's and the
// group's bits: the private files are 0750 under umask 022 while the export writes them.
TEST_F(WindowsCliPermissionsTest, ThePrivateFilesAreNotOpenToOthersDuringTheRun) {
  startServer({"--row-delay-ms", "10"});
  plant(target_, 0666);
  plant(report_, 0666);
  const mode_t mask = ::umask(022);
  CliProcess p(exportArgs("vortamex"), dir_.file("out"), dir_.file("err"));
  ::umask(mask);
  ASSERT_TRUE(waitForText(dir_.file("err"), "users")) << readWholeFile(dir_.file("err"));
  std::map<std::string, mode_t> during;
  for (const std::string& name : fileNamesIn(folder_))
    if (name != "cil.db" && name != "zmeny.csv" && !name.ends_with(".vxlock"))
      during[name] = modeOf((folder_ / name).string());
  ASSERT_EQ(p.wait(120s), 0) << readWholeFile(dir_.file("err"));
  EXPECT_EQ(during.size(), 2u);
  for (const auto& [name, mode] : during) EXPECT_EQ(mode, 0750u) << name;
}

// What Wine keeps of the access list taken over: the others' bits (read comes back as read and
// execute), the owner's for owner and group alike (read and write as all three); the hidden and
// system attributes stay.
TEST_F(WindowsCliPermissionsTest, WhatWineKeepsOfTheAccessListAndTheAttributes) {
  startServer();
  const struct Case {
    mode_t target, report;  // 0: no file before
    std::vector<std::string> targetAttributes, reportAttributes;
    mode_t newTarget, newReport;
    std::string targetLetters, reportLetters;
  } cases[] = {
      {0640, 0600, {"+h", "+s"}, {"+h"}, 0770, 0770, "HS", "H"},
      {0644, 0604, {"+s"}, {}, 0775, 0775, "S", ""},
      // New files: the folder's (0755) entries, inherited as Wine maps them.
      {0, 0, {}, {}, 0775, 0775, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.target) + " " + std::to_string(c.report));
    for (const auto& [path, mode] : {std::pair{target_, c.target}, std::pair{report_, c.report}}) {
      fs::remove(path);
      if (mode) plant(path, mode);
    }
    if (c.target) setAttributes(target_, c.targetAttributes);
    if (c.report) setAttributes(report_, c.reportAttributes);
    const mode_t mask = ::umask(022);
    const CommandResult r = run(exportArgs("servis 2019-b"));
    ::umask(mask);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err.find("Varování"), std::string::npos) << r.err;
    EXPECT_EQ(modeOf(target_), c.newTarget);
    EXPECT_EQ(modeOf(report_), c.newReport);
    EXPECT_EQ(attributes(target_), c.targetLetters);
    EXPECT_EQ(attributes(report_), c.reportLetters);
    EXPECT_EQ(countRows(target_, "material"), 5);
  }
}

// The read-only attribute, set as Windows sets it, keeps the run from replacing the file.
TEST_F(WindowsCliPermissionsTest, AFileWithTheReadOnlyAttributeIsLeftAlone) {
  startServer();
  const std::string readOnly =
      " je jen pro čtení, export ho nenahradí. Povolte do něj zápis, nebo zadejte jiný soubor.\n";
  const struct Case {
    std::string name, readOnlyFile, message;
  } cases[] = {
      {"target", target_, "Cílový soubor " + windowsPath(target_) + readOnly},
      {"report", report_, "Přehled změněných hodnot " + windowsPath(report_) + readOnly},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string& path : {target_, report_}) plant(path, 0644);
    setAttributes(c.readOnlyFile, {"+r"});
    const CommandResult r = run(exportArgs("servis 2019-b"));
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_EQ(r.err, c.message + "Cílový soubor " + windowsPath(target_) + " zůstal beze změny.\n");
    EXPECT_EQ(fileNamesIn(folder_), (std::set<std::string>{"cil.db", "zmeny.csv"}));
    for (const std::string& path : {target_, report_}) EXPECT_EQ(readWholeFile(path), kOld);
    EXPECT_EQ(attributes(c.readOnlyFile), "R");
    setAttributes(c.readOnlyFile, {"-r"});
  }
}

// Swapped during the run for another file or a folder, the target is not replaced: exit 1, what
// the swap put there as it was, no private file left. (A Unix link Wine shows as the file it
// names, so a link cannot be told from its file here.)
TEST_F(WindowsCliPermissionsTest, ATargetSwappedDuringTheRunIsLeftAlone) {
  startServer({"--row-delay-ms", "5"});
  const std::string swapped = target_ + ".novy";
  const struct Case {
    std::string name;
    bool before;                  // a target when the run starts
    std::function<void()> swap;   // puts something else at the target's name
    std::string what, unchanged;  // what stands there then; the closing line
  } cases[] = {
      {"another file", true,
       [&] {
         std::ofstream(swapped) << "jiny";
         fs::rename(swapped, target_);
       },
       "jiný soubor", " zůstal beze změny.\n"},
      {"a folder", true,
       [&] {
         fs::remove(target_);
         fs::create_directory(target_);
       },
       "složka", " zůstal beze změny.\n"},
      {"a file where there was none", false, [&] { std::ofstream(target_) << "jiny"; },
       "jiný soubor", " nebyl vytvořen.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(target_);
    if (c.before) plant(target_, 0644);
    plant(report_, 0644);
    CliProcess p(exportArgs("vortamex"), dir_.file("out"), dir_.file("err"));
    waitForText(dir_.file("err"), "material", 20s);
    c.swap();
    EXPECT_EQ(p.wait(120s), 1);
    const std::string err = readWholeFile(dir_.file("err"));
    const std::string name = windowsPath(target_);
    EXPECT_TRUE(err.ends_with(
        "Cílový soubor " + name + " se během exportu změnil: na jeho místě je teď " + c.what +
        ". Export ho nenahradí; spusťte ho znovu.\nCílový soubor " + name + c.unchanged))
        << err;
    EXPECT_EQ(readWholeFile(report_), kOld);
    EXPECT_EQ(fileNamesIn(folder_), (std::set<std::string>{"cil.db", "zmeny.csv"}));
  }
}

// The run holds its folder without delete sharing: a Windows program cannot move it away
// meanwhile, and the run replaces the target as usual.
TEST_F(WindowsCliPermissionsTest, TheFolderCannotBeMovedDuringTheRun) {
  startServer({"--row-delay-ms", "5"});
  plant(target_, 0644);
  plant(report_, 0644);
  CliProcess p(exportArgs("vortamex"), dir_.file("out"), dir_.file("err"));
  waitForText(dir_.file("err"), "material", 20s);
  const std::string moved = (dir_.path() / "presunuta").string();
  CliProcess move(wine({"cmd", "/c", "move", windowsPath(folder_.string()), windowsPath(moved)}),
                  dir_.file("move.out"), dir_.file("move.err"));
  move.wait(60s);
  const int code = p.wait(120s);
  EXPECT_FALSE(fs::exists(moved)) << readWholeFile(dir_.file("move.out"));
  EXPECT_EQ(code, 0) << readWholeFile(dir_.file("err"));
  EXPECT_EQ(fileNamesIn(folder_), (std::set<std::string>{"cil.db", "zmeny.csv"}));
  EXPECT_NE(readWholeFile(target_), kOld);
}

}  // namespace
}  // namespace vx
