// Qt's own texts (standard buttons, the file dialog, edit menus) in Czech for the whole program.
#pragma once

#include <QString>
#include <QTranslator>
#include <memory>

namespace vx {

// Qt's folder of translation catalogues (Debian: qt6-translations-l10n fills it).
QString qtTranslationsFolder();

// Installs qtbase_cs.qm from folder into the application for as long as the result lives,
// whatever the user's locale: the program speaks Czech. Nothing when the catalogue is missing
// or unreadable; Qt then keeps its English texts and the program works as before.
std::unique_ptr<QTranslator> installCzechQtTexts(const QString& folder = qtTranslationsFolder());

}  // namespace vx
