// The command line's --report: the CSV list of the values the export altered, checked against
// the server's rows and the target's cells, and written like the target (in place only when the
// run completes).
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "tests/support/cli_process.h"
#include "tests/support/export_fixture.h"
#include "tests/support/report_check.h"
#include "tests/support/waiting.h"

namespace vx {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kSchema = std::string(VX_SOURCE_DIR) + "/resources/schema.sql";
const std::string kBom = "\xEF\xBB\xBF";
const std::string kHeader = "tabulka;klíč;sloupec;hodnota na serveru;hodnota v souboru;změna\r\n";

struct CliResult {
  int code = -1;
  std::string out, err;
};

class CliReportTest : public ::testing::Test {
 protected:
  // A server over a copy of the sample data with the fixture database "zmeny".
  void startServer(std::vector<std::string> extra = {}) {
    fs::create_directories(data_);
    for (const auto& e : fs::directory_iterator(VX_SAMPLE_DATA_DIR))
      if (e.path().extension() == ".sqlite")
        fs::copy_file(e.path(), data_ / e.path().filename(), fs::copy_options::overwrite_existing);
    sampleVariant(data_, "zmeny", "vortamex-prazdna", reportFixtureSql());
    SampleServerOptions o;
    o.dataDir = data_.string();
    o.extraArgs = std::move(extra);
    server_ = std::make_unique<SampleServer>(o);
    writeSampleDataLink(udl_, *server_);
  }

  std::string fixture() const { return (data_ / "zmeny.sqlite").string(); }

  CliResult cli(const std::vector<std::string>& args, const std::string& locale = "cs_CZ.UTF-8") {
    std::vector<std::string> all = {VX_CLI};
    all.insert(all.end(), args.begin(), args.end());
    CliProcess p(all, dir_.file("out"), dir_.file("err"), locale);
    CliResult r;
    r.code = p.wait(120s);
    r.out = readWholeFile(dir_.file("out"));
    r.err = readWholeFile(dir_.file("err"));
    return r;
  }

  std::vector<std::string> exportArgs(const std::string& database, const std::string& output,
                                      const std::string& report) {
    return {"--udl", udl_,       "--database", database,   "--output",
            output,  "--schema", kSchema,      "--report", report};
  }

  std::set<std::string> folder() { return fileNamesIn(out_); }

