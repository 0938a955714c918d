#include "app/AppInfo.h"
#include "app/MainWindow.h"

#include <QApplication>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(tessaly::applicationName());
  QApplication::setOrganizationName("Tessaly");
  QApplication::setQuitOnLastWindowClosed(true);

  tessaly::MainWindow window;
  window.show();
  return app.exec();
}
