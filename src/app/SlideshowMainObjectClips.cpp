// Video clips (copied into the project and made ready on a worker under a
// progress window, appended or inserted, refusals told), the clip preview in
// place of the OpenGL view, slide sounds, the sound recorder, the
// mixed-audio preview and the layer rows.

#include "app/SlideshowMainObject.h"

#include "app/AppConstants.h"
#include "app/SlideshowWindowControllerObj.h"
#include "model/SongImport.h"
#include "encode/NSAudioMixerObject.h"
#include "model/ClipCopies.h"
#include "model/SlideshowProject.h"
#include "model/VideoSlideItem.h"
#include "platform/Bundle.h"
#include "platform/Dispatch.h"
#include "platform/ReadingStopScope.h"
#include "views/ViewsConstants.h"
#include "views/dialogs/CopyFileProgressWindowController.h"
#include "views/dialogs/VideoPlaybackViewController.h"
#include "views/panels/SoundRecorderWndController.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QTimer>

#include <condition_variable>
#include <mutex>
#include <stop_token>

namespace tessaly {

using namespace app;

void SlideshowMainObject::addVideoToProject(const QList<QUrl>& urls, int index) {
  const auto count = SlideshowProject::mainProject()->slideshowArray().size();
  if (index >= count) {
    for (const QUrl& url : urls) AddVideoFromPath(url);
    return;
  }
  const int first = std::max(index, 0);
  for (int i = 0; i < urls.size(); ++i) InsertVideoFromPath(urls[i], first + i);
}

void SlideshowMainObject::AddVideoFromPath(const QUrl& url) { queueClip(url, -1); }

void SlideshowMainObject::InsertVideoFromPath(const QUrl& url, int index) { queueClip(url, index); }

void SlideshowMainObject::queueClip(const QUrl& url, int index) {
  // Each clip's copy window runs modally; clips wait for the one before
  // them, so they arrive in the order asked for even though each modal run
  // lets the event loop (and the next clip's timer) run.
  pendingClips_.push_back({url, index});
  if (clipRunning_) return;
  clipRunning_ = true;
  std::weak_ptr<int> alive = alive_;
  QTimer::singleShot(300, outlets_.mainWindow ? static_cast<QObject*>(outlets_.mainWindow) : this, [this, alive] {
    if (!alive.expired()) Dispatch::asyncMain([this, alive] {
        if (!alive.expired()) runNextClip();
      });
  });
}

void SlideshowMainObject::runNextClip() {
  // Clips that could not be added are told together once the queue is done,
  // as refused photos are.
  QStringList refused;
  while (!pendingClips_.empty()) {
    const PendingClip clip = pendingClips_.front();
    pendingClips_.pop_front();
    const QString refusal =
        clip.index < 0 ? AddVideoFromPath_Sub(clip.url) : InsertVideoFromPath_Sub(clip.url, clip.index);
    if (!refusal.isEmpty()) refused << refusal;
  }
  clipRunning_ = false;
  if (!refused.isEmpty())
    ShellPrompts::shared().alert(outlets_.mainWindow, localized(kTextClipsNotAdded), refused.join("\n\n"));
}

QString SlideshowMainObject::AddVideoFromPath_Sub(const QUrl& url) { return addClip(url, -1); }

QString SlideshowMainObject::InsertVideoFromPath_Sub(const QUrl& url, int index) { return addClip(url, index); }

namespace {

// A clip the person cancelled leaves nothing in the project.
void removeClipFiles(const QString& copy, const std::shared_ptr<VideoSlideItem>& item, const QString& contents) {
  QFile::remove(copy);
  if (!item) return;
  for (const QString& picture : {item->fileName(), item->backgroudImageFileName(), item->strThumbFileName()}) {
    if (!picture.isEmpty()) QFile::remove(contents + "/" + QFileInfo(picture).fileName());
  }
}

}  // namespace

// What the worker makes of one clip. The worker alone touches the item and
// the error until the progress window's run has ended with the work done;
// the main thread reads them only then (the run ends through the main
// queue, after the work). A run ended before that abandons the clip: the
// lock decides whether the worker, still busy, or the main thread, after a
// finished worker, removes what was made.
struct SlideshowMainObject::ClipPreparation {
  std::shared_ptr<VideoSlideItem> item;
  QString error;
  std::mutex mutex;
  std::condition_variable settledChanged;
  bool abandoned = false;  // under `mutex`
  bool settled = false;    // under `mutex`: the worker is done with the files

