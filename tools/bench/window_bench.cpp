// window-bench: the real window runs one export and exits, for timing it against the command line.
//
//   QT_QPA_PLATFORM=offscreen window-bench --udl FILE --schema FILE --database NAME --output FILE
//                                          [--no-pipeline]
// The window starts as the program does (connect, list), the database is chosen in its list,
// the save dialog answers with --output, and the export button is pressed. Exit code 0 when
// the run ended with the target written, 1 otherwise.
#include <QApplication>
#include <QFile>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "app/qt/Unit1.h"
#include "app/qt/save_dialog.h"

namespace {

// The save dialog, answered without being shown.
class FixedAnswer : public vx::SaveDialog {
 public:
  explicit FixedAnswer(QString path) : path_(std::move(path)) {}
  std::optional<QString> execute(QWidget*, const QString&, const QString&) override {
    return path_;
  }

 private:
  QString path_;
};

const char* option(int argc, char** argv, const char* name) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], name) == 0) return argv[i + 1];
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  const char* udl = option(argc, argv, "--udl");
  const char* schema = option(argc, argv, "--schema");
  const char* database = option(argc, argv, "--database");
  const char* output = option(argc, argv, "--output");
  if (!udl || !schema || !database || !output) {
    std::fprintf(stderr,
                 "usage: window-bench --udl FILE --schema FILE --database NAME --output FILE\n");
    return 2;
  }
  QApplication app(argc, argv);
  const std::string exeDir =
      QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString() + "/";
  vx::TForm1 form(vx::TForm1Files{exeDir, udl, schema},
                  std::make_unique<FixedAnswer>(QFile::decodeName(output)));
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--no-pipeline") == 0) form.exporter.setPipelined(false);
  form.show();
  form.dbcb->setText(database);  // an ASCII name reads the same in any code page
  bool done = false;
  QTimer::singleShot(0, &form, [&] {
    form.exportsqliteb->click();
    done = QFile::exists(QFile::decodeName(output));
    form.close();
  });
  app.exec();
  return done ? 0 : 1;
}
