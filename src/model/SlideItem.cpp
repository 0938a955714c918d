#include "model/SlideItem.h"

#include "model/ArchiveValues.h"
#include "model/MediaFileNames.h"
#include "model/MovieProbe.h"
#include "model/ModelConstants.h"
#include "model/RandomSource.h"
#include "model/ShowDurations.h"
#include "model/SlideshowProject.h"
#include "platform/NotificationCenter.h"
#include "platform/RegularFileCheck.h"
#include "platform/archive/KeyedArchiver.h"
#include "platform/archive/KeyedUnarchiver.h"
#include "platform/image/ImageConstants.h"
#include "platform/image/ImageDecoder.h"
#include "platform/image/ImageFilters.h"
#include "platform/image/ImageUtilities.h"
#include "platform/image/ImageWriter.h"
#include "platform/image/PictureDecodeRoute.h"

#include <QColor>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSaveFile>

#include <cerrno>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include <unistd.h>

namespace tessaly {

using namespace model;
using archive_values::decodeMap;
using archive_values::decodeString;

TESSALY_REGISTER_CODING(SlideItem, kClassSlideItem);

namespace {

QVariantMap defaultTextInfo() {
  return {
      {kFontName, QString(kDefaultCaptionFontName)},
      {kFontColor, QColor::fromRgbF(0, 1, 0)},
      {kFontSize, kDefaultCaptionFontSize},
      {kFontPositionOffsetX, 0},
      {kFontPositionOffsetY, 0},
      {kFontAngle, 0},
  };
}

QVariantMap defaultSubtitleFontInfo() {
  return {
      {kFontSize, kDefaultSubtitleFontSize},
      {kFontName, QString(kDefaultSubtitleFontName)},
      {kFontText, QString()},
      {kFontColor, QColor::fromRgbF(1, 1, 1)},
      {kFontUsage, QString(kUsageSubtitle)},
  };
}

// Seconds to frames: the product in single precision, rounded to nearest.
quint64 framesFromSeconds(float seconds) {
  return roundedFrameCount(seconds, static_cast<float>(SlideshowProject::ulFrameRate()));
}

}  // namespace

SlideItem::SlideItem() {
  SetRandomPanzoom();
  subtitleFontInfo_ = defaultSubtitleFontInfo();
  textInfo_ = defaultTextInfo();
}

SlideItem::~SlideItem() = default;

QString SlideItem::archiveClassName() const { return kClassSlideItem; }

void SlideItem::SetRandomPanzoom() {
  auto random = RandomSource::shared();
  nSlideEffect_ = static_cast<qint32>(random->next() % 4);
  const quint32 pattern = random->next() % 8;
  const QPointF a(0.1, 0.0);
  const QPointF b(0.0, 0.1);
  const QPointF zero(0.0, 0.0);
  // Zooms are the single-precision 1.2 and 0.8 widened, as the stored floats.
  const double big = static_cast<double>(1.2f);
  const double small = static_cast<double>(0.8f);
  struct Pattern {
    QPointF start, end;
    double zoomStart, zoomEnd;
  };
  const Pattern table[8] = {
      {a, zero, big, small},   {b, zero, big, small},   {a, zero, small, big},
      {b, zero, small, big},   {zero, a, small, big},   {zero, b, small, big},
      {zero, a, big, small},   {zero, b, big, small},
  };
  const Pattern& p = table[pattern];
  panStartPoint_ = p.start;
  panEndPoint_ = p.end;
  zoomStart_ = p.zoomStart;
  zoomEnd_ = p.zoomEnd;
}

// ---- Names --------------------------------------------------------------------

QString SlideItem::joinWithContents(const QString& name) const {
  if (name.isEmpty()) return {};
  return joinWithContents(name, SlideshowProject::openProjectContentsPath());
}

QString SlideItem::joinWithContents(const QString& name, const QString& contents) const {
  const QString folder = contentsPath_ ? *contentsPath_ : contents;
  if (name.isEmpty() || folder.isEmpty()) return {};
  return folder + "/" + name;
}

QString SlideItem::fileName() const {
  std::lock_guard lock(mutex_);
  return joinWithContents(fileName_);
}
void SlideItem::setFileName(const QString& name) {
  std::lock_guard lock(mutex_);
  fileName_ = storedFileName(name);
}
QString SlideItem::backgroudImageFileName() const {
  std::lock_guard lock(mutex_);
  return joinWithContents(backgroudImageFileName_);
}
void SlideItem::setBackgroudImageFileName(const QString& name) {
  std::lock_guard lock(mutex_);
  backgroudImageFileName_ = storedFileName(name);
}
QString SlideItem::textImageFileName() const {
  std::lock_guard lock(mutex_);
  return joinWithContents(textImageFileName_);
}
void SlideItem::setTextImageFileName(const QString& name) {
  std::lock_guard lock(mutex_);
  textImageFileName_ = storedFileName(name);
}
QString SlideItem::strThumbFileName() const {
  std::lock_guard lock(mutex_);
  return joinWithContents(thumbFileName_);
}
void SlideItem::setStrThumbFileName(const QString& name) {
  std::lock_guard lock(mutex_);
  thumbFileName_ = storedFileName(name);
}

// ---- Texts and dictionaries ----------------------------------------------------------

QString SlideItem::strPhotoDescription() const {
  std::lock_guard lock(mutex_);
  return strPhotoDescription_;
}
void SlideItem::setStrPhotoDescription(const QString& text) {
  std::lock_guard lock(mutex_);
  strPhotoDescription_ = text;
}
QVariantMap SlideItem::transitionInfo() const {
  std::lock_guard lock(mutex_);
  return transitionInfo_;
}
void SlideItem::setTransitionInfo(const QVariantMap& info) {
  std::lock_guard lock(mutex_);
  transitionInfo_ = info;
}
QVariantMap SlideItem::subtitleFontInfo() const {
  std::lock_guard lock(mutex_);
  return subtitleFontInfo_;
}
void SlideItem::setSubtitleFontInfo(const QVariantMap& info) {
  std::lock_guard lock(mutex_);
  subtitleFontInfo_ = info;
}
QVariantMap SlideItem::textInfo() const {
  std::lock_guard lock(mutex_);
  return textInfo_;
}
void SlideItem::setTextInfo(const QVariantMap& info) {
  std::lock_guard lock(mutex_);
  textInfo_ = info;
}
QString SlideItem::strSoundFileName() const {
  std::lock_guard lock(mutex_);
  return strSoundFileName_;
}
void SlideItem::setStrSoundFileName(const QString& path) {
  std::lock_guard lock(mutex_);
  strSoundFileName_ = path;
}
QString SlideItem::strOriginalFileName() const {
  std::lock_guard lock(mutex_);
  return strOriginalFileName_;
}
void SlideItem::setStrOriginalFileName(const QString& path) {
  std::lock_guard lock(mutex_);
  strOriginalFileName_ = path;
}

// ---- Durations --------------------------------------------------------------------------

quint64 SlideItem::nPhotoDuration() const { return framesFromSeconds(fSecPhotoDuration_); }
quint64 SlideItem::nTransitionDuration() const { return framesFromSeconds(fSecTransitionDuration_); }

// ---- Copy, readiness ------------------------------------------------------------------------

std::shared_ptr<SlideItem> SlideItem::copy() const {
  auto item = std::make_shared<SlideItem>();
  item->panStartPoint_ = panStartPoint_;
  item->panEndPoint_ = panEndPoint_;
  item->zoomStart_ = zoomStart_;
  item->zoomEnd_ = zoomEnd_;
  {
    std::lock_guard lock(mutex_);
    item->fileName_ = fileName_;
    item->thumbFileName_ = thumbFileName_;
    item->backgroudImageFileName_ = backgroudImageFileName_;
    item->textInfo_ = textInfo_;
    item->strSoundFileName_ = strSoundFileName_;
  }
  item->fSecPhotoDuration_ = fSecPhotoDuration_;
  item->fSecTransitionDuration_ = fSecTransitionDuration_;
  item->itemType_ = itemType_;
  return item;
}

std::shared_ptr<SlideItem> SlideItem::copyInFolder(const QString& contentsPath) const {
  auto item = SlideItem::copy();
  std::lock_guard lock(item->mutex_);
  item->contentsPath_ = contentsPath;
  return item;
}

QString SlideItem::resolvedClipPath(const QString& contentsPath, const QString& storedPath) {
  const QString name = storedFileName(storedPath);
  if (name.isEmpty() || contentsPath.isEmpty()) return {};
  return contentsPath + "/" + kVideosFolderName + "/" + name;
}

void SlideItem::forgetFilesLeadingOutOf(const QString& bundle, const QString& contentsPath) {
  std::lock_guard lock(mutex_);
  for (QString* name : {&fileName_, &backgroudImageFileName_, &textImageFileName_, &thumbFileName_}) {
    if (!name->isEmpty() && fileInsideBundle(bundle, contentsPath, *name).isEmpty()) name->clear();
  }
}

bool SlideItem::iSItemReady() const {
  const QString path = fileName();
  return !path.isEmpty() && QFileInfo(path).isFile();
}

bool SlideItem::iSItemReadyIn(const QString& contents) const {
  QString path;
  {
    std::lock_guard lock(mutex_);
    path = joinWithContents(fileName_, contents);
  }
  return !path.isEmpty() && QFileInfo(path).isFile();
}

void SlideItem::releaseAllTextures() {
  releaseTextureObj();
  releaseStringTextureObj();
  releaseBackgroundTextureObj();
}

// ---- Files ------------------------------------------------------------------------------------

namespace {

// A slide file as it was before an edit, held open: the edit writes a new
// file and renames it over the name, so this keeps the old one to put back.
class OpenedOriginal {
 public:
  explicit OpenedOriginal(const QString& path) {
    int openError = 0;
    const int fd = openRegularFile(QStringLiteral("The picture \"%1\"").arg(QFileInfo(path).fileName()), path,
                                   &refusal_, &openError);
    if (fd < 0) {
      if (openError == ENOENT) refusal_ = QStringLiteral("the slide's pictures are not all written yet");
      return;
    }
    file_ = std::make_unique<QFile>();
    if (!file_->open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
      ::close(fd);
      refusal_ = QStringLiteral("The picture \"%1\" could not be opened (%2); it was not read.")
                     .arg(QFileInfo(path).fileName(), file_->errorString());
      file_.reset();
    }
  }

