// The export through the window: dialog, display after each table, the file, close and re-press,
// and the earlier file that only a complete export replaces.
#include <sqlite3.h>
#include <sys/stat.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "app/common/error_text.h"
#include "app/qt/DataLinkDialog.h"
#include "app/qt/Unit1.h"
#include "app/qt/error_report.h"
#include "app/qt/save_dialog.h"
#include "platform/connect/data_link.h"
#include "tests/gui/gui_support.h"
#include "tests/support/cli_process.h"
#include "tests/support/export_fixture.h"

namespace vx {
namespace {

using gui::DialogAnswerer;

const char* const kTables[] = {"material", "prematerial", "zakaznici", "users", "opravy"};

// Answers the save dialog with a fixed file and remembers what it was asked.
class FakeSaveDialog : public SaveDialog {
 public:
  explicit FakeSaveDialog(std::optional<QString> answer) : answer_(std::move(answer)) {}
  std::optional<QString> execute(QWidget*, const QString& initialDir,
                                 const QString& proposedName) override {
    ++calls;
    this->initialDir = initialDir;
    this->proposedName = proposedName;
    return answer_;
  }
  int calls = 0;
  QString initialDir;
  QString proposedName;

 private:
  std::optional<QString> answer_;
};

// What the window shows at a moment of the run.
struct Display {
  QString status;
  QString counter;
  int barMax;
  int barValue;
};

// Every row of a table as text, in rowid order, with each value's type.
std::vector<std::string> tableRows(const std::string& file, const std::string& table) {
  sqlite3* db = nullptr;
  std::vector<std::string> rows;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    ADD_FAILURE() << "cannot open " << file;
    return rows;
  }
  sqlite3_stmt* st = nullptr;
  const std::string sql = "SELECT * FROM \"" + table + "\" ORDER BY rowid";
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << sqlite3_errmsg(db);
  } else {
    while (sqlite3_step(st) == SQLITE_ROW) {
      std::string row;
      for (int c = 0; c < sqlite3_column_count(st); ++c) {
        row += std::to_string(sqlite3_column_type(st, c)) + ":";
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
        row += text ? text : "";
        row += '|';
      }
      rows.push_back(row);
    }
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return rows;
}

std::string lastValue(const std::string& file, const std::string& sql) {
  sqlite3* db = nullptr;
  std::string value;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
      sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK &&
      sqlite3_step(st) == SQLITE_ROW) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    value = text ? text : "";
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return value;
}

class ExportWindowTest : public ::testing::Test {
 protected:
  // A window on the sample server whose save dialog answers target (nothing: cancel), with the
  // built schema script unless another is given.
  void open(SampleServer& server, std::optional<std::string> target, std::string schema = {}) {
    udl = dir.file("mssql.udl");
    gui::writeTestDataLink(udl, server.port());
    auto dialog = std::make_unique<FakeSaveDialog>(
        target ? std::optional<QString>(QString::fromStdString(*target)) : std::nullopt);
    sd1 = dialog.get();
    if (schema.empty()) schema = gui::appBuildDir() + "schema.sql";
    form = std::make_unique<TForm1>(TForm1Files{dir.path().string() + "/", udl, schema},
                                    std::move(dialog));
    form->show();
    // Each status text marks the end of a table (or the run): record what is shown then.
    QObject::connect(form->sb1, &QStatusBar::messageChanged, [this](const QString& status) {
      displays.push_back({status, form->Label2->text(), form->pb1->maximum(), form->pb1->value()});
    });
  }

  void selectDatabase(const QString& name) { form->dbcb->setEditText(name); }

  void pressExport() { QTest::mouseClick(form->exportsqliteb, Qt::LeftButton); }

  gui::TempDir dir;
  std::string udl;
  FakeSaveDialog* sd1 = nullptr;
  std::unique_ptr<TForm1> form;
  std::vector<Display> displays;
};

