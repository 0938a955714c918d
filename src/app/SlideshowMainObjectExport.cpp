// The export and share road of the main window controller: from the share
// buttons to the movie in the user's output folder, or to the hand-over of
// the encoded movie to an uploader; and the end of a cancelled export.

#include "app/SlideshowMainObject.h"

#include "app/AppConstants.h"
#include "app/MainWindowPopovers.h"
#include "app/OutputMovieCopy.h"
#include "dvd/DVDConstants.h"
#include "encode/EncodeConstants.h"
#include "encode/EncoderController.h"
#include "encode/ExportRenderThread.h"
#include "encode/ExportSettings.h"
#include "model/ModelConstants.h"
#include "model/SlideshowProject.h"
#include "model/SlideshowProjectManager.h"
#include "model/SlideshowProjectManagerItem.h"
#include "platform/Bundle.h"
#include "platform/Dispatch.h"
#include "platform/desktop/FileManagerReveal.h"
#include "views/ViewsConstants.h"
#include "views/dialogs/ExportProgressWindowController.h"
#include "views/dialogs/MovieSettingsWndController.h"
#include "views/dialogs/PhotoMusicSyncForExportWindowController.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QMainWindow>
#include <QPointer>

#include <chrono>
#include <thread>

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
  if (!result.isEmpty() && !result.value(encode::kResultKeyResult).toBool() && !desc.isEmpty()) {
    prompts.alert(outlets_.mainWindow, desc, localized(kTextErrorMessage));
  }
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
      copyEncodedMovieFileForExport(menuStream);
      setMp4CreateObject(nullptr);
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
      if (alive.expired()) return;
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
  Dispatch::asyncGlobal([this, alive, source, menu, folder, title, ext, fallback] {
    QString error;
    const QString copy = copyMovieToOutputFolder(source, folder, title, ext, fallback, &error);
    // The menu stream is a work file of its run (the show's movie stays in
    // the project for the next export).
    if (menu) QFile::remove(source);
    Dispatch::asyncMain([this, alive, copy, error] {
      if (alive.expired()) return;
      movieCopiedToOutputFolder(copy, error);
    });
  });
}

void SlideshowMainObject::movieCopiedToOutputFolder(const QString& copy, const QString& error) {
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
  std::weak_ptr<int> alive = alive_;
  // Cancelled DVD streams end in dvdStreamsCancelled, once their threads stop.
  Dispatch::afterMain(600, [this, alive] {
    if (alive.expired()) return;
    setMp4CreateObject(nullptr);
  });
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
  std::weak_ptr<int> alive = alive_;
  Dispatch::asyncGlobal([this, alive, encoder] {
    // The encoder sets all three flags at every end, so this wait ends.
    while (!(encoder->bVideoReadThreadFinished() && encoder->bVideoWriteThreadFinished() &&
             encoder->bAudioThreadFinished())) {
      if (alive.expired()) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    Dispatch::asyncMain([this, alive, encoder] {
      if (alive.expired() || encoderController() != encoder) return;
      stop();
      restoreAfterMovieExport();
      setEncoderController(nullptr);
    });
  });
}

void SlideshowMainObject::endRunningExportAtQuit() {
  const auto encoder = encoderController();
  if (!encoder) return;
  if (!encoder->waitUntilThreadsEnd(std::chrono::milliseconds(0))) {
    encoder->setBCancelRequest(true);
    // Its threads may need this thread meanwhile (a context is made here):
    // its events run between the waits.
    while (!encoder->waitUntilThreadsEnd(std::chrono::milliseconds(10)))
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    restoreAfterMovieExport();
  }
  // The encoder holds this controller as its host: the pair is broken.
  setEncoderController(nullptr);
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
  QString desc = result.value(encode::kResultKeyDesc).toString();
  if (desc.isEmpty()) desc = localized(kTextMovieNotCreated);
  ShellPrompts::shared().alert(outlets_.mainWindow, desc, localized(kTextErrorMessage));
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
