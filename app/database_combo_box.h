// The database list: an editable combo box that the server listing fills with ANSI names.
#pragma once

#include <QComboBox>
#include <string>

#include "source/server_connection.h"

namespace vx {

// Shows the names converted from the workstation's ANSI code page and gives the edit text back
// in that code page, so a listed name reaches the server with exactly its own bytes.
class DatabaseComboBox : public QComboBox, public DatabaseList {
  Q_OBJECT

 public:
  explicit DatabaseComboBox(QWidget* parent = nullptr);

  void clearItems() override;
  void addItem(const std::string& name) override;
  void setText(const std::string& name) override;

  // The edit text in the ANSI code page.
  std::string ansiText() const;

  // An edit field that takes no typing: what the list offers after it could not be read.
  void setTypingAllowed(bool allowed);
  bool typingAllowed() const;
};

}  // namespace vx
