// vortamex2sqlite: the window program.
#include <QFile>
#include <string>

#include "app/qt/Unit1.h"
#include "app/qt/czech_qt_texts.h"
#include "app/qt/error_report.h"
#include "app/qt/reporting_application.h"

int main(int argc, char** argv) {
  // QApplication runs setlocale(LC_ALL, ""), which the regional settings are read from.
  vx::ReportingApplication app(argc, argv);
  QApplication::setApplicationName(vx::applicationTitle());
  // Without the catalogue Qt's boxes and dialogs stay English; the program works all the same.
  const auto czechQtTexts = vx::installCzechQtTexts();
  const std::string exeDir =
      QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString() + "/";
  vx::TForm1 Form1(vx::TForm1Files{exeDir, {}, {}});
  QApplication::setWindowIcon(Form1.windowIcon());
  Form1.show();
  return app.exec();
}
