// The database list: an editable combo box that the server listing fills with ANSI names.
#pragma once

#include <QComboBox>
#include <string>

#include "app/common/database_list.h"

namespace vx {

// The rules of the list (ANSI names shown as Unicode, the last name selected, typing only after
// a good start) are DatabaseListControl's; this is their Qt control.
class DatabaseComboBox : public QComboBox, public DatabaseListControl {
  Q_OBJECT

 public:
  explicit DatabaseComboBox(QWidget* parent = nullptr);

  using DatabaseListControl::addItem;

  void setTypingAllowed(bool allowed) override;
  bool typingAllowed() const override;

 protected:
  void clearControlItems() override;
  void appendControlItem(const std::u16string& text) override;
  int controlItemCount() const override;
  std::u16string controlItemText(int index) const override;
  void selectControlItem(int index) override;
  void setControlEditText(const std::u16string& text) override;
  std::u16string controlEditText() const override;
};

}  // namespace vx
