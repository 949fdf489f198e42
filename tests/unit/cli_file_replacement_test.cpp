// How the command line's target and report replace the shop's files so that a power cut cannot
// leave a name over a half-written file: each private file is flushed, renamed over its name,
// then its folder flushed; made read-only or swapped meanwhile, a file is left alone. Runs on
// Linux and under Wine.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <random>
#include <set>
#include <vector>

#include "app/cli/cli_report.h"
#include "export/target/leftover_work_files.h"
#include "export/target/replaced_file.h"
#include "platform/os/files.h"

namespace vx::files {

void PrintTo(const DurableStep& step, std::ostream* os) {
  static const char* const kinds[] = {"flush file", "rename", "flush folder of"};
  *os << kinds[static_cast<int>(step.kind)] << ' ' << step.path;
  if (!step.to.empty()) *os << " -> " << step.to;
}

}  // namespace vx::files

namespace vx {
namespace {

namespace fs = std::filesystem;
using Step = files::DurableStep;

const std::string kOld = "puvodni obsah";
const std::string kData = "nova data";

std::vector<Step> recorded;

void record(const Step& step) {
  recorded.push_back(step);
}

// The steps from its making to its end, and none after.
class RecordedSteps {
 public:
  RecordedSteps() {
    recorded.clear();
    files::observeDurableSteps(record);
  }
  ~RecordedSteps() { files::observeDurableSteps(nullptr); }
  RecordedSteps(const RecordedSteps&) = delete;
  RecordedSteps& operator=(const RecordedSteps&) = delete;
};

// A new empty folder for one test, removed with what it holds.
class Folder {
 public:
  Folder() {
    std::random_device entropy;
    path_ = fs::temp_directory_path() / ("vx-replacement-" + std::to_string(entropy()));
    fs::create_directories(path_);
  }
  ~Folder() {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(path_, ec))
      fs::permissions(e.path(), fs::perms::owner_write, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
  }
  std::string file(const std::string& name) const { return files::fromPath(path_ / name); }
  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream(path_ / name, std::ios::binary) << bytes;
  }
  std::string read(const std::string& name) const {
    return files::readFile(file(name), files::Sharing::Any);
  }
  std::set<std::string> names() const {
    std::set<std::string> found;
    for (const auto& e : fs::directory_iterator(path_))
      found.insert(files::fromPath(e.path().filename()));
    return found;
  }
  // The one private file of destination in the folder.
  std::string privateFileOf(const std::string& destination) const {
    std::string found;
    for (const std::string& name : names())
      if (isWorkFileName(destination, name)) found = file(name);
    return found;
  }
  void makeReadOnly(const std::string& name) const {
    fs::permissions(path_ / name, fs::perms::owner_write, fs::perm_options::remove);
  }