TEST_F(ExportWindowTest, ExportWritesTheSameTablesAsTheCommandLineAndShowsEachTablesEnd) {
  auto server = gui::startSampleServer();
  DialogAnswerer answerer;
  const std::string target = dir.file("okno.db");
  open(*server, target);
  selectDatabase("vortamex");
  pressExport();

  EXPECT_TRUE(answerer.boxes.empty()) << answerer.boxes.front().text.toStdString();
  ASSERT_EQ(sd1->calls, 1);
  EXPECT_EQ(sd1->initialDir, dir.path().string().c_str() + QStringLiteral("/"));
  EXPECT_EQ(sd1->proposedName, "vortamex.db");
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);

  const std::string reference = dir.file("cli.db");
  QProcess cli;
  cli.start(QString::fromStdString(gui::appBuildDir() + "vortamex2sqlite-cli"),
            {"--database", "vortamex", "--output", QString::fromStdString(reference), "--udl",
             QString::fromStdString(udl), "--schema",
             QString::fromStdString(gui::appBuildDir() + "schema.sql")});
  ASSERT_TRUE(cli.waitForFinished(120'000));
  ASSERT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();

  std::vector<int> counts;
  for (const char* table : kTables) {
    SCOPED_TRACE(table);
    const auto rows = tableRows(target, table);
    EXPECT_EQ(rows, tableRows(reference, table));
    counts.push_back(int(rows.size()));
  }

  // Status set for each table, then emptied; at each change the previous table's end shows.
  ASSERT_EQ(displays.size(), 6u);
  for (std::size_t t = 0; t < 5; ++t) {
    SCOPED_TRACE(kTables[t]);
    EXPECT_EQ(displays[t].status, QString("export tabulky ") + kTables[t]);
    if (t == 0) continue;
    const Display& end = displays[t];
    EXPECT_EQ(end.barMax, std::max(counts[t - 1], 1));
    EXPECT_EQ(end.barValue, 0);
    if (counts[t - 1] > 0) {
      EXPECT_EQ(end.counter, QString::number(counts[t - 1] - 1));
    }
  }
  const std::string lastOrder =
      lastValue(target, "SELECT cislozakazky FROM opravy ORDER BY rowid DESC LIMIT 1");
  ASSERT_FALSE(lastOrder.empty());
  const Display& last = displays.back();
  EXPECT_EQ(last.status, "");
  EXPECT_EQ(last.barValue, 0);
  EXPECT_EQ(last.counter, QString::fromStdString(lastOrder));
  // And so it stays after the run.
  EXPECT_EQ(form->sb1->currentMessage(), "");
  EXPECT_EQ(form->pb1->value(), 0);
  EXPECT_EQ(form->Label2->text(), QString::fromStdString(lastOrder));
}

TEST_F(ExportWindowTest, ChecksAndErrorsShowTheirBoxesAndTheDisplayStays) {
  auto server = gui::startSampleServer();
  struct Case {
    QString database;
    QString caption;
    QString text;  // empty: any text (the server's own message)
    QString status;
  };
  const Case cases[] = {
      {"neni", "Chyba.", "Vybraná databáze nebyla nalezena.", ""},
      {"jina", "Chyba.", "Tato databáze není databáze programu vortamex.", ""},
      // The server's error for the missing table, as an Error report; the display keeps it.
      {"neuplna", applicationTitle(), "", "export tabulky users"},
  };
  DialogAnswerer answerer;
  open(*server, dir.file("kontrola.db"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.database.toStdString());
    answerer.boxes.clear();
    selectDatabase(c.database);
    pressExport();
    ASSERT_EQ(answerer.boxes.size(), 1u);
    EXPECT_EQ(answerer.boxes[0].caption, c.caption);
    EXPECT_EQ(answerer.boxes[0].icon, QMessageBox::Critical);
    if (!c.text.isEmpty()) {
      EXPECT_EQ(answerer.boxes[0].text, c.text);
    } else {
      EXPECT_FALSE(answerer.boxes[0].text.isEmpty());
      EXPECT_TRUE(answerer.boxes[0].text.contains("users")) << answerer.boxes[0].text.toStdString();
      // Named by its step as the command line names it, with the Czech reason before the
      // driver's text.
      const QString lead = "Chyba při čtení tabulky users ze serveru:\n" +
                           QString::fromStdString(failureSentence(FailureKind::ObjectMissing)) +
                           "\n[FreeTDS][SQL Server]Invalid object name 'users'.";
      EXPECT_EQ(answerer.boxes[0].text, lead);
    }
    EXPECT_EQ(form->sb1->currentMessage(), c.status);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(form->exporting());
  }
}

TEST_F(ExportWindowTest, CancelledDialogChangesNothing) {
  auto server = gui::startSampleServer();
  DialogAnswerer answerer;
  open(*server, std::nullopt);
  selectDatabase("vortamex");
  pressExport();
  EXPECT_EQ(sd1->calls, 1);
  EXPECT_TRUE(answerer.boxes.empty());
  EXPECT_TRUE(displays.empty());
  EXPECT_EQ(form->Label2->text(), QString(24, u' '));
}

// A slow server keeps the export going while the window handles a second press and a close.
TEST_F(ExportWindowTest, CloseAndSecondPressDuringAnExportWaitForItsEnd) {
  auto server = gui::startSampleServer({"--row-delay-ms", "2"});
  DialogAnswerer answerer;
  const std::string target = dir.file("zavreni.db");
  open(*server, target);
  selectDatabase("vortamex");

  bool visibleAfterClose = false;
  bool exportingAfterClose = false;
  QObject::connect(form->sb1, &QStatusBar::messageChanged, [&](const QString& status) {
    if (status != "export tabulky prematerial") return;
    // Delivered by the message pump between two rows, as the operator's actions would be.
    QTimer::singleShot(0, [&] {
      QTest::mouseClick(form->exportsqliteb, Qt::LeftButton);
      form->close();
      visibleAfterClose = form->isVisible();
      exportingAfterClose = form->exporting();
    });
  });
  pressExport();

  EXPECT_TRUE(visibleAfterClose);
  EXPECT_TRUE(exportingAfterClose);
  EXPECT_EQ(sd1->calls, 1);  // the second press started nothing
  EXPECT_TRUE(answerer.boxes.empty());
  // The last table is complete, then the window closes.
  ASSERT_EQ(displays.size(), 6u);
  EXPECT_EQ(displays.back().status, "");
  const int opravyRows = int(tableRows(target, "opravy").size());
  EXPECT_GT(opravyRows, 0);
  EXPECT_EQ(displays.back().barMax, opravyRows);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !form->isVisible(); }, 5000));
  EXPECT_EQ(fileNamesIn(dir.path()), (std::set<std::string>{"mssql.udl", "zavreni.db"}));
}

