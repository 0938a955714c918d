#include "model/SongImport.h"

#include "model/MediaFileNames.h"
#include "model/ModelConstants.h"
#include "model/SlideshowProject.h"
#include "model/SlideshowProjectManager.h"
#include "platform/FileCopy.h"
#include "platform/RegularFileCheck.h"

#include <QFile>
#include <QFileInfo>

namespace tessaly {

void SongImportStop::stop() {
  {
    const std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  changed_.notify_all();
}

bool SongImportStop::stopped() const {
  const std::lock_guard lock(mutex_);
  return stopped_;
}

QVariantMap importSong(const QString& path, const QString& contents, SongImportStop& stop, QString* error,
                       const std::function<void(const QString& copy)>& copying) {
  const auto fail = [error](const QString& why) {
    if (error) *error = why;
    return QVariantMap();
  };
  const QString subject = QStringLiteral("The song \"%1\"").arg(QFileInfo(path).fileName());
  const QString notCopied = QStringLiteral("The song could not be copied into the project.");
  if (contents.isEmpty()) return fail(notCopied);

  QString copyName;
  bool made = false;  // the copy is this import's (not the project's own file)
  if (QFileInfo(path).absolutePath() == QFileInfo(contents).absoluteFilePath()) {
    // Already the project's own copy: copying it again would fill the
    // bundle with copies. It is in the project's folder, read by name.
    if (const QString why = notRegularFileRefusal(subject, path); !why.isEmpty()) return fail(why);
    if (!QFileInfo(path).isFile()) return fail(QStringLiteral("The file is not there."));
    copyName = QFileInfo(path).fileName();
  } else {
    // The person's file is touched only by the copy's own thread: a read
    // (or an open) that waits on a stalled disk holds that thread alone,
    // which a stop lets go of. The copy refuses what is not a regular file
    // in the same words as a look by name would.
    copyName = uniqueSongCopyName(contents, path);
    const QString target = contents + QLatin1Char('/') + copyName;
    if (copying) copying(target);
    struct Outcome {
      bool ended = false;
      bool copied = false;
    } outcome;  // under stop.mutex_
    AbandonableFileCopy::Callbacks callbacks;
    // Runs on the copy's thread; never once the copy has been given up
    // (below, before `outcome` and `stop` can go).
    callbacks.finished = [&stop, &outcome](bool copied, const QString&) {
      {
        const std::lock_guard lock(stop.mutex_);
        outcome = {true, copied};
      }
      stop.changed_.notify_all();
    };
    AbandonableFileCopy copy(path, target, subject, std::move(callbacks));
    bool stopped = false;
    {
      std::unique_lock lock(stop.mutex_);
      stop.changed_.wait(lock, [&] { return outcome.ended || stop.stopped_; });
      stopped = stop.stopped_;
    }
    if (stopped) {
      // Given up: its part file is gone already; a copy that had just
      // arrived is removed here, as the import will not use it.
      if (copy.abandon()) QFile::remove(target);
      return fail(QString());
    }
    if (!outcome.copied) {
      // The copy ended (the file answered): it is looked at by name now to
      // say why in the person's words.
      if (!QFileInfo::exists(path)) return fail(QStringLiteral("The file is not there."));
      if (const QString why = notRegularFileRefusal(subject, path); !why.isEmpty()) return fail(why);
      return fail(notCopied);
    }
    made = true;
  }
  // The tags and the length come from the whole copy in the project, not
  // from the person's file a second time.
  const QString copy = contents + QLatin1Char('/') + copyName;
  const QVariantMap dict = SlideshowProjectManager::musicInfoDict(path, copyName, copy);
  // A file with nothing to play (no sound in it, or none that lasts) would
  // stand in for the songs as silence, with a bar of no width: refused, and
  // a copy made for it goes.
  if (dict.value(model::kMusicDuration).toDouble() <= 0.0) {
    if (made) QFile::remove(copy);
    return fail(QString::fromLatin1(kSongHoldsNoSound));
  }
  return dict;
}

QVariantMap getMusicInfoDict(const QString& path, QString* error) {
  SongImportStop never;
  return importSong(path, SlideshowProject::openProjectContentsPath(), never, error);
}

}  // namespace tessaly