  // Worker: the item is made; an abandoned clip's files go now.
  void settle(const QString& copy, const QString& contents) {
    const std::lock_guard lock(mutex);
    if (abandoned) removeClipFiles(copy, item, contents);
    settled = true;
    settledChanged.notify_all();
  }
  // Main thread: true when the worker had already finished (the files are
  // the caller's to remove).
  bool abandon() {
    const std::lock_guard lock(mutex);
    abandoned = true;
    return settled;
  }
  bool settledNow() {
    const std::lock_guard lock(mutex);
    return settled;
  }
  // Main thread, at the quit, after `stop`: the worker's readings have
  // ended, so what is left of its work is its own files. False when the
  // worker is still at them by `deadline` (a disk that stalls).
  bool waitSettled(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex);
    return settledChanged.wait_until(lock, deadline, [this] { return settled; });
  }
  // Stopped at the quit: the worker's readings in the helpers end at once
  // (it reads inside a ReadingStopScope of it).
  std::stop_source stop;
};

QString SlideshowMainObject::addClip(const QUrl& url, int index) {
  auto project = SlideshowProject::mainProject();
  const QString source = url.isLocalFile() ? url.toLocalFile() : url.toString();
  const QString name = QFileInfo(source).fileName();
  const auto refusal = [&name](const QString& why) { return name + "\n" + why; };
  // The person's file is not looked at here (a stalled disk would hold the
  // window): the copy's own thread opens it without waiting and refuses a
  // named pipe, a device or a folder in RegularFileCheck's words before it
  // reads anything, and the copy window then ends at once.
  const QString destination = project->createVideoFilePathInProjectFromSource(source);
  const QString contents = project->strMacProjectBundleContentsPath();
  // The copy being made is kept from the unused copies' removal until its
  // slide is in the show (or the clip is given up).
  struct UnderWay {
    QStringList& list;
    const QString path;
    ~UnderWay() { list.removeOne(path); }
  } underWay{clipCopiesUnderWay_, destination};
  clipCopiesUnderWay_ << destination;
  // A full project takes no clip: nothing is copied for it.
  if (project->isFull()) return refusal(SlideshowProject::fullProjectReason());
  if (QFileInfo::exists(destination)) return refusal(localized(kTextClipNameTaken));

  // The window copies with progress while it runs modally; then, still up,
  // it has the copy opened, probed, its sound loaded and its pictures
  // decoded and written on a worker, and closes itself when that is done.
  auto prepared = std::make_shared<ClipPreparation>();
  CopyFileProgressWindowController copy(outlets_.mainWindow);
  copy.setStrSrcFilePath(source);
  copy.setStrDstFilePath(destination);
  copy.setPreparation(localized(kTextPreparingVideo).arg(name), [prepared, destination, contents] {
    {
      const ReadingStopScope scope(prepared->stop.get_token());
      prepared->item = VideoSlideItem::makeWithClipAndPictures(destination, contents, &prepared->error);
    }
    // A clip that cannot be shown is refused and its copy goes.
    if (!prepared->item) QFile::remove(destination);
    prepared->settle(destination, contents);
  });
  copy.exec();
  copy.hide();
  // A run ended from outside during the copy (a close, or the application
  // quitting, which ends every later run at once): the window has let the
  // copy go and removes it should it arrive.
  if (copy.isCopying()) return {};
  // Ended from outside while the worker is still busy: the clip is
  // abandoned, and its files go once the worker is done with them.
  if (copy.isPreparing()) {
    if (prepared->abandon()) {
      removeClipFiles(destination, prepared->item, contents);
    } else {
      std::erase_if(abandonedClips_, [](const auto& clip) { return clip->settledNow(); });
      abandonedClips_.push_back(prepared);
    }
    return {};
  }
  if (copy.wasCancelled()) {
    removeClipFiles(destination, prepared->item, contents);
    return {};
  }
  if (!copy.copyError().isEmpty()) return refusal(localized(kTextClipNotCopied).arg(copy.copyError()));
  std::shared_ptr<VideoSlideItem> item = std::move(prepared->item);
  // The reason names the clip by its copy; the person knows it by its name.
  if (!item) return refusal(QString(prepared->error).replace(destination, name));

  if (index >= 0) item->setClipTransitionDuration(project->fltTransitionDuration());
  project->themeManger()->setSlideItemFromCurrentTheme(*item);
  // Photos placed while the clip was copied may have filled the project.
  QString why;
  if (!project->addSlide(item, index, &why)) {
    removeClipFiles(destination, item, contents);
    return refusal(why);
  }
  // A selected slide at or after the clip moved along: the selection
  // follows it, or it would name another slide than the one shown.
  preview_->inserted(static_cast<int>(project->slideshowArray().indexOf(item)));
  layoutScrollImages();
  project->setBIsDirty(true);
  updateProjectInfo();
  return {};
}