// The editor opened between two rows is the operator's to use while the rows go on.
TEST_F(ExportWindowTest, TheSettingsEditorDoesNotPauseAnExport) {
  auto server = gui::startSampleServer({"--row-delay-ms", "2"});
  DialogAnswerer answerer;
  const std::string target = dir.file("editor.db");
  open(*server, target);
  selectDatabase("vortamex");

  bool exportingWithEditor = false;
  bool editorOpenLater = false;
  bool exportingAfterOk = false;
  QObject::connect(form->sb1, &QStatusBar::messageChanged, [&](const QString& status) {
    if (status == "export tabulky prematerial") {
      QTimer::singleShot(0, [&] {
        QTest::mouseClick(form->nastavitsqlb, Qt::LeftButton);
        exportingWithEditor = form->exporting() && form->dataLinkEditor() != nullptr;
      });
    } else if (status == "export tabulky users") {
      // Two tables later the editor is still open; its OK writes the file, the rows go on.
      editorOpenLater = form->dataLinkEditor() && form->dataLinkEditor()->isVisible();
      if (editorOpenLater) {
        form->dataLinkEditor()->server->setText("127.0.0.1,1");
        form->dataLinkEditor()->buttons->button(QDialogButtonBox::Ok)->click();
      }
      exportingAfterOk = form->exporting();
    }
  });
  pressExport();

  EXPECT_TRUE(exportingWithEditor);
  EXPECT_TRUE(editorOpenLater);
  EXPECT_TRUE(exportingAfterOk);
  EXPECT_TRUE(answerer.boxes.empty());
  ASSERT_EQ(displays.size(), 6u);
  EXPECT_EQ(displays.back().status, "");
  for (const char* table : kTables) EXPECT_FALSE(tableRows(target, table).empty()) << table;
  EXPECT_EQ(readDataLink(udl).get("Data Source"), "127.0.0.1,1");
}

