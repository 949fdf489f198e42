// The connection-settings file written on the settings button's first use.
#include "app/common/settings_file.h"

#include <exception>

#include "platform/connect/data_link.h"
#include "platform/os/files.h"

namespace vx {

// Creates the connection-settings file with default properties when it is needed.
// prepareSettingsFile passes the DataLink built here to createDataLinkFile and turns a
// std::exception from it into the text of the Error box.
DataLink newSettingsDataLink() {
  DataLink link;
  link.properties = {{"Provider", "SQLOLEDB.1"},
                     {"Integrated Security", "SSPI"},
                     {"Persist Security Info", "False"}};
  return link;
}

std::optional<std::string> prepareSettingsFile(const std::string& folder) {
  try {
    // The two parts are joined as they are, so folder has to bring its own separator.
    createDataLinkFile(folder + kSettingsFileName, newSettingsDataLink());
    return std::nullopt;
  } catch (const std::exception& e) {
    return "Soubor nastavení připojení " + std::string(kSettingsFileName) +
           " nelze vytvořit ve složce programu " + folder + " (" + e.what() +
           ").\nUmístěte program do složky, do které smíte zapisovat, a spusťte ho odtud.";
  }
}

}  // namespace vx
