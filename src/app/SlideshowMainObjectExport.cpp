// The export and share road of the main window controller: from the share
// buttons to the movie in the user's output folder, or to the hand-over of
// the encoded movie to an uploader; and the end of a cancelled export.

#include "app/SlideshowMainObject.h"

#include "app/AppConstants.h"
#include "app/MainWindowPopovers.h"
#include "app/OutputMovieCopy.h"
#include "dvd/DVDAuthorObject.h"
#include "dvd/DVDConstants.h"
#include "dvd/DVDMPEGIICreateObject.h"
#include "dvd/MyBurnObject.h"
#include "encode/EncodeConstants.h"
#include "encode/EncoderController.h"
#include "encode/ExportRenderThread.h"
#include "encode/ExportSettings.h"
#include "encode/FFMMP4CreateObject.h"
#include "model/ModelConstants.h"
#include "model/SlideshowProject.h"
#include "model/SlideshowProjectManager.h"
#include "model/SlideshowProjectManagerItem.h"
#include "platform/Bundle.h"
#include "platform/Dispatch.h"
#include "platform/Task.h"
#include "platform/desktop/FileManagerReveal.h"
#include "views/ViewsConstants.h"
#include "views/dialogs/ExportProgressWindowController.h"
#include "views/dialogs/MovieSettingsWndController.h"
#include "views/dialogs/PhotoMusicSyncForExportWindowController.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QDir>
#include <QEventLoop>
#include <QTimer>
#include <QFileInfo>
#include <QMainWindow>
#include <QPointer>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace tessaly {

using namespace app;

namespace {

QString shareService() { return SlideshowProject::mainProject()->strShareServceType(); }

void setShareService(const char* service) {
  SlideshowProject::mainProject()->shareOptionsDict().insert(QString::fromLatin1(model::kShareServiceName),
                                                             QString::fromLatin1(service));
}

// Every end of a movie export or of the DVD streams (finished, refused,
// failed, cancelled) puts the show back as it was: 30 frames a second and
// the user's loop flag, which the export switched off.
void restoreAfterMovieExport() {
  SlideshowProjectManager::setULFrameRate(30);
  auto project = SlideshowProject::mainProject();
  project->setBPlayLoop(SlideshowProjectManager::bRepeatPlayFlagBak());
  project->setEncodingSlideshow(false);
}

}  // namespace

// ---- Share buttons ------------------------------------------------------------------

void SlideshowMainObject::ShareEncodeMovieButtonClick() {
  stop();
  NotificationCenter::defaultCenter().post(views::kNotifyShareOptionButtonClick, 0);
}

void SlideshowMainObject::ShareYouTubeButtonClick() {
  stop();
  NotificationCenter::defaultCenter().post(views::kNotifyShareOptionButtonClick, 1);
}

void SlideshowMainObject::ShareFacebbokButtonClick() {
  stop();
  NotificationCenter::defaultCenter().post(views::kNotifyShareOptionButtonClick, 2);
}

void SlideshowMainObject::shareButtonClicked() {
  stop();
  NotificationCenter::defaultCenter().post(views::kNotifyShareOptionButtonClick, 3);
}

void SlideshowMainObject::NotifyShareButtonClicked(const Notification& note) {
  popovers().closeAndForget(MainWindowPopovers::Share);
  bool ok = false;
  const int choice = note.object.toInt(&ok);
  if (!ok) return;
  switch (choice) {
    case 0:
      setShareService(views::kServicePhotoLibrary);
      NotificationCenter::defaultCenter().post(views::kNotifyUploadSigninSuccess);
      break;
    case 1:
      // The uploader observes the same choice, signs in and then posts
      // "NOTIFY_UPLOAD_SIGNIN_SUCCESS" itself.
      setShareService(views::kServiceYouTube);
      break;
    case 2:
      setShareService(views::kServiceFacebook);
      break;
    case 3:
      BurnDVDButtonClicked();
      break;
    default:
      break;
  }
}

// ---- Movie settings ---------------------------------------------------------------------