// Until the last table is committed the earlier file is there as it was, beside the private file
// the run writes with SQLite's own settings (its journal shows); when the status text empties,
// the new file is in place and nothing else is.
TEST_F(ExportWindowTest, AnExportOverAnEarlierFileReplacesItWhenCompleteAndKeepsItsMode) {
  auto server = gui::startSampleServer();
  DialogAnswerer answerer;
  const std::filesystem::path folder = dir.path() / "cil";
  std::filesystem::create_directories(folder);
  const std::string target = (folder / "okno.db").string();
  std::ofstream(target) << "puvodni obsah";
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  open(*server, target);
  selectDatabase("vortamex");

  std::set<std::string> during, atEnd;
  std::string earlierDuring;
  std::string materialAtEnd;
  QObject::connect(form->sb1, &QStatusBar::messageChanged, [&](const QString& status) {
    if (status == "export tabulky prematerial") {
      // Delivered by the pump after a row of prematerial, inside its transaction.
      QTimer::singleShot(0, [&] {
        during = fileNamesIn(folder);
        earlierDuring = readWholeFile(target);
      });
    } else if (status.isEmpty()) {
      atEnd = fileNamesIn(folder);
      materialAtEnd = lastValue(target, "SELECT count(*) FROM material");
    }
  });
  pressExport();

  EXPECT_TRUE(answerer.boxes.empty()) << answerer.boxes.front().text.toStdString();
  EXPECT_EQ(earlierDuring, "puvodni obsah");
  std::string privateFile;
  for (const std::string& name : during)
    if (name.ends_with(".tmp")) privateFile = name;
  ASSERT_TRUE(privateFile.starts_with("okno.db.~vx")) << privateFile;
  EXPECT_EQ(during, (std::set<std::string>{"okno.db", "okno.db.vxlock", privateFile,
                                           privateFile + "-journal"}));
  EXPECT_EQ(atEnd, std::set<std::string>{"okno.db"});
  EXPECT_EQ(materialAtEnd, "312");
  EXPECT_EQ(fileNamesIn(folder), std::set<std::string>{"okno.db"});
  EXPECT_EQ(modeOf(target), 0640u);
  for (const char* table : kTables) EXPECT_FALSE(tableRows(target, table).empty()) << table;
}