  bool isOpen() const { return file_ != nullptr; }
  // Why it is not open, in words.
  const QString& refusal() const { return refusal_; }
  qint64 size() const { return file_ ? file_->size() : -1; }

  // Writes the held file back under `path`, whole or not at all, a block
  // at a time (it is never held in memory).
  bool putBack(const QString& path) const {
    QSaveFile back(path);
    if (!file_ || !file_->seek(0) || !back.open(QIODevice::WriteOnly)) return false;
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (;;) {
      const qint64 n = file_->read(block.data(), block.size());
      if (n < 0) return false;
      if (n == 0) return back.commit();
      if (back.write(block.constData(), n) != n) return false;
    }
  }

 private:
  std::unique_ptr<QFile> file_;
  QString refusal_;
};

// The slide's picture, thumbnail and background changed by `edit` and
// written back as JPEG. All three files change or none does: a slide
// changed in part would show one way on the timeline and another in the
// show. Every file is changed before the first is written, and a write that
// fails puts back the files already written.
//
// The files are never read here: each is handed by its name to where
// pictures are decoded (a decode helper, which reads it through a
// descriptor the application opened and checked), and only the encoded
// change comes back. What was there before is kept by a descriptor opened
// here, which holds the old file while the new one is renamed over its
// name, and is copied back from it a block at a time. A file past the
// picture readers' size bound is refused before anything is decoded: a
// project received from someone else may hold a picture of any size.
bool rewritePictureFiles(const SlideItem& slide, const PictureEdit& edit, QString* error) {
  const auto fail = [error](const QString& why) {
    if (error) *error = why;
    return false;
  };
  struct Rewrite {
    QString path;
    OpenedOriginal original;
    EditedPicture changed;
  };
  std::vector<Rewrite> rewrites;
  for (const QString& path : {slide.fileName(), slide.strThumbFileName(), slide.backgroudImageFileName()}) {
    if (path.isEmpty()) return fail(QStringLiteral("the slide's pictures are not all written yet"));
    Rewrite rewrite{path, OpenedOriginal(path), {}};
    if (!rewrite.original.isOpen()) return fail(rewrite.original.refusal());
    if (rewrite.original.size() > image::kMaxFileBytes)
      return fail(QFileInfo(path).fileName() + ": The file is larger than this program reads.");
    rewrite.changed = PictureDecodeRoute::editFile(path, edit);
    // The decode helpers' words name the file already; the readers' own
    // (decoding in this process) do not.
    if (const QString words = rewrite.changed.error(); !rewrite.changed.ok())
      return fail(words.contains(path) ? words : QFileInfo(path).fileName() + ": " + words);
    rewrites.push_back(std::move(rewrite));
  }
  // Those who keep pictures read from these files (the timeline's
  // thumbnails) are told once the files are as they stay: rewritten, or put
  // back as new files after a failed write.
  const auto tell = [&rewrites](std::size_t written) {
    QStringList paths;
    for (std::size_t i = 0; i < written; ++i) paths << rewrites[i].path;
    if (!paths.isEmpty())
      NotificationCenter::defaultCenter().postOnMainThread(kNotifySlidePicturesChanged, paths);
  };
  for (std::size_t i = 0; i < rewrites.size(); ++i) {
    if (rewrites[i].changed.writeTo(rewrites[i].path, error)) continue;
    for (std::size_t j = 0; j < i; ++j) rewrites[j].original.putBack(rewrites[j].path);
    tell(i);
    return false;
  }
  tell(rewrites.size());
  return true;
}

}  // namespace

namespace {

// The colour controls of an adjustment ("Saturation", "Brightness", "Contrast").
PictureEdit colourEdit(const QVariantMap& adjustment) {
  return PictureEdit::colours(adjustment.value(kAdjustSaturation, 1.0).toDouble(),
                              adjustment.value(kAdjustBrightness, 0.0).toDouble(),
                              adjustment.value(kAdjustContrast, 1.0).toDouble());
}

}  // namespace

QImage SlideItem::colorAdjusted(const QImage& picture, const QVariantMap& adjustment) {
  return colourEdit(adjustment).applied(picture);
}

bool SlideItem::rotateSlideItem(int, QString* error) {
  return rewritePictureFiles(*this, PictureEdit::quarterTurn(), error);
}

QImage SlideItem::adjustColor(const QVariantMap& adjustment) const {
  const QString path = fileName();
  if (path.isEmpty()) return {};
  const ImageResult picture = PictureDecodeRoute::decodeFile(path);
  if (!picture.ok()) return {};
  return colorAdjusted(picture.image, adjustment);
}

bool SlideItem::ApplyAdjustColor(const QVariantMap& adjustment, QString* error) {
  // The timeline's thumbnail and the blurred background take the colours
  // too, so the timeline and a movie's background match the slide.
  return rewritePictureFiles(*this, colourEdit(adjustment), error);
}

void SlideItem::setDurationsFromClipLength(double clipSeconds) {
  // A clip's header may claim any length; the show plays at most a day of it.
  clipSeconds = clampedDuration(clipSeconds, 0.0f);
  double length = std::floor(clipSeconds);
  if (length < 1.0) {
    // Whole seconds would make a short clip a slide of no time at all.
    const double frame = 1.0 / static_cast<double>(SlideshowProject::ulFrameRate());
    length = clipSeconds > frame ? clipSeconds : frame;
  }
  const float l = static_cast<float>(length);
  if (l > fSecTransitionDuration_) {
    fSecPhotoDuration_ = l - fSecTransitionDuration_;
  } else {
    fSecPhotoDuration_ = l;
    fSecTransitionDuration_ = 0.0f;
  }
}

void SlideItem::setClipTransitionDuration(float seconds) {
  // The clip's length as the durations hold it: its whole seconds, or all of
  // a clip shorter than its transition (which then has none).
  const double length = static_cast<double>(fSecPhotoDuration_) + static_cast<double>(fSecTransitionDuration_);
  fSecTransitionDuration_ = seconds;
  setDurationsFromClipLength(length);
}

float SlideItem::getMovieDuration(const QString& path) {
  const MovieInfo info = probeMovie(path);
  if (!info.hasVideo) return 0.0f;
  width_ = info.displayWidth;
  height_ = info.displayHeight;
  return static_cast<float>(info.wholeSeconds);
}

// ---- Archive ------------------------------------------------------------------------------------

void SlideItem::encodeWithCoder(KeyedArchiver& coder) const {
  std::lock_guard lock(mutex_);
  if (!fileName_.isEmpty()) coder.encodeObject(kKeyFileName, QVariant(fileName_));
  if (!backgroudImageFileName_.isEmpty())
    coder.encodeObject(kKeyBackgroundImageFileName, QVariant(backgroudImageFileName_));
  if (!textImageFileName_.isEmpty()) coder.encodeObject(kKeyTextImageFileName, QVariant(textImageFileName_));
  if (!thumbFileName_.isEmpty()) coder.encodeObject(kKeyThumbFileName, QVariant(thumbFileName_));
  if (!strPhotoDescription_.isEmpty()) coder.encodeObject(kKeyPhotoDescription, QVariant(strPhotoDescription_));
  coder.encodeFloat(kKeyZoomStart, static_cast<float>(zoomStart_));
  coder.encodeFloat(kKeyZoomEnd, static_cast<float>(zoomEnd_));
  coder.encodeFloat(kKeyRx, static_cast<float>(rx_));
  coder.encodeFloat(kKeyRy, static_cast<float>(ry_));
  coder.encodeFloat(kKeyRz, static_cast<float>(rz_));
  coder.encodeInt(kKeySlideEffect, nSlideEffect_);
  if (!transitionInfo_.isEmpty()) coder.encodeObject(kKeyTransitionInfo, QVariant(transitionInfo_));
  if (!subtitleFontInfo_.isEmpty()) coder.encodeObject(kKeySubtitleFontInfo, QVariant(subtitleFontInfo_));
  coder.encodeBool(kKeyPanZoomCustomized, bPanZoomCustomized_);
  coder.encodeFloat(kKeyRotateXStart, static_cast<float>(rotateXStart_));
  coder.encodeFloat(kKeyRotateXEnd, static_cast<float>(rotateXEnd_));
  coder.encodeFloat(kKeyRotateYStart, static_cast<float>(rotateYStart_));
  coder.encodeFloat(kKeyRotateYEnd, static_cast<float>(rotateYEnd_));
  coder.encodeFloat(kKeyRotateZStart, static_cast<float>(rotateZStart_));
  coder.encodeFloat(kKeyRotateZEnd, static_cast<float>(rotateZEnd_));
  if (!textInfo_.isEmpty()) coder.encodeObject(kKeyTextInfo, QVariant(textInfo_));
  coder.encodeFloat(kKeySecPhotoDuration, fSecPhotoDuration_);
  coder.encodeFloat(kKeySecTransitionDuration, fSecTransitionDuration_);
  if (!strSoundFileName_.isEmpty()) coder.encodeObject(kKeySoundFileName, QVariant(strSoundFileName_));
  coder.encodeInt(kKeyItemType, itemType_);
  if (!strOriginalFileName_.isEmpty()) coder.encodeObject(kKeyOriginalFileName, QVariant(strOriginalFileName_));
  coder.encodeBool(kKeyCustomDurationFlag, bCustomDurationFlag_);
  // Pan points the user set by hand must survive a reload; older readers
  // ignore these keys.
  coder.encodeDouble(kKeyPanStartX, panStartPoint_.x());
  coder.encodeDouble(kKeyPanStartY, panStartPoint_.y());
  coder.encodeDouble(kKeyPanEndX, panEndPoint_.x());
  coder.encodeDouble(kKeyPanEndY, panEndPoint_.y());
}

bool SlideItem::initWithCoder(KeyedUnarchiver& coder) {
  {
    std::lock_guard lock(mutex_);
    // Stored names are joined with the bundle's folders later: keep only
    // the last component so a crafted file cannot point edits elsewhere.
    fileName_ = storedFileName(decodeString(coder, kKeyFileName));
    backgroudImageFileName_ = storedFileName(decodeString(coder, kKeyBackgroundImageFileName));
    textImageFileName_ = storedFileName(decodeString(coder, kKeyTextImageFileName));
    thumbFileName_ = storedFileName(decodeString(coder, kKeyThumbFileName));
    strPhotoDescription_ = decodeString(coder, kKeyPhotoDescription);
    transitionInfo_ = decodeMap(coder, kKeyTransitionInfo);
    strSoundFileName_ = decodeString(coder, kKeySoundFileName);
    strOriginalFileName_ = decodeString(coder, kKeyOriginalFileName);
    if (coder.containsValueForKey(kKeySubtitleFontInfo))
      subtitleFontInfo_ = decodeMap(coder, kKeySubtitleFontInfo);
    if (coder.containsValueForKey(kKeyTextInfo)) textInfo_ = decodeMap(coder, kKeyTextInfo);
  }
  zoomStart_ = coder.decodeFloat(kKeyZoomStart);
  zoomEnd_ = coder.decodeFloat(kKeyZoomEnd);
  rx_ = coder.decodeFloat(kKeyRx);
  ry_ = coder.decodeFloat(kKeyRy);
  rz_ = coder.decodeFloat(kKeyRz);
  nSlideEffect_ = archive_values::decodeClampedInt(coder, kKeySlideEffect);
  rotateXStart_ = coder.decodeFloat(kKeyRotateXStart);
  rotateXEnd_ = coder.decodeFloat(kKeyRotateXEnd);
  rotateYStart_ = coder.decodeFloat(kKeyRotateYStart);
  rotateYEnd_ = coder.decodeFloat(kKeyRotateYEnd);
  rotateZStart_ = coder.decodeFloat(kKeyRotateZStart);
  rotateZEnd_ = coder.decodeFloat(kKeyRotateZEnd);
  // A damaged or hostile file may hold any float here (NaN, infinity, a
  // negative or absurd time): keep it within what a show can play.
  fSecPhotoDuration_ = clampedDuration(coder.decodeDouble(kKeySecPhotoDuration), kDefaultPhotoSeconds);
  fSecTransitionDuration_ =
      clampedDuration(coder.decodeDouble(kKeySecTransitionDuration), kDefaultTransitionSeconds);
  if (coder.containsValueForKey(kKeyItemType)) itemType_ = archive_values::decodeClampedInt(coder, kKeyItemType);
  bPanZoomCustomized_ = coder.decodeBool(kKeyPanZoomCustomized);
  bCustomDurationFlag_ = coder.decodeBool(kKeyCustomDurationFlag);
  if (coder.containsValueForKey(kKeyPanStartX) && coder.containsValueForKey(kKeyPanStartY) &&
      coder.containsValueForKey(kKeyPanEndX) && coder.containsValueForKey(kKeyPanEndY)) {
    panStartPoint_ = QPointF(coder.decodeDouble(kKeyPanStartX), coder.decodeDouble(kKeyPanStartY));
    panEndPoint_ = QPointF(coder.decodeDouble(kKeyPanEndX), coder.decodeDouble(kKeyPanEndY));
  }
  return true;
}

}  // namespace tessaly
