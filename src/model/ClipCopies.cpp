/*
 * Finds the clip copies that no slide, song, audio-layer sound or copy in progress still names,
 * and deletes them. It first reduces every name in use to its last path component with
 * storedFileName and collects them in a set. It then walks the plain files of the bundle's videos
 * folder and removes each one whose name is not in that set.
 */
#include "model/ClipCopies.h"

#include "model/MediaFileNames.h"
#include "model/ModelConstants.h"
#include "model/MusicItem.h"
#include "model/SlideItem.h"
#include "model/SlideshowProject.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace tessaly {

QStringList removeUnusedClipCopies(const SlideshowProject& project, const QStringList& underWay) {
  const QString contents = project.strMacProjectBundleContentsPath();
  // A project without a bundle path, or a bundle without a videos folder, removes nothing and
  // answers an empty list.
  if (contents.isEmpty()) return {};
  const QDir videos(contents + QLatin1Char('/') + QLatin1String(model::kVideosFolderName));
  if (!videos.exists()) return {};

  QSet<QString> used;
  const auto use = [&used](const QString& name) {
    const QString file = storedFileName(name);
    if (!file.isEmpty()) used.insert(file);
  };
  for (const SlideItemPtr& slide : project.slideshowArray()) {
    if (!slide) continue;
    use(slide->strVideoFilePath());
    use(slide->strSoundFileName());
  }
  for (const auto* songs : {&project.musicArray(), &project.audioLayerArray()})
    for (const MusicItemPtr& song : *songs)
      if (song) {
        use(song->strFilePath());
        use(song->dictFileMediaItem().value(QLatin1String(model::kMusicPureFileName)).toString());
      }
  for (const QString& path : underWay) use(path);

  QStringList removed;
  // Plain files only: a link or a folder there is not a copy the project made.
  for (const QFileInfo& file : videos.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks)) {
    if (used.contains(file.fileName())) continue;
    // A file that cannot be removed is left out of the answer and is not reported.
    if (QFile::remove(file.absoluteFilePath())) removed << file.absoluteFilePath();
  }
  return removed;
}

}  // namespace tessaly
