#include "app/ApplicationMain.h"

#include "app/AppDelegate.h"
#include "app/AppInfo.h"
#include "platform/decode/IsolatedDecoding.h"
#include "platform/UserDefaults.h"
#include "platform/desktop/TitleBarWidth.h"
#include "platform/gl/GLContext.h"
#include "views/dialogs/VideoPlaybackViewController.h"

#include <QApplication>
#include <QMainWindow>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace tessaly {

int applicationMain(int& argc, char** argv, const std::function<void(AppDelegate&)>& launched,
                    const std::function<int(AppDelegate&, int status)>& quitEnded) {
  // Pictures and the clip and sound files a person brings are decoded and
  // probed in bounded helper processes from the first to the last; the
  // helpers end with this, after every thread that decodes has been joined.
  std::optional<IsolatedDecoding> isolatedDecoding(std::in_place);
  // The preview's context shares objects with the loaders' and the exports'
  // contexts; Qt must know before the application object exists.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  // A widget that needs a window of its own over the preview's native
  // window (the preview's text box) gets just that one: were its siblings
  // and their children made native too, they would cover the preview.
  QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
  // The movie preview plays our H.264/AAC movies through Qt's FFmpeg media
  // back-end; it must be chosen before the application object exists.
  VideoPlaybackViewController::chooseMediaBackend();
  QApplication app(argc, argv);
  QApplication::setApplicationName(applicationName());
  QApplication::setOrganizationName("Tessaly");
  QApplication::setQuitOnLastWindowClosed(true);
  // Every message box is made as wide as its title (the product's name) needs.
  fitMessageBoxesToTitles();

  int status = 0;
  {
    AppDelegate delegate;
    delegate.awakeFromNib();
    delegate.window()->show();

    // Project bundles named on the command line come from the desktop's
    // "open with": they open once the launch has finished.
    delegate.openFiles(QApplication::arguments().mid(1));
    QTimer::singleShot(0, &delegate, [&delegate, &launched] {
      delegate.applicationDidFinishLaunching();
      if (launched) launched(delegate);
    });

    delegate.setMainLoopRunning(true);
    status = app.exec();
    delegate.setMainLoopRunning(false);
    // The end, in order: the controller's threads stop and the last save is
    // made; the open project goes while the preview's context and the
    // application exist; then the window with the preview.
    delegate.applicationWillTerminate();
    if (quitEnded) status = quitEnded(delegate, status);
    if (delegate.threadsLeftAtQuit()) {
      // A thread of a run, an open, a picture edit or the timeline's
      // thumbnails did not end by the quit's deadline (a disk or a tool
      // that never answered). It holds its own objects by shared pointers,
      // but it may still use the window, the preview's contexts, the open
      // project or the application object, which would go under it below.
      // The project and the settings are on disk by now: the program ends
      // here, that thread with it, after the decode helpers (ended and
      // reaped as at a normal end) and without freeing anything.
      UserDefaults::standard().synchronize();
      isolatedDecoding.reset();
      std::fflush(nullptr);
      std::_Exit(status);
    }
    delegate.closeOpenProjectAtExit();
  }
  // The window has gone with the delegate, and with it the preview's
  // director, whose loaders it joined; the surfaces of their contexts were
  // handed to an event loop that has ended: they go now, while the
  // application object exists.
  GLContext::deleteRetiredSurfaces();
  return status;
}

}  // namespace tessaly
