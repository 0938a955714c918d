#include "model/VideoSlideItem.h"

#include "model/ArchiveValues.h"
#include "model/MediaFileNames.h"
#include "model/ModelConstants.h"
#include "model/SlideshowProject.h"
#include "model/VideoOrientation.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/archive/KeyedArchiver.h"
#include "platform/archive/KeyedUnarchiver.h"
#include "platform/image/ImageConstants.h"
#include "platform/image/ImageFilters.h"
#include "platform/image/ImageUtilities.h"
#include "platform/image/ImageWriter.h"
#include "platform/media/AudioAsset.h"
#include "platform/media/AudioComposition.h"
#include "platform/media/AudioMix.h"
#include "platform/media/AudioPlayer.h"
#include "platform/media/ClipFrameQueue.h"
#include "platform/media/ClipDecodeRoute.h"
#include "platform/media/ClipReader.h"
#include "platform/media/MediaStreamRoute.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <optional>
#include <utility>

namespace tessaly {

using namespace model;
using archive_values::decodeString;
using namespace image;

TESSALY_REGISTER_CODING(VideoSlideItem, kClassVideoSlideItem);

namespace {
constexpr float kClipSoundVolume = 0.8f;
constexpr quint32 kPixelFormatARGB = 32;

std::mutex g_stepObserverMutex;
VideoSlideItem::PreparationStepObserver g_stepObserver;

void notePreparationStep(const char* step) {
  VideoSlideItem::PreparationStepObserver observer;
  {
    std::lock_guard lock(g_stepObserverMutex);
    observer = g_stepObserver;
  }
  if (observer) observer(step);
}
}  // namespace

void VideoSlideItem::setPreparationStepObserver(PreparationStepObserver observer) {
  std::lock_guard lock(g_stepObserverMutex);
  g_stepObserver = std::move(observer);
}

// The clip's own sound for preview. Shared with the tasks sent to the main
// queue, so a slide that goes away before they run leaves them nothing
// dangling.
struct VideoSlideItem::Sound {
  std::mutex mutex;
  std::optional<AudioComposition> composition;
  AudioMix mix;
  std::unique_ptr<AudioPlayer> player;
  bool bAudio = false;
};

VideoSlideItem::VideoSlideItem() : sound_(std::make_shared<Sound>()) {
  setItemType(kItemTypeVideo);
  setBCustomDurationFlag(true);
  setZoomStart(1.0);
  setZoomEnd(1.0);
}

VideoSlideItem::~VideoSlideItem() {
  // The player may only go on the main queue's terms; hand it over there.
  std::unique_ptr<AudioPlayer> player;
  {
    std::lock_guard lock(sound_->mutex);
    player = std::move(sound_->player);
  }
  if (!player) return;
  if (Dispatch::isMainThread()) {
    // At once, while the application that the player needs still exists
    // (a project closed at exit goes after the event loop has ended).
    player->pause();
    return;
  }
  Dispatch::asyncMain([p = std::shared_ptr<AudioPlayer>(std::move(player))] { p->pause(); });
}

std::shared_ptr<VideoSlideItem> VideoSlideItem::makeWithClip(const QString& path, QString* error) {
  auto slide = std::make_shared<VideoSlideItem>();
  if (!slide->PrepareVideoItem(path, error)) return nullptr;
  return slide;
}

std::shared_ptr<VideoSlideItem> VideoSlideItem::makeWithClipAndPictures(const QString& path, const QString& folder,
                                                                        QString* error) {
  auto slide = makeWithClip(path, error);
  if (!slide || !slide->getVideoThumbnail(folder, error)) return nullptr;
  return slide;
}

QString VideoSlideItem::archiveClassName() const { return kClassVideoSlideItem; }
QStringList VideoSlideItem::archiveClassHierarchy() const {
  return {kClassVideoSlideItem, kClassSlideItem, "NSObject"};
}

void VideoSlideItem::encodeWithCoder(KeyedArchiver& coder) const {
  SlideItem::encodeWithCoder(coder);
  std::lock_guard lock(readMutex_);
  coder.encodeObject(kKeyVideoFilePath, QVariant(strVideoFilePath_));
}

bool VideoSlideItem::initWithCoder(KeyedUnarchiver& coder) {
  if (!SlideItem::initWithCoder(coder)) return false;
  setBCustomDurationFlag(true);
  setItemType(kItemTypeVideo);
  {
    std::lock_guard lock(readMutex_);
    strVideoFilePath_ = decodeString(coder, kKeyVideoFilePath);
  }
  setZoomStart(1.0);
  setZoomEnd(1.0);
  return true;
}

bool VideoSlideItem::didLoadFromBundle(const QString& contentsPath, QString* error) {
  const QString stored = strVideoFilePath();
  const QString path = resolvedClipPath(contentsPath, stored);
  if (path.isEmpty()) {
    if (error) *error = QStringLiteral("The clip slide names no clip file.");
    return false;
  }
  // A copy in the bundle that is a link leading out of it is not read.
  if (fileInsideBundle(QFileInfo(contentsPath).absolutePath(), QFileInfo(path).absolutePath(), path).isEmpty()) {
    if (error)
      *error = QStringLiteral("The clip \"%1\" is a link leading out of the project; it was not read.")
                   .arg(QFileInfo(path).fileName());
    return false;
  }
  const QString keep = stored;
  const bool opened = PrepareVideoItem(path, error);
  // Saving writes back what was read, not this machine's copy.
  std::lock_guard lock(readMutex_);
  strVideoFilePath_ = keep;
  return opened;
}

std::shared_ptr<SlideItem> VideoSlideItem::copy() const {
  auto slide = std::make_shared<VideoSlideItem>();
  slide->setStrVideoFilePath(strVideoFilePath());
  return slide;
}

QString VideoSlideItem::strVideoFilePath() const {
  std::lock_guard lock(readMutex_);
  return openedPath_.isEmpty() ? strVideoFilePath_ : openedPath_;
}

QString VideoSlideItem::soundMovieFilePath() const {
  std::lock_guard lock(readMutex_);
  return openedPath_;
}

void VideoSlideItem::setStrVideoFilePath(const QString& path) {
  std::lock_guard lock(readMutex_);
  strVideoFilePath_ = path;
}

// ---- Opening ------------------------------------------------------------------------------------

bool VideoSlideItem::PrepareVideoItem(const QString& path, QString* error) {
  setBCustomDurationFlag(true);
  {
    std::lock_guard lock(readMutex_);
    strVideoFilePath_ = path;
    QString why;
    if (!checkLocked(path, &why)) {
      readingError_ = why;
      if (error) *error = why;
      return false;
    }
    // Opening measures the clip; no reading is held for it: an export opens
    // its own at frame 0 and the preview reads through its queue, so a slide
    // that is not playing holds no decoder (nor the helper process it runs in).
    endExportReadingLocked();
  }
  stopAudioPlaying();
  bool needsSound = false;
  {
    std::lock_guard lock(sound_->mutex);
    sound_->bAudio = false;
    if (!sound_->composition) {
      sound_->composition.emplace();
      sound_->mix = {};
      needsSound = true;
    }
  }
  if (needsSound) AddSlideItemMusic(path, 0.0f);
  return true;
}

bool VideoSlideItem::openLocked(const QString& path, QString* error) {
  QString why;
  notePreparationStep("open");
  // The export reads and draws a picture on one thread: it holds the one
  // drawn last while it reads the next.
  constexpr int kExportPicturesHeld = 2;
  // The export's cancel and failure roads end this reading at once
  // (SlideshowProject::interruptExportReading).
  const auto project = SlideshowProject::currentProject();
  exportInterrupt_ = project ? project->exportReadingInterrupt() : nullptr;
  auto reader = MediaStreamRoute::openClip(path, {}, kExportPicturesHeld, &why, exportInterrupt_);
  if (!reader) {
    if (error) *error = why;
    return false;
  }
  adoptClipLocked(path, reader->info());
  endExportReadingLocked();
  assetReader_ = std::move(reader);
  return true;
}

bool VideoSlideItem::checkLocked(const QString& path, QString* error) {
  QString why;
  notePreparationStep("open");
  const ClipInfo info = ClipDecodeRoute::open(path, &why);
  if (!info.hasVideo) {
    if (error) *error = why;
    return false;
  }
  adoptClipLocked(path, info);
  return true;
}

void VideoSlideItem::adoptClipLocked(const QString& path, const ClipInfo& info) {
  // The orientation is probed once per clip, not at every restart.
  if (path != openedPath_ || videoOrientation_ == 99) {
    notePreparationStep("orientation");
    videoOrientation_ = tessaly::videoOrientation(path);
  }
  openedPath_ = path;
  videoSize_ = QSizeF(info.width, info.height);
  // Every opening measures again, so the durations always follow the clip.
  setDurationsFromClipLength(info.seconds);
  readingError_.clear();
  readingStopped_ = false;
  pacing_ = {};
}

void VideoSlideItem::StartReading() {
  std::lock_guard lock(readMutex_);
  if (openedPath_.isEmpty()) return;
  QString why;
  if (!openLocked(openedPath_, &why)) {
    endExportReadingLocked();
    readingError_ = why;
  }
}

bool VideoSlideItem::setUpReaderReturningError(QString* error) {
  std::lock_guard lock(readMutex_);
  endExportReadingLocked();
  if (openedPath_.isEmpty()) {
    if (error) *error = "No clip has been opened for this slide.";
    return false;
  }
  return openLocked(openedPath_, error);
}

bool VideoSlideItem::stopReading() {
  std::unique_ptr<ClipFrameQueue> queue;
  {
    std::lock_guard lock(readMutex_);
    endExportReadingLocked();
    queue = takePreviewQueueLocked();
  }
  return true;
}

bool VideoSlideItem::isReading() const {
  std::lock_guard lock(readMutex_);
  return assetReader_ && assetReader_->status() == ClipStream::Status::Reading;
}

QString VideoSlideItem::readingError() const {
  std::lock_guard lock(readMutex_);
  return readingError_;
}

QString VideoSlideItem::readingStoppedError() const {
  std::lock_guard lock(readMutex_);
  return readingStopped_ ? readingError_ : QString();
}

void VideoSlideItem::resetVideoItem() {
  std::unique_ptr<ClipFrameQueue> queue;
  std::shared_ptr<ClipStream> reader;
  std::shared_ptr<const ClipFrame> shown;
  {
    std::lock_guard lock(readMutex_);
    pacing_ = {};
    showHeld_ = false;
    // Back to the clip's start: the picture shown last is not the one to
    // show when the slide plays again (its still stands in until the first
    // picture comes), so it goes with its stream rather than being copied
    // out of the stream's ring (a copy of a whole picture, here on the GUI
    // thread at every lap of a looping show).
    shown = std::move(picture_);
    ++generation_;
    reader = std::move(assetReader_);
    // How the last run's reading ended is that run's: the next reads the
    // clip afresh, and an export is not ended by a stop it did not suffer.
    exportInterrupt_.reset();
    readingError_.clear();
    readingStopped_ = false;
    // The preview's worker lets its pictures and reader go; the next play
    // starts a new one.
    queue = std::move(frameQueue_);
  }
  stopAudioPlaying();
  std::lock_guard lock(sound_->mutex);
  sound_->bAudio = false;
}

// ---- Frames -------------------------------------------------------------------------------------

bool VideoSlideItem::LoadOneFrameToOpenGLTexture(quint64 frame) {
  const double rate = static_cast<double>(SlideshowProject::ulFrameRate());
  const auto project = SlideshowProject::mainProject();
  const bool exporting = project && project->EncodingSlideshow();
  // An export renders faster or slower than real time: its clock is the
  // frame's own time, so the clip follows the movie and not the machine.
  const double clock =
      exporting ? static_cast<double>(frame) / rate : static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
  return loadFrameAtShowTime(frame, clock, exporting);
}

bool VideoSlideItem::loadFrameAtShowTime(quint64 frame, double showClock, bool exporting) {
  if (!exporting) return loadPreviewFrame(frame, showClock);
  bool startSound = false;
  {
    std::lock_guard lock(readMutex_);
    if ((frame == 0 || !assetReader_) && !openedPath_.isEmpty()) {
      QString why;
      if (!openLocked(openedPath_, &why)) {
        endExportReadingLocked();
        readingError_ = why;
      }
    }
    if (!assetReader_ || assetReader_->status() != ClipStream::Status::Reading) return true;
    const double period = 1.0 / static_cast<double>(SlideshowProject::ulFrameRate());
    const ClipPacingDecision decision = clipPacingDecision(pacing_, showClock, period);
    switch (decision.action) {
      case ClipPacingDecision::Start:
        pacing_.startTime = showClock;
        pacing_.previousTimeStamp = 0.0;
        startSound = !exporting;
        break;
      case ClipPacingDecision::Hold:
        pacing_.previousSystemTimeStamp = showClock;
        return true;
      case ClipPacingDecision::Next:
        if (exporting) pacing_.previousSystemTimeStamp = showClock;
        for (quint64 i = 0; i < decision.discard; ++i) {
          if (!assetReader_->skipFrame()) {
            noteReadingEndLocked();
            return true;
          }
        }
        break;
    }
    takeNextFrameLocked(showClock);
  }
  if (startSound) {
    bool play = false;
    {
      std::lock_guard lock(sound_->mutex);
      play = !sound_->bAudio;
      sound_->bAudio = true;
    }
    if (play) playAudio();
  }
  return true;
}

namespace {

// The preview's decoding worker: its pictures come at most the size of the
// preview's picture rectangle, so no larger picture reaches the GL thread.
std::unique_ptr<ClipFrameQueue> makePreviewQueue(const QString& path) {
  const auto project = SlideshowProject::mainProject();
  const QSize bound = project ? QSize(project->nWidthOpenGLView(), project->nHeightOpenGLView()) : QSize();
  return std::make_unique<ClipFrameQueue>(path, 3, bound);
}

}  // namespace

bool VideoSlideItem::preparePreviewPictures(std::function<void()> whenShowable) {
  std::lock_guard lock(readMutex_);
  if (openedPath_.isEmpty() || picture_) return true;
  if (!frameQueue_) {
    frameQueue_ = makePreviewQueue(openedPath_);
    pacing_ = {};
  }
  return frameQueue_->pictureReadyOrNoneComing(std::move(whenShowable));
}

void VideoSlideItem::releasePreviewPictures() {
  std::unique_ptr<ClipFrameQueue> queue;
  {
    std::lock_guard lock(readMutex_);
    queue = takePreviewQueueLocked();
    pacing_ = {};
  }
  // The worker is joined outside the lock, so drawing never waits on it.
}

bool VideoSlideItem::holdsPreview() {
  std::lock_guard lock(readMutex_);
  if (!frameQueue_ || !frameQueue_->replacingReader()) return false;
  showHeld_ = true;
  return true;
}

bool VideoSlideItem::loadPreviewFrame(quint64 frame, double showClock) {
  {
    std::lock_guard lock(readMutex_);
    if (openedPath_.isEmpty()) return true;
    // The show held while the clip's reader was replaced: that time is not
    // the clip's to catch up (it would drop the pictures it missed), so its
    // pacing goes on as if the last picture had come now.
    if (std::exchange(showHeld_, false)) {
      pacing_.startTime += showClock - pacing_.previousSystemTimeStamp;
      pacing_.previousSystemTimeStamp = showClock;
    }
    if (!frameQueue_) {
      frameQueue_ = makePreviewQueue(openedPath_);
      pacing_ = {};
    } else if (frame == 0) {
      if (!frameQueue_->atStart()) frameQueue_->restart();
      pacing_ = {};
    }
    const double period = 1.0 / static_cast<double>(SlideshowProject::ulFrameRate());
    const ClipPacingDecision decision = clipPacingDecision(pacing_, showClock, period);
    if (decision.action == ClipPacingDecision::Hold) {
      pacing_.previousSystemTimeStamp = showClock;
      return true;
    }
    std::shared_ptr<const ClipFrame> next;
    const quint64 discard = decision.action == ClipPacingDecision::Next ? decision.discard : 0;
    switch (frameQueue_->take(discard, &next)) {
      case ClipFrameQueue::Take::NotYet:
        // Not decoded yet: the picture on screen stays, and the clock is
        // asked again at the next frame.
        return true;
      case ClipFrameQueue::Take::End: {
        // The end, or a failure part-way: the last good picture stays, and
        // a failure is told once (the window says it beside the transport).
        QString why = frameQueue_->errorString();
        if (!why.isEmpty() && why != readingError_) {
          Dispatch::asyncMain([why] { NotificationCenter::defaultCenter().post(kNotifyClipPreviewStopped, why); });
        }
        readingError_ = std::move(why);
        return true;
      }
      case ClipFrameQueue::Take::Picture:
        break;
    }
    if (decision.action == ClipPacingDecision::Start) {
      pacing_.startTime = showClock;
      pacing_.previousTimeStamp = 0.0;
    }
    adoptPictureLocked(std::move(next), showClock);
    if (decision.action != ClipPacingDecision::Start) return true;
  }
  bool play = false;
  {
    std::lock_guard lock(sound_->mutex);
    play = !sound_->bAudio;
    sound_->bAudio = true;
  }
  if (play) playAudio();
  return true;
}

void VideoSlideItem::adoptPictureLocked(std::shared_ptr<const ClipFrame> next, double showClock) {
  pacing_.started = true;
  pacing_.previousTimeStamp = next->seconds;
  pacing_.previousSystemTimeStamp = showClock;
  videoDimensions_ = QSize(next->width, next->height);
  videoType_ = kPixelFormatARGB;
  picture_ = std::move(next);
  ++generation_;
}

void VideoSlideItem::takeNextFrameLocked(double showClock) {
  auto next = std::make_shared<ClipFrame>();
  if (!assetReader_->readNextFrame(next.get())) {
    // The end, or a failure part-way: the last good picture stays.
    noteReadingEndLocked();
    return;
  }
  adoptPictureLocked(std::move(next), showClock);
}

void VideoSlideItem::noteReadingEndLocked() {
  readingError_ = assetReader_->errorString();
  // A reading the export ended itself (its cancel or failure) is no
  // failure of the clip's.
  readingStopped_ = assetReader_->readingStopped() && !(exportInterrupt_ && exportInterrupt_->interrupted());
}

void VideoSlideItem::keepPictureLocked() {
  // Copied once, as its stream goes: the picture stays on screen and the
  // stream's picture ring goes with the stream rather than with the picture.
  if (picture_ && picture_->lent) picture_ = std::make_shared<const ClipFrame>(picture_->detached());
}

void VideoSlideItem::endExportReadingLocked() {
  if (!assetReader_) return;
  keepPictureLocked();
  assetReader_.reset();
}

std::unique_ptr<ClipFrameQueue> VideoSlideItem::takePreviewQueueLocked() {
  if (frameQueue_) keepPictureLocked();
  return std::move(frameQueue_);
}

VideoSlideItem::Picture VideoSlideItem::currentPicture() const {
  std::lock_guard lock(readMutex_);
  return {picture_, generation_};
}

double VideoSlideItem::currentClipTime() const {
  std::lock_guard lock(readMutex_);
  return picture_ ? picture_->seconds : 0.0;
}

std::shared_ptr<TextureObject> VideoSlideItem::videoTexture() const {
  std::lock_guard lock(readMutex_);
  return videoTexture_;
}
quint64 VideoSlideItem::videoTextureGeneration() const {
  std::lock_guard lock(readMutex_);
  return videoTextureGeneration_;
}
void VideoSlideItem::setVideoTexture(std::shared_ptr<TextureObject> texture, quint64 generation) {
  std::lock_guard lock(readMutex_);
  videoTexture_ = std::move(texture);
  videoTextureGeneration_ = generation;
}
void VideoSlideItem::releaseAllTextures() {
  SlideItem::releaseAllTextures();
  std::shared_ptr<TextureObject> texture;
  {
    std::lock_guard lock(readMutex_);
    texture = std::move(videoTexture_);
    videoTextureGeneration_ = 0;
  }
  // Deleted here, outside the reading lock.
}

qint32 VideoSlideItem::videoOrientation() const {
  std::lock_guard lock(readMutex_);
  return videoOrientation_;
}
QSizeF VideoSlideItem::videoSize() const {
  std::lock_guard lock(readMutex_);
  return videoSize_;
}
QSize VideoSlideItem::videoDimensions() const {
  std::lock_guard lock(readMutex_);
  return videoDimensions_;
}
quint32 VideoSlideItem::videoType() const {
  std::lock_guard lock(readMutex_);
  return videoType_;
}

// ---- Still pictures -----------------------------------------------------------------------------

double VideoSlideItem::thumbnailTime() const {
  const float photo = fSecPhotoDuration();
  if (photo > 1.0f) return 1.0;
  return std::trunc(static_cast<double>(photo) * 0.5 * 600.0) / 600.0;
}

bool VideoSlideItem::LoadVideoThumbnail(QString* error) {
  const QString folder = SlideshowProject::openProjectContentsPath();
  if (folder.isEmpty()) {
    if (error) *error = "No project is open.";
    return false;
  }
  return getVideoThumbnail(folder, error);
}

bool VideoSlideItem::getVideoThumbnail(const QString& folder, QString* error) {
  if (folder.isEmpty()) {
    if (error) *error = QStringLiteral("The project has no folder for the clip's pictures.");
    return false;
  }
  const QString path = strVideoFilePath();
  // Read apart from the one that plays, at most the largest picture a clip
  // hands out.
  QString why;
  notePreparationStep("picture");
  const QImage still = ClipDecodeRoute::still(path, thumbnailTime(), {}, &why);
  if (still.isNull()) {
    if (error) *error = why;
    return false;
  }
  const QString picture = uniqueTimestampedName(folder, kSlideImageNameFormat);
  const QString background = uniqueTimestampedName(folder, kSlideBackgroundNameFormat);
  const QString thumb = uniqueTimestampedName(folder, kSlideThumbNameFormat);
  // A slide gets all three pictures or none: a half-made set is removed.
  QStringList written;
  auto failed = [&] {
    for (const QString& file : written) QFile::remove(file);
    return false;
  };
  if (!ImageWriter::writeJpeg(still, folder + "/" + picture, kJpegFactorSlidePicture, error)) return failed();
  written << folder + "/" + picture;
  if (!saveToJpegFile(imageToFitSize(still, QSize(kThumbnailWidth, kThumbnailHeight), kFitCropCentre),
                      folder + "/" + thumb, error))
    return failed();
  written << folder + "/" + thumb;
  if (!ImageWriter::writeJpeg(ImageFilters::gaussianBlur(still, kBackgroundBlurRadius), folder + "/" + background,
                              kJpegFactorEdited, error))
    return failed();
  setFileName(picture);
  setBackgroudImageFileName(background);
  setStrThumbFileName(thumb);
  return true;
}

// ---- Sound --------------------------------------------------------------------------------------

bool VideoSlideItem::AddSlideItemMusic(const QString& path, float seconds) {
  if (path.isEmpty()) return false;
  notePreparationStep("sound");
  const AudioAsset asset = AudioAsset::load(path);
  if (!asset.hasAudio()) return false;
  std::lock_guard lock(sound_->mutex);
  if (!sound_->composition) sound_->composition.emplace();
  const MediaTime at{static_cast<std::int64_t>(std::trunc(seconds)) * MediaTime::kTimeScale};
  AudioCompositionTrack& track = sound_->composition->addTrack();
  if (!track.insertTimeRange(asset.timeRange(), asset, at)) return false;
  AudioMixInputParameters params(track.trackID());
  params.setVolumeRamp(kClipSoundVolume, kClipSoundVolume, {at, asset.timeRange().duration});
  sound_->mix.inputParameters.push_back(params);
  return true;
}

bool VideoSlideItem::hasClipSound() const {
  std::lock_guard lock(sound_->mutex);
  return sound_->composition && !sound_->composition->isEmpty();
}

bool VideoSlideItem::bAudio() const {
  std::lock_guard lock(sound_->mutex);
  return sound_->bAudio;
}

void VideoSlideItem::playAudio() {
  Dispatch::asyncMain([sound = sound_] {
    std::lock_guard lock(sound->mutex);
    if (!sound->composition || sound->composition->isEmpty()) return;
    sound->player = std::make_unique<AudioPlayer>(*sound->composition, sound->mix);
    sound->player->seek(0.0);
    sound->player->play();
  });
}

void VideoSlideItem::stopAudioPlaying() {
  Dispatch::asyncMain([sound = sound_] {
    std::lock_guard lock(sound->mutex);
    if (sound->player) sound->player->pause();
  });
}

}  // namespace tessaly
