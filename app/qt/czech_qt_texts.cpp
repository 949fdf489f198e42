// Qt's own texts in Czech.
#include "app/qt/czech_qt_texts.h"

#include <QCoreApplication>
#include <QLibraryInfo>

namespace vx {

QString qtTranslationsFolder() {
  return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

std::unique_ptr<QTranslator> installCzechQtTexts(const QString& folder) {
  auto translator = std::make_unique<QTranslator>();
  // The file by its full name, not by QLocale: the user's locale must not pick another language.
  if (!translator->load(QStringLiteral("qtbase_cs"), folder)) return nullptr;
  if (!QCoreApplication::installTranslator(translator.get())) return nullptr;
  return translator;
}

}  // namespace vx