  TempDir dir_{"cli-report"};
  fs::path data_ = dir_.path() / "data";
  fs::path out_ = [this] {
    fs::create_directories(dir_.path() / "vystup");
    return dir_.path() / "vystup";
  }();
  std::string udl_ = dir_.file("mssql.udl");
  std::unique_ptr<SampleServer> server_;
};

std::string in(const fs::path& folder, const std::string& name) {
  return (folder / name).string();
}

// Every way of writing rows under both code pages: the report holds exactly the values that
// the server's rows and the target's cells show altered, in export order, and the summary's
// counts are its line counts.
TEST_F(CliReportTest, ListsExactlyTheAlteredValues) {
  startServer();
  const struct {
    std::string locale, codePage;
  } cases[] = {{"cs_CZ.UTF-8", "WINDOWS-1250"}, {"en_US.UTF-8", "WINDOWS-1252"}};
  for (const auto& c : cases) {
    std::string first;
    for (const char* way : {"", "--no-pipeline", "--text-inserts"}) {
      SCOPED_TRACE(c.locale + " " + way);
      const std::string target = in(out_, "zmeny.db");
      const std::string report = in(out_, "zmeny.csv");
      std::vector<std::string> args = exportArgs("zmeny", target, report);
      if (*way) args.push_back(way);
      const CliResult r = cli(args, c.locale);
      ASSERT_EQ(r.code, 0) << r.err;
      EXPECT_TRUE(r.out.ends_with("Přehled změněných hodnot: " + report + "\n")) << r.out;
      EXPECT_EQ(folder(), (std::set<std::string>{"zmeny.db", "zmeny.csv"}));

      const std::string bytes = readWholeFile(report);
      ASSERT_EQ(bytes.rfind(kBom + kHeader, 0), 0u) << bytes;
      const std::vector<CsvRecord> lines = readCsv(bytes.substr(kBom.size() + kHeader.size()));
      const std::vector<CsvRecord> expected = expectedReport(fixture(), target, c.codePage);
      EXPECT_EQ(lines, expected);
      // A spreadsheet that also separates at ',' sees the same cells: every ',' is quoted.
      EXPECT_EQ(readCsv(bytes.substr(kBom.size() + kHeader.size()), ",;"), lines);
      EXPECT_EQ(summaryCounts(r.out), reportCounts(lines)) << r.out;
      // Both kinds occur, in more than one table, and the awkward and the comma values came back
      // whole.
      const auto counts = reportCounts(lines);
      EXPECT_GT(counts.at("material").first, 0);
      EXPECT_GT(counts.at("opravy").second, 0);
      bool awkward = false;
      bool comma = false;
      for (const CsvRecord& line : lines) {
        awkward = awkward || (line.at(2) == "udaj2" && line.at(3) == reportFixtureAwkwardValue());
        comma = comma || (line.at(2) == "nazev" && line.at(3) == reportFixtureCommaValue());
      }
      EXPECT_TRUE(awkward);
      EXPECT_TRUE(comma);
      // Values were replaced: the summary's warning points to the report.
      EXPECT_NE(r.out.find(" Jsou v přehledu změněných hodnot " + report + ".\n"),
                std::string::npos)
          << r.out;
      if (first.empty())
        first = bytes;
      else
        EXPECT_EQ(bytes, first) << "every way writes the same report";
    }
  }
}

// A few lines spelled out, so the expectations above cannot drift together with the program.
TEST_F(CliReportTest, LinesAsASpreadsheetShowsThem) {
  startServer();
  const std::string report = in(out_, "zmeny.csv");
  const CliResult r = cli(exportArgs("zmeny", in(out_, "zmeny.db"), report));
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string bytes = readWholeFile(report);
  for (const std::string line :
       {"material;1;kod;\"A\"\"1\";A1;odstraněné uvozovky\r\n",
        // Both changes are one field holding ',': quoted.
        "material;3;nazev;\"😀\"\"\";?;\"nahrazené znaky, odstraněné uvozovky\"\r\n",
        "prematerial;3;nazev;\"Displej 15,6\"\" FHD\";\"Displej 15,6 FHD\";odstraněné uvozovky\r\n",
        // A password keeps its line, never its value.
        "users;1;heslo;(heslo skryto);(heslo skryto);odstraněné uvozovky\r\n",
        "users;2;heslo;(heslo skryto);(heslo skryto);odstraněné uvozovky\r\n",
        "material;2;udaj2;\"x;y\"\"z\nw\tv\";\"x;yz\nw\tv\";odstraněné uvozovky\r\n",
        "zakaznici;1;jmeno;O'Neil;ONeil;odstraněné uvozovky\r\n",
        "opravy;1001;druhzbozi;Notebook 💻;Notebook ?;nahrazené znaky\r\n",
        // A spreadsheet runs neither as a formula: the "'" marks them.
        "zakaznici;3;nazevfirmy;\"'=HYPERLINK(\"\"http://example.cz\"\";\"\"klik\"\")\";"
        "\"'=HYPERLINK(http://example.cz;klik)\";odstraněné uvozovky\r\n",
        "zakaznici;3;jmeno;\"'+420 \"\"mobil\"\"\";'+420 mobil;odstraněné uvozovky\r\n",
        "zakaznici;3;udaj3;'@x ★;'@x ?;nahrazené znaky\r\n"})
    EXPECT_NE(bytes.find(line), std::string::npos) << line << "\n" << bytes;
  // Czech letters fit code page 1250, and a NULL is no change.
  EXPECT_EQ(bytes.find("Žluťoučký"), std::string::npos);
  EXPECT_EQ(bytes.find("čistý"), std::string::npos);
}

// A NULL key that the file numbers is said in every way of writing: a count on its table's line
// only where it happened, a warning, and a report line with the number, after the row's other
// changed values; the usual lines stay as they were.
TEST_F(CliReportTest, ANullKeyTheFileNumbersIsSaid) {
  startServer();
  sampleVariant(data_, "bezklice", "vortamex-prazdna",
                "insert into material (id, nazev) values (5, 'a'), (NULL, 'b\"q'), (NULL, 'c');"
                "insert into users (userid, uzivatel) values (NULL, 'x');"
                "insert into opravy (cislozakazky) values (1001), (NULL);");
  const std::string report = in(out_, "bezklice.csv");
  for (const char* way : {"", "--no-pipeline", "--text-inserts"}) {
    SCOPED_TRACE(way);
    const std::string target = in(out_, "bezklice.db");
    std::vector<std::string> args = exportArgs("bezklice", target, report);
    if (*way) args.push_back(way);
    const CliResult r = cli(args);
    ASSERT_EQ(r.code, 0) << r.err;
    for (const std::string& line : std::vector<std::string>{
             "material     zdroj 3, cíl 3, hodnot s nahrazenými znaky 0, hodnot s odstraněnými "
             "uvozovkami 1, očíslovaných prázdných klíčů 2\n",
             "prematerial  zdroj 0, cíl 0, hodnot s nahrazenými znaky 0, hodnot s odstraněnými "
             "uvozovkami 0\n",
             "users        zdroj 1, cíl 1, hodnot s nahrazenými znaky 0, hodnot s odstraněnými "
             "uvozovkami 0, očíslovaných prázdných klíčů 1\n",
             "opravy       zdroj 2, cíl 2, hodnot s nahrazenými znaky 0, hodnot s odstraněnými "
             "uvozovkami 0, očíslovaných prázdných klíčů 1\n",
             "Varování: řádků s prázdným klíčem (NULL) na serveru: 4; cílový soubor jim dal nová "
             "čísla. Jsou v přehledu změněných hodnot " +
                 report + ".\n"})
      EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
    EXPECT_EQ(readWholeFile(report), kBom + kHeader +
                                         "material;(prázdný);nazev;\"b\"\"q\";bq;odstraněné "
                                         "uvozovky\r\n"
                                         "material;(prázdný);id;;6;prázdný klíč očíslován\r\n"
                                         "material;(prázdný);id;;7;prázdný klíč očíslován\r\n"
                                         "users;(prázdný);userid;;1;prázdný klíč očíslován\r\n"
                                         "opravy;(prázdný);cislozakazky;;1002;prázdný klíč "
                                         "očíslován\r\n");
    EXPECT_EQ(readTarget(target, "select id, nazev from material order by rowid"),
              (std::vector<Row>{{"i:5", "t:a"}, {"i:6", "t:bq"}, {"i:7", "t:c"}}));
  }
  // Without a report the warning says where the rows would be listed.
  const CliResult r = cli({"--udl", udl_, "--database", "bezklice", "--output",
                           in(out_, "bez-prehledu.db"), "--schema", kSchema});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("na serveru: 4; cílový soubor jim dal nová čísla. Vypíše je parametr "
                       "--report SOUBOR.\n"),
            std::string::npos)
      << r.out;
}

