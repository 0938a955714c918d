// Background songs: the add-music command, songs from the drop road and the
// music options panel, their waveform rows, and the music options pop-over.

#include "app/SlideshowMainObject.h"

#include "app/AppConstants.h"
#include "app/MainWindowPopovers.h"
#include "model/SongImport.h"
#include "model/ModelConstants.h"
#include "model/SlideshowProject.h"
#include "platform/Bundle.h"
#include "platform/Dispatch.h"
#include "views/panels/BKMusicOptionsController.h"
#include "views/timeline/MusicTimelineViewController.h"
#include "views/timeline/WaveFormViewOSX.h"

#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QScrollArea>
#include <QScrollBar>

#include <mutex>
#include <utility>

namespace tessaly {

using namespace app;

void SlideshowMainObject::buttonAddMusicClcked() {
  stop();
  QStringList extensions;
  for (const char* ext : kMusicOpenPanelExtensions) extensions << QString::fromLatin1(ext);
  // The open panel's title is not localised.
  const QStringList files =
      ShellPrompts::shared().openFiles(outlets_.mainWindow, QString::fromLatin1(kTextAddBackgroundMusic), extensions,
                                       true, QString());
  if (files.isEmpty()) return;
  QList<QUrl> urls;
  for (const QString& file : files) urls << QUrl::fromLocalFile(file);
  addMusicToProject(urls);
}

struct SlideshowMainObject::SongImports {
  SongImportStop stop;  // gives the copy under way up at once
  std::mutex mutex;
  QStringList copies;  // in the bundle, not in the project yet
};

void SlideshowMainObject::addMusicToProject(const QList<QUrl>& urls) {
  QStringList paths;
  for (const QUrl& url : urls) {
    if (url.isLocalFile()) paths << url.toLocalFile();
  }
  if (paths.isEmpty()) return;
  // The copies and the tags are read off the main thread; the song list,
  // the rows and the save are changed on it, in the order asked for. The
  // worker is owned: New, Open, close and quit stop it and wait for it, and
  // what it copied that never reached the project is removed then. The
  // person's file is read on the copy's own thread, which the stop gives up
  // at once: the worker never waits on a read of a stalled disk, so neither
  // does the stop.
  std::weak_ptr<SlideshowProject> project = SlideshowProject::mainProject();
  std::weak_ptr<int> alive = alive_;
  if (!songImports_) songImports_ = std::make_shared<SongImports>();
  const std::shared_ptr<SongImports> imports = songImports_;
  const QString contents = SlideshowProject::openProjectContentsPath();
  ++pendingSongImports_;
  songImportWorkers_.start([this, alive, project, paths, imports, contents] {
    QList<QVariantMap> dicts;
    QStringList failed;  // "<file name>: <reason>"
    for (const QString& path : paths) {
      if (imports->stop.stopped()) break;
      QString error;
      // A copy made here is noted before it is made: should this worker be
      // held in a disk call past the quit's deadline, the quit removes it
      // all the same. A song already in the bundle is its own and is not
      // copied (nor noted).
      QString noted;
      const QVariantMap dict = tessaly::importSong(path, contents, imports->stop, &error, [&](const QString& copy) {
        std::lock_guard lock(imports->mutex);
        imports->copies << copy;
        noted = copy;
      });
      if (dict.isEmpty() && !noted.isEmpty()) {
        // Nothing of it stays (importSong removed what it made).
        std::lock_guard lock(imports->mutex);
        imports->copies.removeAll(noted);
      }
      if (imports->stop.stopped() && dict.isEmpty()) break;
      if (dict.isEmpty()) {
        failed << QFileInfo(path).fileName() + ": " + error;
        continue;
      }
      dicts << dict;
    }
    Dispatch::asyncMain([this, alive, project, dicts, failed, imports, contents] {
      if (alive.expired()) return;
      --pendingSongImports_;
      // Stopped (New, Open): its copies were removed then.
      if (imports->stop.stopped()) return;
      // A project opened meanwhile does not receive the other one's songs,
      // nor keeps their copies.
      const bool same = project.lock() == SlideshowProject::currentProject();
      {
        std::lock_guard lock(imports->mutex);
        for (const QVariantMap& dict : dicts) {
          const QString copy = contents + QLatin1Char('/') + dict.value(model::kMusicPureFileName).toString();
          if (imports->copies.removeAll(copy) > 0 && !same) QFile::remove(copy);
        }
      }
      if (same) addMusicInfoToProject(dicts);
      if (!failed.isEmpty())
        ShellPrompts::shared().alert(outlets_.mainWindow, localized(kTextSongsNotAdded), failed.join('\n'));
    });
  }, QStringLiteral("song import"));
}

void SlideshowMainObject::stopSongImports() {
  if (songImports_) songImports_->stop.stop();
}

bool SlideshowMainObject::endSongImports(std::optional<std::chrono::steady_clock::time_point> deadline) {
  const std::shared_ptr<SongImports> imports = std::exchange(songImports_, nullptr);
  if (imports) imports->stop.stop();
  bool ended = true;
  if (!deadline)
    songImportWorkers_.waitUntilEnded();
  else
    ended = songImportWorkers_.waitUntilEnded(*deadline);
  if (!imports) return ended;
  // A worker left running noted its copy before making it: it goes too.
  std::lock_guard lock(imports->mutex);
  for (const QString& copy : std::exchange(imports->copies, {})) QFile::remove(copy);
  return ended;
}

void SlideshowMainObject::addMusicInfoToProject(const QList<QVariantMap>& dicts) {
  if (dicts.isEmpty()) return;
  auto project = SlideshowProject::mainProject();
  const int scroll = outlets_.scrollView1 ? outlets_.scrollView1->horizontalScrollBar()->value() : 0;
  auto& songs = project->musicArray();
  if (!songs.isEmpty() && songs.first()->isBundleDefaultMusic()) {
    songs.removeFirst();
    // The default song's row goes with it; the rows stay in song order.
    if (!musicSubviewArray_.isEmpty()) {
      QWidget* row = musicSubviewArray_.takeFirst();
      row->hide();
      row->deleteLater();
    }
  }
  for (const QVariantMap& dict : dicts) {
    auto item = std::make_shared<MusicItem>();
    item->addEntriesFromDictionary(dict);
    songs.append(item);
    AddMusicItemSubView(item);
  }
  project->setBIsDirty(true);
  if (musicTimelineViewController_) musicTimelineViewController_->respondMusicArrayChanged();
  layoutMusicSubViews();
  if (outlets_.scrollContentView) outlets_.scrollContentView->update();
  if (outlets_.scrollView1) outlets_.scrollView1->horizontalScrollBar()->setValue(scroll);
}

void SlideshowMainObject::AddMusicItemSubView(const MusicItemPtr& item) {
  // Rows live in the timeline's document view; without one there is
  // nowhere to show them.
  if (!item || !outlets_.scrollContentView) return;
  auto* row = new WaveFormViewOSX(outlets_.scrollContentView);
  // (0, 0, 500, 30) in the timeline's bottom-up coordinates, until the
  // song bars' layout places it.
  row->setGeometry(timelineWidgetRect(QRectF(0, 0, 500, 30)));
  // The song's own title (its tags', else its original file name's): the
  // copy in the project carries a made-up name.
  row->openAudioURL(QUrl::fromLocalFile(item->strFilePath()), item->strTitle());
  row->show();
  musicSubviewArray_.append(row);
  layoutScrollImages();
  layoutMusicSubViews();
}

void SlideshowMainObject::notifyMusicTimelineClicked(const Notification& note) {
  stop();
  if (popovers().isOpen(MainWindowPopovers::MusicOptions)) {
    popovers().closeAndForget(MainWindowPopovers::MusicOptions);
    return;
  }
  if (!outlets_.mainWindow) return;
  QPoint point = note.userInfo.value(kKeyLocationInWindow).toPoint();
  // 10 points above the click (Qt's window coordinates grow downwards).
  point.ry() -= 10;
  auto* options = new BKMusicOptionsController();
  // The music strip follows the panel's reordering and removals at once;
  // the waveform rows are rebuilt when the panel closes.
  options->setMusicTLVC(musicTimelineViewController_.get());
  popovers().open(MainWindowPopovers::MusicOptions, options, point, 3);
}

void SlideshowMainObject::notifyShowMusicList(const Notification&) { backgroundMusicListMenuItemClicked(); }

void SlideshowMainObject::popoverDidClose() {}

}  // namespace tessaly
