// The connection settings editor: the file it writes, what it keeps, the list and the test.
#include <sys/stat.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "app/qt/DataLinkDialog.h"
#include "platform/connect/data_link.h"
#include "tests/gui/gui_support.h"

namespace vx {
namespace {

// Drives the data link editor through its widgets and checks the file that OK leaves behind. Most
// tests write a DataLink as the starting file, build a DataLinkDialog on that path, set widgets,
// click a button and read the file back with readDataLink(). The dialogs are not run with exec():
// a click is handled before click() returns, so result and file can be checked on the next line.
// Message boxes raised meanwhile go to a DialogAnswerer, which is created before the click and
// records them for the assertions.
std::string bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The path names a file that does not exist until writeStart() or OK creates it, so a test chooses
// whether the dialog starts from a file or from its defaults. GoogleTest builds a new fixture for
// each test, so neither files nor recorded boxes carry over.
class DataLinkDialogTest : public ::testing::Test {
 protected:
  void writeStart(const DataLink& link) { writeDataLinkFile(path, link); }

  void press(QDialogButtonBox::StandardButton which, DataLinkDialog& dialog) {
    dialog.buttons->button(which)->click();
  }

  gui::TempDir dir;
  // Initialised from dir, so it must stay declared after it: members are initialised in
  // declaration order.
  std::string path = dir.file("mssql.udl");
  gui::DialogAnswerer answerer;
};

TEST_F(DataLinkDialogTest, OkWritesTheEnteredSettingsOwnerOnlyAndKeepsUnknownKeys) {
  DataLink start;
  start.set("Provider", "SQLOLEDB.1");
  // No widget is touched for this key or for Provider; both have to come through the rewrite
  // unchanged.
  start.set("Auto Translate", "False");
  start.set("Data Source", "stary-server");
  writeStart(start);

  DataLinkDialog dialog(path);
  EXPECT_EQ(dialog.server->text(), "stary-server");
  dialog.server->setText("127.0.0.1,14330");
  dialog.sqlServerLogin->setChecked(true);
  dialog.userName->setText("sa");
  // The semicolon separates settings and the quotes delimit values in a connection string, so this
  // password comes back intact only if the writer quotes it and the reader undoes that.
  dialog.password->setText("Heslo;\"s' uvozovkami");
  // Ticked before OK, so the question about an unsaved password is not raised and the list of
  // boxes stays empty.
  dialog.allowSaving->setChecked(true);
  dialog.database->setEditText("servis 2019-b");
  press(QDialogButtonBox::Ok, dialog);

  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  const DataLink written = readDataLink(path);
  EXPECT_EQ(written.get("Provider"), "SQLOLEDB.1");
  EXPECT_EQ(written.get("Auto Translate"), "False");
  EXPECT_EQ(written.get("Data Source"), "127.0.0.1,14330");
  EXPECT_EQ(written.get("User ID"), "sa");
  EXPECT_EQ(written.get("Password"), "Heslo;\"s' uvozovkami");
  EXPECT_EQ(written.get("Persist Security Info"), "True");
  EXPECT_EQ(written.get("Initial Catalog"), "servis 2019-b");
  EXPECT_NO_THROW(readDataLinkFile(path));

  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // The mask drops the file type bits. The file now holds a password, so only its owner may read
  // or write it.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_TRUE(answerer.boxes.empty());
}

TEST_F(DataLinkDialogTest, LoginChoiceDecidesWhatIsWritten) {
  // In the expected values nullopt means that the key is absent from the written file, which
  // differs from a key with an empty value.
  struct Case {
    const char* name;
    bool windows;
    bool allowSaving;
    std::optional<std::string> integrated, user, password, persist;
  };
  const Case cases[] = {
      {"password not saved", false, false, std::nullopt, "sa", std::nullopt, "False"},
      {"password saved", false, true, std::nullopt, "sa", "tajne", "True"},
      {"windows login", true, false, "SSPI", std::nullopt, std::nullopt, "False"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DataLink start;
    // The file starts with a complete saved login, so a case that expects no key proves that OK
    // removes the old one. With "password not saved", neither the typed "tajne" nor the earlier
    // "stare" may remain.
    start.set("Provider", "SQLOLEDB.1");
    start.set("User ID", "sa");
    start.set("Password", "stare");
    start.set("Persist Security Info", "True");
    writeStart(start);

    DataLinkDialog dialog(path);
    EXPECT_EQ(dialog.password->text(), "stare");
    (c.windows ? dialog.windowsLogin : dialog.sqlServerLogin)->setChecked(true);
    // The fields follow the radio button at once, before OK is pressed.
    EXPECT_EQ(dialog.userName->isEnabled(), !c.windows);
    // setText() also works on a disabled field, so the Windows case has a typed password too and
    // must still write none.
    dialog.password->setText("tajne");
    dialog.allowSaving->setChecked(c.allowSaving);
    press(QDialogButtonBox::Ok, dialog);

    const DataLink written = readDataLink(path);
    EXPECT_EQ(written.get("Integrated Security"), c.integrated);
    EXPECT_EQ(written.get("User ID"), c.user);
    EXPECT_EQ(written.get("Password"), c.password);
    EXPECT_EQ(written.get("Persist Security Info"), c.persist);
  }
}

// The editor reads "Integrated Security" as the connection does, and OK without a change keeps
// the login the file had.
TEST_F(DataLinkDialogTest, IntegratedSecurityIsReadAsTheConnectionReadsIt) {
  struct Case {
    std::optional<std::string> value;
    bool windows;
  };
  // Letter case and surrounding spaces do not matter: " True " selects the Windows login and " NO
  // " the server login. An empty value and a missing key both mean the server login.
  const Case cases[] = {
      {"SSPI", true},        {"sspi", true},   {" True ", true}, {"yes", true},
      {"False", false},      {"no", false},    {" NO ", false},  {"", false},
      {std::nullopt, false}, {"mozna", false},  // refused by the connection: the user name and
                                                // password are kept
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.value_or("(none)"));
    DataLink start;
    start.set("Provider", "SQLOLEDB.1");
    start.set("Data Source", "server");
    // A case with nullopt leaves the key out altogether, while "" writes it with an empty value.
    if (c.value) start.set("Integrated Security", *c.value);
    start.set("User ID", "sa");
    start.set("Password", "stare");
    start.set("Persist Security Info", "True");
    writeStart(start);
    // A missing value also compares unequal to "mozna", so that case is checked against the
    // connection as well.
    if (c.value != "mozna") {  // the connection's own reading of the same file
      const std::string odbc = dataLinkToOdbc(start, "").connectionString;
      EXPECT_EQ(odbc.find("Trusted_Connection=Yes") != std::string::npos, c.windows);
    }

    DataLinkDialog dialog(path);
    EXPECT_EQ(dialog.windowsLogin->isChecked(), c.windows);
    EXPECT_EQ(dialog.sqlServerLogin->isChecked(), !c.windows);
    EXPECT_EQ(dialog.userName->isEnabled(), !c.windows);
    press(QDialogButtonBox::Ok, dialog);

    const DataLink written = readDataLink(path);
    if (c.windows) {
      // OK writes one spelling whatever was read: "yes" and " True " both become "SSPI". For the
      // server login the key is removed, even where the file said "False".
      EXPECT_EQ(written.get("Integrated Security"), "SSPI");
      EXPECT_EQ(written.get("User ID"), std::nullopt);
    } else {
      EXPECT_EQ(written.get("Integrated Security"), std::nullopt);
      EXPECT_EQ(written.get("User ID"), "sa");
      EXPECT_EQ(written.get("Password"), "stare");
    }
    EXPECT_NO_THROW(readDataLinkFile(path));
  }
  EXPECT_TRUE(answerer.boxes.empty());
}

// Cancel is tried twice: without a file, where none may appear, and over an existing one. The
// second pass compares raw bytes, so even a rewrite with equal settings would be noticed.
TEST_F(DataLinkDialogTest, CancelWritesNothing) {
  {
    DataLinkDialog dialog(path);  // no file yet: the defaults
    dialog.server->setText("jiny");
    press(QDialogButtonBox::Cancel, dialog);
    EXPECT_FALSE(std::filesystem::exists(path));
  }
  DataLink start;
  start.set("Provider", "SQLOLEDB");
  start.set("Data Source", "puvodni");
  writeStart(start);
  const std::string before = bytes(path);
  DataLinkDialog dialog(path);
  dialog.server->setText("jiny");
  press(QDialogButtonBox::Cancel, dialog);
  EXPECT_EQ(bytes(path), before);
}

// OK is pressed with nothing entered. The file is still created, and the empty password field
// yields no Password key rather than an empty value.
TEST_F(DataLinkDialogTest, MissingFileStartsFromTheDefaultProvider) {
  DataLinkDialog dialog(path);
  EXPECT_EQ(dialog.server->text(), "");
  EXPECT_TRUE(dialog.sqlServerLogin->isChecked());
  EXPECT_FALSE(dialog.allowSaving->isChecked());
  press(QDialogButtonBox::Ok, dialog);
  const DataLink written = readDataLink(path);
  EXPECT_EQ(written.get("Provider"), "SQLOLEDB.1");
  EXPECT_EQ(written.get("Password"), std::nullopt);
}

TEST_F(DataLinkDialogTest, ListsTheServersDatabasesAndTestsTheConnection) {
  auto server = gui::startSampleServer();
  DataLinkDialog dialog(path);
  dialog.server->setText(QString("127.0.0.1,%1").arg(server->port()));
  dialog.userName->setText(gui::kUser);
  dialog.password->setText(gui::kPassword);

  dialog.listDatabases->click();
  // A lower bound, so the sample server may gain databases without breaking the test. The
  // assertion also stops the test before an empty list is indexed.
  ASSERT_GE(dialog.database->count(), 5);
  EXPECT_EQ(dialog.database->itemText(0), "master");
  EXPECT_NE(dialog.database->findText("servis 2019-b"), -1);

  // Three boxes are expected, in this order: the good login, the wrong password, then the listing
  // from a closed port. The successful listing above adds none, which the exact count below
  // confirms.
  dialog.testButton->click();
  dialog.password->setText("spatne-heslo");
  dialog.testButton->click();
  dialog.server->setText(QString("127.0.0.1,%1").arg(gui::closedPort()));
  dialog.listDatabases->click();

  ASSERT_EQ(answerer.boxes.size(), 3u);
  EXPECT_EQ(answerer.boxes[0].text, "Test připojení proběhl úspěšně.");
  EXPECT_EQ(answerer.boxes[0].icon, QMessageBox::Information);
  EXPECT_TRUE(answerer.boxes[1].text.startsWith("Test připojení se nezdařil: "));
  // The prefix alone is not enough: a longer text shows that a reason follows it.
  EXPECT_GT(answerer.boxes[1].text.size(), QString("Test připojení se nezdařil: ").size());
  EXPECT_EQ(answerer.boxes[1].icon, QMessageBox::Critical);
  EXPECT_TRUE(answerer.boxes[2].text.startsWith("Seznam databází se nepodařilo načíst: "));
  // A failure text may carry the driver's own words, so each box is searched for both the wrong
  // and the right password.
  for (const auto& box : answerer.boxes) {
    EXPECT_FALSE(box.text.contains("spatne-heslo")) << box.text.toStdString();
    EXPECT_FALSE(box.text.contains(gui::kPassword)) << box.text.toStdString();
  }
  EXPECT_FALSE(std::filesystem::exists(path));  // trying settings writes nothing
}

// Uses no fixture because each case needs its own answerer, prepared with the button to press, and
// its own folder without a file.
TEST(DataLinkPasswordQuestionTest, OkAsksBeforeATypedPasswordIsLeftOutAndTakesEitherAnswer) {
  struct Case {
    const char* name;
    bool windows;
    QString typed;
    bool allowSaving;
    const char* answer;  // nullptr: no question
    std::optional<std::string> password, persist;
  };
  const QString secret = QStringLiteral("Tajné-heslo;1");
  // The question depends on three things together: the server login, a typed password and an
  // unticked box. Each of the last three cases changes one of them and expects no question.
  const Case cases[] = {
      {"saved on the question", false, secret, false, kSavePasswordAnswer, secret.toStdString(),
       "True"},
      {"dropped on the question", false, secret, false, kDropPasswordAnswer, std::nullopt, "False"},
      {"box ticked", false, secret, true, nullptr, secret.toStdString(), "True"},
      {"no password typed", false, "", false, nullptr, std::nullopt, "False"},
      {"windows login", true, secret, false, nullptr, std::nullopt, "False"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gui::TempDir dir;
    const std::string path = dir.file("mssql.udl");
    gui::DialogAnswerer answerer(QString::fromUtf8(c.answer ? c.answer : ""));
    DataLinkDialog dialog(path);
    dialog.server->setText("server");
    (c.windows ? dialog.windowsLogin : dialog.sqlServerLogin)->setChecked(true);
    dialog.userName->setText("sa");
    dialog.password->setText(c.typed);
    dialog.allowSaving->setChecked(c.allowSaving);
    dialog.buttons->button(QDialogButtonBox::Ok)->click();

    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    const DataLink written = readDataLink(path);
    EXPECT_EQ(written.get("Password"), c.password);
    EXPECT_EQ(written.get("Persist Security Info"), c.persist);
    // The answer is carried back to the check box: in "saved on the question" it starts unticked
    // and ends ticked, in step with Persist Security Info.
    EXPECT_EQ(dialog.allowSaving->isChecked(), c.persist == "True");
    if (!c.answer) {
      EXPECT_TRUE(answerer.boxes.empty());
      // Without a question there is no box to inspect, and boxes[0] below would be out of range.
      continue;
    }
    ASSERT_EQ(answerer.boxes.size(), 1u);
    const gui::DialogAnswerer::Box& box = answerer.boxes[0];
    EXPECT_EQ(box.caption, "Vlastnosti propojení dat");
    EXPECT_EQ(box.text,
              "Heslo nebude uloženo, protože není zaškrtnuto „Povolit uložení hesla“. Program se "
              "pak bude k serveru přihlašovat bez hesla a server přihlášení odmítne.\n\nChcete "
              "heslo uložit?");
    EXPECT_EQ(box.icon, QMessageBox::Question);
    EXPECT_EQ(box.buttons, (QStringList{"Neukládat", "Uložit heslo"}));
    // Pressing Enter therefore keeps the password; leaving it out takes a deliberate choice.
    EXPECT_EQ(box.defaultButton, "Uložit heslo");
    EXPECT_FALSE(box.text.contains(secret));
    EXPECT_FALSE(box.caption.contains(secret));
  }
}

}  // namespace
}  // namespace vx