void SlideshowMainObject::UploadSigninSucess(const Notification&) {
  if (m_movieSettingWnd) {
    m_movieSettingWnd->close();
    m_movieSettingWnd->deleteLater();
    m_movieSettingWnd = nullptr;
  }
  auto* dialog = new MovieSettingsWndController(outlets_.mainWindow);
  m_movieSettingWnd = dialog;
  // On OK the dialog posts "NOTIFY_VIDEO_INFO_EDIT_DONE" before its modal
  // run ends, so the export starts (and its progress window runs) inside it.
  // A second sign-in meanwhile replaces the dialog: it may be gone here.
  QPointer<MovieSettingsWndController> guard(dialog);
  dialog->exec();
  if (!guard) return;
  dialog->hide();
  if (m_movieSettingWnd == dialog) m_movieSettingWnd = nullptr;
  dialog->deleteLater();
}

void SlideshowMainObject::notifyVideoInfoEditDone(const Notification&) {
  // However the road ends (a movie, a disc image, an upload, a refusal, a
  // cancel), a picture it put in the preview (the DVD menu design) gives
  // way to the selection's still.
  struct RoadEnd {
    PreviewState& preview;
    ~RoadEnd() { preview.roadEnded(); }
  } roadEnd{*preview_};
  stop();
  auto project = SlideshowProject::mainProject();
  if (project->bIsMusicSideshow() && !project->doesSyncMusicAndSlideshowDuration()) {
    const QVariantMap result = project->syncMusicAndSlideshowDuration();
    if (result.value(model::kSyncFailType).toString() != QLatin1String(model::kSyncSuccess)) {
      PhotoMusicSyncForExportWindowController sync(outlets_.mainWindow);
      const int answer = sync.exec();
      sync.hide();
      if (answer == 0) return;
    } else {
      notifyRefreshTimelineUI();
    }
  }

  const bool started = shareService() == QLatin1String(views::kServiceBurnDvd) ? startDVDStreams()
                                                                              : startEncodingMovieFile();
  if (!started) return;
  auto* progress = new ExportProgressWindowController(outlets_.mainWindow);
  QPointer<ExportProgressWindowController> guard(progress);
  setExportProgressWC(progress);
  progress->exec();
  if (exportProgressWC() == progress) setExportProgressWC(nullptr);
  if (!guard) return;
  progress->hide();
  progress->deleteLater();
}

// ---- Starting a movie export --------------------------------------------------------------

bool SlideshowMainObject::startEncodingMovieFile() {
  if (encoderController()) return false;
  auto project = SlideshowProject::mainProject();
  auto& prompts = ShellPrompts::shared();
  if (project->slideshowArray().size() < 3) {
    prompts.alert(outlets_.mainWindow, localized(model::kTextNoPhotos), localized(kTextErrorMessage));
    return false;
  }
  if (!EncoderController::deviceSupportsVideoEncoding()) {
    prompts.alert(outlets_.mainWindow, localized(kTextEncodingNotSupported), localized(kTextErrorMessage));
    return false;
  }

  const ExportSettings settings =
      exportSettingsForVideoSize(project->shareOptionsDict().value(views::kShareVideoSize).toInt());
  SlideshowProject::setULEncodeVideoBitrate(settings.bitrate);
  SlideshowProject::setSizeVideoOutput(QSizeF(settings.size));
  SlideshowProjectManager::setULFrameRate(30);
  SlideshowProjectManager::setBRepeatPlayFlagBak(project->bPlayLoop());
  project->setBPlayLoop(false);
  project->setEncodingSlideshow(true);
  project->setNCurrentStatus(0);
  // A cancel of an earlier export must not stop this one before its
  // progress window is up (the threads poll the flag from the start).
  project->setBExportProgressCancelButtonClicked(false);

  auto encoder = std::make_shared<EncoderController>();
  encoder->setSlideshowMainObject(ExportHost::shared_from_this());
  encoder->setNEncodeVideoBitrate(SlideshowProject::ulEncodeVideoBitrate());
  encoder->setStrVideoOutputFullPath(project->strEncodingVideoFilePath(SlideshowProject::sizeVideoOutput()));
  setEncoderController(encoder);
  if (encoder->encodeVideo_2_FIFO()) return true;

  restoreAfterMovieExport();
  const QVariantMap result = encoder->dictEncodeResult();
  const QString desc = result.value(encode::kResultKeyDesc).toString();
  setEncoderController(nullptr);
  if (!result.isEmpty() && !result.value(encode::kResultKeyResult).toBool() && !desc.isEmpty())
    alertRunFailure(desc);
  return false;
}

