// Qt's own texts in Czech, as the program installs them: box buttons and the save dialog.
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/qt/Unit1.h"
#include "app/qt/czech_qt_texts.h"
#include "app/qt/error_report.h"
#include "app/qt/save_dialog.h"
#include "tests/gui/gui_support.h"

namespace vx {
namespace {

// UTF-8, so a failure prints the texts.
std::vector<std::string> standardButtonTexts() {
  QMessageBox box(QMessageBox::Question, "c", "t",
                  QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::Yes | QMessageBox::No |
                      QMessageBox::Save | QMessageBox::Close);
  std::vector<std::string> texts;
  for (const QMessageBox::StandardButton b :
       {QMessageBox::Ok, QMessageBox::Cancel, QMessageBox::Yes, QMessageBox::No, QMessageBox::Save,
        QMessageBox::Close})
    texts.push_back(box.button(b)->text().toStdString());
  return texts;
}

TEST(CzechQtTextsTest, BoxButtonsAreCzechWhateverTheLocale) {
  // The user's locale is not asked: an English one gets Czech all the same.
  const QLocale saved;
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  {
    const auto czech = installCzechQtTexts();
    ASSERT_NE(czech, nullptr) << "qtbase_cs.qm in " << qtTranslationsFolder().toStdString();
    EXPECT_EQ(standardButtonTexts(),
              (std::vector<std::string>{"OK", "Zrušit", "&Ano", "&Ne", "Uložit", "Zavřít"}));

    // The window's own Error box and Error report, from a start without a server.
    gui::TempDir dir;
    const std::string udl = dir.file("mssql.udl");
    gui::writeTestDataLink(udl, gui::closedPort());
    gui::DialogAnswerer answerer;
    TForm1 form(TForm1Files{dir.path().string() + "/", udl, {}});
    ASSERT_EQ(answerer.boxes.size(), 2u);
    for (const auto& box : answerer.boxes) EXPECT_EQ(box.buttons, QStringList{"OK"});
  }
  // Gone with its owner: Qt's English again.
  EXPECT_EQ(standardButtonTexts().at(1), "Cancel");
  QLocale::setDefault(saved);
}

TEST(CzechQtTextsTest, QtsOwnSaveDialogIsCzech) {
  const auto czech = installCzechQtTexts();
  ASSERT_NE(czech, nullptr);
  gui::TempDir dir;
  QtSaveDialog sd1;
  sd1.extraOptions = QFileDialog::DontUseNativeDialog;
  gui::DialogAnswerer answerer;
  QString title, nameLabel, save, cancel;
  answerer.onDialog = [&](QDialog& dialog) {
    title = dialog.windowTitle();
    if (auto* label = dialog.findChild<QLabel*>("fileNameLabel")) nameLabel = label->text();
    auto* buttons = dialog.findChild<QDialogButtonBox*>();
    save = buttons->button(QDialogButtonBox::Save)->text();
    cancel = buttons->button(QDialogButtonBox::Cancel)->text();
  };
  EXPECT_EQ(sd1.execute(nullptr, QString::fromStdString(dir.path().string()), "vortamex.db"),
            std::nullopt);
  EXPECT_EQ(title, "Uložit jako");
  EXPECT_EQ(nameLabel, "Název &souboru:");
  EXPECT_EQ(save, "&Uložit");
  EXPECT_EQ(cancel, "Zrušit");
}

TEST(CzechQtTextsTest, WithoutTheCatalogueQtKeepsItsEnglishTexts) {
  gui::TempDir empty;
  EXPECT_EQ(installCzechQtTexts(QString::fromStdString(empty.path().string())), nullptr);
  EXPECT_EQ(standardButtonTexts(),
            (std::vector<std::string>{"OK", "Cancel", "&Yes", "&No", "Save", "Close"}));
}

}  // namespace
}  // namespace vx
