#pragma once
// The application delegate: makes the main window and its controller, owns
// the project commands (open, new, save), opens project bundles handed over
// by the desktop, waits for the end of the launch before it replaces the
// open project, shows the photos an import could not add, and saves a last
// time when the application quits.
//
// One per process (sharedDelegate()); every other object reaches the main
// window controller through mainObject().
//
// Threads: the main thread, except openProject(), which may be called from
// any thread.

#include "app/QuitSteps.h"
#include "platform/NotificationCenter.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QMainWindow;

namespace tessaly {

class AbandonableFileCopy;
class FacebookUploaderObject;
class MainWindow;
class YouTubeUploaderObject;
class SlideshowMainObject;
class SlideshowProject;

class AppDelegate : public QObject {
  Q_OBJECT

 public:
  enum class Window { Shown, None };

  // What the new-project dialog answers: the name and the music-video flag;
  // nothing when it was closed.
  struct NewProjectChoice {
    QString strProjectName;
    bool bMusicVideo = false;
  };

  // Makes the controller and, unless `window` is None (tests), the main
  // window with its widgets handed to the controller. When no project is
  // open and the last one's bundle is valid, the controller starts with an
  // empty placeholder that saves nowhere; the bundle opens once the launch
  // has finished (below).
  explicit AppDelegate(Window window = Window::Shown, QObject* parent = nullptr);
  ~AppDelegate() override;

  static AppDelegate* sharedDelegate();

  SlideshowMainObject* mainObject() const { return mainObject_.get(); }
  // The shown window's uploaders (made by awakeFromNib; none without a window).
  YouTubeUploaderObject* youTubeUploader() const { return youTubeUploader_.get(); }
  FacebookUploaderObject* facebookUploader() const { return facebookUploader_.get(); }
  QMainWindow* window() const { return window_; }
  void setWindow(QMainWindow* window) { window_ = window; }

  // Set-up: removes the DVD encoder's stale work files and observes
  // "NOTIFY_ADD_PHOTO_FAILED"; sets up the main window and its two
  // uploaders when there is a window; then the controller's own set-up.
  void awakeFromNib();
  // Raises the launch flag and refreshes the window title. Then the last
  // project held back at start-up opens as openProject() opens a bundle;
  // if it cannot be opened (or the person cancels), a new bundle project
  // takes the placeholder's place and is remembered as the last one (an
  // unreadable bundle is reported). Bundles handed over meanwhile open after it.
  void applicationDidFinishLaunching();
  bool bLaunchFinished() const { return bLaunchFinished_.load(); }
  // The last project held back at start-up has not finished opening yet.
  bool isReopeningLastProject() const { return startupReopenRunning_ || !startupReopenPath_.isEmpty(); }

  // Bundles handed over by the desktop (command-line paths): the first one
  // is opened; an empty list does nothing.
  bool openFile(const QString& path);
  void openFiles(const QStringList& paths);

  // Menu commands. New, like an open, replaces the open project only once
  // its picture edits have been written and told of, waiting on their end
  // under a progress window (main thread free) when any are under way.
  void openProjectFile();
  void newProjectFile();
  // Saves the project archive and the DVD-menu settings; false (after
  // telling the user) when either could not be written.
  bool saveProjectFile();

  // Opens a project bundle once the launch has finished; any thread;
  // answers true at once. The bundle is read and its clips opened on a
  // worker under a progress window (with a window); the open project stays
  // in use until the new one replaces it on the main thread, once its
  // picture edits have ended (see above). A bundle that
  // cannot be opened is reported and the open project stays; so does a
  // cancelled open, without a message. Clips of the new project that
  // cannot be opened are named in a message.
  bool openProject(const QString& path);

  // "NOTIFY_ADD_PHOTO_FAILED": one message listing the photos' names.
  void notifyAddPhotoFailed(const Notification& note);
  // The message's text: each entry's file name (and the reason it was
  // refused, when there is one) followed by a line break.
  static QString failedPhotosText(const QVariantList& entries);

  // Whether the application may quit now: not while a disc in a drive is
  // being written, unless the person chooses to stop it (asked here).
  bool applicationShouldTerminate();
  // Ends the application's event loop and every loop inside it (a run's
  // modal progress window included); the program then goes on with
  // applicationWillTerminate(). Nothing while the application's loop does
  // not run (tests).
  void terminateApplication();
  // Set by the program around the application's event loop.
  void setMainLoopRunning(bool running) { mainLoopRunning_ = running; }

