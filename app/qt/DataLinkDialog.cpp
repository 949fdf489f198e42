// The connection settings editor.
#include "app/qt/DataLinkDialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <filesystem>
#include <string_view>

#include "app/qt/error_report.h"
#include "platform/base/ascii_case.h"
#include "platform/connect/data_link.h"
#include "platform/locale/code_page.h"
#include "platform/locale/regional_settings.h"
#include "platform/odbc/ado.h"

namespace vx {

namespace {

// Edits the data-link file at path_ in a dialog. loadFile reads it into link_ and fills the
// fields; edited() goes the other way, laying the fields over a copy of link_. The database list,
// the connection test and OK all take their settings from edited(), the first two with the
// password included, OK with the password only as the check box allows. link_ itself stays as
// loaded, so a failed attempt can be repeated from the same starting point.
constexpr const char* kDataSource = "Data Source";
constexpr const char* kIntegrated = "Integrated Security";
constexpr const char* kUser = "User ID";
constexpr const char* kPassword = "Password";
constexpr const char* kPersist = "Persist Security Info";
constexpr const char* kCatalog = "Initial Catalog";

// A missing value counts as false; "True" and "yes" match in any letter case.
bool isTrue(const std::optional<std::string>& value) {
  return value &&
         (equalsIgnoreCase(*value, "True") || equalsIgnoreCase(*value, "yes") || *value == "1");
}

// A value the reader refuses shows as a SQL Server login, so OK keeps the user name and
// password instead of erasing them.
bool integratedLogin(const std::optional<std::string>& value) {
  return value && isIntegratedLogin(*value);
}

// A missing keyword shows as an empty field, the counterpart of setOrErase, which removes the
// keyword when the field is empty.
QString text(const DataLink& link, const char* keyword) {
  return QString::fromStdString(link.get(keyword).value_or(std::string()));
}

void setOrErase(DataLink& link, const char* keyword, const QString& value) {
  if (value.isEmpty())
    link.erase(keyword);
  else
    link.set(keyword, value.toStdString());
}

// A connection of the dialog's own, so the window's session is never touched.
void openConnection(TADOConnection& connection, const DataLink& link) {
  connection.setConnectionString(serializeInitString(link));
  connection.Open();
}

void showInformation(QWidget* parent, const QString& caption, const QString& text) {
  QMessageBox box(QMessageBox::Information, caption, text, QMessageBox::Ok, parent);
  box.exec();
}

void showFailure(QWidget* parent, const QString& caption, const QString& text) {
  QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, parent);
  box.exec();
}

}  // namespace

// Returns the names in UTF-8, ready for the combo box. Errors of the connection or the query pass
// to the caller, and the local objects are destroyed on that way too.
std::vector<std::string> serverDatabases(const DataLink& link) {
  TADOConnection connection("DataLinkDialog");
  openConnection(connection, link);
  TADOQuery query(connection, "databases");
  query.addSQL("SELECT name FROM sys.databases");
  query.Open();
  query.First();
  const int codePage = processRegionalSettings().ansiCodePage;
  std::vector<std::string> names;
  // The count is read once, before the first step; zero leaves the list empty without reading a
  // field.
  for (std::int64_t i = 0, n = query.RecordCount(); i < n; ++i) {
    names.push_back(ansiToUtf8(query.fieldTextAt(0), codePage));
    query.Next();
  }
  return names;
}

DataLinkDialog::DataLinkDialog(std::string path, QWidget* parent)
    : QDialog(parent), path_(std::move(path)) {
  setWindowTitle(QStringLiteral("Vlastnosti propojení dat"));

  server = new QLineEdit;
  windowsLogin = new QRadioButton(QStringLiteral("Použít integrované zabezpečení systému Windows"));
  sqlServerLogin = new QRadioButton(QStringLiteral("Použít konkrétní uživatelské jméno a heslo:"));
  auto* loginGroup = new QButtonGroup(this);
  loginGroup->addButton(windowsLogin);
  loginGroup->addButton(sqlServerLogin);
  userName = new QLineEdit;
  password = new QLineEdit;
  password->setEchoMode(QLineEdit::Password);
  allowSaving = new QCheckBox(QStringLiteral("Povolit uložení hesla"));
  database = new QComboBox;
  database->setEditable(true);
  database->setInsertPolicy(QComboBox::NoInsert);
  database->setMinimumWidth(220);
  listDatabases = new QPushButton(QStringLiteral("Načíst seznam"));
  testButton = new QPushButton(QStringLiteral("Otestovat připojení"));
  buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Storno"));

  auto* serverBox = new QGroupBox(QStringLiteral("1. Zadejte název serveru:"));
  auto* serverLayout = new QVBoxLayout(serverBox);
  serverLayout->addWidget(server);

  auto* loginBox = new QGroupBox(QStringLiteral("2. Zadejte údaje pro přihlášení k serveru:"));
  auto* loginLayout = new QVBoxLayout(loginBox);
  loginLayout->addWidget(windowsLogin);
  loginLayout->addWidget(sqlServerLogin);
  auto* credentials = new QFormLayout;
  credentials->setContentsMargins(20, 0, 0, 0);
  credentials->addRow(QStringLiteral("Uživatelské jméno:"), userName);
  credentials->addRow(QStringLiteral("Heslo:"), password);
  credentials->addRow(QString(), allowSaving);
  loginLayout->addLayout(credentials);

  auto* databaseBox = new QGroupBox(QStringLiteral("3. Vyberte databázi na serveru:"));
  auto* databaseLayout = new QHBoxLayout(databaseBox);
  databaseLayout->addWidget(database, 1);
  databaseLayout->addWidget(listDatabases);

  auto* testRow = new QHBoxLayout;
  testRow->addStretch(1);
  testRow->addWidget(testButton);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(serverBox);
  layout->addWidget(loginBox);
  layout->addWidget(databaseBox);
  layout->addLayout(testRow);
  layout->addWidget(buttons);

  // The group lets only one of the two buttons be checked, so a change of either choice toggles
  // windowsLogin and one connection is enough.
  connect(windowsLogin, &QRadioButton::toggled, this, [this] { updateLoginFields(); });
  connect(listDatabases, &QPushButton::clicked, this,
          [this] { guarded([this] { loadDatabases(); }); });
  connect(testButton, &QPushButton::clicked, this,
          [this] { guarded([this] { testConnection(); }); });
  connect(buttons, &QDialogButtonBox::accepted, this, &DataLinkDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &DataLinkDialog::reject);

  // Comes last because it fills the widgets created above.
  loadFile();
}

