/*
 * A music item keeps all its facts in one dictionary guarded by mutex_. The dictionary is archived
 * whole under one key, and a stored length that is not a sane duration is dropped when it is read
 * back. The song's path is the stored file name, reduced to one component and joined to the open
 * project's contents folder. The bundled default song is the exception and always answers the
 * app's own resource. Lengths are measured once and cached in the dictionary. The default song is
 * measured once per process on a pool thread, and callers can queue work to run on the main thread
 * when that measurement ends.
 */
#include "model/MusicItem.h"

#include "model/ArchiveValues.h"
#include "model/MediaFileNames.h"
#include "model/ModelConstants.h"
#include "model/ShowDurations.h"
#include "model/SlideshowProject.h"
#include "platform/Bundle.h"
#include "platform/Dispatch.h"
#include "platform/archive/KeyedArchiver.h"
#include "platform/archive/KeyedUnarchiver.h"
#include "platform/media/MediaProbeRoute.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tessaly {

using namespace model;

// Registers the class under its stored class name so the unarchiver can build a MusicItem from it.
TESSALY_REGISTER_CODING(MusicItem, kClassMusicItem);

QString MusicItem::archiveClassName() const { return kClassMusicItem; }

void MusicItem::encodeWithCoder(KeyedArchiver& coder) const {
  std::lock_guard lock(mutex_);
  // Only the dictionary is stored; every fact of the item lives in it.
  coder.encodeObject(kKeyFileMediaItem, QVariant(dict_));
}

bool MusicItem::initWithCoder(KeyedUnarchiver& coder) {
  std::lock_guard lock(mutex_);
  dict_ = archive_values::decodeMap(coder, kKeyFileMediaItem);
  // A stored length that is not a sane duration is forgotten; the song's
  // file is measured again when its length is next asked for.
  if (dict_.contains(kMusicDuration)) {
    bool number = false;
    const double seconds = dict_.value(kMusicDuration).toDouble(&number);
    // A stored text or a value isSaneDuration rejects is dropped, so measureDurationIn measures
    // the file again instead of answering the bad value.
    if (!number || !isSaneDuration(seconds)) dict_.remove(kMusicDuration);
  }
  return true;
}

QVariantMap MusicItem::dictFileMediaItem() const {
  std::lock_guard lock(mutex_);
  return dict_;
}

void MusicItem::setDictFileMediaItem(const QVariantMap& dict) {
  std::lock_guard lock(mutex_);
  dict_ = dict;
}

bool MusicItem::addEntriesFromDictionary(const QVariantMap& entries) {
  std::lock_guard lock(mutex_);
  // Keys already present take the entries' values; other keys are kept.
  for (auto it = entries.begin(); it != entries.end(); ++it) dict_.insert(it.key(), it.value());
  return true;
}

bool MusicItem::isBundleDefaultMusic() const {
  std::lock_guard lock(mutex_);
  return dict_.value(kMusicSource).toString() == QLatin1String(kMusicSourceBundleDefault);
}

QString MusicItem::defaultSongResourcePath() {
  return Bundle::main().pathForResource(kDefaultSongResource, kDefaultSongType, kSoundsSubdirectory);
}

namespace {

struct DefaultSongLength {
  std::mutex mutex;
  // started is set when a measurement begins; measured is set when it ends, whether or not a
  // length was read; waiting holds callbacks queued until then.
  bool started = false;
  bool measured = false;
  std::optional<double> seconds;
  std::vector<std::function<void()>> waiting;
};

DefaultSongLength& defaultSongLength() {
  static auto* length = new DefaultSongLength;  // outlives a late pool thread
  return *length;
}

}  // namespace

std::optional<double> MusicItem::defaultSongDuration() {
  DefaultSongLength& length = defaultSongLength();
  std::lock_guard lock(length.mutex);
  return length.seconds;
}

void MusicItem::measureDefaultSongDuration() {
  DefaultSongLength& length = defaultSongLength();
  {
    std::lock_guard lock(length.mutex);
    // Tested and set under the lock, so only the first call in the process starts a measurement,
    // even after a failed read.
    if (length.started) return;
    length.started = true;
  }
  Dispatch::asyncGlobal([] {
    const double seconds = songDuration(defaultSongResourcePath());
    DefaultSongLength& length = defaultSongLength();
    std::vector<std::function<void()>> waiting;
    {
      std::lock_guard lock(length.mutex);
      length.measured = true;
      // A length that could not be read (every helper busy for long) is
      // not kept: the song's own item measures it where it is asked for.
      if (seconds > 0) length.seconds = seconds;
      // The list is taken under the lock and run after unlocking, so no callback is posted while
      // the mutex is held.
      waiting = std::move(length.waiting);
    }
    for (auto& then : waiting) Dispatch::asyncMain(std::move(then));
  });
}

void MusicItem::whenDefaultSongMeasured(std::function<void()> then) {
  DefaultSongLength& length = defaultSongLength();
  {
    std::lock_guard lock(length.mutex);
    // The check and the queueing share the mutex with the measuring thread, which sets measured
    // and takes the list in one step. A callback is therefore either taken with the list or sees
    // measured and runs at once; it is never left behind.
    if (!length.measured) {
      length.waiting.push_back(std::move(then));
      // Clearing then marks it as queued, so the code below does not also run it here.
      then = nullptr;
    }
  }
  if (then) {
    // Once measured, the callback runs at once on the caller's thread instead of being posted.
    then();
    return;
  }
  // Starts the measurement if no earlier call has; otherwise this returns at once.
  measureDefaultSongDuration();
}