// ---- The end of an export -------------------------------------------------------------------

void SlideshowMainObject::notifyEncodeMovieFinished(const Notification&) { shareWhenMoiveDone(); }

void SlideshowMainObject::shareWhenMoiveDone() {
  if (shareService() == QLatin1String(views::kServicePhotoLibrary)) {
    if (ExportProgressWindowController* progress = exportProgressWC()) progress->notifyEncodeMovieFinished();
    setExportProgressWC(nullptr);
  }
  NotificationCenter::defaultCenter().post(views::kNotifyCreateVideoFileEnd);
}

void SlideshowMainObject::notifyPCreateVideoFileEnd(const Notification&) { notifyPCreateVideoFileEnd_Sub_One(); }

void SlideshowMainObject::notifyPCreateVideoFileEnd_Sub_One() {
  auto project = SlideshowProject::mainProject();
  const QSizeF size = SlideshowProject::sizeVideoOutput();
  if (encoderController()) {
    auto manager = SlideshowProjectManager::defaultSlideshowProjectManager();
    if (auto item = manager ? manager->currentSlideshowProjectManagerItem() : nullptr) {
      const QString key = QString::fromLatin1(kMovieRefreshDateKeyFormat)
                              .arg(int(size.width()))
                              .arg(int(size.height()))
                              .arg(SlideshowProject::strVideoOutputFormat().toLower());
      item->dictFileRefreshDate.insert(key, QDateTime::currentDateTime());
      manager->saveToFile();
    }
    stop();
    restoreAfterMovieExport();
  } else if (dvdMpegIICreateObject()) {
    restoreAfterMovieExport();
  }

  const QString service = shareService();
  std::weak_ptr<int> alive = alive_;
  if (service == QLatin1String(views::kServicePhotoLibrary)) {
    // A "menu alone" run hands over its own stream; the run ends here and
    // its other work files go now, the stream once it is copied.
    const QString menuStream = dvdMenuMoviePath_;
    if (!menuStream.isEmpty()) {
      dvdRunFiles()->release(menuStream);  // the copy removes it
      endDVDRun();
      setDvdMpegIICreateObject(nullptr);
    }
    Dispatch::asyncMain([this, alive, menuStream] {
      if (alive.expired()) return;
      setMp4CreateObject(nullptr);
      if (runStopping()) {
        // Cancelled or quit as it finished: nothing is copied; the show's
        // movie stays in the project, the menu's stream was a work file.
        if (!menuStream.isEmpty()) QFile::remove(menuStream);
        return;
      }
      copyEncodedMovieFileForExport(menuStream);
    });
  } else if (service == QLatin1String(views::kServiceBurnDvd)) {
    QString path = project->strEncodingVideoFilePath(size);
    path = QFileInfo(path).path() + "/" + QFileInfo(path).completeBaseName() + ".mpg";
    setDvdMpegIICreateObject(nullptr);
    StartDVDAuthorWithMPEGIIFile(path);
    setEncoderController(nullptr);
    return;
  } else {
    const QString movie = project->strEncodingVideoFilePath(size);
    Dispatch::asyncMain([this, alive, movie] {
      if (alive.expired() || runStopping()) return;
      NotificationCenter::defaultCenter().post(
          views::kNotifyContinueUploadVideo, QVariant::fromValue(exportProgressWC()),
          {{views::kKeyExportProgressWindowController, QVariant::fromValue(exportProgressWC())},
           {views::kKeySlideshowMainObject, QVariant::fromValue(static_cast<QObject*>(this))},
           {views::kKeySourceVideoFilePath, movie}});
    });
  }
  setEncoderController(nullptr);
}

