// The real save dialog: starts in the given folder with the proposed name, asks nothing.
#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include "app/qt/save_dialog.h"
#include "tests/gui/gui_support.h"

namespace vx {
namespace {

// Runs QtSaveDialog with Qt's own widgets and plays the user through a DialogAnswerer. execute
// blocks in the dialog's loop, so onDialog must be set beforehand; it notes what the dialog shows,
// then saves or cancels, and the checks follow once execute has returned.
TEST(SaveDialogTest, ProposesTheNameInTheFolderAndAcceptsAnExistingFileWithoutAsking) {
  gui::TempDir dir;
  const QString folder = QString::fromStdString(dir.path().string());
  QFile existing(folder + "/stary.db");
  // The chosen file has to exist already, or the final check that no overwrite question came up
  // would prove nothing.
  ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
  existing.close();

  QtSaveDialog sd1;
  sd1.extraOptions = QFileDialog::DontUseNativeDialog;
  gui::DialogAnswerer answerer;
  QString shownFolder, shownName, filter, suffix;
  answerer.onDialog = [&](QDialog& dialog) {
    auto* fileDialog = qobject_cast<QFileDialog*>(&dialog);
    // A dialog of another kind is left open here, and the answerer then rejects it.
    if (!fileDialog) return;
    shownFolder = fileDialog->directory().absolutePath();
    if (auto* edit = fileDialog->findChild<QLineEdit*>("fileNameEdit")) shownName = edit->text();
    filter = fileDialog->nameFilters().join(";");
    suffix = fileDialog->defaultSuffix();
    fileDialog->selectFile("stary.db");
    // The folder model loads in the background; the name field is what Save reads.
    if (auto* edit = fileDialog->findChild<QLineEdit*>("fileNameEdit")) edit->setText("stary.db");
    // The click accepts the dialog and hides it, so the answerer finds it no longer visible and
    // does not reject it.
    fileDialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Save)->click();
  };
  const std::optional<QString> chosen = sd1.execute(nullptr, folder, "vortamex.db");

  EXPECT_EQ(shownFolder, folder);
  EXPECT_EQ(shownName, "vortamex.db");
  EXPECT_TRUE(suffix.isEmpty());
  EXPECT_TRUE(filter.isEmpty() || filter == "All Files (*)") << filter.toStdString();
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(*chosen, folder + "/stary.db");
  EXPECT_TRUE(answerer.boxes.empty());  // no question about overwriting
}

TEST(SaveDialogTest, CancelGivesNothing) {
  gui::TempDir dir;
  QtSaveDialog sd1;
  sd1.extraOptions = QFileDialog::DontUseNativeDialog;
  gui::DialogAnswerer answerer;
  answerer.onDialog = [](QDialog& dialog) { dialog.reject(); };
  EXPECT_FALSE(sd1.execute(nullptr, QString::fromStdString(dir.path().string()), "x.db"));
}

}  // namespace
}  // namespace vx