  // The last save, at quit: a run still going (an export, a DVD run at any
  // step) is cancelled, its tools ended and its threads waited for, its
  // work files removed; then the project when a save of it failed since, the
  // DVD-menu settings in any case; waits until both are on disk. An open
  // still under way is cancelled first and its worker waited for, so it
  // neither replaces the project nor holds its files. Then the controller
  // lets go of the display and its threads. The waits for the runs, the
  // opens, the picture edits, the timeline thumbnails' thread, the song
  // imports, the waveform decodes and the photo import's threads share one
  // deadline (SlideshowMainObject::kQuitRunsBound from the start, held in
  // quitSteps(), which logs each step): the save is made whatever they do.
  // Last, the keychain queue's work (a sign-in's save) is waited for, within
  // a bound of its own.
  void applicationWillTerminate();
  // After applicationWillTerminate(): a thread one of its waits was for was
  // still running at the quit's deadline and was left running. The program
  // then ends without freeing what it may still use (ApplicationMain).
  bool threadsLeftAtQuit() const { return threadsLeftAtQuit_; }
  // After applicationWillTerminate(): its deadline and record, which the
  // program's end goes on with (the shared pool's tasks, the decode
  // helpers). Null before.
  const QuitSteps* quitSteps() const { return quitSteps_ ? &*quitSteps_ : nullptr; }
  // At program exit, after applicationWillTerminate() and before the window
  // and the application object go: the open project (with its slides'
  // textures, clip readers and sound players) goes now, with the preview's
  // context current so its textures are deleted in their share group.
  void closeOpenProjectAtExit();

  // Tests swap these; the defaults are Qt dialogs.
  static std::function<std::optional<NewProjectChoice>(QWidget* parent)>& projectPropertiesPrompt();
  static std::function<QString(QWidget* parent, const QString& startFolder)>& projectBundlePrompt();
  // Tests: the file New copies as the default song ("" for the
  // application's own), and what runs on an open's worker just before it
  // looks for the project's missing files. Set on the main thread while no
  // New or open is under way.
  static QString& defaultSongCopySourceForTesting();
  static std::function<void()>& missingFilesLookObserverForTesting();
  // Default-song copies of New still under way (main thread).
  std::size_t defaultSongCopiesUnderWay() const { return defaultSongCopies_.size(); }

 signals:
  // A project has been opened (or could not be), on the main thread.
  void projectOpened(const QString& path, bool ok);

 private:
  struct Opening;
  void loadProjectOnMain(const QString& path, bool startup = false);
  // The open's end on the main thread, once the worker has read the bundle
  // and the open project's picture edits have ended (or at a cancel);
  // once per open.
  void endProjectOpen(const std::shared_ptr<Opening>& opening);
  // The main thread's part once the worker has read the bundle.
  void finishProjectOpen(const Opening& opening, std::shared_ptr<SlideshowProject> project, const QString& error,
                         const QStringList& unreadableClips);
  // File > New's end, once the open project's picture edits have ended.
  void makeNewProject(const NewProjectChoice& choice);
  // The Open key pressed under an open's or New's progress window, acted
  // on once that has ended: the open panel, from the main queue.
  void openPanelAskedUnderProgress();
  // In place of a start-up placeholder whose bundle did not open.
  void openNewProjectAfterFailedReopen();
  void openBundlesWaitingForLaunch();
  // Cancels the opens under way and waits for their workers until
  // `deadline`; false when one was still running then.
  bool endProjectOpensAtQuit(std::chrono::steady_clock::time_point deadline);
  // Stores the preview's geometry on the project just opened or made.
  void reshapePreview();
  // Copies the default song a new project lists to `target` on a thread of
  // its own; its end comes back to the main thread. The quit gives it up
  // without waiting (nothing of it stays; the project plays the song from
  // the application's own file in any case).
  void startDefaultSongCopy(const QString& target);

  std::atomic<bool> bLaunchFinished_{false};
  QStringList bundlesWaitingForLaunch_;  // main thread
  // The bundle held back at start-up until the launch has finished; then
  // whether its open is still under way (main thread).
  QString startupReopenPath_;
  bool startupReopenRunning_ = false;
  std::vector<std::shared_ptr<Opening>> openings_;  // main thread
  // New's default-song copies under way, each with the token its end names
  // it by (main thread).
  std::vector<std::pair<std::shared_ptr<int>, std::unique_ptr<AbandonableFileCopy>>> defaultSongCopies_;
  std::shared_ptr<SlideshowMainObject> mainObject_;
  MainWindow* mainWindow_ = nullptr;
  std::unique_ptr<YouTubeUploaderObject> youTubeUploader_;
  std::unique_ptr<FacebookUploaderObject> facebookUploader_;
  QMainWindow* window_ = nullptr;
  ObserverGuard addPhotoFailedObserver_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  bool terminated_ = false;
  bool threadsLeftAtQuit_ = false;
  std::optional<QuitSteps> quitSteps_;
  bool mainLoopRunning_ = false;
};

}  // namespace tessaly
