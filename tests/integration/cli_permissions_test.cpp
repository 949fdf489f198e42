// Who may read the command line's files: the private files are their owner's alone while the
// export writes them, a replaced target or report keeps its mode, owner and group, and a file
// its owner made read-only is left alone.
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include "tests/support/cli_process.h"
#include "tests/support/export_fixture.h"
#include "tests/support/waiting.h"

namespace vx {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kSchema = std::string(VX_SOURCE_DIR) + "/resources/schema.sql";
const std::string kOld = "puvodni obsah";

struct CliResult {
  int code = -1;
  std::string out, err;
};

struct Access {
  mode_t mode = 0;
  uid_t uid = 0;
  gid_t gid = 0;
  bool operator==(const Access&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Access& a) {
  return os << std::oct << "0" << a.mode << std::dec << " " << a.uid << ":" << a.gid;
}

Access accessOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return {st.st_mode & 07777, st.st_uid, st.st_gid};
}

void setAccess(const std::string& path, const Access& a) {
  ASSERT_EQ(::chown(path.c_str(), a.uid, a.gid), 0) << path;
  ASSERT_EQ(::chmod(path.c_str(), a.mode), 0) << path;
}

uid_t nobody() {
  return ::getpwnam("nobody")->pw_uid;
}

gid_t nogroup() {
  return ::getgrnam("nogroup")->gr_gid;
}

// The umask of the test process, which the program inherits, for one scope.
class Umask {
 public:
  explicit Umask(mode_t mask) : old_(::umask(mask)) {}
  ~Umask() { ::umask(old_); }

 private:
  mode_t old_;
};

class CliPermissionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "owners and groups can be given only as root";
    // Another user must reach the data link, the schema and the program.
    fs::permissions(dir_.path(), fs::perms::owner_all | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read |
                                     fs::perms::others_exec);
  }

  void startServer(std::vector<std::string> extra = {}) {
    SampleServerOptions o;
    o.dataDir = VX_SAMPLE_DATA_DIR;
    o.extraArgs = std::move(extra);
    server_ = std::make_unique<SampleServer>(o);
    writeSampleDataLink(udl_, *server_);
    ::chmod(udl_.c_str(), 0644);
    // A copy: the source tree may sit in a folder only its owner may enter (mktemp -d).
    fs::copy_file(kSchema, schema_, fs::copy_options::overwrite_existing);
    ::chmod(schema_.c_str(), 0644);
  }

  std::vector<std::string> exportArgs(const std::string& database) {
    return {VX_CLI,  "--udl",    udl_,    "--database", database, "--output",
            target_, "--schema", schema_, "--report",   report_};
  }

  CliResult cli(const std::vector<std::string>& args, const std::string& runAs = {}) {
    CliProcess p(args, dir_.file("out"), dir_.file("err"), "cs_CZ.UTF-8", runAs);
    CliResult r;
    r.code = p.wait(120s);
    r.out = readWholeFile(dir_.file("out"));
    r.err = readWholeFile(dir_.file("err"));
    return r;
  }

  // Replaces both files by the old content with the given access; none for a mode of 0.
  void plant(const Access& target, const Access& report) {
    for (const auto& [path, access] : {std::pair{target_, target}, std::pair{report_, report}}) {
      fs::remove(path);
      if (access.mode == 0) continue;
      std::ofstream(path, std::ios::binary) << kOld;
      setAccess(path, access);
    }
  }

  TempDir dir_{"cli-permissions"};
  fs::path folder_ = [this] {
    fs::create_directories(dir_.path() / "dilna");
    return dir_.path() / "dilna";
  }();
  std::string target_ = (folder_ / "cil.db").string();
  std::string report_ = (folder_ / "zmeny.csv").string();
  std::string udl_ = dir_.file("mssql.udl");
  std::string schema_ = dir_.file("schema.sql");
  std::unique_ptr<SampleServer> server_;
};