 private:
  fs::path path_;
};

const ChangedValue kValue{"material", "1", "kod", "A\"1", "A1", false, true};
const std::string kReport =
    "\xEF\xBB\xBF"
    "tabulka;klíč;sloupec;hodnota na serveru;hodnota v souboru;změna\r\n"
    "material;1;kod;\"A\"\"1\";A1;odstraněné uvozovky\r\n";

// Both files written to their private files, ready to be put in place.
struct WrittenRun {
  explicit WrittenRun(const Folder& folder)
      : target(folder.file("cil.db"), sqliteTargetKind()), report(folder.file("zmeny.csv")) {
    EXPECT_EQ(target.claim(), "");
    std::ofstream(files::toPath(target.create()), std::ios::binary) << kData;
    EXPECT_EQ(report.file().claim(), "");
    report.create();
    report.changedValue(kValue);
    EXPECT_EQ(report.finishWriting(), "");
  }
  ReplacedFile target;
  CliReport report;
};

// Each file of the run: its name, the words its messages name it by, and the file itself.
struct RunFile {
  std::string name, label;
  std::function<ReplacedFile&(WrittenRun&)> file;
};
const RunFile kRunFiles[] = {
    {"cil.db", "Cílový soubor ", [](WrittenRun& run) -> ReplacedFile& { return run.target; }},
    {"zmeny.csv", "Přehled změněných hodnot ",
     [](WrittenRun& run) -> ReplacedFile& { return run.report.file(); }},
};

TEST(CliFileReplacement, EachFileIsFlushedRenamedAndItsFolderFlushed) {
  for (const bool shopsFiles : {false, true}) {
    SCOPED_TRACE(shopsFiles ? "over the shop's files" : "new files");
    const Folder folder;
    if (shopsFiles) {
      folder.write("cil.db", kOld);
      folder.write("zmeny.csv", kOld);
    }
    WrittenRun run(folder);
    const std::string targetWork = folder.privateFileOf("cil.db");
    const std::string reportWork = folder.privateFileOf("zmeny.csv");
    const std::string target = run.target.path(), report = run.report.path();
    ASSERT_FALSE(targetWork.empty());
    ASSERT_FALSE(reportWork.empty());
    const RecordedSteps steps;
    EXPECT_EQ(run.target.keep(), "");
    EXPECT_EQ(run.report.file().keep(), "");
    EXPECT_EQ(recorded, (std::vector<Step>{{Step::Kind::FlushFile, targetWork, {}},
                                           {Step::Kind::Rename, targetWork, target},
                                           {Step::Kind::FlushFolderOf, target, {}},
                                           {Step::Kind::FlushFile, reportWork, {}},
                                           {Step::Kind::Rename, reportWork, report},
                                           {Step::Kind::FlushFolderOf, report, {}}}));
    EXPECT_EQ(folder.read("cil.db"), kData);
    EXPECT_EQ(folder.read("zmeny.csv"), kReport);
    EXPECT_EQ(folder.names(), (std::set<std::string>{"cil.db", "zmeny.csv"}));
  }
}

// Made read-only while the run wrote it, a file is looked at again before its rename: nothing is
// renamed, the shop's file stays as it was, and discarding leaves no private file.
TEST(CliFileReplacement, AFileMadeReadOnlyBeforeItsRenameIsLeftAlone) {
  for (const RunFile& c : kRunFiles) {
    SCOPED_TRACE(c.name);
    const Folder folder;
    folder.write("cil.db", kOld);
    folder.write("zmeny.csv", kOld);
    {
      WrittenRun run(folder);
      folder.makeReadOnly(c.name);
      ReplacedFile& file = c.file(run);
      const std::string refusal = c.label + file.path() +
                                  " je jen pro čtení, export ho nenahradí. Povolte do něj zápis, "
                                  "nebo zadejte jiný soubor.";
      EXPECT_EQ(file.replaceRefusal(), refusal);
      const RecordedSteps steps;
      EXPECT_EQ(file.keep(), refusal);
      for (const Step& step : recorded) EXPECT_NE(step.kind, Step::Kind::Rename);
      EXPECT_EQ(file.state(), ReplacedFile::State::Writing);
    }
    EXPECT_EQ(folder.read(c.name), kOld);
    EXPECT_EQ(folder.names(), (std::set<std::string>{"cil.db", "zmeny.csv"}));
  }
}

// Another file or a folder at a file's name before its rename: nothing is renamed, what stands
// there stays, and discarding leaves no private file.
TEST(CliFileReplacement, AFileSwappedBeforeItsRenameIsLeftAlone) {
  const struct {
    std::string what;
    std::function<void(const Folder&, const std::string&)> swap;
  } swaps[] = {
      {"jiný soubor",
       [](const Folder& folder, const std::string& name) {
         folder.write("jiny", "jiny");
         fs::rename(files::toPath(folder.file("jiny")), files::toPath(folder.file(name)));
       }},
      {"složka",
       [](const Folder& folder, const std::string& name) {
         fs::remove(files::toPath(folder.file(name)));
         fs::create_directory(files::toPath(folder.file(name)));
       }},
  };
  for (const RunFile& c : kRunFiles) {
    for (const auto& swap : swaps) {
      SCOPED_TRACE(c.name + ": " + swap.what);
      const Folder folder;
      folder.write("cil.db", kOld);
      folder.write("zmeny.csv", kOld);
      {
        WrittenRun run(folder);
        swap.swap(folder, c.name);
        ReplacedFile& file = c.file(run);
        const std::string refusal = c.label + file.path() +
                                    " se během exportu změnil: na jeho místě je teď " + swap.what +
                                    ". Export ho nenahradí; spusťte ho znovu.";
        const RecordedSteps steps;
        EXPECT_EQ(file.keep(), refusal);
        EXPECT_TRUE(recorded.empty());
        EXPECT_EQ(file.state(), ReplacedFile::State::Writing);
      }
      EXPECT_EQ(fs::is_directory(files::toPath(folder.file(c.name))), swap.what == "složka");
      EXPECT_EQ(folder.names(), (std::set<std::string>{"cil.db", "zmeny.csv"}));
    }
  }
}

}  // namespace
}  // namespace vx
