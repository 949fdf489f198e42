// The Error report's text and caption, message bytes for display, and the guard around handlers.
#include <QApplication>
#include <stdexcept>

#include <gtest/gtest.h>

#include "app/qt/error_report.h"
#include "platform/locale/regional_settings.h"
#include "tests/gui/gui_support.h"

namespace vx {
namespace {

// Checks how messages and errors become what the user sees: the closing full stop, the program's
// title, the decoding of message bytes, and guarded(), which turns an escaping exception into a
// report. The last test joins the first two rules, since its report has the stop added and the
// title as caption.
TEST(ErrorReportTest, FullStopIsAppendedUnlessTheLastCharacterIsCoded46OrLess) {
  const std::pair<QString, QString> cases[] = {
      {"Tabulka neexistuje", "Tabulka neexistuje."},
      {"Hotovo.", "Hotovo."},
      {"Proč?", "Proč?."},  // '?' is 63
      {"Chyba 42", "Chyba 42."},
      {"(chyba)", "(chyba)"},
      {"Pozor!", "Pozor!"},
      {"a,", "a,"},
      {"a-", "a-"},
      {"konec ", "konec "},
      {"", ""},
      {"kůň", "kůň."},
  };
  for (const auto& [message, shown] : cases) {
    EXPECT_EQ(errorReportText(message), shown) << message.toStdString();
  }
}

// The first letter keeps its case and the rest is lowered: "VX.tar.gz" gives "Vx". Dots in folder
// names do not count.
TEST(ErrorReportTest, ApplicationTitleIsTheFileNameBeforeItsFirstDotInLowerCase) {
  const std::pair<QString, QString> cases[] = {
      {"/opt/vx/vortamex2sqlite", "vortamex2sqlite"},
      {"/opt/vx/Vortamex2SQLite.EXE", "Vortamex2sqlite"},
      {"/opt/vx/VX.tar.gz", "Vx"},
      {"/opt/vx/ŽLUŤOUČKÝ", "Žluťoučký"},
      {"/opt/vx/.skryty", ""},
      {"/opt/a.b/PROGRAM", "Program"},
  };
  for (const auto& [path, title] : cases)
    EXPECT_EQ(applicationTitle(path), title) << path.toStdString();
  // Without an argument the running program's name is used, so renaming this test binary breaks
  // the expectation here and in the guard test.
  EXPECT_EQ(applicationTitle(), "error_report_test");
}

TEST(ErrorReportTest, MessagesThatAreNotUtf8AreReadInTheAnsiCodePage) {
  RegionalSettings settings = processRegionalSettings();
  // The settings belong to the whole process, so they are put back for later tests.
  const RegionalSettings saved = settings;
  settings.ansiCodePage = 1250;
  setProcessRegionalSettings(settings);
  // E8 must be followed by a continuation byte in UTF-8 and ED is not one, so the text is read as
  // 1250, where E8 ED 9A is "číš".
  EXPECT_EQ(displayText("near \"\xE8\xED\x9Alo\": syntax error"), "near \"číšlo\": syntax error");
  EXPECT_EQ(displayText("Databáze"), "Databáze");
  setProcessRegionalSettings(saved);
}

TEST(ErrorReportTest, GuardShowsAnEscapingErrorAsReportAndStopsIt) {
  gui::DialogAnswerer answerer;
  bool after = false;
  guarded([] { throw std::runtime_error("no such table: material"); });
  after = true;
  EXPECT_TRUE(after);
  // Nothing is thrown here: the box keeps its own caption and guarded() adds no second one.
  guarded([] { showErrorBox("Vybraná databáze nebyla nalezena."); });
  ASSERT_EQ(answerer.boxes.size(), 2u);
  EXPECT_EQ(answerer.boxes[0].caption, "error_report_test");
  EXPECT_EQ(answerer.boxes[0].text, "no such table: material.");
  EXPECT_EQ(answerer.boxes[0].icon, QMessageBox::Critical);
  EXPECT_EQ(answerer.boxes[1].caption, "Chyba.");
  EXPECT_EQ(answerer.boxes[1].text, "Vybraná databáze nebyla nalezena.");
  EXPECT_EQ(answerer.boxes[1].icon, QMessageBox::Critical);
}

}  // namespace
}  // namespace vx
