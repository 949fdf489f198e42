// The command line's target file: used as given, replaced only by a complete export, never under
// another run or program; and what the closing report tells about changed values.
#include <gtest/gtest.h>
#include <pty.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>

#include "platform/connect/data_link.h"
#include "tests/support/cli_process.h"
#include "tests/support/export_fixture.h"
#include "tests/support/waiting.h"

namespace vx {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kSampleData = VX_SAMPLE_DATA_DIR;
const std::string kSchema = std::string(VX_SOURCE_DIR) + "/resources/schema.sql";
const std::string kOldContent = "puvodni obsah, ne databaze";

struct CliResult {
  int code = -1;
  std::string out, err;
};

class CliTargetTest : public ::testing::Test {
 protected:
  // A server over a copy of the sample data, so a test may add its own databases.
  void startServer(std::vector<std::string> extra = {}) {
    fs::create_directories(data_);
    for (const auto& e : fs::directory_iterator(kSampleData))
      if (e.path().extension() == ".sqlite")
        fs::copy_file(e.path(), data_ / e.path().filename(), fs::copy_options::overwrite_existing);
    SampleServerOptions o;
    o.dataDir = data_.string();
    o.logFile = dir_.file("server.log");
    o.extraArgs = std::move(extra);
    server_ = std::make_unique<SampleServer>(o);
    writeSampleDataLink(udl_, *server_);
  }

  CliResult cli(const std::vector<std::string>& args, const std::string& locale = "cs_CZ.UTF-8",
                const std::string& runAs = {}) {
    std::vector<std::string> all = {VX_CLI};
    all.insert(all.end(), args.begin(), args.end());
    CliProcess p(all, dir_.file("out"), dir_.file("err"), locale, runAs);
    CliResult r;
    r.code = p.wait(120s);
    r.out = readWholeFile(dir_.file("out"));
    r.err = readWholeFile(dir_.file("err"));
    return r;
  }

  std::vector<std::string> exportArgs(const std::string& database, const std::string& output,
                                      const std::string& schema = kSchema) {
    return {"--udl", udl_, "--database", database, "--output", output, "--schema", schema};
  }

  // The names in the target's folder, apart from the test's own files.
  std::set<std::string> targetFolder() { return fileNamesIn(targets_); }

  TempDir dir_{"cli-target"};
  fs::path data_ = dir_.path() / "data";
  fs::path targets_ = [this] {
    fs::create_directories(dir_.path() / "cil");
    return dir_.path() / "cil";
  }();
  std::string udl_ = dir_.file("mssql.udl");
  std::unique_ptr<SampleServer> server_;
};

std::string target(const fs::path& folder, const std::string& name) {
  return (folder / name).string();
}

TEST_F(CliTargetTest, OutputMustNameAFile) {
  startServer();
  const std::string schemaCopy = dir_.file("schema.sql");
  fs::copy_file(kSchema, schemaCopy);
  const std::string schemaBytes = readWholeFile(schemaCopy);
  const std::string folder = targets_.string();
  struct Case {
    std::string output, message;
  } cases[] = {
      {folder, "Cílový soubor " + folder + " je složka: zadejte název souboru.\n"},
      {folder + "/",
       "Cílový soubor " + folder + "/ končí oddělovačem složek: zadejte název souboru.\n"},
      {folder + "/novy.db/",
       "Cílový soubor " + folder + "/novy.db/ končí oddělovačem složek: zadejte název souboru.\n"},
      {"/dev/null", "Cílový soubor /dev/null není obyčejný soubor (zařízení, roura nebo soket).\n"},
      {schemaCopy, "Cílový soubor " + schemaCopy + " je vstupní soubor programu (" + schemaCopy +
                       "): zadejte jiný.\n"},
      {udl_,
       "Cílový soubor " + udl_ + " je vstupní soubor programu (" + udl_ + "): zadejte jiný.\n"},
      // Fits the file system, but its private file's name would not.
      {folder + "/" + std::string(240, 'a') + ".db",
       "Cílový soubor " + folder + "/" + std::string(240, 'a') +
           ".db má příliš dlouhý název: program vedle něj zapisuje soubor, jehož název je o 16 "
           "znaků delší, a systém souborů dovoluje nejvýše 255 bajtů na jeden název souboru. "
           "Zvolte kratší název.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    const CliResult r = cli(exportArgs("vortamex", c.output, schemaCopy));
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, c.message);
    EXPECT_EQ(r.out, "");
  }
  EXPECT_TRUE(targetFolder().empty());
  EXPECT_FALSE(fs::exists(folder + ".sqb"));
  EXPECT_FALSE(fs::exists("/dev/null.sqb"));
  EXPECT_EQ(readWholeFile(schemaCopy), schemaBytes);
  EXPECT_FALSE(readWholeFile(udl_).empty());
}

// SQLite opens a file whose journal's full path stays within its limit (512 bytes on Linux): the
// longest target the run can write is refused one byte longer, before anything is made.
TEST_F(CliTargetTest, ATargetPathTooLongForSqliteIsRefused) {
  startServer();
  std::string folder = targets_.string();
  while (folder.size() + 120 < 488) folder += "/" + std::string(100, 'd');
  fs::create_directories(folder);
  const std::string longest = folder + "/" + std::string(488 - folder.size() - 4, 'c') + ".db";
  const std::string tooLong = folder + "/" + std::string(489 - folder.size() - 4, 'c') + ".db";
  ASSERT_EQ(longest.size(), 488u);
  ASSERT_EQ(tooLong.size(), 489u);
  const CliResult refused = cli(exportArgs("vortamex", tooLong));
  EXPECT_EQ(refused.code, 2) << refused.err;
  EXPECT_EQ(refused.err, "Cílový soubor " + tooLong +
                             " má příliš dlouhou cestu: program vedle něj zapisuje soubor, jehož "
                             "název je o 16 znaků delší, a SQLite neotevře soubor, jehož celá "
                             "cesta je delší než 504 bajtů. Zvolte kratší cestu.\n");
  EXPECT_EQ(fileNamesIn(folder), std::set<std::string>{});
  const CliResult written = cli(exportArgs("vortamex", longest));
  EXPECT_EQ(written.code, 0) << written.err;
  EXPECT_EQ(countRows(longest, "material"), 312);
}

TEST_F(CliTargetTest, TheOutputNameIsUsedExactlyAsGiven) {
  startServer();
  for (const std::string name : {"bez-pripony", "tecka.", " mezera na kraji "}) {
    SCOPED_TRACE("[" + name + "]");
    const std::string path = target(targets_, name);
    const CliResult r = cli(exportArgs("servis 2019-b", path));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("Hotovo: " + path + "\n"), std::string::npos) << r.out;
    EXPECT_EQ(countRows(path, "material"), 5);
  }
  EXPECT_EQ(targetFolder(), (std::set<std::string>{"bez-pripony", "tecka.", " mezera na kraji "}));
}

