#include "app/MainWindow.h"

#include "app/AppInfo.h"

#include <QLabel>

namespace tessaly {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
  setWindowTitle(applicationName());
  setAttribute(Qt::WA_QuitOnClose, true);
  auto* placeholder = new QLabel(this);
  placeholder->setAlignment(Qt::AlignCenter);
  setCentralWidget(placeholder);
  resize(1280, 800);
}

}  // namespace tessaly
