// The application object: an error that escapes an event handler becomes an Error report.
#pragma once

#include <QApplication>

#include "app/qt/error_report.h"

namespace vx {

class ReportingApplication : public QApplication {
 public:
  using QApplication::QApplication;

  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (...) {
      reportCurrentException();
      return false;
    }
  }
};

}  // namespace vx