// Under umask 022 a replaced file comes back as the shop made it, whatever its owner and group;
// a new one gets the umask's mode.
TEST_F(CliPermissionsTest, AReplacedFileKeepsItsModeOwnerAndGroup) {
  startServer();
  const uid_t root = 0;
  const struct Case {
    std::string name;
    mode_t umask;
    Access target, report;        // mode 0: no file before
    Access newTarget, newReport;  // after the run
  } cases[] = {
      {"owner only", 022, {0600, root, 0}, {0600, root, 0}, {0600, root, 0}, {0600, root, 0}},
      {"a group",
       022,
       {0640, root, nogroup()},
       {0660, root, nogroup()},
       {0640, root, nogroup()},
       {0660, root, nogroup()}},
      {"another owner",
       022,
       {0604, nobody(), nogroup()},
       {0644, nobody(), 0},
       {0604, nobody(), nogroup()},
       {0644, nobody(), 0}},
      {"set-user, set-group and sticky bits",
       022,
       {06755, root, 0},
       {01664, root, 0},
       {0755, root, 0},
       {0664, root, 0}},
      {"new files", 022, {}, {}, {0644, root, 0}, {0644, root, 0}},
      {"new files, umask 027", 027, {}, {}, {0640, root, 0}, {0640, root, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plant(c.target, c.report);
    const Umask mask(c.umask);
    const CliResult r = cli(exportArgs("servis 2019-b"));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err.find("Varování"), std::string::npos) << r.err;
    EXPECT_EQ(accessOf(target_), c.newTarget);
    EXPECT_EQ(accessOf(report_), c.newReport);
    EXPECT_EQ(countRows(target_, "material"), 5);
  }
}

// While the export writes them, the private files of the target and the report are readable
// by their owner alone, even when the files they replace are open to everyone.
TEST_F(CliPermissionsTest, ThePrivateFilesAreTheOwnersAloneDuringTheRun) {
  startServer({"--row-delay-ms", "10"});
  plant({0666, 0, 0}, {0666, 0, 0});
  const Umask mask(0);
  CliProcess p(exportArgs("vortamex"), dir_.file("out"), dir_.file("err"));
  // users (with its passwords) is being written.
  ASSERT_TRUE(waitForText(dir_.file("err"), "users")) << readWholeFile(dir_.file("err"));
  std::map<std::string, Access> during;
  for (const std::string& name : fileNamesIn(folder_))
    if (name != "cil.db" && name != "zmeny.csv" && !name.ends_with(".vxlock"))
      during[name] = accessOf((folder_ / name).string());
  const int code = p.wait(120s);
  ASSERT_EQ(code, 0) << readWholeFile(dir_.file("err"));
  std::set<std::string> privateTargets, privateReports;
  for (const auto& [name, access] : during) {
    EXPECT_EQ(access, (Access{0600, 0, 0})) << name;
    if (name.starts_with("cil.db.")) privateTargets.insert(name);
    if (name.starts_with("zmeny.csv.")) privateReports.insert(name);
  }
  EXPECT_EQ(privateTargets.size(), 1u);
  EXPECT_EQ(privateReports.size(), 1u);
  EXPECT_EQ(accessOf(target_), (Access{0666, 0, 0}));
  EXPECT_EQ(accessOf(report_), (Access{0666, 0, 0}));
}

// A target or report without write permission for its owner (chmod u-w) is refused before
// anything is written, as a target in use is: exit 1, both files as they were.
TEST_F(CliPermissionsTest, AReadOnlyTargetOrReportIsLeftAlone) {
  startServer();
  const std::string readOnly =
      " je jen pro čtení, export ho nenahradí. Povolte do něj zápis, nebo zadejte jiný soubor.\n";
  const struct Case {
    std::string name;
    Access target, report;
    std::string message;
  } cases[] = {
      {"target r--r--r--", {0444, 0, 0}, {}, "Cílový soubor " + target_ + readOnly},
      {"target r--rw-rw-", {0466, 0, 0}, {0644, 0, 0}, "Cílový soubor " + target_ + readOnly},
      {"report r--------",
       {0644, 0, 0},
       {0400, 0, 0},
       "Přehled změněných hodnot " + report_ + readOnly},
      {"report only, no target",
       {},
       {0444, 0, 0},
       "Přehled změněných hodnot " + report_ + readOnly},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plant(c.target, c.report);
    const std::set<std::string> before = fileNamesIn(folder_);
    const CliResult r = cli(exportArgs("servis 2019-b"));
    EXPECT_EQ(r.code, 1) << r.err;
    const std::string unchanged = c.target.mode
                                      ? "Cílový soubor " + target_ + " zůstal beze změny.\n"
                                      : "Cílový soubor " + target_ + " nebyl vytvořen.\n";
    EXPECT_EQ(r.err, c.message + unchanged);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(fileNamesIn(folder_), before);
    for (const auto& [path, access] :
         {std::pair{target_, c.target}, std::pair{report_, c.report}}) {
      if (access.mode == 0) continue;
      EXPECT_EQ(readWholeFile(path), kOld) << path;
      EXPECT_EQ(accessOf(path), access) << path;
    }
  }
}

// Made read-only while the export runs, the target or the report is checked again before
// either is renamed: exit 1, both files as they were, no private file left.
TEST_F(CliPermissionsTest, ATargetOrReportMadeReadOnlyDuringTheRunIsLeftAlone) {
  startServer({"--row-delay-ms", "5"});
  const struct {
    std::string path, label;
  } cases[] = {{target_, "Cílový soubor "}, {report_, "Přehled změněných hodnot "}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    plant({0644, 0, 0}, {0644, 0, 0});
    CliProcess p(exportArgs("vortamex"), dir_.file("out"), dir_.file("err"));
    ASSERT_TRUE(waitForText(dir_.file("err"), "material")) << readWholeFile(dir_.file("err"));
    ASSERT_EQ(::chmod(c.path.c_str(), 0444), 0);
    EXPECT_EQ(p.wait(120s), 1);
    const std::string err = readWholeFile(dir_.file("err"));
    EXPECT_TRUE(err.ends_with(c.label + c.path +
                              " je jen pro čtení, export ho nenahradí. Povolte do něj zápis, nebo "
                              "zadejte jiný soubor.\nCílový soubor " +
                              target_ + " zůstal beze změny.\n"))
        << err;
    EXPECT_EQ(readWholeFile(target_), kOld);
    EXPECT_EQ(readWholeFile(report_), kOld);
    EXPECT_EQ(fileNamesIn(folder_), (std::set<std::string>{"cil.db", "zmeny.csv"}));
  }
}

// Swapped during the run for another file, a link (here to another user's file open to all) or
// a folder, the target is not replaced, nor is what the link names touched: exit 1, the files as
// the swap left them, no private file left.
TEST_F(CliPermissionsTest, ATargetSwappedDuringTheRunIsLeftAlone) {
  startServer({"--row-delay-ms", "5"});
  const std::string other = dir_.file("cizi.db");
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
      {"a link to another user's file", true,
       [&] {
         fs::create_symlink(other, swapped);
         fs::rename(swapped, target_);
       },
       "odkaz", " zůstal beze změny.\n"},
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
    plant(c.before ? Access{0644, 0, 0} : Access{}, {0644, 0, 0});
    std::ofstream(other, std::ios::binary) << kOld;
    setAccess(other, {0666, nobody(), nogroup()});
    CliProcess p(exportArgs("vortamex"), dir_.file("out"), dir_.file("err"));
    waitForText(dir_.file("err"), "material", 15s);
    c.swap();
    const fs::file_status swappedIn = fs::symlink_status(target_);
    EXPECT_EQ(p.wait(120s), 1);
    const std::string err = readWholeFile(dir_.file("err"));
    EXPECT_TRUE(err.ends_with(
        "Cílový soubor " + target_ + " se během exportu změnil: na jeho místě je teď " + c.what +
        ". Export ho nenahradí; spusťte ho znovu.\nCílový soubor " + target_ + c.unchanged))
        << err;
    EXPECT_EQ(fs::symlink_status(target_).type(), swappedIn.type());
    EXPECT_EQ(readWholeFile(other), kOld);
    EXPECT_EQ(accessOf(other), (Access{0666, nobody(), nogroup()}));
    EXPECT_EQ(readWholeFile(report_), kOld);
    EXPECT_EQ(fileNamesIn(folder_), (std::set<std::string>{"cil.db", "zmeny.csv"}));
    fs::remove_all(target_);
  }
}

