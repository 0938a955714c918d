/*
 * Keeps probed sound assets by path, each with the file size and modification time seen when it
 * was stored. An entry is used only while the file still shows both values. The mutex guards only
 * the hash, so file queries and the probe in load() run outside it.
 */
#include "platform/media/AudioAssetCache.h"

#include <QFileInfo>

namespace tessaly {

std::optional<AudioAsset> AudioAssetCache::known(const QString& path) {
  const QFileInfo file(path);
  const qint64 size = file.size();
  const QDateTime modified = file.lastModified();
  std::lock_guard lock(mutex_);
  const auto kept = entries_.constFind(path);
  if (kept != entries_.constEnd() && kept->size == size && kept->modified == modified && file.exists())
    return kept->asset;
  return std::nullopt;
}

AudioAsset AudioAssetCache::load(const QString& path) {
  const QFileInfo file(path);
  // The stamp is read before the probe, so a file that changes while it is probed is stored with
  // its older stamp and probed again on the next load.
  const qint64 size = file.size();
  const QDateTime modified = file.lastModified();
  if (std::optional<AudioAsset> kept = known(path)) return *std::move(kept);
  AudioAsset asset = AudioAsset::load(path);
  std::lock_guard lock(mutex_);
  if (!asset.hasAudio()) {
    entries_.remove(path);
    return asset;
  }
  // When full, every entry is dropped at once rather than one being evicted.
  if (entries_.size() >= kMaxEntries) entries_.clear();
  entries_.insert(path, {size, modified, asset});
  return asset;
}

}  // namespace tessaly
