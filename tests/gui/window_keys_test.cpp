// Return on a focused button of the window presses it, as in the Windows window.
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "app/qt/DataLinkDialog.h"
#include "app/qt/Unit1.h"
#include "tests/gui/gui_support.h"

namespace vx {
namespace {

// The window without a server (the two start-up boxes are answered), with Qt's own save dialog,
// counted each time it is shown and cancelled.
class WindowKeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string udl = dir.file("mssql.udl");
    gui::writeTestDataLink(udl, gui::closedPort());
    form = std::make_unique<TForm1>(TForm1Files{dir.path().string() + "/", udl, {}});
    static_cast<QtSaveDialog&>(*form->sd1).extraOptions = QFileDialog::DontUseNativeDialog;
    answerer.onDialog = [this](QDialog& dialog) {
      if (qobject_cast<QFileDialog*>(&dialog)) ++saveDialogs;
    };
    form->show();
  }

  gui::TempDir dir;
  gui::DialogAnswerer answerer;
  std::unique_ptr<TForm1> form;
  int saveDialogs = 0;
};

TEST_F(WindowKeysTest, ReturnOrEnterOnTheFocusedExportButtonAsksForTheTarget) {
  struct Case {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int dialogs;
  };
  const Case cases[] = {
      {Qt::Key_Return, Qt::NoModifier, 1},    {Qt::Key_Enter, Qt::KeypadModifier, 1},
      {Qt::Key_Return, Qt::ShiftModifier, 1}, {Qt::Key_Return, Qt::ControlModifier, 0},
      {Qt::Key_Return, Qt::AltModifier, 0},   {Qt::Key_Space, Qt::NoModifier, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QKeySequence(c.key | c.modifiers).toString().toStdString());
    saveDialogs = 0;
    form->exportsqliteb->setFocus();
    QTest::keyClick(form->exportsqliteb, c.key, c.modifiers);
    EXPECT_EQ(saveDialogs, c.dialogs);
  }
  // Return in the list is the list's own: no export.
  saveDialogs = 0;
  form->dbcb->setFocus();
  QTest::keyClick(form->dbcb->lineEdit(), Qt::Key_Return);
  EXPECT_EQ(saveDialogs, 0);
  EXPECT_EQ(answerer.boxes.size(), 2u) << "only the start-up's two boxes";
}

TEST_F(WindowKeysTest, ReturnOnTheFocusedSettingsButtonOpensTheEditor) {
  form->nastavitsqlb->setFocus();
  QTest::keyClick(form->nastavitsqlb, Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(form->dataLinkEditor(), nullptr);
  QTest::keyClick(form->nastavitsqlb, Qt::Key_Return);
  DataLinkDialog* editor = form->dataLinkEditor();
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(editor->isVisible());
  EXPECT_EQ(answerer.boxes.size(), 2u) << "only the start-up's two boxes";
}

}  // namespace
}  // namespace vx