// Every piece of three characters (UTF-8) of text.
std::vector<std::string> piecesOfThree(const std::string& text) {
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < text.size(); ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
  starts.push_back(text.size());
  std::vector<std::string> pieces;
  for (std::size_t k = 0; k + 3 < starts.size(); ++k)
    pieces.push_back(text.substr(starts[k], starts[k + 3] - starts[k]));
  return pieces;
}

// A password the rules altered keeps its line (table, key, column, what happened) but no piece
// of it appears anywhere the run writes, as the server sent it or as the file holds it.
TEST_F(CliReportTest, APasswordNeverReachesTheReport) {
  startServer();
  const std::string password = reportFixturePassword();
  std::string unquoted;
  for (char ch : password)
    if (ch != '"' && ch != '\'') unquoted += ch;
  std::vector<std::string> pieces = piecesOfThree(password);
  for (const std::string& p : piecesOfThree(unquoted)) pieces.push_back(p);
  for (const char* locale : {"cs_CZ.UTF-8", "en_US.UTF-8"}) {
    SCOPED_TRACE(locale);
    const std::string report = in(out_, "hesla.csv");
    const CliResult r = cli(exportArgs("zmeny", in(out_, "hesla.db"), report), locale);
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string bytes = readWholeFile(report);
    std::string cells;
    bool lineKept = false;
    for (const CsvRecord& line : readCsv(bytes.substr(kBom.size() + kHeader.size()), ",;")) {
      for (const std::string& cell : line) cells += cell + "\n";
      if (line.at(0) == "users" && line.at(1) == "2" && line.at(2) == "heslo") {
        EXPECT_EQ(
            line,
            (CsvRecord{"users", "2", "heslo", kReportPasswordHidden, kReportPasswordHidden,
                       std::string(locale) == "en_US.UTF-8" ? "nahrazené znaky, odstraněné uvozovky"
                                                            : "odstraněné uvozovky"}));
        lineKept = true;
      }
    }
    EXPECT_TRUE(lineKept) << bytes;
    for (const std::string& piece : pieces) {
      EXPECT_EQ(bytes.find(piece), std::string::npos) << piece;
      EXPECT_EQ(cells.find(piece), std::string::npos) << piece;
      EXPECT_EQ(r.out.find(piece), std::string::npos) << piece;
      EXPECT_EQ(r.err.find(piece), std::string::npos) << piece;
    }
  }
}

