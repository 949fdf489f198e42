// Error box, Error report and the texts they show.
#include "app/error_report.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QStringDecoder>
#include <string>

#include "platform/code_page.h"
#include "platform/regional_settings.h"

namespace vx {

// Turns errors into modal boxes with readable text. An exception's bytes pass through displayText,
// which settles their encoding, then errorReportText, which settles the final period, and showBox
// displays the result under the program's title. showErrorBox skips the punctuation step and uses
// a fixed caption. reportCurrentException picks the message by rethrowing, so it needs an
// exception being handled.
QString applicationTitle(const QString& executablePath) {
  QString name = QFileInfo(executablePath).fileName();
  const qsizetype dot = name.indexOf(u'.');
  if (dot >= 0) name.truncate(dot);
  // The first character keeps its case: "/opt/MyTool.v2.exe" is cut to "MyTool" and becomes
  // "Mytool".
  if (name.size() > 1) name = name.left(1) + name.mid(1).toLower();
  return name;
}

QString applicationTitle() {
  return applicationTitle(QCoreApplication::applicationFilePath());
}

QString errorReportText(const QString& message) {
  // A period is code 46, so "Konec." stays as it is, and so does a text ending in "!" (33) or a
  // space (32).
  if (message.isEmpty() || message.back().unicode() <= 46) return message;
  return message + u'.';
}

QString displayText(std::string_view bytes) {
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
  // The error flag is meaningful only after the conversion above has run; Stateless makes a
  // sequence cut off at the end count as an error too.
  if (!utf8.hasError()) return text;
  try {
    return QString::fromStdString(ansiToUtf8(bytes, processRegionalSettings().ansiCodePage));
  } catch (...) {
    return text;  // an unsupported code page: the replacement characters will do
  }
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
    try {
      throw;
    } catch (const std::exception& e) {
      showErrorReport(exceptionMessage(e));
    } catch (...) {
      showErrorReport(QStringLiteral("Neznámá chyba"));
    }
  } catch (...) {
    // Showing the box itself failed (no memory); there is nothing left to show it with.
  }
}

}  // namespace vx