// Every way a run can end before its last table: the target keeps its bytes, the private file
// is gone, and the message names the step, gives the driver's or SQLite's text and says so.
TEST_F(CliTargetTest, ARunThatDoesNotCompleteLeavesTheTargetAsItWas) {
  startServer();
  sampleVariant(data_, "porucha", "vortamex", "alter table opravy drop column externiodkaz;");
  const std::string badSchema = dir_.file("chybne.sql");
  std::ofstream(badSchema) << "create table material (id integer);\ncreate tabel x (y);\n";
  const std::string refusingSchema = dir_.file("odmita.sql");
  std::ofstream(refusingSchema) << readWholeFile(kSchema)
                                << "\nCREATE UNIQUE INDEX jedinecne ON prematerial (id * 0);\n";
  DataLink wrong = readDataLink(udl_);
  wrong.set("Password", "Spatne-Heslo-1");
  const std::string wrongUdl = dir_.file("spatne.udl");
  writeDataLinkFile(wrongUdl, wrong);

  struct Case {
    std::string name;
    std::vector<std::string> args;
    int code;
    std::vector<std::string> lines;  // stderr begins with these (the driver's text may go on)
  };
  const std::string t = target(targets_, "vystup.db");
  const std::string unchanged = "Cílový soubor " + t + " zůstal beze změny.\n";
  std::vector<std::string> wrongArgs = exportArgs("vortamex", t);
  wrongArgs[1] = wrongUdl;
  const Case cases[] = {
      {"wrong password",
       wrongArgs,
       3,
       {"Nejde se připojit k databázi MSSQL, zkontrolujte nastavení připojení.\n",
        "Server odmítl přihlášení: zkontrolujte jméno a heslo v nastavení připojení, nebo zda je "
        "povoleno přihlášení Windows.\n",
        "[FreeTDS][SQL Server]Login failed for user 'sa'.\n"}},
      {"no such database",
       exportArgs("vortamx", t),
       1,
       {"Vybraná databáze nebyla nalezena: vortamx. Databáze serveru vypíše vortamex2sqlite-cli "
        "--list.\n"}},
      {"not vortamex",
       exportArgs("jina", t),
       1,
       {"Tato databáze není databáze programu vortamex.\n"}},
      {"schema missing",
       exportArgs("vortamex", t, dir_.file("chybi.sql")),
       1,
       {"Nenalezen definiční soubor databáze SQLite.\n"}},
      {"schema error",
       exportArgs("vortamex", t, badSchema),
       3,
       {"Chyba při vytváření tabulek podle definičního souboru:\n",
        "near \"tabel\": syntax error\n"}},
      {"reading a table",
       exportArgs("porucha", t),
       3,
       {"Chyba při čtení tabulky opravy ze serveru:\n",
        "AdoQuery1pom: Field 'externiodkaz' not found\n"}},
      {"writing a table",
       exportArgs("vortamex", t, refusingSchema),
       3,
       {"Chyba při zápisu tabulky prematerial do cílového souboru:\n",
        "UNIQUE constraint failed: index 'jedinecne'\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(t, std::ios::binary) << kOldContent;
    const CliResult r = cli(c.args);
    EXPECT_EQ(r.code, c.code) << r.err;
    // Before the message only the progress lines of the tables begun.
    std::string expected;
    for (const auto& line : c.lines) expected += line;
    const std::size_t at = r.err.find(expected);
    ASSERT_NE(at, std::string::npos) << r.err;
    EXPECT_EQ(at == 0 ? '\n' : r.err[at - 1], '\n');
    EXPECT_TRUE(r.err.ends_with(unchanged)) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(readWholeFile(t), kOldContent);
    EXPECT_EQ(targetFolder(), std::set<std::string>{"vystup.db"});
    EXPECT_EQ(r.err.find("Spatne-Heslo-1"), std::string::npos);
  }
  // One login attempt per run: the refused password was tried once.
  const std::string log = readWholeFile(dir_.file("server.log"));
  std::size_t refused = 0;
  for (std::size_t at = log.find("login refused"); at != std::string::npos;
       at = log.find("login refused", at + 1))
    ++refused;
  EXPECT_EQ(refused, 1u) << log;

  // Without a file before, none is left behind.
  fs::remove(t);
  const CliResult r = cli(exportArgs("vortamx", t));
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(r.err.ends_with("Cílový soubor " + t + " nebyl vytvořen.\n")) << r.err;
  EXPECT_TRUE(targetFolder().empty());
}

// Another program in the middle of SQLite work on the file, or another run writing it: the run
// stops before it changes anything.
TEST_F(CliTargetTest, ATargetInUseIsLeftAlone) {
  startServer({"--row-delay-ms", "20"});
  const std::string t = target(targets_, "sdileny.db");
  const std::string journal = t + "-journal";
  struct Case {
    std::string name;
    std::function<std::function<void()>()> hold;  // takes the file; gives what lets it go
    std::string message;
  };
  const Case cases[] = {
      {"another program's transaction",
       [&] {
         const std::string held = dir_.file("held");
         FILE* shell = popen(("sqlite3 '" + t + "' >/dev/null").c_str(), "w");
         // The shell makes a file once it has run its first statement, and holds the lock.
         std::fputs(("BEGIN EXCLUSIVE;\n.system touch '" + held + "'\n").c_str(), shell);
         std::fflush(shell);
         EXPECT_TRUE(waitForChange({dir_.path()}, [&] { return fs::exists(held); }));
         sqlite3* probe = nullptr;
         sqlite3_open(t.c_str(), &probe);
         EXPECT_EQ(sqlite3_exec(probe, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_BUSY);
         sqlite3_close_v2(probe);
         return std::function<void()>([shell] { pclose(shell); });
       },
       "Cílový soubor " + t +
           " má otevřený jiný program, který v něm právě pracuje (SQLite). Zavřete ho a spusťte "
           "export znovu.\n"},
      {"a journal beside it",
       [&] {
         std::ofstream(journal, std::ios::binary)
             << std::string("\xd9\xd5\x05\xf9\x20\xa1\x63\xd7", 8) << std::string(504, '\1');
         return std::function<void()>([&] { fs::remove(journal); });
       },
       "Vedle cílového souboru " + t + " je deník SQLite " + journal +
           ": soubor zapisuje jiný program, nebo jeho zápis nebyl dokončen. Zavřete ten program "
           "a spusťte export znovu.\n"},
      {"another run of ours",
       [&] {
         auto other = std::make_shared<CliProcess>(
             std::vector<std::string>{VX_CLI, "--udl", udl_, "--database", "vortamex", "--output",
                                      t, "--schema", kSchema},
             dir_.file("other.out"), dir_.file("other.err"));
         EXPECT_TRUE(waitForChange({targets_}, [&] { return fs::exists(t + ".vxlock"); }))
             << readWholeFile(dir_.file("other.err"));
         return std::function<void()>([other, this] {
           other->signal(SIGINT);
           EXPECT_EQ(other->wait(10s), 130) << readWholeFile(dir_.file("other.err"));
         });
       },
       "Do cílového souboru " + t + " právě zapisuje jiný export.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(t);
    sqlite3* db = nullptr;
    sqlite3_open(t.c_str(), &db);
    sqlite3_exec(db, "create table puvodni (x); insert into puvodni values (42);", nullptr, nullptr,
                 nullptr);
    sqlite3_close(db);
    const std::string before = readWholeFile(t);
    const std::function<void()> letGo = c.hold();
    const CliResult r = cli(exportArgs("vortamex", t));
    letGo();
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_EQ(r.err, c.message + "Cílový soubor " + t + " zůstal beze změny.\n");
    EXPECT_EQ(readWholeFile(t), before);
    EXPECT_EQ(countRows(t, "puvodni"), 1);
    EXPECT_EQ(targetFolder(), std::set<std::string>{"sdileny.db"});
  }
}

TEST_F(CliTargetTest, AFolderWithoutWritePermissionIsReportedAsSuch) {
  startServer();
  // The folder is the test's; the program runs as another user when the test runs as root.
  fs::permissions(dir_.path(), fs::perms::owner_all | fs::perms::group_read |
                                   fs::perms::group_exec | fs::perms::others_read |
                                   fs::perms::others_exec);
  ::chmod(udl_.c_str(), 0644);
  const std::string t = target(targets_, "jen-pro-cteni.db");
  std::ofstream(t, std::ios::binary) << kOldContent;
  ::chmod(targets_.c_str(), 0555);
  const CliResult r = cli(exportArgs("vortamex", t), "cs_CZ.UTF-8", "nobody");
  ::chmod(targets_.c_str(), 0755);
  EXPECT_EQ(r.code, 3) << r.err;
  // The system's reason stands in the parentheses, in the locale's language.
  EXPECT_EQ(r.err.rfind("Cílový soubor " + t + " nelze zapsat: do složky nelze zapisovat (", 0), 0u)
      << r.err;
  EXPECT_TRUE(r.err.ends_with(").\nCílový soubor " + t + " zůstal beze změny.\n")) << r.err;
  EXPECT_EQ(readWholeFile(t), kOldContent);
  EXPECT_EQ(targetFolder(), std::set<std::string>{"jen-pro-cteni.db"});
}

// A link as the target is written through: its private file is made beside the file it names,
// which is replaced (or made), and the link stays as it was. A link to a device stays refused.
TEST_F(CliTargetTest, ALinkAsTheTargetIsWrittenThrough) {
  startServer({"--row-delay-ms", "2"});
  const fs::path elsewhere = dir_.path() / "jinde";
  fs::create_directories(elsewhere);
  const std::string existing = fs::canonical(elsewhere).string() + "/skutecny.db";
  const struct {
    std::string link, pointsTo, named;
  } cases[] = {
      {"odkaz.db", existing, existing},
      {"relativni.db", "../jinde/skutecny.db", existing},
      {"novy.db", existing + ".novy", existing + ".novy"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    fs::remove(existing + ".novy");
    std::ofstream(existing, std::ios::binary) << kOldContent;
    const std::string link = target(targets_, c.link);
    fs::create_symlink(c.pointsTo, link);
    std::vector<std::string> args = {VX_CLI};
    for (const std::string& a : exportArgs("vortamex", link)) args.push_back(a);
    CliProcess p(args, dir_.file("out"), dir_.file("err"));
    const std::string privatePrefix = fs::path(c.named).filename().string() + ".";
    const auto privateBeside = [&] {
      for (const std::string& name : fileNamesIn(elsewhere))
        if (name.starts_with(privatePrefix) && name.ends_with(".tmp")) return true;
      return false;
    };
    EXPECT_TRUE(waitForChange({elsewhere}, privateBeside, 15s));
    ASSERT_EQ(p.wait(120s), 0) << readWholeFile(dir_.file("err"));
    EXPECT_NE(readWholeFile(dir_.file("out")).find("Hotovo: " + c.named + "\n"), std::string::npos);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link).string(), c.pointsTo);
    EXPECT_EQ(countRows(c.named, "material"), 312);
    fs::remove(link);
    EXPECT_EQ(targetFolder(), std::set<std::string>{});
  }
  const std::string device = target(targets_, "zarizeni.db");
  fs::create_symlink("/dev/null", device);
  const CliResult r = cli(exportArgs("vortamex", device));
  EXPECT_EQ(r.code, 2) << r.err;
  EXPECT_EQ(
      r.err.rfind(
          "Cílový soubor " + device + " není obyčejný soubor (zařízení, roura nebo soket).\n", 0),
      0u)
      << r.err;
}

// Two links naming one file are one target: the second run is refused while the first writes.
TEST_F(CliTargetTest, TwoLinksToOneFileAreOneTarget) {
  startServer({"--row-delay-ms", "5"});
  const std::string named = fs::canonical(targets_).string() + "/spolecny.db";
  std::ofstream(named, std::ios::binary) << kOldContent;
  const std::string first = target(targets_, "prvni.db"), second = target(targets_, "druhy.db");
  fs::create_symlink(named, first);
  fs::create_symlink("spolecny.db", second);
  std::vector<std::string> args = {VX_CLI};
  for (const std::string& a : exportArgs("vortamex", first)) args.push_back(a);
  CliProcess running(args, dir_.file("first.out"), dir_.file("first.err"));
  waitForChange(
      {targets_}, [&] { return fs::exists(named + ".vxlock"); }, 15s);
  ASSERT_TRUE(fs::exists(named + ".vxlock"));
  const CliResult r = cli(exportArgs("vortamex", second));
  running.signal(SIGINT);
  EXPECT_EQ(running.wait(10s), 130) << readWholeFile(dir_.file("first.err"));
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_EQ(r.err, "Do cílového souboru " + named + " právě zapisuje jiný export.\nCílový soubor " +
                       named + " zůstal beze změny.\n");
  EXPECT_EQ(readWholeFile(named), kOldContent);
  EXPECT_TRUE(fs::is_symlink(first));
  EXPECT_TRUE(fs::is_symlink(second));
}

// The target's folder moved during the run, another folder or a link to one put in its place:
// nothing is written into what stands there now, and the private file and the lock go from the
// folder the run started in, which keeps the earlier target.
TEST_F(CliTargetTest, AFolderMovedDuringTheRunNeitherReceivesNorStrandsTheFiles) {
  startServer({"--row-delay-ms", "5"});
  const fs::path moved = dir_.path() / "presunuta";
  const fs::path elsewhere = dir_.path() / "jinde";
  const struct {
    std::string name;
    std::function<void()> inPlace;  // what takes the folder's name once it was moved
  } cases[] = {
      {"another folder", [&] { fs::create_directory(targets_); }},
      {"a link to another folder",
       [&] {
         fs::create_directories(elsewhere);
         fs::create_directory_symlink(elsewhere, targets_);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::create_directories(targets_);
    const std::string t = target(targets_, "cil.db");
    std::ofstream(t, std::ios::binary) << kOldContent;
    std::vector<std::string> args = {VX_CLI};
    for (const std::string& a : exportArgs("vortamex", t)) args.push_back(a);
    CliProcess p(args, dir_.file("out"), dir_.file("err"));
    waitForText(dir_.file("err"), "material", 15s);
    fs::rename(targets_, moved);
    c.inPlace();
    EXPECT_EQ(p.wait(120s), 1);
    const std::string err = readWholeFile(dir_.file("err"));
    EXPECT_TRUE(err.ends_with("Cílový soubor " + t + " nelze nahradit: složka " +
                              targets_.string() +
                              " se během exportu změnila (byla přesunuta, smazána nebo "
                              "nahrazena). Spusťte export znovu.\nCílový soubor " +
                              t + " zůstal beze změny.\n"))
        << err;
    EXPECT_EQ(fileNamesIn(moved), std::set<std::string>{"cil.db"});
    EXPECT_EQ(readWholeFile((moved / "cil.db").string()), kOldContent);
    EXPECT_EQ(fileNamesIn(targets_), std::set<std::string>{});
    fs::remove(targets_);
    fs::remove_all(moved);
  }
}

// A folder that is not there is named as such, for the target and for the report, before anything
// is written or the server is asked.
TEST_F(CliTargetTest, AMissingFolderIsNamed) {
  startServer();
  const std::string t = target(targets_, "vystup.db");
  const std::string file = target(targets_, "soubor");
  std::ofstream(file) << "x";
  const std::string missing = target(targets_, "chybi");
  const struct {
    std::string name;
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {"the target's folder", exportArgs("vortamex", missing + "/vystup.db"),
       "Cílový soubor " + missing + "/vystup.db nelze zapsat: složka " + missing +
           " neexistuje.\nCílový soubor " + missing + "/vystup.db nebyl vytvořen.\n"},
      {"two folders missing", exportArgs("vortamex", missing + "/a/vystup.db"),
       "Cílový soubor " + missing + "/a/vystup.db nelze zapsat: složka " + missing +
           "/a neexistuje.\nCílový soubor " + missing + "/a/vystup.db nebyl vytvořen.\n"},
      {"a file in the folder's place", exportArgs("vortamex", file + "/vystup.db"),
       "Cílový soubor " + file + "/vystup.db nelze zapsat: " + file +
           " není složka.\nCílový soubor " + file + "/vystup.db nebyl vytvořen.\n"},
      {"the report's folder",
       [&] {
         std::vector<std::string> args = exportArgs("vortamex", t);
         args.insert(args.end(), {"--report", missing + "/zmeny.csv"});
         return args;
       }(),
       "Přehled změněných hodnot " + missing + "/zmeny.csv nelze zapsat: složka " + missing +
           " neexistuje.\nCílový soubor " + t + " nebyl vytvořen.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CliResult r = cli(c.args);
    EXPECT_EQ(r.code, 3) << r.err;
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(targetFolder(), std::set<std::string>{"soubor"});
  }
  EXPECT_EQ(readWholeFile(dir_.file("server.log")).find("USE ["), std::string::npos);
}

// Every table is checked before the first is copied: a database that lacks a later one is
// refused with its name, the earlier target and report keep their bytes, nothing is left beside
// them and no table's rows were asked for.
TEST_F(CliTargetTest, ADatabaseLackingALaterTableIsRefusedBeforeCopying) {
  startServer();
  sampleVariant(data_, "bez-dvou", "servis 2019-b", "DROP TABLE prematerial; DROP TABLE opravy;");
  const std::string t = target(targets_, "vystup.db");
  const std::string report = target(targets_, "zmeny.csv");
  const struct {
    std::string database;
    std::string message;
  } cases[] = {
      {"neuplna",
       "Tato databáze není úplná databáze programu vortamex: chybí v ní tabulka users.\n"},
      {"bez-dvou",
       "Tato databáze není úplná databáze programu vortamex: chybí v ní tabulky prematerial, "
       "opravy.\n"},
      // Without material it is not the shop's database at all, as before.
      {"jina", "Tato databáze není databáze programu vortamex.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.database);
    std::ofstream(t, std::ios::binary) << kOldContent;
    std::ofstream(report, std::ios::binary) << "stary prehled";
    std::vector<std::string> args = exportArgs(c.database, t);
    args.insert(args.end(), {"--report", report});
    const CliResult r = cli(args);
    EXPECT_EQ(r.code, 1) << r.err;
    // No table's progress line: none was begun.
    EXPECT_EQ(r.err, c.message + "Cílový soubor " + t + " zůstal beze změny.\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(readWholeFile(t), kOldContent);
    EXPECT_EQ(readWholeFile(report), "stary prehled");
    EXPECT_EQ(targetFolder(), (std::set<std::string>{"vystup.db", "zmeny.csv"}));
  }
  const std::string log = readWholeFile(dir_.file("server.log"));
  EXPECT_NE(log.find("USE [bez-dvou]"), std::string::npos) << log;
  for (const char* table : {"material", "prematerial", "zakaznici", "users", "opravy"})
    EXPECT_EQ(log.find(std::string("select * from ") + table), std::string::npos) << table;
}

// A lock that cannot be made beside the target stops the run before anything is written: run
// unlocked, it could meet another run on the same file.
TEST_F(CliTargetTest, ALockThatCannotBeMadeStopsTheRun) {
  startServer();
  const std::string t = target(targets_, "zamek.db");
  std::ofstream(t, std::ios::binary) << kOldContent;
  fs::create_directory(t + ".vxlock");  // not a file a lock can be taken on
  const CliResult r = cli(exportArgs("vortamex", t));
  EXPECT_EQ(r.code, 3) << r.err;
  EXPECT_EQ(r.err.rfind("Cílový soubor " + t + " nelze zapsat: zámek " + t +
                            ".vxlock, který chrání soubor před souběžným exportem, nelze "
                            "vytvořit (",
                        0),
            0u)
      << r.err;
  EXPECT_TRUE(r.err.ends_with(").\nCílový soubor " + t + " zůstal beze změny.\n")) << r.err;
  EXPECT_EQ(readWholeFile(t), kOldContent);
  EXPECT_EQ(targetFolder(), (std::set<std::string>{"zamek.db", "zamek.db.vxlock"}));
}

// A row the target refuses (here a unique index of the schema) is named by its number in the
// table and its key, in every way of writing; a NULL key says so, and so does a key the file
// already gave a NULL.
TEST_F(CliTargetTest, ARowTheTargetRefusesIsNamed) {
  startServer();
  // The table's first row once more at its end (row 313), and two rows without an id and with
  // one code (313, 314).
  sampleVariant(data_, "dvojite", "vortamex",
                "insert into material select * from material where rowid = "
                "(select min(rowid) from material)");
  sampleVariant(data_, "bezid", "vortamex",
                "insert into material (id, kod) values (NULL, 'dvakrat'), (NULL, 'dvakrat')");
  // The file numbers a NULL id 2; the next row's own id 2 is then taken.
  sampleVariant(data_, "kolize", "vortamex-prazdna",
                "insert into material (id, kod) values (1, 'a'), (NULL, 'b'), (2, 'c')");
  const std::string firstId = readTarget((data_ / "vortamex.sqlite").string(),
                                         "select id from material order by rowid limit 1")
                                  .at(0)
                                  .at(0)
                                  .substr(2);
  const struct {
    const char* database;
    const char* index;
    std::string refusal;
  } cases[] = {
      {"dvojite", "CREATE UNIQUE INDEX ux_material ON material (id);",
       "UNIQUE constraint failed: material.id\nŘádek č. 313 tabulky material, id " + firstId +
           ".\n"},
      {"bezid", "CREATE UNIQUE INDEX ux_material ON material (kod) WHERE kod = 'dvakrat';",
       "UNIQUE constraint failed: material.kod\nŘádek č. 314 tabulky material, id (prázdný).\n"},
      {"kolize", "",
       "UNIQUE constraint failed: material.id\nŘádek č. 3 tabulky material, id 2. Číslo 2 dal "
       "cílový soubor už řádku č. 2, který má na serveru id prázdný (NULL).\n"},
  };
  for (const auto& c : cases) {
    const std::string schema = dir_.file("schema-unikatni.sql");
    std::ofstream(schema, std::ios::binary) << readWholeFile(kSchema) << "\n" << c.index << "\n";
    for (const char* way : {"", "--no-pipeline", "--text-inserts"}) {
      SCOPED_TRACE(std::string(c.database) + " " + way);
      const std::string t = target(targets_, "odmitnuty.db");
      std::vector<std::string> args = exportArgs(c.database, t, schema);
      if (*way) args.push_back(way);
      const CliResult r = cli(args);
      EXPECT_EQ(r.code, 3) << r.err;
      const std::string expected = "Chyba při zápisu tabulky material do cílového souboru:\n" +
                                   c.refusal + "Cílový soubor " + t + " nebyl vytvořen.\n";
      EXPECT_TRUE(r.err.ends_with(expected)) << r.err;
      EXPECT_EQ(targetFolder(), std::set<std::string>{});
    }
  }
}

// A whole number no 64-bit integer holds ends the run like a refused row, in Czech and with the
// row named, by every way of writing; the earlier target stays.
TEST_F(CliTargetTest, AWholeNumberNoIntegerHoldsIsNamedWithItsRow) {
  startServer();
  const std::string tenth = "(select rowid from opravy order by rowid limit 1 offset 9)";
  sampleVariant(data_, "obri", "vortamex",
                "update opravy set naklady = 1e300 where rowid = " + tenth);
  sampleVariant(data_, "mez", "vortamex",
                "update opravy set naklady = 9223372036854775808.0 where rowid = " + tenth);
  const std::string key = readTarget((data_ / "vortamex.sqlite").string(),
                                     "select cislozakazky from opravy where rowid = " + tenth)
                              .at(0)
                              .at(0)
                              .substr(2);
  const std::string t = target(targets_, "cil.db");
  const struct {
    const char* database;
    const char* shown;
  } cases[] = {{"obri", "1e+300"}, {"mez", "9223372036854775808"}};
  for (const auto& c : cases) {
    for (const char* way : {"", "--no-pipeline", "--text-inserts"}) {
      SCOPED_TRACE(std::string(c.database) + " " + way);
      std::ofstream(t, std::ios::binary) << kOldContent;
      std::vector<std::string> args = exportArgs(c.database, t);
      if (*way) args.push_back(way);
      const CliResult r = cli(args);
      EXPECT_EQ(r.code, 3) << r.err;
      const std::string expected =
          "Chyba při zápisu tabulky opravy do cílového souboru:\nHodnota " + std::string(c.shown) +
          " sloupce naklady se nevejde do celého čísla (64 bitů se znaménkem), které pro ni má "
          "cílový soubor.\nŘádek č. 10 tabulky opravy, cislozakazky " +
          key + ".\nCílový soubor " + t + " zůstal beze změny.\n";
      EXPECT_TRUE(r.err.ends_with(expected)) << r.err;
      EXPECT_EQ(readWholeFile(t), kOldContent);
      EXPECT_EQ(targetFolder(), std::set<std::string>{"cil.db"});
    }
  }
}

// The report counts per table the values whose characters the code page lacks and the values
// uv took quote characters from; a warning follows when the first count is not zero.
TEST_F(CliTargetTest, TheReportCountsChangedValues) {
  startServer();
  const std::string rows =
      "insert into material (id, cislozakazky, kod, nazev, udaj1, udaj2) values "
      "(1, 1, 'A1', 'kůň', 'obyčejný', 'a\"b'), "
      "(2, 1, 'A2', '中', 'it''s', '  ''x''  '), "
      "(3, 1, 'A3', 'Straße', 'ř\"', NULL);";
  sampleVariant(data_, "znaky", "vortamex-prazdna", rows);
  sampleVariant(data_, "ascii", "vortamex-prazdna",
                "insert into material (id, cislozakazky, kod, nazev, udaj1) values "
                "(1, 1, 'A1', 'a\"b', 'c'), (2, 1, 'A2', 'kun', 'd');");
  struct Case {
    std::string database, locale, materialLine;
    std::string warning;             // empty when none is expected
    std::vector<std::string> nazev;  // the target's cells
  } cases[] = {
      // 1250 lacks only 中; 1252 also ů, ň, č, ř.
      {"znaky",
       "cs_CZ.UTF-8",
       "material     zdroj 3, cíl 3, hodnot s nahrazenými znaky 1, hodnot s odstraněnými "
       "uvozovkami 4\n",
       "Varování: v 1 hodnotách byly znaky, které kódová stránka 1250 nemá; byly nahrazeny "
       "podobnými znaky nebo otazníkem. Vypíše je parametr --report SOUBOR.\n",
       {"t:k\xf9\xf2", "t:?",
        "t:Stra\xdf"
        "e"}},
      {"znaky",
       "en_US.UTF-8",
       "material     zdroj 3, cíl 3, hodnot s nahrazenými znaky 4, hodnot s odstraněnými "
       "uvozovkami 4\n",
       "Varování: v 4 hodnotách byly znaky, které kódová stránka 1252 nemá; byly nahrazeny "
       "podobnými znaky nebo otazníkem. Vypíše je parametr --report SOUBOR.\n",
       {"t:kun", "t:?",
        "t:Stra\xdf"
        "e"}},
      {"ascii",
       "en_US.UTF-8",
       "material     zdroj 2, cíl 2, hodnot s nahrazenými znaky 0, hodnot s odstraněnými "
       "uvozovkami 1\n",
       "",
       {"t:ab", "t:kun"}},
  };
  for (const Case& c : cases) {
    for (const char* writing : {"", "--no-pipeline", "--text-inserts"}) {
      SCOPED_TRACE(c.database + " " + c.locale + " " + writing);
      const std::string t = target(targets_, c.database + ".db");
      std::vector<std::string> args = exportArgs(c.database, t);
      if (*writing) args.push_back(writing);
      const CliResult r = cli(args, c.locale);
      ASSERT_EQ(r.code, 0) << r.err;
      EXPECT_NE(r.out.find(c.materialLine), std::string::npos) << r.out;
      EXPECT_NE(r.out.find("opravy       zdroj 0, cíl 0, hodnot s nahrazenými znaky 0, hodnot s "
                           "odstraněnými uvozovkami 0\n"),
                std::string::npos);
      if (!c.warning.empty())
        EXPECT_TRUE(r.out.ends_with(c.warning)) << r.out;
      else
        EXPECT_EQ(r.out.find("Varování"), std::string::npos) << r.out;
      std::vector<std::string> nazev;
      for (const Row& row : readTarget(t, "select nazev from material order by id"))
        nazev.push_back(row.at(0));
      EXPECT_EQ(nazev, c.nazev);
    }
  }
}

// On a terminal the table's line shows its count from the start.
TEST_F(CliTargetTest, TheProgressLineShowsTheCountFromTheStart) {
  startServer({"--row-delay-ms", "2"});
  int master = -1;
  int slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const std::string t = target(targets_, "terminal.db");
  const std::string slavePath = ttyname(slave);
  CliProcess p(
      {VX_CLI, "--udl", udl_, "--database", "vortamex", "--output", t, "--schema", kSchema},
      dir_.file("out"), slavePath);
  close(slave);  // the program's end then ends the reading
  std::string seen;
  char buffer[4096];
  while (seen.find("\rmaterial") == std::string::npos ||
         seen.find('\r', seen.find("\rmaterial") + 1) == std::string::npos) {
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    seen.append(buffer, static_cast<std::size_t>(n));
  }
  EXPECT_EQ(p.wait(60s), 0);
  close(master);
  const std::size_t at = seen.find("\rmaterial");
  ASSERT_NE(at, std::string::npos) << seen;
  const std::string first = seen.substr(at + 1, seen.find('\r', at + 1) - at - 1);
  EXPECT_EQ(first.rfind("material              0 / 312", 0), 0u) << first;
}

}  // namespace
}  // namespace vx
