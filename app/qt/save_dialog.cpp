// The target file dialog.
#include "app/qt/save_dialog.h"

namespace vx {

// Runs a modal Qt file dialog built afresh for each call; AnyFile lets the operator name a file
// that does not exist yet. Cancelling and accepting with nothing selected both give nullopt,
// indistinguishable to the caller.
std::optional<QString> QtSaveDialog::execute(QWidget* parent, const QString& initialDir,
                                             const QString& proposedName) {
  QFileDialog dialog(parent);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setOptions(QFileDialog::DontConfirmOverwrite | extraOptions);
  dialog.setDirectory(initialDir);
  dialog.selectFile(proposedName);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty()) return std::nullopt;
  return files.first();
}

}  // namespace vx
