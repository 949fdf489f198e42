// Error box, Error report and the texts they show.
#include "app/qt/error_report.h"

#include <QApplication>
#include <QMessageBox>
#include <string>

#include "app/common/error_text.h"

namespace vx {

QString applicationTitle(const QString& executablePath) {
  return QString::fromStdString(applicationTitle(std::string_view(executablePath.toStdString())));
}

QString applicationTitle() {
  return applicationTitle(QCoreApplication::applicationFilePath());
}

QString errorReportText(const QString& message) {
  return QString::fromStdU16String(errorReportText(std::u16string_view(message.toStdU16String())));
}

QString displayText(std::string_view bytes) {
  return QString::fromStdString(messageForDisplay(bytes));
}

QString exceptionMessage(const std::exception& e) {
  return displayText(e.what());
}

namespace {

void showBox(const QString& caption, const QString& text) {
  QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok,
                  QApplication::activeWindow());
  box.exec();
}

}  // namespace

void showErrorBox(const QString& text) {
  showBox(QStringLiteral("Chyba."), text);
}

void showErrorReport(const QString& message) {
  showBox(applicationTitle(), errorReportText(message));
}

void reportCurrentException() noexcept {
  try {
    showErrorReport(QString::fromStdString(currentExceptionMessage()));
  } catch (...) {
    // Showing the box itself failed (no memory); there is nothing left to show it with.
  }
}

}  // namespace vx