void SlideshowMainObject::copyEncodedMovieFileForExport(const QString& menuStream) {
  // The names are decided here, on the main thread; the copy of a large
  // movie runs on a worker so the window stays responsive.
  auto project = SlideshowProject::mainProject();
  const bool menu = !menuStream.isEmpty();
  const QString source = menu ? menuStream : project->strEncodingVideoFilePath(SlideshowProject::sizeVideoOutput());
  const QString folder = SlideshowProject::strOutputVideoPath();
  const QString title = project->strProjectTitle();
  const QString ext = menu ? QString::fromLatin1(dvd::kStreamExtension) : SlideshowProject::strVideoOutputFormat().toLower();
  const QString fallback = localized(model::kTextNewProject);
  std::weak_ptr<int> alive = alive_;
  // The quit stops the copy between two blocks (the partial copy removed;
  // the show's movie stays in the project for the next export).
  const std::shared_ptr<std::atomic<bool>> stop = roadStop_;
  roadWorkers_.start([this, alive, source, menu, folder, title, ext, fallback, stop] {
    QString error;
    const QString copy =
        copyMovieToOutputFolder(source, folder, title, ext, fallback, &error, [stop] { return stop->load(); });
    // The menu stream is a work file of its run (the show's movie stays in
    // the project for the next export).
    if (menu) QFile::remove(source);
    Dispatch::asyncMain([this, alive, copy, error] {
      if (alive.expired()) return;
      movieCopiedToOutputFolder(copy, error);
    });
  }, QStringLiteral("movie copy"));
}

void SlideshowMainObject::movieCopiedToOutputFolder(const QString& copy, const QString& error) {
  if (quitting_) return;
  auto& prompts = ShellPrompts::shared();
  if (copy.isEmpty()) {
    prompts.alert(outlets_.mainWindow, localized(kTextMovieCopyFailed), error);
    return;
  }
  lastExportedMovie_ = copy;
  const bool reveal = prompts.confirm(outlets_.mainWindow, localized(kTextMovieCreated),
                                      localized(kTextMovieCreatedInformation), localized(kTextRevealMovieFile),
                                      localized(views::kTextClose));
  if (!reveal) return;
  std::weak_ptr<int> alive = alive_;
  revealInFileManager(copy, [this, alive, copy](bool opened) {
    if (opened || alive.expired()) return;
    ShellPrompts::shared().notice(outlets_.mainWindow, localized(QLatin1String(kTextNoFileManagerTitle)),
                                  localized(QLatin1String(kTextNoFileManager)), QDir::toNativeSeparators(copy));
  });
}

// ---- Cancel ----------------------------------------------------------------------------------

void SlideshowMainObject::notifyCancelEncodingVideo(const Notification&) {
  // The ffmpeg route's encoder goes once its threads have ended. Cancelled
  // DVD streams end in dvdStreamsCancelled, once their threads stop.
  if (const auto mp4 = mp4CreateObject()) {
    std::weak_ptr<int> alive = alive_;
    mp4->notifyWhenThreadsEnd([this, alive, weak = std::weak_ptr<FFMMP4CreateObject>(mp4)] {
      Dispatch::asyncMain([this, alive, weak] {
        if (alive.expired() || !weak.lock() || mp4CreateObject() != weak.lock()) return;
        setMp4CreateObject(nullptr);
      });
    });
  }
  cancelEncoding();
}

void SlideshowMainObject::dvdStreamsCancelled(const std::shared_ptr<DVDMPEGIICreateObject>& encoder) {
  if (!encoder || dvdMpegIICreateObject() != encoder) return;
  restoreAfterMovieExport();
  endDVDRun();
  setDvdMpegIICreateObject(nullptr);
}

void SlideshowMainObject::cancelEncoding() {
  auto encoder = encoderController();
  if (!encoder || encoder->bCancelRequest()) return;
  encoder->setBCancelRequest(true);
  // The export's end is the end of its last thread (the three finished
  // flags are set by then): the show is put back on the main thread.
  std::weak_ptr<int> alive = alive_;
  std::weak_ptr<EncoderController> weak = encoder;
  encoder->notifyWhenThreadsEnd([this, alive, weak] {
    Dispatch::asyncMain([this, alive, weak] {
      const auto ended = weak.lock();
      if (alive.expired() || !ended || encoderController() != ended) return;
      stop();
      restoreAfterMovieExport();
      setEncoderController(nullptr);
    });
  });
}