void DataLinkDialog::loadFile() {
  // With the error code, exists() returns false instead of throwing when the path cannot be
  // examined, and the dialog then starts from an empty link.
  std::error_code ec;
  if (std::filesystem::exists(path_, ec)) {
    try {
      link_ = readDataLink(path_);
    } catch (const std::exception& e) {
      // The operator can still write a good file from here.
      showErrorBox(exceptionMessage(e));
      link_ = DataLink{};
    }
  }
  // Covers a new file, an unreadable one and one with an empty provider; a provider already named
  // in the file is kept.
  if (!link_.get("Provider") || link_.get("Provider")->empty()) link_.set("Provider", "SQLOLEDB.1");

  server->setText(text(link_, kDataSource));
  const bool integrated = integratedLogin(link_.get(kIntegrated));
  windowsLogin->setChecked(integrated);
  sqlServerLogin->setChecked(!integrated);
  userName->setText(text(link_, kUser));
  password->setText(text(link_, kPassword));
  allowSaving->setChecked(isTrue(link_.get(kPersist)));
  database->setEditText(text(link_, kCatalog));
  // toggled is sent only on a change: for a SQL Server login windowsLogin was unchecked from the
  // start and sends nothing, so the fields are set here directly.
  updateLoginFields();
}

void DataLinkDialog::updateLoginFields() {
  const bool own = !windowsLogin->isChecked();
  userName->setEnabled(own);
  password->setEnabled(own);
  allowSaving->setEnabled(own);
}

DataLink DataLinkDialog::edited(bool forConnecting) const {
  // Starting from the loaded link keeps the keywords that the dialog has no field for.
  DataLink link = link_;
  setOrErase(link, kDataSource, server->text());
  if (windowsLogin->isChecked()) {
    link.set(kIntegrated, "SSPI");
    // Only the link loses the name and password; the disabled fields keep their text, so switching
    // back to the SQL Server login before closing restores them.
    link.erase(kUser);
    link.erase(kPassword);
  } else {
    // A leftover value here could still ask for the Windows login beside the user name.
    link.erase(kIntegrated);
    link.set(kUser, userName->text().toStdString());
    // With the box unticked, edited(true) still carries the typed password, so listing and testing
    // work, while edited(false) erases it and the file never receives it.
    if (forConnecting || allowSaving->isChecked())
      link.set(kPassword, password->text().toStdString());
    else
      link.erase(kPassword);
  }
  link.set(kPersist, allowSaving->isChecked() ? "True" : "False");
  setOrErase(link, kCatalog, database->currentText());
  return link;
}

void DataLinkDialog::loadDatabases() {
  // Kept because clear() empties the edit field and the first item added to an empty combo box
  // becomes its current text; without the restore below, the operator's choice would turn into the
  // first database listed.
  const QString typed = database->currentText();
  std::vector<std::string> names;
  try {
    names = serverDatabases(edited(true));
  } catch (const std::exception& e) {
    showFailure(this, windowTitle(),
                QStringLiteral("Seznam databází se nepodařilo načíst: ") + exceptionMessage(e));
    return;
  }
  // Reached only once all the names have been read, so a failed listing leaves the old items in
  // place.
  database->clear();
  for (const std::string& name : names) database->addItem(QString::fromStdString(name));
  database->setEditText(typed);
}

void DataLinkDialog::testConnection() {
  try {
    // Lives only inside the try block, so the trial connection is already destroyed when the
    // success message appears.
    TADOConnection connection("DataLinkDialog");
    openConnection(connection, edited(true));
  } catch (const std::exception& e) {
    showFailure(this, windowTitle(),
                QStringLiteral("Test připojení se nezdařil: ") + exceptionMessage(e));
    return;
  }
  showInformation(this, windowTitle(), QStringLiteral("Test připojení proběhl úspěšně."));
}

void DataLinkDialog::accept() {
  try {
    writeDataLinkFile(path_, edited(false));
  } catch (const std::exception& e) {
    // The file is unchanged; the operator may correct the entry and try again.
    showErrorBox(exceptionMessage(e));
    // Returning before QDialog::accept() keeps the dialog open with the entries as typed.
    return;
  }
  QDialog::accept();
}

}  // namespace vx
