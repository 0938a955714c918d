#include "app/ApplicationMain.h"

#include "app/AppDelegate.h"
#include "app/AppInfo.h"
#include "app/QuitSteps.h"
#include "platform/Dispatch.h"
#include "platform/decode/IsolatedDecoding.h"
#include "platform/UserDefaults.h"
#include "platform/desktop/TitleBarWidth.h"
#include "platform/gl/GLContext.h"
#include "views/dialogs/VideoPlaybackViewController.h"

#include <QApplication>
#include <QMainWindow>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <chrono>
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
  int status = 0;
  // The quit's deadline and record, from the delegate's quit on: the waits
  // after the last save keep to it too.
  std::optional<QuitSteps> quit;
  // The program ends here, without freeing anything, once a thread it would
  // have to wait for is still running at the quit's deadline: the project
  // and the settings are on disk by then. The decode helpers are ended first
  // (their calls in progress waited for until the deadline, then left), as
  // at a normal end.
  const auto endAtOnce = [&isolatedDecoding, &quit](int code) {
    UserDefaults::standard().synchronize();
    if (isolatedDecoding) quit->note("the decode helpers", isolatedDecoding->end(quit->deadline()));
    qCDebug(lcQuit, "the program ends at once at %lld ms, threads left running", quit->elapsedMs());
    std::fflush(nullptr);
    std::_Exit(code);
  };
  {
    QApplication app(argc, argv);
    QApplication::setApplicationName(applicationName());
    QApplication::setOrganizationName("Tessaly");
    QApplication::setQuitOnLastWindowClosed(true);
    // Every message box is made as wide as its title (the product's name) needs.
    fitMessageBoxesToTitles();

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
      quit.emplace(*delegate.quitSteps());
      if (quitEnded) status = quitEnded(delegate, status);
      // A thread one of the quit's waits was for did not end by its deadline
      // (a disk or a tool that never answered). It holds its own objects by
      // shared pointers, but it may still use the window, the preview's
      // contexts, the open project or the application object, which would go
      // under it below: the program ends here, that thread with it.
      if (delegate.threadsLeftAtQuit()) endAtOnce(status);
      delegate.closeOpenProjectAtExit();
      quit->note("the open project");
    }
    quit->note("the window");
    // The window has gone with the delegate, and with it the preview's
    // director, whose loaders it joined; the surfaces of their contexts were
    // handed to an event loop that has ended: they go now, while the
    // application object exists.
    GLContext::deleteRetiredSurfaces();
    // The application object waits for the shared pool's tasks as it goes (a
    // clip reader's join, a parse, an open's worker): only until the quit's
    // deadline here, past which the program ends with them.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(quit->deadline() -
                                                                              std::chrono::steady_clock::now());
    if (!quit->note("the shared pool's tasks",
                    Dispatch::globalPool().waitForDone(int(std::max<qint64>(left.count(), 0)))))
      endAtOnce(status);
  }
  // The application object has gone. The decode helpers end last, after
  // every thread that decodes has been joined or left: their calls still in
  // progress are waited for until the quit's deadline, then left.
  if (quit && isolatedDecoding && !quit->note("the decode helpers", isolatedDecoding->end(quit->deadline()))) {
    std::fflush(nullptr);
    std::_Exit(status);
  }
  return status;
}

}  // namespace tessaly
