// Helpers of the widget tests: modal dialogs answered, a sample server with a data-link file.
#pragma once

#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/sample_server.h"

class QDialog;

namespace vx::gui {

// Answers every modal dialog as it is shown, with no clock: a message box is recorded and its
// button of the text `answer` (its first when `answer` is empty or missing, which fails the
// test) clicked; another dialog goes to onDialog, and is rejected when onDialog is missing or
// leaves it open. Both happen just after the show, in the dialog's own event loop.
class DialogAnswerer : public QObject {
 public:
  struct Box {
    QString caption;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;  // in the box's role order
    QString defaultButton;
  };

  explicit DialogAnswerer(QString answer = {});
  ~DialogAnswerer() override;

  std::vector<Box> boxes;
  std::function<void(QDialog&)> onDialog;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void answerBox(QMessageBox& box);

  QString answer_;
};

// A folder under the temporary directory, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

inline constexpr const char* kUser = "sa";
inline constexpr const char* kPassword = "Vx-Test-Pa55!";

// Writes a data-link file that reaches 127.0.0.1 at port with the test login.
void writeTestDataLink(const std::string& path, int port, const std::string& password = kPassword);

// A loopback port with nothing listening on it.
int closedPort();

// The sample server on the shipped sample databases (or those of dataDir), optionally with
// extra options.
std::unique_ptr<SampleServer> startSampleServer(std::vector<std::string> extraArgs = {},
                                                std::string dataDir = VX_SAMPLE_DATA_DIR);

// Folder of the built program (with schema.sql), ending in '/'.
std::string appBuildDir();

}  // namespace vx::gui
