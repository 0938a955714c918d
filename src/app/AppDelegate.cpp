#include "app/AppDelegate.h"

#include "app/AppConstants.h"
#include "app/MainWindow.h"
#include "app/ProjectOpenProgressWindow.h"
#include "app/SlideshowMainObject.h"
#include "gdata/oauth2/HFOAuth2WindowController.h"
#include "model/ModelConstants.h"
#include "model/MusicItem.h"
#include "model/SlideshowProject.h"
#include "model/SlideshowProjectManager.h"
#include "platform/Bundle.h"
#include "platform/Dispatch.h"
#include "platform/FileCopy.h"
#include "platform/http/ProxyChoice.h"
#include "render/NSGLView.h"
#include "sharing/FacebookUploaderObject.h"
#include "sharing/YouTubeUploaderObject.h"
#include "views/dialogs/ProjectPropertyWindowController.h"

#if __has_include("dvd/DVDMPEGIICreateObject.h")
#include "dvd/DVDMPEGIICreateObject.h"
#include "dvd/DVDMenuTemplateItem.h"
#define TESSALY_HAVE_DVD_ENCODER 1
#endif

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>

#include <chrono>
#include <future>
#include <utility>

namespace tessaly {

namespace {

AppDelegate* g_delegate = nullptr;

std::optional<AppDelegate::NewProjectChoice> runProjectPropertiesDialog(QWidget* parent) {
  ProjectPropertyWindowController dialog(parent);
  dialog.setBForNewProject(true);
  // OK ends the modal run with 1, closing the window with 0.
  const int code = dialog.exec();
  if (code != 1) return std::nullopt;
  return AppDelegate::NewProjectChoice{dialog.strProjectName(), dialog.bMusicVideo()};
}

}  // namespace

std::function<std::optional<AppDelegate::NewProjectChoice>(QWidget*)>& AppDelegate::projectPropertiesPrompt() {
  static std::function<std::optional<NewProjectChoice>(QWidget*)> prompt = runProjectPropertiesDialog;
  return prompt;
}

QString& AppDelegate::defaultSongCopySourceForTesting() {
  static QString source;
  return source;
}

std::function<void()>& AppDelegate::missingFilesLookObserverForTesting() {
  static std::function<void()> observer;
  return observer;
}

std::function<QString(QWidget*, const QString&)>& AppDelegate::projectBundlePrompt() {
  // A project is a folder: the open panel picks folders.
  static std::function<QString(QWidget*, const QString&)> prompt = [](QWidget* parent, const QString& start) {
    return QFileDialog::getExistingDirectory(parent, localized(app::kTextOpenProject), start);
  };
  return prompt;
}

AppDelegate::AppDelegate(Window window, QObject* parent) : QObject(parent) {
  g_delegate = this;
  // The last project is read on a worker once the window is up; until then
  // the controller and the widgets see an empty placeholder.
  startupReopenPath_ = SlideshowProject::holdStartupReopen();
  // A new project's default song gets its length from this measurement,
  // made once off the window's thread.
  MusicItem::measureDefaultSongDuration();
  mainObject_ = SlideshowMainObject::create();
  if (window == Window::Shown) {
    mainWindow_ = new MainWindow(mainObject_.get(), this);
    window_ = mainWindow_;
  }
}

AppDelegate::~AppDelegate() {
  applicationWillTerminate();
  // The uploaders point at the window: they go first.
  youTubeUploader_.reset();
  facebookUploader_.reset();
  delete mainWindow_;
  if (g_delegate == this) g_delegate = nullptr;
}

AppDelegate* AppDelegate::sharedDelegate() { return g_delegate; }

void AppDelegate::awakeFromNib() {
#ifdef TESSALY_HAVE_DVD_ENCODER
  DVDMPEGIICreateObject::deleteTempFiles();
  // The DVD-menu templates the controller loads are ones that draw.
  installDVDMenuTemplateFactory();
#endif
  std::weak_ptr<int> alive = alive_;
  addPhotoFailedObserver_ = ObserverGuard(
      NotificationCenter::defaultCenter(),
      NotificationCenter::defaultCenter().addObserver(app::kNotifyAddPhotoFailed, [this, alive](const Notification& note) {
        if (alive.expired()) return;
        notifyAddPhotoFailed(note);
      }));
  if (mainWindow_) {
    mainWindow_->awakeFromNib();
    if (!youTubeUploader_) {
      youTubeUploader_ = std::make_unique<YouTubeUploaderObject>();
      youTubeUploader_->setMainWindow(mainWindow_);
      youTubeUploader_->awakeFromNib();
    }
    if (!facebookUploader_) {
      facebookUploader_ = std::make_unique<FacebookUploaderObject>();
      facebookUploader_->setMainWindow(mainWindow_);
      facebookUploader_->awakeFromNib();
    }
  }
  mainObject_->awakeFromNib();
}

void AppDelegate::applicationDidFinishLaunching() {
  bLaunchFinished_.store(true);
  mainObject_->updateProjectInfo();
  if (!startupReopenPath_.isEmpty()) {
    // Bundles handed over during start-up wait until this open has ended,
    // or it would replace them.
    startupReopenRunning_ = true;
    loadProjectOnMain(std::exchange(startupReopenPath_, {}), true);
    return;
  }
  openBundlesWaitingForLaunch();
}

void AppDelegate::openBundlesWaitingForLaunch() {
  // In the order they came.
  for (const QString& path : std::exchange(bundlesWaitingForLaunch_, {})) openProject(path);
}

bool AppDelegate::openFile(const QString& path) { return openProject(path); }

void AppDelegate::openFiles(const QStringList& paths) {
  if (!paths.isEmpty()) openFile(paths.first());
}

void AppDelegate::openProjectFile() {
  const QString path = projectBundlePrompt()(window_, SlideshowProject::appDocFullPath());
  if (path.isEmpty()) return;
  openProject(path);
}

void AppDelegate::newProjectFile() {
  const std::optional<NewProjectChoice> choice = projectPropertiesPrompt()(window_);
  if (!choice) return;
  mainObject_->stop();
  // The open project's picture edits are written into it, and a failure
  // told of over it, before it gives way; the window keeps drawing under a
  // progress window meanwhile, whose Cancel keeps the open project. With
  // none under way the project is made at once.
  // The Open key pressed under the progress window (the main window under
  // it takes no key) is kept and acted on once New has ended, made or
  // cancelled.
  struct Waiting {
    bool ended = false;
    bool openAsked = false;
  };
  auto waiting = std::make_shared<Waiting>();
  QPointer<ProjectOpenProgressWindow> progress;
  if (window_ && !mainObject_->pictureEditsEnded()) {
    const QString name =
        choice->strProjectName.isEmpty() ? localized(model::kTextNewProject) : choice->strProjectName;
    progress = new ProjectOpenProgressWindow(name, window_);
    progress->setWindowTitle(localized(model::kTextNewProject));
    progress->setWaitingForEdits(SlideshowProject::mainProject()->strProjectTitle());
    connect(progress, &ProjectOpenProgressWindow::cancelRequested, this, [this, progress, waiting] {
      waiting->ended = true;
      progress->hide();
      progress->deleteLater();
      if (waiting->openAsked) openPanelAskedUnderProgress();
    });
    connect(progress, &ProjectOpenProgressWindow::openAsked, this, [waiting] { waiting->openAsked = true; });
    progress->show();
  }
  std::weak_ptr<int> alive = alive_;
  mainObject_->whenPictureEditsEnded([this, alive, progress, waiting, choice = *choice] {
    if (alive.expired() || waiting->ended) return;
    // The default song's length is measured off the window's thread (once
    // per process); New goes on when it is known, unless cancelled meanwhile.
    MusicItem::whenDefaultSongMeasured([this, alive, progress, waiting, choice] {
      if (alive.expired() || waiting->ended) return;
      waiting->ended = true;
      if (progress) {
        progress->hide();
        progress->deleteLater();
      }
      makeNewProject(choice);
      if (waiting->openAsked) openPanelAskedUnderProgress();
    });
  });
}

void AppDelegate::makeNewProject(const NewProjectChoice& choice) {
  QString error;
  // The default song is listed at once and copied into the bundle off the
  // window's thread: a project folder on a disk that stalls holds the copy,
  // not the window.
  QString songCopy;
  auto project = SlideshowProject::createNewBundleProject(choice.strProjectName, &error, &songCopy);
  if (!project) {
    ShellPrompts::shared().alert(window_, localized(app::kTextProjectNotSaved), error);
    return;
  }
  // The project that closes leaves no worker running over it and no unused
  // clip copy behind.
  mainObject_->endProjectWorkers();
  mainObject_->removeUnusedClipCopies();
  project->setBIsMusicSideshow(choice.bMusicVideo);
  project->setStrProjectTitle(choice.strProjectName.isEmpty() ? localized(model::kTextNewProject)
                                                              : choice.strProjectName);
  SlideshowProject::retainProject(project);
  SlideshowProjectManager::creatNewDefaultSlideshowProjectManager();
  // The title and the flag were set after the bundle was written.
  project->setBIsDirty(true);
  mainObject_->refreshUIForOpenProject();
  reshapePreview();
  SlideshowProject::setStrLastProjectBundlePath(project->strMacProjectBundleFullPath());
  mainObject_->updateProjectInfo();
  if (!songCopy.isEmpty()) startDefaultSongCopy(songCopy);
  emit projectOpened(project->strMacProjectBundleFullPath(), true);
}

void AppDelegate::startDefaultSongCopy(const QString& target) {
  QString source = defaultSongCopySourceForTesting();
  if (source.isEmpty()) source = MusicItem::defaultSongResourcePath();
  if (source.isEmpty()) return;
  auto token = std::make_shared<int>(0);
  std::weak_ptr<int> alive = alive_;
  AbandonableFileCopy::Callbacks callbacks;
  // On the copy's thread: its end is handed to the main thread, where the
  // copy is let go. A copy that failed changes nothing the person sees (the
  // song plays from the application's own file), as a failed copy never did.
  callbacks.finished = [this, alive, weak = std::weak_ptr<int>(token)](bool, const QString&) {
    Dispatch::asyncMain([this, alive, weak] {
      const auto ended = weak.lock();
      if (alive.expired() || !ended) return;
      std::erase_if(defaultSongCopies_, [&](const auto& copy) { return copy.first == ended; });
    });
  };
  const QString subject = QStringLiteral("The song \"%1\"").arg(QFileInfo(source).fileName());
  defaultSongCopies_.emplace_back(
      std::move(token), std::make_unique<AbandonableFileCopy>(source, target, subject, std::move(callbacks)));
}

bool AppDelegate::saveProjectFile() {
  auto project = SlideshowProject::mainProject();
  mainObject_->removeUnusedClipCopies();
  QString error;
  bool ok = project->saveProjectToFile(&error);
  if (auto manager = SlideshowProjectManager::defaultSlideshowProjectManager()) {
    QString managerError;
    if (!manager->saveToFile(&managerError)) {
      ok = false;
      if (error.isEmpty()) error = managerError;
    }
  }
  if (!ok) ShellPrompts::shared().alert(window_, localized(app::kTextProjectNotSaved), error);
  return ok;
}

bool AppDelegate::openProject(const QString& path) {
  std::weak_ptr<int> alive = alive_;
  Dispatch::asyncMain([this, alive, path] {
    if (alive.expired()) return;
    // Bundles handed over during start-up wait for the launch to finish,
    // and for the reopen of the last project.
    if (!bLaunchFinished_.load() || startupReopenRunning_) {
      bundlesWaitingForLaunch_ << path;
      return;
    }
    loadProjectOnMain(path);
  });
  return true;
}

// One open under way. The worker only carries it to the main queue; its
// members are read and written on the main thread alone, except the flag
// and the promise, which the worker keeps once it has let go of the bundle.
struct AppDelegate::Opening {
  QString path;
  bool startup = false;
  std::atomic<bool> cancelled{false};
  QPointer<ProjectOpenProgressWindow> window;
  std::promise<void> workerDone;
  std::shared_future<void> workerEnded = workerDone.get_future().share();
  // What the worker read, held while the open project's picture edits end.
  std::shared_ptr<SlideshowProject> project;
  // Its DVD-menu settings, read with it (nullptr: none readable, fresh ones).
  std::shared_ptr<SlideshowProjectManager> settings;
  QString error;
  QStringList unreadableClips;
  // Slides or songs whose files are gone were dropped by the worker: the
  // project is saved once it is the open one.
  bool missingDropped = false;
  bool ended = false;
  // The Open key was pressed under its progress window: the panel opens
  // once this open has ended.
  bool openAsked = false;
};

void AppDelegate::loadProjectOnMain(const QString& path, bool startup) {
  // The bundle is read and its clips opened, probed and given their sound
  // on a worker; the open project stays in use, and the window live, until
  // the new one is ready. The worker owns the new project until it hands it
  // over through the main queue.
  auto opening = std::make_shared<Opening>();
  opening->path = path;
  opening->startup = startup;
  openings_.push_back(opening);
  std::weak_ptr<int> alive = alive_;
  if (window_) {
    opening->window = new ProjectOpenProgressWindow(QFileInfo(path).completeBaseName(), window_);
    connect(opening->window, &ProjectOpenProgressWindow::cancelRequested, this, [this, alive, opening] {
      opening->cancelled.store(true);
      // A cancel while the read project waits for the open one's picture
      // edits ends the open now; one while the worker reads ends with it.
      if (!alive.expired() && opening->project) endProjectOpen(opening);
    });
    connect(opening->window, &ProjectOpenProgressWindow::openAsked, this, [opening] { opening->openAsked = true; });
    opening->window->show();
  }
  Dispatch::asyncGlobal([this, alive, path, opening] {
    QStringList unreadable;
    SlideshowProject::LoadObserver observer;
    observer.clipProgress = [opening](qsizetype done, qsizetype total) {
      Dispatch::asyncMain([opening, done, total] {
        if (opening->window) opening->window->setClipProgress(done, total);
      });
    };
    observer.clipUnreadable = [&unreadable](const QString& clip, const QString& why) {
      const QString name = QFileInfo(clip).fileName();
      unreadable << name + "\n" + QString(why).replace(clip, name);
    };
    observer.cancelled = [opening] { return opening->cancelled.load(); };
    QString error;
    auto project = SlideshowProject::loadBundleProject(path, &error, &observer);
    // The DVD-menu settings too, their menu song measured here, as the
    // show's songs are: the window's thread never waits on a helper for it.
    std::shared_ptr<SlideshowProjectManager> settings;
    if (project && !opening->cancelled.load()) settings = SlideshowProjectManager::readFromBundle(path);
    // Slides and songs whose files are gone are dropped here too, while the
    // worker still owns the project: a stalled disk holds this worker, not
    // the window.
    if (const auto look = missingFilesLookObserverForTesting()) look();
    const bool missingDropped = project && !opening->cancelled.load() && project->dropMissingItems();
    // A cancelled open hands nothing over; the quit waits for this.
    if (opening->cancelled.load()) project.reset();
    Dispatch::asyncMain([this, alive, opening, project = std::move(project), settings = std::move(settings), error,
                         unreadable, missingDropped]() mutable {
      if (alive.expired()) {
        if (opening->window) {
          opening->window->hide();
          opening->window->deleteLater();
        }
        return;
      }
      opening->project = std::move(project);
      opening->settings = std::move(settings);
      opening->error = error;
      opening->unreadableClips = unreadable;
      opening->missingDropped = missingDropped;
      if (opening->cancelled.load() || !opening->project) {
        endProjectOpen(opening);
        return;
      }
      // The open project's picture edits are written into it, and a failure
      // told of over it, before it gives way: the progress window stays
      // (the main window drawing behind it) until the last one has ended.
      if (opening->window && !mainObject_->pictureEditsEnded())
        opening->window->setWaitingForEdits(SlideshowProject::mainProject()->strProjectTitle());
      mainObject_->whenPictureEditsEnded([this, alive, opening] {
        if (!alive.expired()) endProjectOpen(opening);
      });
    });
    opening->workerDone.set_value();
  });
}

void AppDelegate::endProjectOpen(const std::shared_ptr<Opening>& opening) {
  if (opening->ended) return;
  opening->ended = true;
  if (opening->window) {
    opening->window->hide();
    opening->window->deleteLater();
  }
  std::erase(openings_, opening);
  finishProjectOpen(*opening, std::exchange(opening->project, nullptr), opening->error, opening->unreadableClips);
  if (opening->startup) {
    startupReopenRunning_ = false;
    openBundlesWaitingForLaunch();
  }
  if (opening->openAsked) openPanelAskedUnderProgress();
}

void AppDelegate::openPanelAskedUnderProgress() {
  // The panel opens from the main queue, once what the end of the open or
  // New showed (an alert's loop included) has returned; an open begun
  // meanwhile (a bundle handed over during the reopen) takes the request
  // over.
  std::weak_ptr<int> alive = alive_;
  Dispatch::asyncMain([this, alive] {
    if (alive.expired()) return;
    if (!openings_.empty())
      openings_.back()->openAsked = true;
    else
      openProjectFile();
  });
}

void AppDelegate::finishProjectOpen(const Opening& opening, std::shared_ptr<SlideshowProject> project,
                                    const QString& error, const QStringList& unreadableClips) {
  const QString& path = opening.path;
  const bool cancelled = opening.cancelled.load();
  if (cancelled || !project) {
    // The open project stays: it may hold edits whose save failed, which a
    // reopen from disk would lose. Only the start-up's placeholder, which
    // holds nothing, gives way to a new project (before the message, which
    // waits for the person).
    if (opening.startup) openNewProjectAfterFailedReopen();
    // A cancel is the person's choice; otherwise they learn why.
    if (!cancelled)
      ShellPrompts::shared().alert(window_, localized(app::kTextProjectNotOpened),
                                   error.isEmpty() ? path : path + "\n" + error);
    emit projectOpened(path, false);
    return;
  }
  mainObject_->stop();
  // The project that closes leaves no worker running over it and no unused
  // clip copy behind.
  mainObject_->endProjectWorkers();
  mainObject_->removeUnusedClipCopies();
  SlideshowProject::retainProject(project);
  // The bundle's own DVD-menu settings come first: the save below (a photo
  // or song had vanished) writes both archives, and would otherwise write
  // the previous project's menu into this bundle.
  SlideshowProjectManager::setDefaultSlideshowProjectManager(opening.settings);
  if (opening.missingDropped) project->setBIsDirty(true);
  mainObject_->refreshUIForOpenProject();
  reshapePreview();
  SlideshowProject::setStrLastProjectBundlePath(project->strMacProjectBundleFullPath());
  mainObject_->updateProjectInfo();
  if (!project->slideshowArray().isEmpty()) {
    mainObject_->setNCurrentSlideshowItemIndex(0);
    mainObject_->ensureCurrentSlideThumbnailVisible();
  }
  emit projectOpened(project->strMacProjectBundleFullPath(), true);
  // The slides of clips that cannot be played stay (their pictures do); the
  // person learns which and why.
  if (!unreadableClips.isEmpty())
    ShellPrompts::shared().alert(window_, localized(app::kTextClipsUnreadable), unreadableClips.join("\n\n"));
}

void AppDelegate::openNewProjectAfterFailedReopen() {
  QString error;
  QString songCopy;
  if (!SlideshowProject::openNewRememberedProject(&error, &songCopy)) {
    // The placeholder stays, and nothing can be saved: the person is told.
    ShellPrompts::shared().alert(window_, localized(app::kTextProjectNotSaved), error);
    return;
  }
  // As New: the default song is copied off the window's thread.
  if (!songCopy.isEmpty()) startDefaultSongCopy(songCopy);
  mainObject_->refreshUIForOpenProject();
  reshapePreview();
  mainObject_->updateProjectInfo();
}

bool AppDelegate::endProjectOpensAtQuit(std::chrono::steady_clock::time_point deadline) {
  for (const auto& opening : openings_) opening->cancelled.store(true);
  // Each worker stops before its next clip; the deadline guards against a
  // clip or a disk that hangs. A worker still reading then is left to
  // itself: it owns its opening (shared), and its project reaches nobody.
  bool ended = true;
  for (const auto& opening : std::exchange(openings_, {}))
    if (opening->workerEnded.wait_until(deadline) != std::future_status::ready) ended = false;
  return ended;
}

void AppDelegate::reshapePreview() {
  // The preview's geometry lives on the project: a project just opened or
  // made has the default one until the preview stores its own, and every
  // transition would be drawn at the wrong size and place.
  if (NSGLView* view = mainObject_->opengGLView()) view->reshape();
}

QString AppDelegate::failedPhotosText(const QVariantList& entries) {
  QString text;
  for (const QVariant& entry : entries) {
    const QVariantMap map = entry.toMap();
    const QString reason = map.value(app::kFailureReason).toString();
    text += QFileInfo(map.value(app::kSlideImageFileName).toString()).fileName();
    text += reason.isEmpty() ? QString("\n") : ": " + reason + "\n";
  }
  return text;
}

void AppDelegate::notifyAddPhotoFailed(const Notification& note) {
  const QVariantList entries = note.object.toList();
  if (entries.isEmpty()) return;
  ShellPrompts::shared().alert(window_, localized(app::kTextAddPhotoFailedTitle), failedPhotosText(entries));
}

bool AppDelegate::applicationShouldTerminate() { return !mainObject_ || mainObject_->mayQuitNow(); }

void AppDelegate::terminateApplication() {
  if (!mainLoopRunning_) return;
  // The main loop may still run the events already queued (the quit's own
  // waits below run events too): a song that finished copying meanwhile, or
  // a photo whose slide was about to be listed, must not join the project
  // the person has left.
  if (mainObject_) mainObject_->stopImportsAtQuit();
  QCoreApplication::exit(0);
}

void AppDelegate::applicationWillTerminate() {
  if (terminated_) return;
  terminated_ = true;
  // One deadline for every wait below on a thread that is not the quit's
  // own (the runs', the opens', the project's workers', the photo import's):
  // a tool or a disk that never answers holds the quit no longer, and the
  // save below is made in any case. Each step is logged as it ends.
  const QuitSteps& quit = quitSteps_.emplace(SlideshowMainObject::kQuitRunsBound);
  const auto deadline = quit.deadline();
  const auto left = [this, &quit](const char* step, bool ended) {
    if (!quit.note(step, ended)) threadsLeftAtQuit_ = true;
  };
  alive_.reset();
  addPhotoFailedObserver_.reset();
  // New's default-song copies still under way are given up, not waited for
  // (their disk may have stalled): none leaves a part file.
  defaultSongCopies_.clear();
  // Before the run's end below runs events: see terminateApplication.
  if (mainObject_) mainObject_->stopImportsAtQuit();
  // The preview stops drawing before anything it draws from goes.
  if (NSGLView* view = mainObject_ ? mainObject_->opengGLView() : nullptr) view->stopDrawing();
  // The decodes only the window wanted end, not waited for: nothing below
  // waits on them, and their helpers serve what must still be done.
  if (mainObject_) mainObject_->endWindowDecodes();
  quit.note("the preview and the window's decodes");
  // A run still going ends first (cancelled, its threads waited for, its
  // work files removed): its threads hold what goes below.
  if (mainObject_) left("a run under way", mainObject_->endRunningExportAtQuit(deadline));
  // So does a clip being made ready whose window the quit closed.
  if (mainObject_) left("clips being made ready", mainObject_->endClipPreparationAtQuit(deadline));
  // And an open: the project it reads must not replace the one saved below,
  // nor be read while the quit goes on.
  left("project opens", endProjectOpensAtQuit(deadline));
  // Proxy scripts waiting to run are dropped (their requests go direct) and
  // the runs under way end by their own bound, waited for within the same
  // deadline.
  left("proxy scripts", ProxyChoice::endScriptRunsAtQuit(deadline));
  // The project closes: its workers end (a song copy not in the project
  // goes; a picture edit, the thumbnails' thread, a song import or a
  // waveform decode held past the deadline is left running), then its unused
  // clip copies (no clip is being added now).
  if (mainObject_) left("the project's workers", mainObject_->endProjectWorkersAtQuit(quit));
  // The window's decoding threads: ended above, waited for here, since the
  // tear-down below destroys what they use.
  if (mainObject_) left("the window's decodes", mainObject_->endWindowDecodesAtQuit(deadline));
  if (mainObject_) mainObject_->removeUnusedClipCopies();
  if (mainObject_) left("the controller's tear-down", mainObject_->tearDown());
  if (auto project = SlideshowProject::currentProject()) {
    if (project->bIsDirty()) project->saveProjectToFile();
    if (auto manager = SlideshowProjectManager::defaultSlideshowProjectManager()) manager->saveToFile();
  }
  // The last save is waited for in full.
  SlideshowProject::waitForPendingSaves();
  quit.note("the last save");
  // A sign-in's save still queued for the keyring goes in; a keyring that
  // does not answer is given up after its bound, not waited for.
  HFOAuth2WindowController::finishKeychainQueueAtQuit();
  quit.note("the keyring's queue");
}

void AppDelegate::closeOpenProjectAtExit() {
  NSGLView* view = mainObject_ ? mainObject_->opengGLView() : nullptr;
  const bool current = view && view->isValid();
  if (current) view->makeCurrent();
  SlideshowProject::closeOpenProjectAtExit();
  if (current) view->doneCurrent();
}

}  // namespace tessaly
