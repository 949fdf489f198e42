// The main window at start-up: layout and texts, the database list, a start without a server.
#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include "app/common/error_text.h"
#include "app/qt/DataLinkDialog.h"
#include "app/qt/Unit1.h"
#include "app/qt/error_report.h"
#include "platform/connect/data_link.h"
#include "platform/locale/regional_settings.h"
#include "tests/gui/gui_support.h"

namespace vx {
namespace {

using gui::DialogAnswerer;

// Runs a real TForm1 against a sample server or a closed loopback port and compares what it shows
// with values fetched or written separately. The server is started once and shared through a
// static pointer, while each test has its own temporary folder. Connecting and filling the list
// happen while the form is constructed, so a DialogAnswerer has to be in place before makeForm, or
// a start-up box would wait for a click. The last test needs no form: it drives DatabaseComboBox
// directly under changed process-wide regional settings.
const QString kCannotConnect =
    QStringLiteral("Nejde se připojit k databázi MSSQL, zkontrolujte nastavení připojení.");

class WindowTest : public ::testing::Test {
 protected:
  // Started by the first test's SetUp, not in SetUpTestSuite: GoogleTest reports the tests of a
  // suite whose SetUpTestSuite failed as skipped, which ctest counts as passed.
  void SetUp() override {
    // release hands the server to the static pointer, because GoogleTest makes a new fixture
    // object for each test; TearDownTestSuite deletes it.
    if (server_ == nullptr) server_ = gui::startSampleServer().release();
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  std::unique_ptr<TForm1> makeForm(const std::string& udl) {
    return std::make_unique<TForm1>(TForm1Files{dir.path().string() + "/", udl, {}});
  }

  // Reads the port of server_, so it can be called once SetUp has run.
  std::string goodUdl() {
    const std::string udl = dir.file("mssql.udl");
    gui::writeTestDataLink(udl, server_->port());
    return udl;
  }

  static SampleServer* server_;
  gui::TempDir dir;
};

SampleServer* WindowTest::server_ = nullptr;

QStringList items(const QComboBox& combo) {
  QStringList list;
  for (int i = 0; i < combo.count(); ++i) list << combo.itemText(i);
  return list;
}

TEST_F(WindowTest, GoodStartListsTheDatabasesInServerOrderAndShowsTheLast) {
  DialogAnswerer answerer;
  const std::string udl = goodUdl();
  auto form = makeForm(udl);

  QStringList expected;
  // The expected names come from a separate query through the same data link, so the test follows
  // the server's order and not a fixed list.
  for (const std::string& name : serverDatabases(readDataLink(udl)))
    expected << QString::fromStdString(name);
  // Fatal, because back() below needs a non-empty list. Five means the four system databases and
  // at least one more.
  ASSERT_GE(expected.size(), 5);
  EXPECT_EQ(expected.mid(0, 4), (QStringList{"master", "tempdb", "model", "msdb"}));
  EXPECT_TRUE(expected.contains("servis 2019-b"));

  EXPECT_TRUE(answerer.boxes.empty());
  EXPECT_EQ(items(*form->dbcb), expected);
  EXPECT_EQ(form->dbcb->currentText(), expected.back());
  EXPECT_EQ(form->dbcb->currentIndex(), expected.size() - 1);
  EXPECT_TRUE(form->dbcb->typingAllowed());

  // A typed name is kept as typed and does not join the list.
  form->show();
  form->dbcb->lineEdit()->clear();
  QTest::keyClicks(form->dbcb->lineEdit(), "neni-na-serveru");
  // Return in an editable QComboBox adds the typed text as an item by default; the unchanged count
  // below shows that this is switched off.
  QTest::keyClick(form->dbcb->lineEdit(), Qt::Key_Return);
  EXPECT_EQ(form->dbcb->currentText(), "neni-na-serveru");
  EXPECT_EQ(form->dbcb->ansiText(), "neni-na-serveru");
  EXPECT_EQ(form->dbcb->count(), expected.size());
}

TEST_F(WindowTest, LayoutFollowsTheWindowDescription) {
  DialogAnswerer answerer;
  auto form = makeForm(goodUdl());
  TForm1& f = *form;

  EXPECT_EQ(f.windowTitle(), "převod databáze vortamex3 z MSSQL do SQLite");
  EXPECT_EQ(f.size(), QSize(492, 173));
  const Qt::WindowFlags flags = f.windowFlags();
  EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
  EXPECT_EQ(f.font().pixelSize(), 11);
  EXPECT_EQ(QFontInfo(f.font()).family(), "Tahoma");  // fonts-wine, as tools/install-deps has it
  EXPECT_FALSE(f.windowIcon().isNull());
  EXPECT_EQ(f.windowIcon().availableSizes(), (QList<QSize>{{16, 16}, {32, 32}}));

  struct Control {
    QWidget* widget;
    QRect geometry;
    QString text;
  };
  // The two bars stack up to the bottom edge: the status bar ends at 138 + 19 = 157, where the
  // progress bar starts, and that ends at 157 + 16 = 173, the window height.
  const Control controls[] = {
      {f.nastavitsqlb, {16, 13, 195, 25}, "nastavit připojení  na MS SQL server"},
      {f.Label2, {256, 18, 72, 13}, QString(24, u' ')},
      {f.Label1, {20, 54, 131, 13}, "Vybrat databázi na serveru"},
      {f.dbcb, {18, 70, 145, 21}, {}},
      {f.exportsqliteb, {186, 68, 141, 25}, "export do SQLite"},
      {f.sb1, {0, 138, 492, 19}, {}},
      {f.pb1, {0, 157, 492, 16}, {}},
  };
  for (const Control& c : controls) {
    SCOPED_TRACE(c.widget->objectName().toStdString());
    EXPECT_EQ(c.widget->geometry(), c.geometry);
    // The text column is compared for buttons and labels; the entries of the list and the bars are
    // empty because they are not looked at.
    if (auto* b = qobject_cast<QAbstractButton*>(c.widget)) {
      EXPECT_EQ(b->text(), c.text);
    }
    if (auto* l = qobject_cast<QLabel*>(c.widget)) {
      EXPECT_EQ(l->text(), c.text);
    }
  }
  EXPECT_EQ(f.sb1->currentMessage(), "");
  EXPECT_EQ(f.pb1->minimum(), 0);
  EXPECT_EQ(f.pb1->maximum(), 100);
  EXPECT_EQ(f.pb1->value(), 0);
  EXPECT_FALSE(f.pb1->isTextVisible());

  // Tab order: the list, then the two buttons.
  QList<QWidget*> order;
  // The focus chain is a ring that also passes through other widgets, such as the list's inner
  // line edit, so the walk picks out the three controls in the order it meets them.
  for (QWidget* w = f.dbcb; order.size() < 3; w = w->nextInFocusChain()) {
    if (w == f.dbcb || w == f.nastavitsqlb || w == f.exportsqliteb)
      if (!order.contains(w)) order << w;
  }
  EXPECT_EQ(order, (QList<QWidget*>{f.dbcb, f.nastavitsqlb, f.exportsqliteb}));

  // The bars follow the bottom edge and the width; everything else stays.
  f.show();
  // At a height of 300 the progress bar starts at 300 - 16 = 284 and the status bar at 284 - 19 =
  // 265, both 700 wide.
  f.resize(700, 300);
  EXPECT_EQ(f.sb1->geometry(), QRect(0, 265, 700, 19));
  EXPECT_EQ(f.pb1->geometry(), QRect(0, 284, 700, 16));
  EXPECT_EQ(f.exportsqliteb->geometry(), QRect(186, 68, 141, 25));
  EXPECT_EQ(f.dbcb->geometry(), QRect(18, 70, 145, 21));
}

// Each text fits its control in the window's font, so nothing is clipped.
TEST_F(WindowTest, TextsFitTheirControls) {
  DialogAnswerer answerer;
  auto form = makeForm(goodUdl());
  const QFontMetrics metrics(form->font());
  // The label may overrun by one pixel, while the buttons need strictly less than their width
  // because their frame takes room too.
  EXPECT_LE(metrics.horizontalAdvance(form->Label1->text()), form->Label1->width() + 1);
  EXPECT_LT(metrics.horizontalAdvance(form->nastavitsqlb->text()), form->nastavitsqlb->width());
  EXPECT_LT(metrics.horizontalAdvance(form->exportsqliteb->text()), form->exportsqliteb->width());
  EXPECT_LE(metrics.height(), 14);
}

TEST_F(WindowTest, StartWithoutServerShowsErrorBoxThenErrorReportThenAnEmptyList) {
  const std::string udl = dir.file("mssql.udl");
  gui::writeTestDataLink(udl, gui::closedPort());

  // The message the second attempt gives, from the same layer on its own.
  std::string driverMessage;
  try {
    ServerConnection probe(udl);
    // A list that drops everything is enough, since what matters here is the text of the
    // exception.
    struct NoList : DatabaseList {
      void clearItems() override {}
      void addItem(const std::string&) override {}
      void setText(const std::string&) override {}
    } none;
    probe.nactidatabaze(none);
  } catch (const std::exception& e) {
    driverMessage = e.what();
  }
  // An empty message would make the contains check below true for whatever text the box shows.
  ASSERT_FALSE(driverMessage.empty());

  DialogAnswerer answerer;
  auto form = makeForm(udl);

  // Both boxes come up inside the constructor, before any show. The check is fatal because the
  // entries are indexed next.
  ASSERT_EQ(answerer.boxes.size(), 2u);
  EXPECT_EQ(answerer.boxes[0].caption, "Chyba.");
  EXPECT_EQ(answerer.boxes[0].text, kCannotConnect);
  EXPECT_EQ(answerer.boxes[0].icon, QMessageBox::Critical);
  EXPECT_EQ(answerer.boxes[1].caption, applicationTitle());
  // The literal pins the title itself; the comparison above would still hold if applicationTitle
  // changed together with the box.
  EXPECT_EQ(answerer.boxes[1].caption, "window_test");
  // The driver's whole text, after the Czech sentence of a server that does not answer.
  EXPECT_TRUE(answerer.boxes[1].text.contains(displayText(driverMessage)));
  EXPECT_EQ(answerer.boxes[1].text,
            errorReportText(QString::fromStdString(failureSentence(FailureKind::ServerNotFound)) +
                            "\n" + displayText(driverMessage)));
  EXPECT_EQ(answerer.boxes[1].icon, QMessageBox::Critical);
  // The data link carries this password, and the report must not repeat it.
  EXPECT_EQ(answerer.boxes[1].text.indexOf(gui::kPassword), -1);

  EXPECT_EQ(form->dbcb->count(), 0);
  EXPECT_EQ(form->dbcb->currentText(), "");
  EXPECT_FALSE(form->dbcb->typingAllowed());
  form->show();
  // With typing not allowed the keys must leave no trace in the field.
  QTest::keyClicks(form->dbcb->lineEdit(), "vortamex");
  EXPECT_EQ(form->dbcb->currentText(), "");
}

TEST_F(WindowTest, SettingsButtonEditsTheWindowsOwnDataLinkAndKeepsTheSession) {
  DialogAnswerer answerer;
  const std::string udl = goodUdl();
  auto form = makeForm(udl);
  const int listed = form->dbcb->count();
  form->show();
  QTest::mouseClick(form->nastavitsqlb, Qt::LeftButton);

  // The button returns with the editor open: the program does not wait for it.
  DataLinkDialog* editor = form->dataLinkEditor();
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(editor->isVisible());
  EXPECT_FALSE(editor->isModal());
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  // A second press brings the same editor forward.
  QTest::mouseClick(form->nastavitsqlb, Qt::LeftButton);
  EXPECT_EQ(form->dataLinkEditor(), editor);
  // Counting the children also rules out a second editor that was created but is not the one
  // returned.
  EXPECT_EQ(form->findChildren<DataLinkDialog*>().size(), 1);

  EXPECT_EQ(editor->server->text(), QString("127.0.0.1,%1").arg(server_->port()));
  editor->server->setText("127.0.0.1,1");
  editor->buttons->button(QDialogButtonBox::Ok)->click();
  // The editor goes away through the event loop and not within the click, so the loop is run until
  // the pointer is null, for five seconds at most.
  EXPECT_TRUE(QTest::qWaitFor([&] { return form->dataLinkEditor() == nullptr; }, 5000));

  // The file now names port 1, yet the session opened from the old text stays connected and the
  // list keeps its items.
  EXPECT_EQ(readDataLink(udl).get("Data Source"), "127.0.0.1,1");
  EXPECT_TRUE(answerer.boxes.empty());
  EXPECT_TRUE(form->sqlServer.ADOConnection1.Connected());
  EXPECT_EQ(form->dbcb->count(), listed);
}

TEST_F(WindowTest, TheFirstShowCentresTheWindowWithItsFrame) {
  DialogAnswerer answerer;
  auto form = makeForm(goodUdl());
  form->show();
  const QRect area = form->screen()->availableGeometry();
  const QRect outer = form->frameGeometry();
  // Without a frame, centring the frame and centring the bare window would give the same place,
  // and the checks below could not tell them apart.
  ASSERT_NE(outer.size(), form->size()) << "the platform gives the window no frame";
  // QRect::center works in whole pixels, so odd and even sizes can differ by one.
  EXPECT_LE(std::abs(outer.center().x() - area.center().x()), 1);
  EXPECT_LE(std::abs(outer.center().y() - area.center().y()), 1);

  // Where the operator put it, it stays when shown again.
  form->move(area.topLeft() + QPoint(10, 20));
  form->hide();
  form->show();
  EXPECT_EQ(form->pos(), area.topLeft() + QPoint(10, 20));
}

TEST_F(WindowTest, ListShowsAnsiNamesAndGivesBackTheirBytes) {
  RegionalSettings czech = processRegionalSettings();
  // The settings belong to the whole process, so they are kept here and put back at the end for
  // the tests that follow.
  const RegionalSettings saved = czech;
  czech.ansiCodePage = 1250;
  setProcessRegionalSettings(czech);

  DatabaseComboBox combo;
  combo.clearItems();
  const std::string ansi = "Datab\xE1ze \x9A\x9D\xE8";  // "Databáze šťč" in 1250
  combo.addItem("prvni");
  combo.addItem(ansi);
  combo.setText(ansi);
  EXPECT_EQ(combo.currentText(), "Databáze šťč");
  EXPECT_EQ(combo.currentIndex(), 1);
  // The field shows Unicode, but the name must come back as the same 1250 bytes that went in.
  EXPECT_EQ(combo.ansiText(), ansi);

  combo.clearItems();
  combo.setText("");
  EXPECT_EQ(combo.count(), 0);
  EXPECT_EQ(combo.currentText(), "");
  setProcessRegionalSettings(saved);
}

}  // namespace
}  // namespace vx