// A folder made read-only during the run (the program runs as nobody, who owns it): the rename
// fails, and the private files that then cannot be removed are named with their sizes.
TEST_F(CliPermissionsTest, PrivateFilesThatCannotBeRemovedAreNamed) {
  startServer({"--row-delay-ms", "5"});
  ASSERT_EQ(::chown(folder_.c_str(), nobody(), nogroup()), 0);
  plant({0644, nobody(), nogroup()}, {0644, nobody(), nogroup()});
  CliProcess p(exportArgs("vortamex"), dir_.file("out"), dir_.file("err"), "cs_CZ.UTF-8", "nobody");
  waitForText(dir_.file("err"), "material", 15s);
  ASSERT_EQ(::chmod(folder_.c_str(), 0555), 0);
  const int code = p.wait(120s);
  ::chmod(folder_.c_str(), 0755);
  const std::string err = readWholeFile(dir_.file("err"));
  EXPECT_EQ(code, 3) << err;
  EXPECT_NE(err.find("Cílový soubor " + target_ + " nelze nahradit: do složky nelze zapisovat ("),
            std::string::npos)
      << err;
  int named = 0;
  for (const std::string& name : fileNamesIn(folder_)) {
    if (name == "cil.db" || name == "zmeny.csv" || name.ends_with(".vxlock")) continue;
    const std::string line = "Soubor " + (folder_ / name).string() + " (";
    const std::size_t at = err.find(line);
    ASSERT_NE(at, std::string::npos) << name << "\n" << err;
    const std::size_t end = err.find('\n', at);
    EXPECT_TRUE(
        err.substr(at, end - at).ends_with(") se nepodařilo smazat: smažte ho, až to půjde."))
        << err;
    ++named;
  }
  EXPECT_EQ(named, 2) << err;
  EXPECT_EQ(readWholeFile(target_), kOld);
  EXPECT_EQ(readWholeFile(report_), kOld);
}