TEST_F(CliReportTest, ARunWithoutAlteredValuesWritesTheHeaderOnly) {
  startServer();
  const std::string report = in(out_, "prazdny.csv");
  const CliResult r = cli(exportArgs("vortamex-prazdna", in(out_, "prazdna.db"), report));
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(readWholeFile(report), kBom + kHeader);
  EXPECT_NE(r.out.find("Přehled změněných hodnot: " + report + "\n"), std::string::npos);
}

TEST_F(CliReportTest, TheReportMustNameAFileOfItsOwn) {
  startServer();
  const std::string target = in(out_, "cil.db");
  const std::string schemaCopy = dir_.file("schema.sql");
  fs::copy_file(kSchema, schemaCopy);
  std::ofstream(target) << "puvodni";
  const std::string folderName = out_.string();
  const std::string label = "Přehled změněných hodnot ";
  // Another spelling of the folder: a link to it, and a way through "..".
  const std::string link = dir_.file("odkaz");
  fs::create_directory_symlink(out_, link);
  const std::string around = dir_.file("odkaz/../vystup");
  // Links as the files: written through, so what they name is compared.
  const std::string reportLink = dir_.file("prehled.csv");
  fs::create_symlink(in(out_, "novy.db"), reportLink);
  const std::string lockLink = dir_.file("zamek.csv");
  fs::create_symlink(in(out_, "novy.db.vxlock"), lockLink);
  const std::string targetLink = dir_.file("cesta.db");
  fs::create_symlink(in(out_, "novy.db"), targetLink);
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {exportArgs("zmeny", target, target),
       label + target + " je cílový soubor exportu: zadejte jiný.\n"},
      {exportArgs("zmeny", in(out_, "novy.db"), out_.string() + "/./novy.db"),
       label + out_.string() + "/./novy.db je cílový soubor exportu: zadejte jiný.\n"},
      // Neither exists yet: the folders are resolved, not the files compared.
      {exportArgs("zmeny", in(out_, "novy.db"), link + "/novy.db"),
       label + link + "/novy.db je cílový soubor exportu: zadejte jiný.\n"},
      {exportArgs("zmeny", link + "/novy.db", around + "/novy.db"),
       label + around + "/novy.db je cílový soubor exportu: zadejte jiný.\n"},
      {exportArgs("zmeny", target, link + "/cil.db"),
       label + link + "/cil.db je cílový soubor exportu: zadejte jiný.\n"},
      {exportArgs("zmeny", in(out_, "novy.db"), in(out_, "novy.db.vxlock")),
       label + in(out_, "novy.db.vxlock") +
           " je zámek cílového souboru nebo cílový soubor je jeho zámek: zadejte jiný.\n"},
      {exportArgs("zmeny", in(out_, "novy.db"), reportLink),
       label + reportLink + " je cílový soubor exportu: zadejte jiný.\n"},
      {exportArgs("zmeny", in(out_, "novy.db"), lockLink),
       label + lockLink +
           " je zámek cílového souboru nebo cílový soubor je jeho zámek: zadejte jiný.\n"},
      {exportArgs("zmeny", targetLink, in(out_, "novy.db.vxlock")),
       label + in(out_, "novy.db.vxlock") +
           " je zámek cílového souboru nebo cílový soubor je jeho zámek: zadejte jiný.\n"},
      // SQLite would delete them as the target's journals at its next open of the target.
      {exportArgs("zmeny", in(out_, "novy.db"), in(out_, "novy.db-journal")),
       label + in(out_, "novy.db-journal") +
           " je pomocný soubor SQLite cílového souboru (-journal), který SQLite smaže: zadejte "
           "jiný.\n"},
      {exportArgs("zmeny", target, link + "/cil.db-wal"),
       label + link + "/cil.db-wal" +
           " je pomocný soubor SQLite cílového souboru (-wal), který SQLite smaže: zadejte "
           "jiný.\n"},
      {exportArgs("zmeny", in(out_, "novy.db"), in(out_, "novy.db-shm")),
       label + in(out_, "novy.db-shm") +
           " je pomocný soubor SQLite cílového souboru (-shm), který SQLite smaže: zadejte "
           "jiný.\n"},
      {exportArgs("zmeny", in(out_, "novy.db"), in(out_, std::string(236, 'r') + ".csv")),
       label + in(out_, std::string(236, 'r') + ".csv") +
           " má příliš dlouhý název: program vedle něj zapisuje soubor, jehož název je o 16 "
           "znaků delší, a systém souborů dovoluje nejvýše 255 bajtů na jeden název souboru. "
           "Zvolte kratší název.\n"},
      {exportArgs("zmeny", in(out_, "novy.db"), udl_),
       label + udl_ + " je vstupní soubor programu (" + udl_ + "): zadejte jiný.\n"},
      {{"--udl", udl_, "--database", "zmeny", "--output", in(out_, "novy.db"), "--schema",
        schemaCopy, "--report", schemaCopy},
       label + schemaCopy + " je vstupní soubor programu (" + schemaCopy + "): zadejte jiný.\n"},
      {exportArgs("zmeny", in(out_, "novy.db"), folderName),
       label + folderName + " je složka: zadejte název souboru.\n"},
      {exportArgs("zmeny", in(out_, "novy.db"), ""),
       "Parametr --report potřebuje název souboru.\n"},
      {{"--list", "--udl", udl_, "--report", in(out_, "r.csv")},
       "--list nelze kombinovat s --database, --output a --report.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    const CliResult r = cli(c.args);
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
    EXPECT_EQ(r.out, "");
  }
  EXPECT_EQ(folder(), std::set<std::string>{"cil.db"});
  EXPECT_EQ(readWholeFile(target), "puvodni");
}