QStringList SlideshowMainObject::removeUnusedClipCopies() {
  const auto project = SlideshowProject::currentProject();
  return project ? tessaly::removeUnusedClipCopies(*project, clipCopiesUnderWay_) : QStringList();
}

bool SlideshowMainObject::endClipPreparationAtQuit(std::chrono::steady_clock::time_point deadline) {
  // Their readings are ended first (a stalled or slow decode is not waited
  // for), then each worker is waited for as it removes the clip's files,
  // until the quit's deadline. A worker still busy then holds its clip by
  // its own reference and removes the files should its disk come back; the
  // quit saves the project without it and ends the program.
  for (const auto& clip : abandonedClips_) clip->stop.request_stop();
  bool settled = true;
  for (const auto& clip : abandonedClips_) settled = clip->waitSettled(deadline) && settled;
  abandonedClips_.clear();
  return settled;
}

void SlideshowMainObject::AddVideoItem_1() {
  const QStringList files = ShellPrompts::shared().openFiles(outlets_.mainWindow, QString(), {"mov", "mp4"}, false,
                                                             QDir::homePath());
  if (files.isEmpty()) return;
  AddVideoFromPath(QUrl::fromLocalFile(files.first()));
}

void SlideshowMainObject::stopVideoPreview() {
  if (VideoPlaybackViewController* player = videoPlaybackCtrl_) {
    videoPlaybackCtrl_ = nullptr;
    player->stopPlaying();
    player->hide();
    player->deleteLater();
  }
  if (outlets_.wndCtrlObj) outlets_.wndCtrlObj->showOpenGLView();
}

void SlideshowMainObject::notifyUpdateSlideItemSound(const Notification& note) {
  auto project = SlideshowProject::mainProject();
  const int index = nCurrentSlideshowItemIndex();
  auto& slides = project->slideshowArray();
  if (index < 0 || index >= slides.size()) return;
  slides[index]->setStrSoundFileName(note.object.toString());
  // Like every other edit, the new sound is saved at once.
  project->setBIsDirty(true);
}

void SlideshowMainObject::showSoundRecoderWnd() {
  auto* recorder = new SoundRecorderWndController(outlets_.mainWindow);
  recorder->setWindowFlag(Qt::Window);
  recorder->setAttribute(Qt::WA_DeleteOnClose);
  recorder->show();
}