bool SlideshowMainObject::runStopping() const {
  if (quitting_) return true;
  const auto project = SlideshowProject::currentProject();
  return project && project->bExportProgressCancelButtonClicked();
}

bool SlideshowMainObject::mayQuitNow() {
  const auto burn = myburnObj();
  if (!burn || !burn->writingDisc()) return true;
  const bool keepBurning = ShellPrompts::shared().confirm(
      outlets_.mainWindow, localized(QLatin1String(kTextQuitWhileBurning)),
      localized(QLatin1String(kTextQuitWhileBurningInformation)), localized(QLatin1String(kTextContinueBurning)),
      localized(QLatin1String(kTextStopBurningAndQuit)));
  // Stopping is asked for at once, so nothing more is written while the
  // quit winds the run down.
  if (!keepBurning) {
    burn->cancel();
    return true;
  }
  // The burn may have ended while the question was up.
  return !burn->writingDisc();
}

bool SlideshowMainObject::endRunningExportAtQuit(std::chrono::steady_clock::time_point deadline) {
  // What the runs' ends still hand to the main thread tells nobody now.
  quitting_ = true;
  // A movie's copy to the output folder stops too.
  roadStop_->store(true);
  const auto encoder = encoderController();
  const auto mp4 = mp4CreateObject();
  const auto streams = dvdMpegIICreateObject();
  const auto author = dvdAuthorObj();
  const auto burn = myburnObj();
  const bool exporting = encoder || mp4 || streams;
  const bool dvdRun = streams || !dvdRunFiles_->paths().isEmpty() || roadWorkers_.running() > 0 ||
                      (author && !author->waitUntilThreadsEnd(std::chrono::milliseconds(0))) ||
                      (burn && burn->burning());
  if (exporting || dvdRun) {
    // As the progress window's Cancel does: the flag every step asks, and
    // the notification the authoring and the uploads observe.
    if (auto project = SlideshowProject::currentProject()) project->setBExportProgressCancelButtonClicked(true);
    if (encoder) encoder->setBCancelRequest(true);
    NotificationCenter::defaultCenter().post(views::kNotifyCancelEncodingVideo);
    if (burn) burn->cancel();
    // The progress window's modal run ends with the run.
    if (ExportProgressWindowController* progress = exportProgressWC()) progress->notifyEncodeMovieFinished();
  }
  // The runs' tools end as well, since a thread of a run may wait on one
  // that says nothing: each gets SIGTERM and, after a short grace, SIGKILL;
  // a step that would start one meanwhile is refused.
  const Task::EndAllScope toolsEnd;

  // Every owner tells the end of its threads; main events run meanwhile,
  // since a render thread makes its context there and the runs' ends are
  // handed to the main thread. No step starts once the quit has begun
  // (runStopping()), but an owner made while the events ran is waited for
  // in the next pass. Each owner seen is held and waited for until its
  // threads have ended, even once the run's end has dropped it from this
  // controller: its last thread may still be telling its end when the
  // main thread hears of it. The quit goes on once no thread of any step
  // runs, or at `deadline` (one for all the passes).
  struct Seen {
    std::shared_ptr<void> owner;
    std::function<void(std::function<void()>)> notifyWhenEnded;
    std::function<bool()> ended;
  };
  std::vector<Seen> seen;
  const auto note = [&seen](const auto& owner) {
    if (!owner) return;
    for (const Seen& known : seen)
      if (known.owner == owner) return;
    seen.push_back({owner, [owner](std::function<void()> observer) { owner->notifyWhenThreadsEnd(std::move(observer)); },
                    [owner] { return owner->waitUntilThreadsEnd(std::chrono::milliseconds(0)); }});
  };
  const auto noteOwnersHeldNow = [&] {
    note(encoderController());
    note(mp4CreateObject());
    note(dvdMpegIICreateObject());
    note(dvdAuthorObj());
    note(myburnObj());
  };
  const auto allEnded = [&] {
    return std::all_of(seen.begin(), seen.end(), [](const Seen& owner) { return owner.ended(); }) &&
           roadWorkers_.running() == 0;
  };
  // A pass's count, shared with its observers: a thread left running at the
  // deadline tells its end later, when this function (and its loop) may be
  // long gone. Touched on the main thread only.
  struct Pass {
    int left = 0;
    QEventLoop* loop = nullptr;
  };
  bool ended = false;
  for (;;) {
    noteOwnersHeldNow();
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (wait.count() <= 0) {
      ended = allEnded();
      break;
    }
    QEventLoop loop;
    auto pass = std::make_shared<Pass>();
    pass->loop = &loop;
    const auto threadsEnded = [pass] {
      Dispatch::asyncMain([pass] {
        if (--pass->left == 0 && pass->loop) pass->loop->quit();
      });
    };
    for (const Seen& owner : seen) {
      ++pass->left;
      owner.notifyWhenEnded(threadsEnded);
    }
    ++pass->left;
    roadWorkers_.notifyWhenEnded(threadsEnded);
    if (quitPassObserver_) quitPassObserver_();
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
    bound.start(std::chrono::milliseconds(wait));
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    pass->loop = nullptr;
    const std::size_t known = seen.size();
    noteOwnersHeldNow();
    if (seen.size() == known && allEnded()) {
      ended = true;
      break;
    }
  }
  // At the deadline a thread still running is left to itself: it holds its
  // owner (and the owner this controller) by shared pointers, and what it
  // tells on its end goes through the main queue to nobody (quitting_). The
  // person's project is saved all the same, and the application ends
  // without freeing what such a thread may still use (ApplicationMain).

  if (exporting) restoreAfterMovieExport();
  if (dvdRun) endDVDRun();
  // The run's objects hold this controller as their host: the pairs are broken.
  setEncoderController(nullptr);
  setMp4CreateObject(nullptr);
  setDvdMpegIICreateObject(nullptr);
  setDvdAuthorObj(nullptr);
  setMyburnObj(nullptr);
  return ended;
}