// However a run ends short of the last commit, the earlier file stays byte for byte with nothing
// beside it: a failed check (its Error box), an error (the Error report, the display keeping the
// table it stopped at), the server gone mid-table, the target full.
TEST_F(ExportWindowTest, AFailedExportLeavesTheEarlierFileByteForByteAndNothingBesideIt) {
  DialogAnswerer answerer;
  const std::filesystem::path folder = dir.path() / "cil";
  std::filesystem::create_directories(folder);
  const std::string target = (folder / "okno.db").string();
  {
    // The earlier file: a complete export of a small database.
    auto server = gui::startSampleServer();
    open(*server, target);
    selectDatabase("servis 2019-b");
    pressExport();
    ASSERT_TRUE(answerer.boxes.empty());
  }
  const std::string earlier = readWholeFile(target);
  ASSERT_FALSE(earlier.empty());
  // A schema script that leaves the file (15 pages once the tables are made) too little room for
  // the rows of material.
  const std::string fullSchema = dir.file("plny.sql");
  std::ofstream(fullSchema) << readWholeFile(gui::appBuildDir() + "schema.sql")
                            << "\nPRAGMA max_page_count = 18;";

  struct Case {
    std::string name;
    QString database;
    std::vector<std::string> serverArgs;
    std::string schema;  // empty: the built one
    QString caption;
    QString text;      // the whole text; empty: one that contains `contains`
    QString contains;  // see text
    QString status;
  };
  const QString report = applicationTitle();
  const Case cases[] = {
      {"not found", "neni", {}, {}, "Chyba.", kMsgDatabaseNotFound, {}, ""},
      {"not the shop's", "jina", {}, {}, "Chyba.", kMsgNotVortamex, {}, ""},
      {"no schema", "vortamex", {}, dir.file("neni.sql"), "Chyba.", kMsgSchemaMissing, {}, ""},
      {"second table missing",
       "bez-prematerial",
       {},
       {},
       report,
       {},
       "prematerial",
       "export tabulky prematerial"},
      {"server gone",
       "vortamex",
       {"--drop-after-rows", "100"},
       {},
       report,
       {},
       "EOF",
       "export tabulky material"},
      {"target full", "vortamex", {}, fullSchema, report, {}, "full", "export tabulky material"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto server = gui::startSampleServer(c.serverArgs);
    open(*server, target, c.schema);
    answerer.boxes.clear();
    selectDatabase(c.database);
    pressExport();
    ASSERT_EQ(answerer.boxes.size(), 1u);
    EXPECT_EQ(answerer.boxes[0].caption, c.caption);
    EXPECT_EQ(answerer.boxes[0].icon, QMessageBox::Critical);
    if (!c.text.isEmpty()) {
      EXPECT_EQ(answerer.boxes[0].text, c.text);
    } else {
      EXPECT_TRUE(answerer.boxes[0].text.contains(c.contains))
          << answerer.boxes[0].text.toStdString();
    }
    EXPECT_EQ(form->sb1->currentMessage(), c.status);
    EXPECT_EQ(readWholeFile(target), earlier);
    EXPECT_EQ(fileNamesIn(folder), std::set<std::string>{"okno.db"});
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(form->exporting());
  }
}

// A row the target refuses is named in the Error report as the command line names it, and so is
// the row with a NULL key whose number the refused key repeats; the earlier file stays.
TEST_F(ExportWindowTest, ARefusedRowIsNamedWithTheNullKeyRowItMet) {
  DialogAnswerer answerer;
  const std::filesystem::path data = dir.path() / "data";
  sampleVariant(data, "kolize", "vortamex-prazdna",
                "insert into material (id) values (1), (NULL), (2)");
  auto server = gui::startSampleServer({}, data.string());
  const std::string target = dir.file("kolize.db");
  std::ofstream(target, std::ios::binary) << "puvodni";
  open(*server, target);
  selectDatabase("kolize");
  pressExport();
  ASSERT_EQ(answerer.boxes.size(), 1u);
  EXPECT_EQ(answerer.boxes[0].caption, applicationTitle());
  EXPECT_EQ(answerer.boxes[0].text,
            "Chyba při zápisu tabulky material do cílového souboru:\nUNIQUE constraint failed: "
            "material.id\nŘádek č. 3 tabulky material, id 2. Číslo 2 dal cílový soubor už řádku "
            "č. 2, který má na serveru id prázdný (NULL).");
  EXPECT_EQ(readWholeFile(target), "puvodni");
}

}  // namespace
}  // namespace vx