// Run as nobody in a folder nobody may write, over root's files: the new files are nobody's,
// keep only the owner's bits of the old mode, and a warning says so for each. nobody's own
// files keep everything.
TEST_F(CliPermissionsTest, FilesOfAnotherOwnerKeepOnlyTheOwnersBitsWithAWarning) {
  startServer();
  ASSERT_EQ(::chown(folder_.c_str(), nobody(), nogroup()), 0);
  const auto warning = [](const std::string& path) {
    return "Varování: soubor " + path +
           " patří uživateli, pod kterým program běží, ne vlastníkovi nebo skupině souboru, "
           "který nahradil; přístup k němu má proto jen tento uživatel.\n";
  };
  const struct Case {
    std::string name;
    Access target, report;
    Access newTarget, newReport;
    std::vector<std::string> warnings;
  } cases[] = {
      {"root's files",
       {0640, 0, 0},
       {0664, 0, nogroup()},
       {0600, nobody(), nogroup()},
       {0600, nobody(), nogroup()},
       {warning(target_), warning(report_)}},
      {"nobody's own files",
       {0640, nobody(), nogroup()},
       {0604, nobody(), nogroup()},
       {0640, nobody(), nogroup()},
       {0604, nobody(), nogroup()},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plant(c.target, c.report);
    const CliResult r = cli(exportArgs("servis 2019-b"), "nobody");
    ASSERT_EQ(r.code, 0) << r.err;
    std::size_t warned = 0;
    for (std::size_t at = r.err.find("Varování"); at != std::string::npos;
         at = r.err.find("Varování", at + 1))
      ++warned;
    EXPECT_EQ(warned, c.warnings.size()) << r.err;
    for (const std::string& line : c.warnings)
      EXPECT_NE(r.err.find(line), std::string::npos) << r.err;
    EXPECT_EQ(accessOf(target_), c.newTarget);
    EXPECT_EQ(accessOf(report_), c.newReport);
    EXPECT_EQ(countRows(target_, "material"), 5);
  }
}

}  // namespace
}  // namespace vx