// ---- Progress reports (ExportHost) -------------------------------------------------------------

void SlideshowMainObject::updateCompressProcess(float fraction) {
  if (ExportProgressWindowController* progress = exportProgressWC()) progress->updateProgress(fraction);
}

void SlideshowMainObject::updateCompressInfo(const QString& text) {
  if (ExportProgressWindowController* progress = exportProgressWC()) progress->setInfoText(text);
}

void SlideshowMainObject::movieEncoderDidFail(const QVariantMap& result) {
  // Nothing of the user's is touched: the encoder has removed its partial
  // movie; the project, its pictures and songs stay as they are.
  if (encoderController()) {
    stop();
    restoreAfterMovieExport();
    setEncoderController(nullptr);
  } else if (dvdMpegIICreateObject()) {
    restoreAfterMovieExport();
    endDVDRun();
    setDvdMpegIICreateObject(nullptr);
  }
  if (ExportProgressWindowController* progress = exportProgressWC()) progress->notifyEncodeMovieFinished();
  setExportProgressWC(nullptr);
  if (quitting_) return;
  alertRunFailure(result.value(encode::kResultKeyDesc).toString());
}

void SlideshowMainObject::alertRunFailure(const QString& reason) {
  // The run's own words say what went wrong and with which file: a bare
  // "ERROR" under them would add nothing. It stays under the generic title,
  // where it is all that is known.
  if (reason.isEmpty())
    ShellPrompts::shared().alert(outlets_.mainWindow, localized(kTextMovieNotCreated), localized(kTextErrorMessage));
  else
    ShellPrompts::shared().alert(outlets_.mainWindow, reason, QString());
}

void SlideshowMainObject::initByOpenGLConvert_Catg() {
  // The progress of the soundtrack step arrives on the encoder's thread; the
  // export subsystem's observer takes it to the main thread.
  mpegiiProgressObserver_ = tessaly::initByOpenGLConvert_Catg(ExportHost::weak_from_this());
}

void SlideshowMainObject::notifyEncodeMpegiiProgress(const Notification& note) {
  tessaly::notifyEncodeMpegiiProgress(*this, note);
}

}  // namespace tessaly
