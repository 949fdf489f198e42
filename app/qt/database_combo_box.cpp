// The database list control.
#include "app/qt/database_combo_box.h"

#include <QCompleter>
#include <QLineEdit>

namespace vx {

// Gives the shared list rules in DatabaseListControl a Qt combo box to act on. The overrides
// translate between the UTF-16 strings of that base and QString, and hold no state beyond the
// widget's own.
DatabaseComboBox::DatabaseComboBox(QWidget* parent) : QComboBox(parent) {
  setEditable(true);
  // A typed name is used as it is; it never becomes a list item.
  setInsertPolicy(QComboBox::NoInsert);
  // The completer comes with the line edit, so setEditable has to run first.
  if (QCompleter* c = completer()) {
    c->setCompletionMode(QCompleter::InlineCompletion);
    c->setCaseSensitivity(Qt::CaseInsensitive);
  }
}

void DatabaseComboBox::clearControlItems() {
  clear();
}

void DatabaseComboBox::appendControlItem(const std::u16string& text) {
  // The qualification matters: the class brings in DatabaseListControl's addItem, which hides the
  // one of QComboBox.
  QComboBox::addItem(QString::fromStdU16String(text));
}

int DatabaseComboBox::controlItemCount() const {
  return count();
}

std::u16string DatabaseComboBox::controlItemText(int index) const {
  return itemText(index).toStdU16String();
}

void DatabaseComboBox::selectControlItem(int index) {
  setCurrentIndex(index);
}

void DatabaseComboBox::setControlEditText(const std::u16string& text) {
  setEditText(QString::fromStdU16String(text));
}

std::u16string DatabaseComboBox::controlEditText() const {
  return currentText().toStdU16String();
}

void DatabaseComboBox::setTypingAllowed(bool allowed) {
  // Read-only blocks typing but still lets the operator pick from the list.
  if (QLineEdit* edit = lineEdit()) edit->setReadOnly(!allowed);
}

bool DatabaseComboBox::typingAllowed() const {
  const QLineEdit* edit = lineEdit();
  return edit && !edit->isReadOnly();
}

}  // namespace vx
