// The database list control.
#include "app/database_combo_box.h"

#include <QCompleter>
#include <QLineEdit>

#include "platform/code_page.h"
#include "platform/regional_settings.h"

namespace vx {

namespace {

QString fromAnsi(const std::string& name) {
  return QString::fromStdString(ansiToUtf8(name, processRegionalSettings().ansiCodePage));
}

}  // namespace

DatabaseComboBox::DatabaseComboBox(QWidget* parent) : QComboBox(parent) {
  setEditable(true);
  // A typed name is used as it is; it never becomes a list item.
  setInsertPolicy(QComboBox::NoInsert);
  if (QCompleter* c = completer()) {
    c->setCompletionMode(QCompleter::InlineCompletion);
    c->setCaseSensitivity(Qt::CaseInsensitive);
  }
}

void DatabaseComboBox::clearItems() {
  clear();
}

void DatabaseComboBox::addItem(const std::string& name) {
  QComboBox::addItem(fromAnsi(name));
}

void DatabaseComboBox::setText(const std::string& name) {
  const QString text = fromAnsi(name);
  // The listing ends on its last row: select that item so the list opens there.
  const int last = count() - 1;
  if (last >= 0 && itemText(last) == text)
    setCurrentIndex(last);
  else
    setEditText(text);
}

std::string DatabaseComboBox::ansiText() const {
  return utf8ToAnsi(currentText().toStdString(), processRegionalSettings().ansiCodePage);
}

void DatabaseComboBox::setTypingAllowed(bool allowed) {
  if (QLineEdit* edit = lineEdit()) edit->setReadOnly(!allowed);
}

bool DatabaseComboBox::typingAllowed() const {
  const QLineEdit* edit = lineEdit();
  return edit && !edit->isReadOnly();
}

}  // namespace vx
