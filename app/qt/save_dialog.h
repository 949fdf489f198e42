// The save-file dialog for the target file, behind an interface a test can answer.
#pragma once

#include <QFileDialog>
#include <QString>
#include <optional>

namespace vx {

class SaveDialog {
 public:
  virtual ~SaveDialog() = default;
  // Shows the dialog in initialDir proposing proposedName; the full chosen path, or nothing
  // when the operator cancels.
  virtual std::optional<QString> execute(QWidget* parent, const QString& initialDir,
                                         const QString& proposedName) = 0;
};

// A QFileDialog with no filter, no default suffix and no question before an existing file is
// accepted (the export deletes it itself).
class QtSaveDialog : public SaveDialog {
 public:
  std::optional<QString> execute(QWidget* parent, const QString& initialDir,
                                 const QString& proposedName) override;

  // Added to the dialog's options; tests ask for Qt's own dialog here.
  QFileDialog::Options extraOptions;
};

}  // namespace vx
