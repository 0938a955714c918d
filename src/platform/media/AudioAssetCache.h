#pragma once
// Sound files' probed facts kept by path, for a caller that lays out the same
// files again and again: the preview's mix is made afresh at every Play, and
// each of its files probed through the decode helpers' pool would wait there
// behind the pictures the slide loader decodes as the show starts. A file is
// probed again once its size or modification time has changed; a probe that
// found no sound is not kept (the next load asks again).
//
// Threads: load() from any thread; the probe runs outside the lock.

#include "platform/media/AudioAsset.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <mutex>
#include <optional>

namespace tessaly {

class AudioAssetCache {
 public:
  // The file's asset: the one kept when the file is unchanged, else probed
  // (AudioAsset::load) and kept.
  AudioAsset load(const QString& path);
  // The asset kept for the file when it is unchanged since; nothing else
  // (no probe: the window's thread may ask).
  std::optional<AudioAsset> known(const QString& path);

 private:
  struct Entry {
    qint64 size = -1;
    QDateTime modified;
    AudioAsset asset;
  };
  // Kept at most this many; past it the cache starts afresh.
  static constexpr qsizetype kMaxEntries = 1024;

  std::mutex mutex_;
  QHash<QString, Entry> entries_;
};

}  // namespace tessaly