// A run that fails or is stopped leaves an existing report as it was and no private file.
TEST_F(CliReportTest, AnUnfinishedRunLeavesTheReportAsItWas) {
  startServer({"--row-delay-ms", "20"});
  const std::string target = in(out_, "cil.db");
  const std::string report = in(out_, "zmeny.csv");
  std::ofstream(report, std::ios::binary) << "stary prehled";
  const CliResult failed = cli(exportArgs("neexistuje", target, report));
  EXPECT_EQ(failed.code, 1) << failed.err;
  EXPECT_EQ(readWholeFile(report), "stary prehled");
  EXPECT_EQ(folder(), std::set<std::string>{"zmeny.csv"});

  std::vector<std::string> args = {VX_CLI};
  for (const std::string& a : exportArgs("vortamex", target, report)) args.push_back(a);
  CliProcess p(args, dir_.file("out"), dir_.file("err"));
  // Stopped once the private report exists and rows are being copied.
  ASSERT_TRUE(waitForText(dir_.file("err"), "material")) << readWholeFile(dir_.file("err"));
  p.signal(SIGINT);
  EXPECT_EQ(p.wait(10s), 130) << readWholeFile(dir_.file("err"));
  EXPECT_EQ(readWholeFile(report), "stary prehled");
  EXPECT_EQ(folder(), std::set<std::string>{"zmeny.csv"});
}

