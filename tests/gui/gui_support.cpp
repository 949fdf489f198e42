// Helpers of the widget tests.
#include "tests/gui/gui_support.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <cstdlib>
#include <stdexcept>

#include <gtest/gtest.h>

#include "platform/connect/data_link.h"

namespace vx::gui {

// Gives the widget tests their shared helpers: an application-wide event filter that answers modal
// dialogs, a temporary folder, and data-link files and ports that reach a server or miss one. A
// modal dialog's show event leads from eventFilter to an answer queued for the dialog's own loop;
// message boxes are recorded and clicked by button text, other dialogs go to onDialog. Dialogs are
// answered while a DialogAnswerer lives, so create it before the code that opens them.
DialogAnswerer::DialogAnswerer(QString answer) : answer_(std::move(answer)) {
  qApp->installEventFilter(this);
}

DialogAnswerer::~DialogAnswerer() {
  qApp->removeEventFilter(this);
}

bool DialogAnswerer::eventFilter(QObject* watched, QEvent* event) {
  auto* dialog = qobject_cast<QDialog*>(watched);
  // False lets the event carry on to the dialog, so the filter observes the show and does not
  // replace it.
  if (!dialog || event->type() != QEvent::Show || !dialog->isModal()) return false;
  if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
    answerBox(*box);
    return false;
  }
  // Queued: the dialog's own event loop has not started yet.
  QPointer<QDialog> shown = dialog;
  // The dialog is also the context object, so the call is dropped if the dialog is destroyed
  // first. The QPointer covers a dialog that onDialog itself deletes.
  QMetaObject::invokeMethod(
      dialog,
      [this, shown] {
        if (shown && onDialog) onDialog(*shown);
        if (shown && shown->isVisible()) shown->reject();
      },
      Qt::QueuedConnection);
  return false;
}

void DialogAnswerer::answerBox(QMessageBox& box) {
  Box shown{box.windowTitle(), box.text(), box.icon(), {}, {}};
  if (box.defaultButton()) shown.defaultButton = box.defaultButton()->text();
  QAbstractButton* chosen = nullptr;
  for (QAbstractButton* button : box.buttons()) {
    shown.buttons << button->text();
    if (!answer_.isEmpty() && button->text() == answer_) chosen = button;
  }
  if (!chosen && !answer_.isEmpty())
    ADD_FAILURE() << "no button " << answer_.toStdString() << " in: " << box.text().toStdString();
  // With an empty answer this is the normal choice; after the failure above it still closes the
  // box, so the test goes on instead of hanging. A box without buttons gives null here and is
  // rejected below.
  if (!chosen) chosen = box.buttons().value(0);
  boxes.push_back(shown);
  if (chosen)
    QMetaObject::invokeMethod(chosen, &QAbstractButton::click, Qt::QueuedConnection);
  else
    QMetaObject::invokeMethod(&box, &QDialog::reject, Qt::QueuedConnection);
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vx-gui-XXXXXX").string();
  // mkdtemp replaces the six X in place, so pattern holds the real folder name afterwards.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void writeTestDataLink(const std::string& path, int port, const std::string& password) {
  DataLink link;
  link.set("Provider", "SQLOLEDB.1");
  link.set("Data Source", "127.0.0.1," + std::to_string(port));
  link.set("User ID", kUser);
  link.set("Password", password);
  link.set("Persist Security Info", "True");
  link.set("Initial Catalog", "master");
  writeDataLinkFile(path, link);
}

int closedPort() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  // sin_port is still 0, so bind picks a free port and getsockname reads it back.
  if (s < 0 || bind(s, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    throw std::runtime_error("no free port");
  close(s);  // bound but never listening, and now closed: connections are refused
  return ntohs(addr.sin_port);
}

std::unique_ptr<SampleServer> startSampleServer(std::vector<std::string> extraArgs,
                                                std::string dataDir) {
  SampleServerOptions options;
  options.dataDir = std::move(dataDir);
  options.user = kUser;
  options.password = kPassword;
  options.extraArgs = std::move(extraArgs);
  return std::make_unique<SampleServer>(options);
}

std::string appBuildDir() {
  return std::string(VX_BINARY_DIR) + "/app/";
}

}  // namespace vx::gui
