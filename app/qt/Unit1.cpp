// The main window TForm1.
#include "app/qt/Unit1.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFontDatabase>
#include <QIcon>
#include <QKeyEvent>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <optional>

#include "app/common/export_error.h"
#include "app/common/start_up.h"
#include "app/qt/DataLinkDialog.h"
#include "app/qt/error_report.h"
#include "app/qt/qt_export_view.h"

static void initWindowResources() {
  Q_INIT_RESOURCE(vortamex2sqlite);
}

namespace vx {

namespace {

constexpr int kStatusBarHeight = 19;
constexpr int kProgressBarHeight = 16;

std::string orDefault(const std::string& path, const std::string& dir, const char* name) {
  return path.empty() ? dir + name : path;
}

// Return or the keypad's Enter without Ctrl or Alt, as the Windows window takes it.
bool isReturnPress(const QEvent& event) {
  if (event.type() != QEvent::KeyPress) return false;
  const auto& key = static_cast<const QKeyEvent&>(event);
  if (key.key() != Qt::Key_Return && key.key() != Qt::Key_Enter) return false;
  return (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier)) == Qt::NoModifier;
}

}  // namespace

QFont windowFont() {
  static const QString family = [] {
    if (QFontDatabase::families().contains(QStringLiteral("Tahoma")))
      return QStringLiteral("Tahoma");
    const int id =
        QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/wine/fonts/tahoma.ttf"));
    const QStringList loaded = QFontDatabase::applicationFontFamilies(id);
    return loaded.isEmpty() ? QStringLiteral("DejaVu Sans") : loaded.first();
  }();
  QFont font(family);
  font.setPixelSize(11);  // 8 pt at 96 dpi, scaled with the screen like the layout
  return font;
}

TForm1::TForm1(TForm1Files files, std::unique_ptr<SaveDialog> saveDialog, QWidget* parent)
    : QWidget(parent),
      sqlServer(orDefault(files.dataLinkPath, files.exeDir, "mssql.udl")),
      sd1(saveDialog ? std::move(saveDialog) : std::make_unique<QtSaveDialog>()),
      exporter(sqlServer, ASQLite3DB1, query1, files.exeDir,
               orDefault(files.schemaPath, files.exeDir, "schema.sql")),
      exeDir_(files.exeDir),
      dataLinkPath_(orDefault(files.dataLinkPath, files.exeDir, "mssql.udl")) {
  initWindowResources();
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setFont(windowFont());
  setupUi(this);
  QPalette buttonFace = palette();
  buttonFace.setColor(QPalette::Window, buttonFace.color(QPalette::Button));
  setPalette(buttonFace);
  setAutoFillBackground(true);

  QIcon icon;
  icon.addFile(QStringLiteral(":/icons/vortamex2sqlite-16.png"), QSize(16, 16));
  icon.addFile(QStringLiteral(":/icons/vortamex2sqlite-32.png"), QSize(32, 32));
  setWindowIcon(icon);

  connect(nastavitsqlb, &QPushButton::clicked, this, [this] { nastavitsqlbClick(); });
  connect(exportsqliteb, &QPushButton::clicked, this, [this] { exportsqlitebClick(); });
  // A button that is no dialog's takes only Space; the Windows window presses it on Return too.
  nastavitsqlb->installEventFilter(this);
  exportsqliteb->installEventFilter(this);

  FormCreate();
}

TForm1::~TForm1() = default;

void TForm1::FormCreate() {
  // The sequence is the shared one (app/common); the boxes are Qt's.
  struct QtStartUpView : StartUpView {
    void showErrorBox(const std::string& text) override {
      vx::showErrorBox(QString::fromStdString(text));
    }
    void showErrorReport(const std::string& message) override {
      vx::showErrorReport(QString::fromStdString(message));
    }
  } view;
  vx::FormCreate(sqlServer, *dbcb, view);
}

void TForm1::nastavitsqlbClick() {
  // The program does not wait for the editor: an export in progress goes on while it is open.
  if (editor_) {
    editor_->raise();
    editor_->activateWindow();
    return;
  }
  guarded([this] {
    auto* editor = new DataLinkDialog(dataLinkPath_, this);
    editor->setAttribute(Qt::WA_DeleteOnClose);
    editor_ = editor;
    editor->show();
  });
}

void TForm1::exportsqlitebClick() {
  // The message pump lets the button be pressed again mid-run; that press starts nothing.
  if (exporter.running()) return;
  std::optional<QString> report;  // shown once the view has gone, with its display and cursor
  guarded([this, &report] {
    QtExportView view(*this, *dbcb, *sd1, *sb1, *Label2, *pb1);
    if (const std::optional<std::string> text = runWindowExport(
            exporter, view, query1, [&view](bool running) { view.sqlCursor(running); }))
      report = QString::fromStdString(*text);
  });
  if (report) guarded([&report] { showErrorReport(*report); });
  if (closeAfterExport_) {
    closeAfterExport_ = false;
    QTimer::singleShot(0, this, &QWidget::close);
  }
}

QMargins TForm1::frameMargins() const {
  return windowHandle() ? windowHandle()->frameMargins() : QMargins();
}

void TForm1::centreOnScreen() {
  // Only a window of the platform has a frame to measure.
  if (!windowHandle()) create();
  const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
  if (!s) return;
  const QRect area = s->availableGeometry();
  const QMargins frame = frameMargins();
  const QSize outer = size().grownBy(frame);
  // A window's position is its frame's top-left corner.
  centredAt_ = QPoint(area.x() + (area.width() - outer.width()) / 2,
                      area.y() + (area.height() - outer.height()) / 2);
  centredMargins_ = frame;
  centred_ = true;
  move(centredAt_);
}

void TForm1::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (shown_) return;
  shown_ = true;
  if (!centred_) centreOnScreen();
  recentre_ = true;
}

void TForm1::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  if (!recentre_ || !isVisible()) return;
  if (pos() != centredAt_) {
    recentre_ = false;  // moved by the operator (or placed by the window manager): left there
  } else if (frameMargins() != centredMargins_) {
    recentre_ = false;
    centreOnScreen();
  }
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (auto* button = qobject_cast<QPushButton*>(watched); button && isReturnPress(*event)) {
    button->click();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void TForm1::closeEvent(QCloseEvent* event) {
  // The export runs to its end; the window closes when it returns.
  if (exporter.running()) {
    closeAfterExport_ = true;
    event->ignore();
    return;
  }
  event->accept();
}

void TForm1::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The two bars are docked to the bottom edge; every other control keeps its place.
  pb1->setGeometry(0, height() - kProgressBarHeight, width(), kProgressBarHeight);
  sb1->setGeometry(0, height() - kProgressBarHeight - kStatusBarHeight, width(), kStatusBarHeight);
}

}  // namespace vx
