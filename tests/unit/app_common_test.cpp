// What both windows share without a toolkit: the Error report texts, the application title, the
// start-up sequence, the rules of the database list and the settings file's first writing. Runs
// on Linux and under Wine.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>
#include <vector>

#include "app/common/database_list.h"
#include "app/common/error_text.h"
#include "app/common/export_error.h"
#include "app/common/settings_file.h"
#include "app/common/start_up.h"
#include "platform/base/errors.h"
#include "platform/connect/data_link.h"
#include "platform/locale/regional_settings.h"
#include "platform/odbc/odbc_handles.h"
#include "platform/os/files.h"
#include "source/server_connection.h"

namespace vx {
namespace {

// Calls the message, title, list and settings-file functions directly, with in-memory fakes for
// the windows' controls and real files in a temporary folder. Functions that word the current
// exception are called inside a catch block, so their tests throw each error first. The ANSI code
// page is process-wide state: tests that need 1250 save the regional settings, change them and put
// them back as their last step. This first test holds the rule for the closing full stop against
// both the byte and the UTF-16 overload.
TEST(ErrorReportText, FullStopIsAppendedUnlessTheLastCharacterIsCoded46OrLess) {
  // The cases lie on both sides of '.', which is 46: '!' (33), ')' (41), ',' (44) and '-' (45)
  // stay as they are, while '2' (50) and letters get the full stop. A blank (32), a line feed (10)
  // and an empty text get none.
  const std::pair<std::string, std::string> cases[] = {
      {"Tabulka neexistuje", "Tabulka neexistuje."},
      {"Hotovo.", "Hotovo."},
      {"Proč?", "Proč?."},  // '?' is 63
      {"Chyba 42", "Chyba 42."},
      {"(chyba)", "(chyba)"},
      {"Pozor!", "Pozor!"},
      {"a,", "a,"},
      {"a-", "a-"},
      {"konec ", "konec "},
      {"", ""},
      {"kůň", "kůň."},
      {"řádek\n", "řádek\n"},
  };
  for (const auto& [message, shown] : cases) {
    EXPECT_EQ(errorReportText(std::string_view(message)), shown) << message;
    std::u16string wide;
    // "kůň" is 5 bytes, so it becomes 5 units, the last 0x88 and still above 46, and must grow to
    // 6. Only sizes are compared, because these units are not the real characters of the text.
    for (char c : message) wide += char16_t(static_cast<unsigned char>(c));  // bytes as units
    EXPECT_EQ(errorReportText(std::u16string_view(wide)).size(),
              wide.size() + (shown.size() - message.size()))
        << message;
  }
  EXPECT_EQ(errorReportText(std::u16string_view(u"Databáze")), u"Databáze.");
  EXPECT_EQ(errorReportText(std::u16string_view(u"Proč?")), u"Proč?.");
  EXPECT_EQ(errorReportText(std::u16string_view(u"(x)")), u"(x)");
}

TEST(ApplicationTitle, TheFileNameBeforeItsFirstDotWithTheRestInLowerCase) {
  const std::pair<std::string, std::string> cases[] = {
      {"vortamex2sqlite", "vortamex2sqlite"},
      {"Vortamex2SQLite.EXE", "Vortamex2sqlite"},
      {"VX.tar.gz", "Vx"},
      {"ŽLUŤOUČKÝ KŮŇ.exe", "Žluťoučký kůň"},
      {".skryty", ""},
      {"PROGRAM", "Program"},
      {"", ""},
  };
  // The folder has a dot of its own, so cutting at the first dot of the whole path instead of the
  // file name would fail every case.
  const std::string folder = "/opt/a.b/";
  for (const auto& [name, title] : cases) {
    EXPECT_EQ(applicationTitle(folder + name), title) << name;
  }
  // The first character is kept as it is: the Windows program's own file gives a lower-case
  // caption, an upper-case module name ("VORTAMEX2SQLITE.EXE") "Vortamex2sqlite".
  EXPECT_EQ(applicationTitle(folder + "vortamex2sqlite.exe"), "vortamex2sqlite");
  EXPECT_EQ(applicationTitle(folder + "VORTAMEX2SQLITE.EXE"), "Vortamex2sqlite");
}

TEST(MessageForDisplay, Utf8StaysAndOtherBytesAreReadInTheAnsiCodePage) {
  RegionalSettings settings = processRegionalSettings();
  const RegionalSettings saved = settings;
  settings.ansiCodePage = 1250;
  setProcessRegionalSettings(settings);
  // E8 opens a three-byte UTF-8 sequence that ED cannot continue, so the text is not UTF-8 and is
  // read in code page 1250, where E8, ED and 9A are č, í and š.
  EXPECT_EQ(messageForDisplay("near \"\xE8\xED\x9Alo\": syntax error"),
            "near \"číšlo\": syntax error");
  // The á is already valid UTF-8 (C3 A1); read in 1250 it would turn into two wrong characters.
  EXPECT_EQ(messageForDisplay("Databáze"), "Databáze");
  try {
    throw std::runtime_error("no such table: \xE8\xED\x9Alo");
  } catch (...) {
    EXPECT_EQ(currentExceptionMessage(), "no such table: číšlo");
  }
  try {
    // An int carries no message, so the general text for an unknown error has to appear.
    throw 42;
  } catch (...) {
    EXPECT_EQ(currentExceptionMessage(), kMsgUnknownError);
  }
  setProcessRegionalSettings(saved);
}

TEST(FailureSentence, EachCommonFailureHasItsOwnCzechSentenceAndTheRestNone) {
  // The loop checks only the kinds listed here, so a new kind with a sentence must be added by
  // hand.
  const FailureKind kinds[] = {FailureKind::LoginRefused,          FailureKind::ServerNotFound,
                               FailureKind::ConnectionLost,        FailureKind::Timeout,
                               FailureKind::DatabaseNotAccessible, FailureKind::ObjectMissing,
                               FailureKind::NoPermission};
  std::set<std::string> seen;
  for (FailureKind kind : kinds) {
    const std::string sentence = failureSentence(kind);
    SCOPED_TRACE(sentence);
    // insert gives false for a sentence already in the set, so two kinds with the same wording
    // fail here.
    EXPECT_TRUE(seen.insert(sentence).second);
    // What happened, a colon, what to do; one line, closed by its full stop.
    EXPECT_NE(sentence.find(": "), std::string::npos);
    EXPECT_EQ(sentence.find('\n'), std::string::npos);
    EXPECT_TRUE(sentence.ends_with('.'));
  }
  EXPECT_EQ(failureSentence(FailureKind::LoginRefused),
            "Server odmítl přihlášení: zkontrolujte jméno a heslo v nastavení připojení, nebo zda "
            "je povoleno přihlášení Windows.");
  EXPECT_EQ(failureSentence(FailureKind::Other), "");
}

TEST(FailureSentence, GoesBeforeTheDriversWholeTextOfACommonFailureOnly) {
  const std::string lost = "[FreeTDS][SQL Server]Unexpected EOF from the server";
  // A record is the SQLSTATE, the native error number and the text. 01000 is merely the general
  // warning state, so the state alone does not mark this as a lost connection.
  const OdbcError dropped({{"01000", 20017, lost}});
  EXPECT_EQ(errorMessage(dropped), failureSentence(FailureKind::ConnectionLost) + "\n" + lost);
  const std::string syntax = "[FreeTDS][SQL Server]Incorrect syntax near 'x'.";
  // A syntax error is none of the common failures, so the driver's text stands without a sentence
  // before it.
  EXPECT_EQ(errorMessage(OdbcError({{"42000", 102, syntax}})), syntax);
  // Only the driver's records say it: a text that looks the same is left alone.
  EXPECT_EQ(errorMessage(EDatabaseError(lost)), lost);
  EXPECT_EQ(errorMessage(SqliteError("no such table: material")), "no such table: material");
  try {
    throw dropped;
  } catch (...) {
    EXPECT_EQ(currentExceptionMessage(), errorMessage(dropped));
  }
}

TEST(ExportErrorMessage, NamesTheStepThenTheSentenceThenTheDriversText) {
  // One phase object serves the whole test and is changed in place, so what one block sets is
  // still there in the next.
  ExportPhase phase;
  phase.step = ExportStep::Table;
  phase.table = "prematerial";
  const std::string missing = "[FreeTDS][SQL Server]Invalid object name 'prematerial'.";
  // The step and table stay the same, and the type of the error decides which side is named:
  // SqliteError means writing the target file, while OdbcError, EDatabaseError and even an int
  // mean reading from the server. exception_ptr lets one array hold these unrelated types.
  const struct {
    std::exception_ptr error;
    std::string message;
  } cases[] = {
      {std::make_exception_ptr(OdbcError({{"42S02", 208, missing}})),
       "Chyba při čtení tabulky prematerial ze serveru:\n" +
           failureSentence(FailureKind::ObjectMissing) + "\n" + missing},
      {std::make_exception_ptr(SqliteError("UNIQUE constraint failed: prematerial.id")),
       "Chyba při zápisu tabulky prematerial do cílového souboru:\nUNIQUE constraint failed: "
       "prematerial.id"},
      {std::make_exception_ptr(EDatabaseError("AdoQuery1pom: Field 'x' not found")),
       "Chyba při čtení tabulky prematerial ze serveru:\nAdoQuery1pom: Field 'x' not found"},
      {std::make_exception_ptr(42),
       std::string("Chyba při čtení tabulky prematerial ze serveru:\n") + kMsgUnknownError},
  };
  for (const auto& c : cases) {
    try {
      std::rethrow_exception(c.error);
    } catch (...) {
      EXPECT_EQ(currentExportErrorMessage(phase), c.message);
    }
  }
  // A refused row is named after the text; a key the file gave a NULL names that row too.
  phase.refusedRow = 7;
  phase.keyColumn = "id";
  // With key "12" and nullKeyRow 3 the line adds that the file had already given 12 to row 3,
  // whose id is NULL on the server; 0 leaves that sentence out. An empty key is shown as
  // "(prázdný)".
  const struct {
    std::string key;
    std::int64_t nullKeyRow;
    std::string line;
  } refusals[] = {
      {"", 0, "Řádek č. 7 tabulky prematerial, id (prázdný)."},
      {"12", 0, "Řádek č. 7 tabulky prematerial, id 12."},
      {"12", 3,
       "Řádek č. 7 tabulky prematerial, id 12. Číslo 12 dal cílový soubor už řádku č. 3, který "
       "má na serveru id prázdný (NULL)."},
  };
  for (const auto& r : refusals) {
    phase.refusedKey = r.key;
    phase.rowGivenTheSameNumber = r.nullKeyRow;
    try {
      throw SqliteError("UNIQUE constraint failed: prematerial.id");
    } catch (...) {
      EXPECT_EQ(currentExportErrorMessage(phase),
                "Chyba při zápisu tabulky prematerial do cílového souboru:\nUNIQUE constraint "
                "failed: prematerial.id\n" +
                    r.line);
    }
  }
  const std::pair<ExportStep, std::string> steps[] = {
      {ExportStep::Target, "Chyba při vytváření cílového souboru:"},
      {ExportStep::Checks, "Chyba při kontrole zdrojové databáze na serveru:"},
      {ExportStep::Schema, "Chyba při vytváření tabulek podle definičního souboru:"},
      {ExportStep::End, "Chyba:"},
  };
  // phase still holds the table and the refused row from above; the texts of these steps must
  // mention neither.
  for (const auto& [step, text] : steps) {
    phase.step = step;
    EXPECT_EQ(exportStepText(phase, SqliteError("x")), text);
  }
}

// A combo box in memory, for the list rules.
class FakeList : public DatabaseListControl {
 public:
  std::vector<std::u16string> items;
  std::u16string edit;
  // -1 means that no item is selected.
  int selected = -1;
  bool typing = true;