void SlideshowMainObject::playMixedAudio() {
  // Mixing probes every song and clip sound of the project in a helper: it
  // is laid out on the panels' sound worker, and plays once it comes, unless
  // another project was opened meanwhile.
  SoundAsks* asks = windowSoundAsks();
  if (!asks) return;
  if (mixedAudioAsk_) mixedAudioAsk_->drop();
  mixedAudioAsk_ = SoundAsks::newBatch();
  const std::weak_ptr<SlideshowProject> asked = SlideshowProject::mainProject();
  asks->ask<std::shared_ptr<NSAudioMixerObject>>(
      mixedAudioAsk_,
      [asked]() -> std::shared_ptr<NSAudioMixerObject> {
        if (asked.expired()) return nullptr;
        auto mixer = std::make_shared<NSAudioMixerObject>();
        mixer->mixProjectAudioForPlaying();
        return mixer;
      },
      [this, asked](const std::shared_ptr<NSAudioMixerObject>& mixer) {
        mixedAudioAsk_.reset();
        const auto project = asked.lock();
        if (!mixer || !project || project != SlideshowProject::currentProject()) return;
        project->setAudioMixer(mixer);
        // With nowhere to play, the mix stops and the person is told why,
        // once for this Play.
        const std::weak_ptr<NSAudioMixerObject> played = mixer;
        mixer->setNoOutputHandler([this, alive = std::weak_ptr<int>(alive_), played](const QString& reason) {
          Dispatch::asyncMain([this, alive, played, reason] {
            const auto mixer = played.lock();
            if (alive.expired() || !mixer || !mixer->isPlaying()) return;
            mixer->StopPlayingMixedAudio();
            ShellPrompts::shared().alert(outlets_.mainWindow, localized(views::kTextNoSoundOutput), reason);
          });
        });
        mixer->PlayMixedAudio();
      });
}

void SlideshowMainObject::addMusicToAudioLayer(const QList<QUrl>& urls) {
  QList<QVariantMap> dicts;
  for (const QUrl& url : urls) {
    if (!url.isLocalFile()) continue;
    const QVariantMap dict = tessaly::getMusicInfoDict(url.toLocalFile());
    if (!dict.isEmpty()) dicts << dict;
  }
  if (dicts.isEmpty()) return;
  auto project = SlideshowProject::mainProject();
  for (int i = 0; i < dicts.size(); ++i) {
    auto item = std::make_shared<MusicItem>();
    item->setFStartPosition(3.5f + 30.0f * i);
    item->addEntriesFromDictionary(dicts[i]);
    project->audioLayerArray().append(item);
  }
  project->setBIsDirty(true);
}

void SlideshowMainObject::layoutAudioLayerSubviews() {
  if (!outlets_.scrollContentView) return;
  const auto& items = SlideshowProject::mainProject()->audioLayerArray();
  const double fps = SlideshowProject::ulFrameRate();
  for (int i = 0; i < items.size() && i < audioLayerSubviewArray_.size(); ++i) {
    const double start = items[i]->fStartPosition();
    const float x0 = getTimelineXPositionFromFrame(quint64(start * fps));
    const float x1 = getTimelineXPositionFromFrame(quint64((start + items[i]->duration()) * fps));
    placeLayerRow(audioLayerSubviewArray_[i], x0, x1, kAudioLayerRowY);
  }
}

void SlideshowMainObject::layoutTextLayerSubviews() {
  if (!outlets_.scrollContentView) return;
  const auto& items = SlideshowProject::mainProject()->textLayerArray();
  const double fps = SlideshowProject::ulFrameRate();
  for (int i = 0; i < items.size() && i < textLayerSubviewArray_.size(); ++i) {
    const double start = items[i]->fSecStartTimePosition();
    const double end = start + items[i]->fSecPhotoDuration() + items[i]->fSecTransitionDuration();
    placeLayerRow(textLayerSubviewArray_[i], getTimelineXPositionFromFrame(quint64(start * fps)),
                  getTimelineXPositionFromFrame(quint64(end * fps)), kTextLayerRowY);
  }
}

void SlideshowMainObject::placeLayerRow(QWidget* row, float x0, float x1, int y) {
  if (!row) return;
  row->setParent(outlets_.scrollContentView);
  row->setGeometry(timelineWidgetRect(QRectF(int(x0), y, std::max(0, int(x1 - x0)), kLayerRowHeight)));
  row->show();
}

}  // namespace tessaly