// A folder takes the report's name during the run: seen before either file is replaced, so the
// exit code is 1, the target is not made, and the private report is gone.
TEST_F(CliReportTest, AReportSwappedForAFolderDuringTheRunStopsBothFiles) {
  startServer({"--row-delay-ms", "200"});
  const std::string target = in(out_, "cil.db");
  const std::string report = in(out_, "zmeny.csv");
  std::vector<std::string> args = {VX_CLI};
  for (const std::string& a : exportArgs("zmeny", target, report)) args.push_back(a);
  CliProcess p(args, dir_.file("out"), dir_.file("err"));
  // Once the run has begun, a folder that is not empty takes the report's name.
  const bool begun = waitForChange({out_}, [&] {
    for (const std::string& name : folder())
      if (name.starts_with("zmeny.csv.")) return true;
    return false;
  });
  ASSERT_TRUE(begun);
  fs::create_directories(report);
  std::ofstream(report + "/obsah") << "x";
  const int code = p.wait(60s);
  const std::string err = readWholeFile(dir_.file("err"));
  EXPECT_EQ(code, 1) << err;
  EXPECT_TRUE(err.ends_with("Přehled změněných hodnot " + report +
                            " se během exportu změnil: na jeho místě je teď složka. Export ho "
                            "nenahradí; spusťte ho znovu.\nCílový soubor " +
                            target + " nebyl vytvořen.\n"))
      << err;
  EXPECT_EQ(folder(), (std::set<std::string>{"zmeny.csv"}));
  EXPECT_TRUE(fs::is_directory(report));
}

// A name that only comes to stand for the target once the target is written (here a link to
// it, made while it did not exist): the link is followed at the start, so the report is refused
// before anything is written, and it is never written over the target.
TEST_F(CliReportTest, AReportThatTurnsOutToBeTheTargetIsRefusedAtTheEnd) {
  startServer();
  const std::string target = in(out_, "cil.db");
  const std::string report = in(out_, "prehled.csv");
  fs::create_symlink("cil.db", report);
  const CliResult r = cli(exportArgs("zmeny", target, report));
  EXPECT_EQ(r.code, 2) << r.err;
  EXPECT_EQ(r.err,
            "Přehled změněných hodnot " + report + " je cílový soubor exportu: zadejte jiný.\n");
  EXPECT_TRUE(fs::is_symlink(report));
  EXPECT_EQ(folder(), (std::set<std::string>{"prehled.csv"}));
}

// A second run that names a report another run is writing is refused, as for a target.
TEST_F(CliReportTest, AReportInUseIsLeftAlone) {
  startServer({"--row-delay-ms", "20"});
  const std::string report = in(out_, "zmeny.csv");
  std::vector<std::string> args = {VX_CLI};
  for (const std::string& a : exportArgs("vortamex", in(out_, "prvni.db"), report))
    args.push_back(a);
  CliProcess first(args, dir_.file("first.out"), dir_.file("first.err"));
  ASSERT_TRUE(waitForText(dir_.file("first.err"), "material"))
      << readWholeFile(dir_.file("first.err"));
  const std::string second = in(out_, "druhy.db");
  const CliResult r = cli(exportArgs("vortamex", second, report));
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_EQ(r.err, "Do přehledu změněných hodnot " + report +
                       " právě zapisuje jiný export.\nCílový soubor " + second +
                       " nebyl vytvořen.\n");
  first.signal(SIGINT);
  EXPECT_EQ(first.wait(10s), 130);
  EXPECT_EQ(folder(), std::set<std::string>{});
}

}  // namespace
}  // namespace vx