  void setTypingAllowed(bool allowed) override { typing = allowed; }
  bool typingAllowed() const override { return typing; }

 protected:
  void clearControlItems() override {
    items.clear();
    selected = -1;
    edit.clear();
  }
  void appendControlItem(const std::u16string& text) override { items.push_back(text); }
  int controlItemCount() const override { return int(items.size()); }
  // at() throws on an index outside the list, so a wrong index from the list rules fails the test
  // instead of reading stray memory.
  std::u16string controlItemText(int index) const override { return items.at(index); }
  // Selecting an item also puts its text into the edit field, so the two agree after a selection.
  void selectControlItem(int index) override {
    selected = index;
    edit = items.at(index);
  }
  // Setting the text drops the selection even if an item has the same text; that lets a test tell
  // a selected item from text merely put into the field.
  void setControlEditText(const std::u16string& text) override {
    selected = -1;
    edit = text;
  }
  std::u16string controlEditText() const override { return edit; }
};

TEST(DatabaseListRules, AnsiNamesAreShownAsUnicodeTheLastIsSelectedAndTheBytesComeBack) {
  RegionalSettings settings = processRegionalSettings();
  const RegionalSettings saved = settings;
  settings.ansiCodePage = 1250;
  setProcessRegionalSettings(settings);

  FakeList list;
  const std::string ansi = "Datab\xE1ze \x9A\x9D\xE8";  // "Databáze šťč" in 1250
  list.clearItems();
  list.addItem("prvni");
  list.addItem(ansi);
  // ansi was added last, so this must select index 1 and not just fill the edit field.
  list.setText(ansi);
  EXPECT_EQ(list.items, (std::vector<std::u16string>{u"prvni", u"Databáze šťč"}));
  EXPECT_EQ(list.selected, 1);
  EXPECT_EQ(list.edit, u"Databáze šťč");
  // The edit field holds UTF-16, yet the name comes back as the same 1250 bytes that were added.
  EXPECT_EQ(list.ansiText(), ansi);

  // A text that is not the last item goes into the edit field alone.
  list.setText("prvni");
  // "prvni" is in the list, at index 0, but a match with any item other than the last selects
  // nothing.
  EXPECT_EQ(list.selected, -1);
  EXPECT_EQ(list.edit, u"prvni");

  list.clearItems();
  // An empty list has no last item to compare with; the empty text must neither select nor add
  // anything.
  list.setText("");
  EXPECT_TRUE(list.items.empty());
  EXPECT_EQ(list.ansiText(), "");
  setProcessRegionalSettings(saved);
}

TEST(StartUpSequence, FailedConnectShowsTheErrorBoxThenTheReportAndLeavesAnEmptyListWithoutTyping) {
  // Both kinds of message go into one list, each with its prefix, so that their order can be
  // checked too.
  struct Boxes : StartUpView {
    std::vector<std::string> shown;
    void showErrorBox(const std::string& text) override { shown.push_back("box:" + text); }
    void showErrorReport(const std::string& message) override {
      shown.push_back("report:" + message);
    }
  } boxes;
  // No data-link file: the connect fails, and so does the listing's second attempt.
  ServerConnection server("/nonexistent-vx-folder/mssql.udl");
  FakeList list;
  // An old entry put in beforehand shows whether the failed listing cleared or changed the list.
  list.items = {u"stara"};
  FormCreate(server, list, boxes);
  // ASSERT stops the test here if a message is missing, as the lines below index both entries.
  ASSERT_EQ(boxes.shown.size(), 2u);
  EXPECT_EQ(boxes.shown[0], std::string("box:") + kMsgCannotConnect);
  // The wording of the report is left open; it must only be a report with some text after the
  // prefix.
  EXPECT_EQ(boxes.shown[1].rfind("report:", 0), 0u);
  EXPECT_GT(boxes.shown[1].size(), std::string("report:").size());
  // The listing failed before it touched the list.
  EXPECT_EQ(list.items, (std::vector<std::u16string>{u"stara"}));
  // FakeList starts with typing allowed, so false here shows that FormCreate turned it off.
  EXPECT_FALSE(list.typingAllowed());
}

// A folder of its own under the system's temporary folder, with Czech letters and a blank.
class SettingsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The test's name is part of the folder's name, so the tests of this fixture do not share a
    // folder.
    dir_ = std::filesystem::temp_directory_path() /
           files::toPath(std::string("vx-nastavení ") + info->name());
    // Clears what an interrupted run may have left, since the tests count the folder's entries.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    // folder_ always ends in a separator, because the tests append file names to it directly.
    folder_ = files::fromPath(dir_) + (files::endsWithSeparator(files::fromPath(dir_)) ? "" : "/");
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // A file that cannot be opened reads as an empty string, just like an empty file.
  std::string read(const std::string& name) {
    std::ifstream in(dir_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The order of directory entries is unspecified, so compare whole results only where at most one
  // entry is expected.
  std::vector<std::string> names() {
    std::vector<std::string> all;
    for (const auto& e : std::filesystem::directory_iterator(dir_))
      all.push_back(files::fromPath(e.path().filename()));
    return all;
  }

  std::filesystem::path dir_;
  std::string folder_;
};

TEST_F(SettingsFileTest, AMissingFileIsWrittenAsTheSystemsEditorWritesANewOne) {
  ASSERT_EQ(prepareSettingsFile(folder_), std::nullopt);
  const std::string text =
      "[oledb]\r\n; Everything after this line is an OLE DB initstring\r\n"
      "Provider=SQLOLEDB.1;Integrated Security=SSPI;Persist Security Info=False\r\n";
  // The file is expected in UTF-16LE behind the byte order mark FF FE: each character is followed
  // by a zero byte, so '[' becomes 5B 00. This holds only while text is plain ASCII.
  std::string expected = "\xFF\xFE";
  for (char c : text) expected += {c, '\0'};
  EXPECT_EQ(read("mssql.udl"), expected);
  EXPECT_EQ(names(), std::vector<std::string>{"mssql.udl"}) << "no temporary file is left";
  // It reads back as a Windows login over the SQL Server provider.
  const DataLink link = readDataLink(folder_ + "mssql.udl");
  EXPECT_EQ(link.properties, newSettingsDataLink().properties);
  // A second press finds it and leaves it alone.
  ASSERT_EQ(prepareSettingsFile(folder_), std::nullopt);
  EXPECT_EQ(read("mssql.udl"), expected);
}

TEST_F(SettingsFileTest, AnExistingFileOrFolderOfThatNameIsNeverRewritten) {
  // The temporary stream closes at the end of this statement, so the content is in the file before
  // the call below. It is no data link at all, which shows that an existing file is kept whatever
  // it holds.
  std::ofstream(dir_ / "mssql.udl", std::ios::binary) << "vlastní nastavení";
  EXPECT_EQ(prepareSettingsFile(folder_), std::nullopt);
  EXPECT_EQ(read("mssql.udl"), "vlastní nastavení");

  std::filesystem::remove(dir_ / "mssql.udl");
  // A folder under the file's name counts as existing too: no problem is reported, it stays a
  // folder, and the count of one entry shows that nothing was written beside it.
  std::filesystem::create_directory(dir_ / "mssql.udl");
  EXPECT_EQ(prepareSettingsFile(folder_), std::nullopt);
  EXPECT_TRUE(std::filesystem::is_directory(dir_ / "mssql.udl"));
  EXPECT_EQ(names().size(), 1u);
}

TEST_F(SettingsFileTest, AFolderThatTakesNoFileGivesTheCzechErrorNamingItAndWritesNothing) {
  // This subfolder is never created, so no file can be written in it.
  const std::string missing = folder_ + "chybí/";
  const auto problem = prepareSettingsFile(missing);
  ASSERT_TRUE(problem.has_value());
  // The message must hold the whole path of the folder, Czech letters included.
  EXPECT_NE(problem->find(missing), std::string::npos) << *problem;
  EXPECT_NE(problem->find("mssql.udl"), std::string::npos) << *problem;
  EXPECT_NE(problem->find("Umístěte program do složky, do které smíte zapisovat"),
            std::string::npos)
      << *problem;
  // names() lists the parent folder, so an empty result shows that neither the missing folder nor
  // a file next to it was made.
  EXPECT_TRUE(names().empty());
}

}  // namespace
}  // namespace vx
