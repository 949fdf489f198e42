// The main window TForm1: start-up, the database list, the two buttons and the export.
#pragma once

#include <QMargins>
#include <QPoint>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <string>

#include "app/qt/DataLinkDialog.h"
#include "app/qt/database_combo_box.h"
#include "app/qt/save_dialog.h"
#include "export/export_run.h"
#include "platform/sqlite/asqlite3.h"
#include "source/server_connection.h"
#include "ui_Unit1.h"

namespace vx {

class QtExportView;

// Where the window finds its files; the program gives the executable's folder for all.
struct TForm1Files {
  std::string exeDir;        // ends with '/'; the save dialog starts here
  std::string dataLinkPath;  // empty: exeDir + "mssql.udl"
  std::string schemaPath;    // empty: exeDir + "schema.sql"
};

// The window owns the server session and the SQLite components for the life of the program.
// The controls come from the window description (Ui::TForm1): nastavitsqlb, Label2, Label1,
// dbcb, exportsqliteb, sb1, pb1. The list is filled by the listing directly, so no data source
// stands between dbcb and the list query.
class TForm1 : public QWidget, public Ui::TForm1 {
  Q_OBJECT

 public:
  // Builds the window and runs FormCreate; errors of the start-up are shown, not thrown.
  // sd1 answers the export's save dialog (a QtSaveDialog when null).
  explicit TForm1(TForm1Files files, std::unique_ptr<SaveDialog> sd1 = nullptr,
                  QWidget* parent = nullptr);
  ~TForm1() override;

  // Connects, says so when it could not, and lists the databases in every case.
  void FormCreate();
  // Opens the editor of the data-link file beside the executable and returns at once, so an
  // export goes on meanwhile; the session is left as it is. An editor already open is raised.
  void nastavitsqlbClick();
  // The editor the settings button opened, while it is open.
  DataLinkDialog* dataLinkEditor() const { return editor_; }
  // The export; a press while one runs starts nothing.
  void exportsqlitebClick();

  // Moves the window, its frame counted, to the middle of its screen's available area. The first
  // show does it too.
  void centreOnScreen();

  const std::string& dataLinkPath() const { return dataLinkPath_; }
  bool exporting() const { return exporter.running(); }

  ServerConnection sqlServer;  // ADOConnection1, ADOCommand1, AdoQuery1pom, adoquerydb
  TASQLite3DB ASQLite3DB1;
  TASQLite3Query query1{ASQLite3DB1};
  std::unique_ptr<SaveDialog> sd1;
  Exporter exporter;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

 private:
  QMargins frameMargins() const;

  std::string exeDir_;
  std::string dataLinkPath_;
  bool closeAfterExport_ = false;
  QPointer<DataLinkDialog> editor_;
  bool centred_ = false;
  bool shown_ = false;
  // A window manager tells the frame only once it has framed the shown window: until the
  // operator moves the window, a frame learnt later centres it again.
  bool recentre_ = false;
  QMargins centredMargins_;
  QPoint centredAt_;
};

// Tahoma 11 px high; the copy from fonts-wine when the system has none, else a close sans.
QFont windowFont();

}  // namespace vx
