#include "app/AppDelegate.h"
#include "app/AppInfo.h"
#include "views/dialogs/VideoPlaybackViewController.h"

#include <QApplication>
#include <QMainWindow>
#include <QTimer>

int main(int argc, char** argv) {
  // The preview's context shares objects with the loaders' and the exports'
  // contexts; Qt must know before the application object exists.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  // The movie preview plays our H.264/AAC movies through Qt's FFmpeg media
  // back-end; it must be chosen before the application object exists.
  tessaly::VideoPlaybackViewController::chooseMediaBackend();
  QApplication app(argc, argv);
  QApplication::setApplicationName(tessaly::applicationName());
  QApplication::setOrganizationName("Tessaly");
  QApplication::setQuitOnLastWindowClosed(true);

  tessaly::AppDelegate delegate;
  delegate.awakeFromNib();
  delegate.window()->show();

  // Project bundles named on the command line come from the desktop's
  // "open with": they open once the launch has finished.
  const QStringList paths = QApplication::arguments().mid(1);
  delegate.openFiles(paths);
  QTimer::singleShot(0, &delegate, [&delegate] { delegate.applicationDidFinishLaunching(); });

  const int status = app.exec();
  delegate.applicationWillTerminate();
  return status;
}
