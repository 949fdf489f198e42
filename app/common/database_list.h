// The rules of the database list dbcb, for every window toolkit's combo box.
#pragma once

#include <string>

#include "source/server_connection.h"

namespace vx {

// The listing fills the control through DatabaseList with ANSI names (the server's text in the
// workstation's ANSI code page); the control shows them as Unicode and gives its edit text back in
// that code page, so a listed name reaches the server with exactly its own bytes. A toolkit's
// combo box derives from this and supplies the control operations below, in UTF-16.
class DatabaseListControl : public DatabaseList {
 public:
  void clearItems() final;
  void addItem(const std::string& ansiName) final;
  // The listing ends on its last row and sets that row's name: the last item is selected when the
  // text is its own (so the list opens there); any other text goes into the edit field alone.
  void setText(const std::string& ansiName) final;

  // The edit text in the ANSI code page: what the export sends to the server.
  std::string ansiText() const;

  // After the start-up: the edit field takes typing only when the list could be read (the list
  // query is open); an empty list after a failed start takes none.
  void followStartUp(const ServerConnection& server);

  // An edit field that takes no typing.
  virtual void setTypingAllowed(bool allowed) = 0;
  virtual bool typingAllowed() const = 0;

 protected:
  virtual void clearControlItems() = 0;
  virtual void appendControlItem(const std::u16string& text) = 0;
  virtual int controlItemCount() const = 0;
  virtual std::u16string controlItemText(int index) const = 0;
  virtual void selectControlItem(int index) = 0;
  virtual void setControlEditText(const std::u16string& text) = 0;
  virtual std::u16string controlEditText() const = 0;
};

// A name of the server (ANSI) as the control shows it, and back.
std::u16string listDisplayName(const std::string& ansiName);
std::string listServerName(const std::u16string& shown);

}  // namespace vx
