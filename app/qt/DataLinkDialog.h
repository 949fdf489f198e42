// The connection settings editor: the data-link file beside the executable, in Czech.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "platform/connect/init_string.h"

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace vx {

// The question OK asks before a password is left out of the file, and its two answers.
inline constexpr const char* kSavePasswordQuestion =
    "Heslo nebude uloženo, protože není zaškrtnuto „Povolit uložení hesla“. Program se pak bude "
    "k serveru přihlašovat bez hesla a server přihlášení odmítne.\n\nChcete heslo uložit?";
inline constexpr const char* kSavePasswordAnswer = "Uložit heslo";
inline constexpr const char* kDropPasswordAnswer = "Neukládat";

// Edits the server, the login, the password and its saving, and the database of a data-link
// file. OK writes the file in the platform's format (readable by its owner only), keeping the
// properties the dialog does not show; Cancel writes nothing. A missing file starts from
// Provider=SQLOLEDB.1. OK with a password whose saving is not allowed first asks whether to save
// it (kSavePasswordQuestion): the next connect would go without it.
class DataLinkDialog : public QDialog {
  Q_OBJECT

 public:
  explicit DataLinkDialog(std::string path, QWidget* parent = nullptr);

  // The properties as entered. The password is left out unless its saving is allowed or
  // forConnecting asks for it (the test and the list need it; the file does not).
  DataLink edited(bool forConnecting) const;

  // Connects with the entered settings on a connection of its own and fills the database list.
  void loadDatabases();
  // Connects with the entered settings and says whether that worked.
  void testConnection();

  void accept() override;

  QLineEdit* server;
  QRadioButton* windowsLogin;
  QRadioButton* sqlServerLogin;
  QLineEdit* userName;
  QLineEdit* password;
  QCheckBox* allowSaving;
  QComboBox* database;
  QPushButton* listDatabases;
  QPushButton* testButton;
  QDialogButtonBox* buttons;

 private:
  void loadFile();
  void updateLoginFields();
  // Ticks "Povolit uložení hesla" when the operator chooses to save the password.
  void askToSavePassword();

  std::string path_;
  DataLink link_;
};

// The database names of the server a data link reaches, in the server's order, as UTF-8.
// Throws the data-access layer's error when it cannot connect or list.
std::vector<std::string> serverDatabases(const DataLink& link);

}  // namespace vx
