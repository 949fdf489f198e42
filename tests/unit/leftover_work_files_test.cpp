// What a run removes beside its target before it starts: the private files of killed runs and
// their SQLite companions, nothing of anyone else; and the Czech line that says so. Runs on
// Linux and under Wine.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <set>

#include "export/target/leftover_work_files.h"
#include "platform/os/files.h"
#include "platform/os/unique_files.h"

namespace vx {
namespace {

namespace fs = std::filesystem;

// The explicit length 16 keeps the closing NUL, which a plain C string would lose. With the filler
// the content is 16 + 4080 = 4096 bytes.
const std::string kSqlite = std::string("SQLite format 3\0", 16) + std::string(4080, '\1');

// A new empty folder for one test, removed with what it holds.
class Folder {
 public:
  Folder() {
    std::random_device entropy;
    path_ = fs::temp_directory_path() / ("vx-leftovers-" + std::to_string(entropy()));
    fs::create_directories(path_);
  }
  ~Folder() {
    // The error_code form does not throw on a failed removal, which from a destructor would end
    // the whole test program.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  // Names go through files::toPath because some hold Czech letters, which a plain conversion under
  // Windows could read in another code page.
  std::string file(const std::string& name) const {
    return files::fromPath(path_ / files::toPath(name));
  }
  void write(const std::string& name, const std::string& bytes) const {
    // The temporary stream is closed at the end of the statement, so the bytes are in the file
    // before the next step. Writing the same name again replaces the old content, which some tests
    // build on.
    std::ofstream(path_ / files::toPath(name), std::ios::binary) << bytes;
  }
  // Lists files and folders alike, by name without the path. A set makes the comparison
  // independent of the order in which the directory is read.
  std::set<std::string> names() const {
    std::set<std::string> found;
    for (const auto& e : fs::directory_iterator(path_))
      found.insert(files::fromPath(e.path().filename()));
    return found;
  }

 private:
  fs::path path_;
};

// The accepted form is the target's name, ".~vx", eight lower-case letters or digits and ".tmp",
// with nothing before or after. Case counts throughout, and an empty target matches nothing.
TEST(LeftoverWorkFiles, NamesOfThePrivateForm) {
  const struct {
    const char* target;
    const char* name;
    bool ours;
  } cases[] = {
      {"cil.db", "cil.db.~vxk3x9a0qz.tmp", true},
      {"cil.db", "cil.db.~vx20241215.tmp", true},  // the form alone; the content decides
      {"dílna kůň.db", "dílna kůň.db.~vxabcdefgh.tmp", true},
      {"bez-pripony", "bez-pripony.~vx00000000.tmp", true},
      {"cil.db", "cil.db.k3x9a0qz.tmp", false},  // an earlier version's form, or a user's name
      {"cil.db", "cil.db.20241215.tmp", false},
      {"cil.db", "cil.db~vxk3x9a0qz.tmp", false},
      {"cil.db", "cil.db.~VXk3x9a0qz.tmp", false},
      {"cil.db", "cil.db.~vxk3x9a0q.tmp", false},    // one letter short
      {"cil.db", "cil.db.~vxk3x9a0qzz.tmp", false},  // one too many
      {"cil.db", "cil.db.~vxK3x9a0qz.tmp", false},   // the unique part is lower case
      {"cil.db", "cil.db.~vxk3x-a0qz.tmp", false},   // letters and digits only
      {"cil.db", "cil.db.~vx.tmp", false},
      {"cil.db", "cil.db.~vxk3x9a0qz.TMP", false},
      {"cil.db", "cil.db.~vxk3x9a0qz.tmp-journal", false},
      {"cil.db", "cil.db.~vxk3x9a0qz.tmp.tmp", false},
      {"cil.db", "Cil.db.~vxk3x9a0qz.tmp", false},
      {"cil.db", "xcil.db.~vxk3x9a0qz.tmp", false},
      {"cil.db", "jiny.db.~vxk3x9a0qz.tmp", false},
      {"", ".~vxk3x9a0qz.tmp", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(isWorkFileName(c.target, c.name), c.ours) << c.target << " / " << c.name;
}

// Ties the maker of the names to their recogniser: if one changed its form alone, killed runs'
// files would stay behind. The unique part differs from file to file, so twenty are tried instead
// of one.
TEST(LeftoverWorkFiles, EveryPrivateFileTheProgramMakesHasTheForm) {
  const Folder folder;
  for (int i = 0; i < 20; ++i) {
    const std::string made = files::createUniqueFile(workFilePrefix(folder.file("cíl.db")),
                                                     std::string(kWorkFileSuffix));
    // isWorkFileName compares bare names, so the folder has to be cut off first.
    const std::string name = files::fromPath(files::toPath(made).filename());
    EXPECT_TRUE(isWorkFileName("cíl.db", name)) << name;
  }
}

// Sizes round half up: 1535 bytes are 1.499 kB and give 1, 1536 are 1.5 kB and give 2. A value
// that rounds to 1024 moves to the next unit, so one byte under 1 GB reads "1,0 GB" and not "1024
// MB". Only GB has a decimal place, with a comma.
TEST(LeftoverWorkFiles, SizesAsTheFileManagerShowsThem) {
  const std::pair<std::uint64_t, const char*> cases[] = {
      {0, "0 B"},
      {1, "1 B"},
      {1023, "1023 B"},
      {1024, "1 kB"},
      {1535, "1 kB"},
      {1536, "2 kB"},
      {1048063, "1023 kB"},
      {1048064, "1 MB"},  // 1023.5 kB rounds up to the next unit
      {182ull << 20, "182 MB"},
      {(182ull << 20) + (1 << 19), "183 MB"},
      {(1ull << 30) - 1, "1,0 GB"},
      {1503238553ull, "1,4 GB"},
      {25ull << 30, "25,0 GB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(sizeText(bytes), text) << bytes;
}

// The noun has three forms: 1 soubor, 2 to 4 soubory, from 5 on souborů. The whole number decides
// and not its last digit, so 22 and 104 take the form of 5. The first words change only between
// one and more.
TEST(LeftoverWorkFiles, TheLineTakesTheCzechPlural) {
  const std::pair<int, const char*> cases[] = {
      {1, "Odstraněn zbytek přerušeného převodu: 1 soubor (40 MB)."},
      {2, "Odstraněny zbytky přerušeného převodu: 2 soubory (40 MB)."},
      {3, "Odstraněny zbytky přerušeného převodu: 3 soubory (40 MB)."},
      {4, "Odstraněny zbytky přerušeného převodu: 4 soubory (40 MB)."},
      {5, "Odstraněny zbytky přerušeného převodu: 5 souborů (40 MB)."},
      {11, "Odstraněny zbytky přerušeného převodu: 11 souborů (40 MB)."},
      {12, "Odstraněny zbytky přerušeného převodu: 12 souborů (40 MB)."},
      {21, "Odstraněny zbytky přerušeného převodu: 21 souborů (40 MB)."},
      {22, "Odstraněny zbytky přerušeného převodu: 22 souborů (40 MB)."},
      {104, "Odstraněny zbytky přerušeného převodu: 104 souborů (40 MB)."},
  };
  for (const auto& [count, line] : cases) EXPECT_EQ(leftoversRemovedLine(count, 40ull << 20), line);
}

TEST(LeftoverWorkFiles, OnlyThePrivateFilesOfThatTargetAndTheirCompanionsGo) {
  const Folder folder;
  const std::string target = "cíl.db";
  // A companion is judged by its own first bytes, so journal and log each get a beginning of their
  // own before the filler.
  const std::string journal = std::string("\xd9\xd5\x05\xf9\x20\xa1\x63\xd7", 8) + "\2\2";
  const std::string wal = std::string("\x37\x7f\x06\x83", 4) + std::string(96, '\3');
  // Removed: killed runs' files, one before SQLite wrote to it, with every companion of theirs.
  const std::string killed = target + ".~vxk3x9a0qz.tmp";
  // A full set: the database with its journal, log and shared-memory file.
  folder.write(killed, kSqlite);
  folder.write(killed + "-journal", journal);
  folder.write(killed + "-wal", wal);
  folder.write(killed + "-shm", std::string(32768, '\4'));
  // A run killed before its first write leaves empty files. They count as files but add no bytes.
  const std::string empty = target + ".~vx00000000.tmp";
  folder.write(empty, "");
  folder.write(empty + "-journal", "");
  // Kept: the target, names the program does not make (an earlier version's form among them),
  // other content, companions that are no SQLite's, another target's files.
  const std::string textBeside = target + ".~vxkkkkkkkk.tmp";
  // This empty file goes, although both its companions below stay: each companion is judged by its
  // own content, not by that of the file it belongs to.
  folder.write(textBeside, "");
  // Serves twice, as the list of files to create and as the expected rest.
  const std::set<std::string> kept = {
      target,
      target + ".backup.tmp",
      target + ".tmp",
      target + ".20241215.tmp",
      target + ".k0b1c2d3.tmp",
      target + ".~vxaaaaaaaa.tmp",
      target + ".~vxk3x9a0qz.tmp-journal.tmp",
      target + ".~vxQWERTYUI.tmp",
      textBeside + "-journal",
      textBeside + "-wal",
      "jiny.db.~vxk3x9a0qz.tmp",
      "jiny.db.~vxk3x9a0qz.tmp-journal",
      target + ".vxlock",
  };
  // At first all of these get real SQLite content, so that a file with a foreign name is kept for
  // its name alone. The four writes that follow replace the content where that is the point of the
  // case.
  for (const std::string& name : kept) folder.write(name, kSqlite);
  folder.write(target + ".20241215.tmp", "zaloha uzivatele");
  // The name has the right form, but 15 bytes are one short of the 16-byte header.
  folder.write(target + ".~vxaaaaaaaa.tmp", std::string("SQLite format 3", 15));  // no NUL
  folder.write(textBeside + "-journal", "text, který si tu někdo nechal");
  folder.write(textBeside + "-wal", kSqlite);  // a database, not a log
  // A folder whose name has the private form must stay too. It is missing from kept because those
  // names are written as files, and joins the expected rest below.
  fs::create_directory(files::toPath(folder.file(target + ".~vxdddddddd.tmp")));

  const LeftoverRemoval r = removeLeftoverWorkFiles(folder.file(target));
  // Seven: the killed file with three companions, the empty one with its journal, and the empty
  // file beside the texts.
  EXPECT_EQ(r.removed, 7);
  // Only the first set has content: 4096 + 10 + 100 + 32768 = 36974 bytes.
  EXPECT_EQ(r.bytes, kSqlite.size() + journal.size() + wal.size() + 32768);
  // The order is checked as well. Main names come sorted ("0" before "k3" before "kk"), and within
  // a set the journal and the log go before the main file, the shared-memory file after it.
  EXPECT_EQ(r.paths,
            (std::vector<std::string>{folder.file(empty + "-journal"), folder.file(empty),
                                      folder.file(killed + "-journal"),
                                      folder.file(killed + "-wal"), folder.file(killed),
                                      folder.file(killed + "-shm"), folder.file(textBeside)}));
  EXPECT_TRUE(r.warnings.empty());
  std::set<std::string> left = kept;
  left.insert(target + ".~vxdddddddd.tmp");
  EXPECT_EQ(folder.names(), left);

  // Nothing more the next time.
  const LeftoverRemoval again = removeLeftoverWorkFiles(folder.file(target));
  // A second run finds the kept files again and must decide the same way about each of them.
  EXPECT_EQ(again.removed, 0);
  EXPECT_EQ(again.bytes, 0u);
  EXPECT_EQ(folder.names(), left);
}

// A report has no fixed signature, so the caller passes the header its files start with. A file of
// the right name goes if it is empty or begins with exactly these bytes, byte-order mark included.
TEST(LeftoverWorkFiles, AReportsPrivateFilesGoWhenEmptyOrStartingWithItsHeader) {
  const Folder folder;
  const std::string report = "zmeny.csv", header = "\xEF\xBB\xBFtabulka;";
  folder.write(report + ".~vxaaaaaaaa.tmp", "");
  folder.write(report + ".~vxbbbbbbbb.tmp", header + "klíč;...\r\nmaterial;1;x;y;z\r\n");
  const std::set<std::string> kept = {
      report,
      report + ".~vxcccccccc.tmp",  // no byte-order mark: the user's
      report + ".20241215.tmp",
      report + ".~vxdddddddd.tmp-journal",
      "jiny.csv.~vxeeeeeeee.tmp",
  };
  // All but one get the full header, so only their names protect them. The exception has the right
  // name but lacks the mark. The "-journal" name stays as well: it does not have the form.
  for (const std::string& name : kept)
    folder.write(name, name == report + ".~vxcccccccc.tmp" ? "tabulka;" : header);
  const LeftoverRemoval r = removeLeftoverReportFiles(folder.file(report), header);
  EXPECT_EQ(r.removed, 2);
  EXPECT_EQ(r.paths, (std::vector<std::string>{folder.file(report + ".~vxaaaaaaaa.tmp"),
                                               folder.file(report + ".~vxbbbbbbbb.tmp")}));
  EXPECT_EQ(folder.names(), kept);
}

// Works on a result filled in by hand, without any disk access. The count line comes first, then
// the paths indented by two blanks, then the warnings as they are; 2048 bytes read as "2 kB".
TEST(LeftoverWorkFiles, TheLinesNameEachRemovedFileUnderTheCount) {
  LeftoverRemoval r;
  r.removed = 2;
  r.bytes = 2048;
  r.paths = {"/a/cil.db.~vxaaaaaaaa.tmp", "/a/cil.db.~vxbbbbbbbb.tmp"};
  r.warnings = {"Varování: ..."};
  EXPECT_EQ(leftoverRemovalLines(r),
            (std::vector<std::string>{"Odstraněny zbytky přerušeného převodu: 2 soubory (2 kB).",
                                      "  /a/cil.db.~vxaaaaaaaa.tmp", "  /a/cil.db.~vxbbbbbbbb.tmp",
                                      "Varování: ..."}));
  // With nothing removed and no warning there is no count line either.
  EXPECT_TRUE(leftoverRemovalLines({}).empty());
}

// The folder "chybi" is never created. The call must come back with an empty result instead of
// throwing, and without a warning.
TEST(LeftoverWorkFiles, AFolderThatCannotBeReadRemovesNothing) {
  const Folder folder;
  const LeftoverRemoval r = removeLeftoverWorkFiles(folder.file("chybi") + "/cil.db");
  EXPECT_EQ(r.removed, 0);
  EXPECT_TRUE(r.warnings.empty());
}

}  // namespace
}  // namespace vx