QString MusicItem::strFilePath() const {
  // Projects made elsewhere name the default song by its path inside that
  // other installation; the song is ours, so answer our own resource. The
  // stored "filePath" is left as it is.
  if (isBundleDefaultMusic()) return defaultSongResourcePath();
  return filePathIn(SlideshowProject::openProjectContentsPath());
}

QString MusicItem::filePathIn(const QString& contents) const {
  if (isBundleDefaultMusic()) return defaultSongResourcePath();
  QString name;
  {
    std::lock_guard lock(mutex_);
    // The stored name is reduced to its last component, so a stored "../x.mp3" resolves to "x.mp3"
    // inside the contents folder.
    name = storedFileName(dict_.value(kMusicPureFileName).toString());
  }
  // No name or no open project answers "" rather than a bare folder or file name.
  if (name.isEmpty() || contents.isEmpty()) return {};
  return contents + "/" + name;
}

double MusicItem::duration() const { return musicItemDuration(this); }

QString MusicItem::durationStr() const { return timeToString(duration(), false, true); }

QString MusicItem::strTitle() const {
  {
    std::lock_guard lock(mutex_);
    const QVariant title = dict_.value(kMusicTitle);
    // A title that is absent, empty or not a string falls back to the title derived from the file
    // name.
    if (title.typeId() == QMetaType::QString && !title.toString().isEmpty()) return title.toString();
  }
  return titleFromFileName();
}

QString MusicItem::titleFromFileName() const { return musicItemTitleFromItemFileName(this); }

QString MusicItem::timeToString(double seconds, bool wide, bool trim) {
  // Whole seconds, truncated toward zero; NaN reads as 0 and the range is
  // held where the conversion is defined.
  constexpr double kLimit = 2'000'000'000.0;
  // The clamp keeps the cast to int defined for infinities and huge values. For example, 3725.9
  // becomes s = 3725.
  const int s = std::isnan(seconds) ? 0 : static_cast<int>(std::clamp(seconds, -kLimit, kLimit));
  const int h = s / 3600;
  const int m = (s - 3600 * h) / 60;
  // For 3725, h = 1, m = 2 and sec = 5, which prints "1:02:05". With trim, 125 prints "02:05".
  const int sec = s - 3600 * h - 60 * m;
  if (trim && s > -3600 && s < 3600)
    return QString::asprintf(wide ? "%02i : %02i" : "%02i:%02i", m, sec);
  return QString::asprintf(wide ? "%i : %02i : %02i" : "%i:%02i:%02i", h, m, sec);
}

double MusicItem::songDuration(const QString& path) {
  // A missing file answers 0 without starting a probe.
  if (path.isEmpty() || !QFileInfo::exists(path)) return 0.0;
  return clampedDuration(MediaProbeRoute::probeSound(path).duration, 0.0f);
}

double MusicItem::musicItemDuration(const MusicItem* item) {
  return item ? item->measureDurationIn(SlideshowProject::openProjectContentsPath()) : 0.0;
}

double MusicItem::measureDurationIn(const QString& contents) const {
  QString name;
  {
    std::lock_guard lock(mutex_);
    const QVariant cached = dict_.value(kMusicDuration);
    // Any cached value is answered without touching the disk, including a 0 stored after a failed
    // measurement.
    if (cached.isValid()) return cached.toDouble();
    name = storedFileName(dict_.value(kMusicPureFileName).toString());
  }
  // Measured from the project copy, whatever "musicSource" says.
  const double seconds = name.isEmpty() || contents.isEmpty() ? 0.0 : songDuration(contents + "/" + name);
  // The lock is released during the probe, so two threads may both measure; the last to insert
  // wins.
  std::lock_guard lock(mutex_);
  dict_.insert(kMusicDuration, seconds);
  return seconds;
}

void MusicItem::forgetCopyLeadingOutOf(const QString& bundle, const QString& contents) {
  if (isBundleDefaultMusic()) return;
  std::lock_guard lock(mutex_);
  const QString name = dict_.value(kMusicPureFileName).toString();
  // The name is removed only when fileInsideBundle answers "" for it; an empty name and the
  // default song are left alone. Afterwards filePathIn answers "" for this item.
  if (!name.isEmpty() && fileInsideBundle(bundle, contents, name).isEmpty()) dict_.remove(kMusicPureFileName);
}

QString MusicItem::musicItemTitleFromItemFileName(const MusicItem* item) {
  if (!item) return {};
  std::lock_guard lock(item->mutex_);
  // Answers the title that was stored when the item was made; nothing is derived from the path
  // here.
  return item->dict_.value(kMusicTitleFromFileName).toString();
}

QString MusicItem::musicItemTitleFromFileName(const QString& path) {
  QString name = QFileInfo(path).fileName();
  const QString ext = QFileInfo(path).suffix();
  // The dot and extension are removed case-insensitively: "/music/Trip.MP3" gives "Trip".
  if (!ext.isEmpty()) name.remove("." + ext, Qt::CaseInsensitive);
  return name;
}

}  // namespace tessaly
