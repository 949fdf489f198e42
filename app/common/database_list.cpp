// The rules of the database list.
#include "app/common/database_list.h"

#include "platform/locale/code_page.h"
#include "platform/locale/regional_settings.h"

namespace vx {

// Carries database names between the server's ANSI bytes and a combo box's UTF-16 text. Both
// directions use the same code page from processRegionalSettings(), which the round trip of a name
// depends on; the class turns the listing's calls into the control operations that a toolkit
// supplies.
std::u16string listDisplayName(const std::string& ansiName) {
  return ansiToUtf16(ansiName, processRegionalSettings().ansiCodePage);
}

std::string listServerName(const std::u16string& shown) {
  return utf16ToAnsi(shown, processRegionalSettings().ansiCodePage);
}

void DatabaseListControl::clearItems() {
  clearControlItems();
}

void DatabaseListControl::addItem(const std::string& ansiName) {
  appendControlItem(listDisplayName(ansiName));
}

void DatabaseListControl::setText(const std::string& ansiName) {
  const std::u16string text = listDisplayName(ansiName);
  // An empty list gives -1, and the test below then goes to the edit field without asking for an
  // item.
  const int last = controlItemCount() - 1;
  if (last >= 0 && controlItemText(last) == text)
    selectControlItem(last);
  else
    setControlEditText(text);
}

std::string DatabaseListControl::ansiText() const {
  return listServerName(controlEditText());
}

void DatabaseListControl::followStartUp(const ServerConnection& server) {
  setTypingAllowed(server.adoquerydb.Active());
}

}  // namespace vx
