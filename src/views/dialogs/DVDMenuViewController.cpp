#include "views/dialogs/DVDMenuViewController.h"

#include "model/MainObjectServices.h"
#include "model/ModelConstants.h"
#include "model/MusicItem.h"
#include "model/SlideshowProject.h"
#include "model/SlideshowProjectManager.h"
#include "model/SongImport.h"
#include "platform/NotificationCenter.h"
#include "platform/ReadingStopScope.h"
#include "platform/media/SoundAsks.h"
#include "views/ViewsConstants.h"
#include "views/dialogs/DialogPrompts.h"
#include "views/dialogs/OpenProjectEdits.h"

#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <stop_token>

namespace tessaly {

namespace {

// Templates are offered only for a show long enough to make a disc of.
constexpr int kMinimumSlides = 3;

SlideshowProjectManagerPtr manager() { return SlideshowProjectManager::defaultSlideshowProjectManager(); }

}  // namespace

DVDMenuViewController::DVDMenuViewController(QWidget* parent) : QWidget(parent) {
  setObjectName(views::kNibDVDMenuViewController);
  menuCollectionView_ = new QListWidget(this);
  menuCollectionView_->setViewMode(QListView::IconMode);
  // A fixed grid whose cells hold a 16:9 picture and a line of text under it,
  // so no name is cut; small enough that the templates fit the pane at the
  // window's first size without scrolling.
  const QSize icon(104, 58);
  menuCollectionView_->setIconSize(icon);
  menuCollectionView_->setGridSize(QSize(icon.width() + 16, icon.height() + fontMetrics().lineSpacing() + 12));
  menuCollectionView_->setWordWrap(true);
  menuCollectionView_->setUniformItemSizes(true);
  menuCollectionView_->setResizeMode(QListView::Adjust);
  menuCollectionView_->setMovement(QListView::Static);
  menuCollectionView_->setSelectionMode(QAbstractItemView::SingleSelection);
  dvdTitleText_ = new QLineEdit(this);
  dvdSubTitleText_ = new QLineEdit(this);
  musicTitle_ = new QLabel(this);
  musicArtist_ = new QLabel(this);
  musicDuration_ = new QLabel(this);
  buttonSelectMusic_ = new QPushButton(tr("Choose Music..."), this);
  buttonPreview_ = new QPushButton(tr("Preview"), this);

  auto* form = new QFormLayout;
  form->addRow(tr("Title:"), dvdTitleText_);
  form->addRow(tr("Subtitle:"), dvdSubTitleText_);
  form->addRow(tr("Song:"), musicTitle_);
  form->addRow(tr("Artist:"), musicArtist_);
  form->addRow(tr("Length:"), musicDuration_);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(buttonSelectMusic_);
  buttons->addStretch(1);
  buttons->addWidget(buttonPreview_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(menuCollectionView_, 1);
  layout->addLayout(form);
  layout->addLayout(buttons);

  connect(dvdTitleText_, &QLineEdit::textEdited, this, [this] { controlTextDidChange(dvdTitleText_); });
  connect(dvdSubTitleText_, &QLineEdit::textEdited, this, [this] { controlTextDidChange(dvdSubTitleText_); });
  connect(buttonSelectMusic_, &QPushButton::clicked, this, [this] { SelectMusic(); });
  connect(buttonPreview_, &QPushButton::clicked, this, [this] { PreviewButtonClicked(); });
  connect(menuCollectionView_, &QListWidget::itemSelectionChanged, this, [this] { selectionDidChange(); });

  if (manager()->dvdMenuTemplateArray().isEmpty()) manager()->loadDVDMenuTemplate();
  listTemplates();
  loadDVDMmenu();
}

void DVDMenuViewController::listTemplates() {
  const QSignalBlocker quiet(menuCollectionView_);
  templates_ = manager()->dvdMenuTemplateArray();
  menuCollectionView_->clear();
  for (const DVDMenuItemPtr& menu : templates_) {
    const QImage thumbnail = menu->menuThumbnail();
    auto* item = new QListWidgetItem(menuCollectionView_);
    item->setText(menu->menuName());
    if (!thumbnail.isNull()) item->setIcon(QPixmap::fromImage(thumbnail));
  }
}

void DVDMenuViewController::loadDVDMmenu() {
  auto settings = manager();
  giveUpSongsOfClosedProject();
  // A project opened since makes new settings with their own templates.
  if (settings->dvdMenuTemplateArray().isEmpty()) settings->loadDVDMenuTemplate();
  if (settings->dvdMenuTemplateArray() != templates_) listTemplates();
  // Empty values are shown too: the fields must not keep the texts of the
  // project that was open before.
  dvdTitleText_->setText(settings->dvdTitle());
  dvdSubTitleText_->setText(settings->dvdSubtitle());
  musicTitle_->clear();
  musicArtist_->clear();
  musicDuration_->clear();
  // Showing the stored choice is not a new choice: no alert, no preview.
  showStoredSelection();
  const DVDMenuItemPtr current = settings->currentDVDMenuTemplate();
  buttonPreview_->setEnabled(current &&
                             current->menuDictionary().value(model::kMenuStyle).toString() != model::kMenuStyleNoMenu);
  loadDVDBackgroundMusic();
}

DVDMenuViewController::~DVDMenuViewController() {
  // Answers on their way find the pane gone: dropped; a copy under way is
  // given up.
  if (songAsk_) songAsk_->drop();
  if (addAsk_) addAsk_->drop();
  giveUpChosenSongs();
}

SoundAsks& DVDMenuViewController::soundAsks() {
  if (MainObjectServices* controller = MainObjectServices::mainObject()) {
    if (SoundAsks* shared = controller->windowSoundAsks()) return *shared;
  }
  if (!ownSoundAsks_) ownSoundAsks_ = std::make_unique<SoundAsks>(QStringLiteral("DVD menu sounds"));
  return *ownSoundAsks_;
}

void DVDMenuViewController::loadDVDBackgroundMusic() {
  if (songAsk_) songAsk_->drop();
  songAsk_.reset();
  auto settings = manager();
  const QString song = settings->dvdBackgroundMusicPath();
  if (song.isEmpty()) {
    settings->dvdMenuBackgroundMusicArray().clear();
    return;
  }
  // The song's tags and length come from a helper, which may be busy: the
  // labels stay empty until they come. The settings keep the song they hold
  // meanwhile (read with the project, or chosen here), and take the answer
  // only while they are still the shown project's with the same song. The
  // song is the project's own copy, looked for by its name in the bundle
  // (on the worker, as is everything that looks at the disk): nothing is
  // copied, and a song not found there leaves the default one.
  const auto project = SlideshowProject::mainProject();
  const QString bundle = project->strMacProjectBundleFullPath();
  const QString contents = project->strMacProjectBundleContentsPath();
  songAsk_ = SoundAsks::newBatch();
  const std::weak_ptr<SlideshowProjectManager> asked = settings;
  soundAsks().ask<QVariantMap>(
      songAsk_, [song, bundle, contents] { return SlideshowProjectManager::storedMenuSongInfo(song, bundle, contents); },
      [this, ask = songAsk_, asked, song](const QVariantMap& info) {
        if (ask != songAsk_) return;
        songAsk_.reset();
        const auto settings = manager();
        if (asked.lock() != settings || settings->dvdBackgroundMusicPath() != song || info.isEmpty()) return;
        auto item = std::make_shared<MusicItem>();
        item->addEntriesFromDictionary(info);
        settings->dvdMenuBackgroundMusicArray() = {item};
        showMusicInfo(info);
      });
}

void DVDMenuViewController::controlTextDidChange(QLineEdit* field) {
  if (field == dvdTitleText_)
    manager()->setDvdTitle(field->text());
  else if (field == dvdSubTitleText_)
    manager()->setDvdSubtitle(field->text());
  else
    return;
  saveOpenProject();
}

void DVDMenuViewController::showStoredSelection() {
  const int stored = manager()->nCurrentDVDMenuSelected();
  const QSignalBlocker quiet(menuCollectionView_);
  if (stored >= 0 && stored < menuCollectionView_->count()) {
    menuCollectionView_->setCurrentRow(stored);
  } else {
    menuCollectionView_->clearSelection();
  }
}

void DVDMenuViewController::selectionDidChange() {
  auto project = SlideshowProject::mainProject();
  const QList<QListWidgetItem*> selected = menuCollectionView_->selectedItems();
  const int index = selected.isEmpty() ? -1 : menuCollectionView_->row(selected.first());
  // A click that chooses nothing (too few slides, or the selection cleared)
  // leaves the stored template, and the list keeps showing it.
  if (project->slideshowArray().size() < kMinimumSlides || index < 0 || index >= templates_.size()) {
    showStoredSelection();
    return;
  }

  auto settings = manager();
  settings->setNCurrentDVDMenuSelected(index);
  const DVDMenuItemPtr menu = templates_.at(index);
  settings->setCurrentDVDMenuTemplate(menu);
  if (menu->menuDictionary().value(model::kMenuStyle).toString() == model::kMenuStyleNoMenu) {
    settings->setBUseDVDMenu(false);
    saveOpenProject();
    NotificationCenter::defaultCenter().post(views::kNotifyNoDvdMenu);
    showNoDVDAlert();
    buttonPreview_->setEnabled(false);
  } else {
    settings->setBUseDVDMenu(true);
    saveOpenProject();
    menu->buildMenuImagesForPreview();
    NotificationCenter::defaultCenter().post(views::kNotifyShowDvdMenu, QVariant::fromValue(menu));
    buttonPreview_->setEnabled(true);
  }
}

void DVDMenuViewController::showNoDVDAlert() {
  DialogPrompts::alert(this, QString::fromLatin1(views::kTextAppName), QString::fromLatin1(views::kTextNoMenuUsed),
                       {QString::fromLatin1(views::kTextOK)});
}

QStringList DVDMenuViewController::songTypes() {
  return {"mp3", "wav", "m4a", "aac", "caf", "mp2", "aiff", "aif", "aifc"};
}

void DVDMenuViewController::SelectMusic() {
  const QString path =
      DialogPrompts::chooseFile(this, QString::fromLatin1(views::kTextDvdMenuBackgroundMusic), songTypes());
  if (!path.isEmpty()) AddDVDMenuBackgroundMusic({path});
}

// A chosen song's copy in the project and its information, made on the
// sound asks' worker; or why the song was not taken.
struct DVDMenuViewController::ChosenSong {
  QString source;
  QString copy;
  bool copied = false;  // the copy was made for this choice (not the project's own file)
  QVariantMap info;
  QString refusal;  // empty with `info` set
};

void DVDMenuViewController::AddDVDMenuBackgroundMusic(const QStringList& paths) {
  const QString contents = SlideshowProject::mainProject()->strMacProjectBundleContentsPath();
  if (contents.isEmpty() || addAsk_ || paths.isEmpty()) return;
  // The copies and their tags are made off the window's thread, which never
  // looks at the person's files either (a stalled disk would hold it): the
  // copy runs on a thread of its own, which the pane's close, the project's
  // end and the quit (ending the worker's asks) give up at once, its part
  // file removed, so the worker never waits on a stalled read. The chooser
  // stays off until they come.
  addAsk_ = SoundAsks::newBatch();
  addStop_ = std::make_shared<SongImportStop>();
  buttonSelectMusic_->setEnabled(false);
  const std::weak_ptr<SlideshowProjectManager> asked = manager();
  addSettings_ = asked;
  soundAsks().ask<QList<ChosenSong>>(
      addAsk_,
      [paths, contents, stop = addStop_] {
        const std::stop_callback ended(ReadingStopScope::current(), [stop] { stop->stop(); });
        QList<ChosenSong> made;
        for (const QString& path : paths) {
          if (stop->stopped()) break;
          ChosenSong song{path};
          const QVariantMap info = importSong(path, contents, *stop, &song.refusal);
          if (info.isEmpty()) {
            // Given up: nothing to tell, nothing left behind.
            if (song.refusal.isEmpty()) break;
            made.append(song);
            continue;
          }
          song.copy = contents + "/" + info.value(model::kMusicPureFileName).toString();
          song.copied = song.copy != path;
          song.info = info;
          made.append(song);
        }
        return made;
      },
      [this, ask = addAsk_, asked](const QList<ChosenSong>& made) {
        if (ask != addAsk_) return;
        addAsk_.reset();
        addStop_.reset();
        buttonSelectMusic_->setEnabled(true);
        applyChosenSongs(asked.lock() == manager(), made);
      });
}

void DVDMenuViewController::giveUpChosenSongs() {
  if (addStop_) addStop_->stop();
}

void DVDMenuViewController::giveUpSongsOfClosedProject() {
  if (addAsk_ && manager() != addSettings_.lock()) giveUpChosenSongs();
}

void DVDMenuViewController::applyChosenSongs(bool sameProject, const QList<ChosenSong>& made) {
  auto settings = manager();
  bool changed = false;
  QStringList refused;  // no sound to play
  QStringList told;     // every other refusal, in its own words
  for (const ChosenSong& song : made) {
    if (!song.refusal.isEmpty()) {
      if (!sameProject) continue;
      const QString name = QFileInfo(song.source).fileName();
      if (song.refusal == QLatin1String(kSongHoldsNoSound))
        refused << name;
      else
        told << (song.refusal.contains(name) ? song.refusal : name + ": " + song.refusal);
      continue;
    }
    // Copies made for a project no longer open are not its songs.
    if (!sameProject) {
      if (song.copied) QFile::remove(song.copy);
      continue;
    }
    settings->setDvdBackgroundMusicPath(song.copy);
    auto item = std::make_shared<MusicItem>();
    item->addEntriesFromDictionary(song.info);
    settings->dvdMenuBackgroundMusicArray() = {item};
    // The stored song's information asked before is an older song's.
    if (songAsk_) songAsk_->drop();
    songAsk_.reset();
    showMusicInfo(song.info);
    changed = true;
  }
  // Saved once the settings hold the new song.
  if (changed) saveOpenProject();
  if (!refused.isEmpty()) told << QString::fromLatin1(views::kTextMenuSongRefused) + "\n" + refused.join('\n');
  if (!told.isEmpty())
    DialogPrompts::alert(this, QString::fromLatin1(views::kTextAppName), told.join("\n\n"),
                         {QString::fromLatin1(views::kTextOK)});
}

QString DVDMenuViewController::songLengthText(double seconds) {
  const int whole = static_cast<int>(seconds);
  return QString::asprintf("%02d:%02d", whole / 60, whole % 60);
}

void DVDMenuViewController::showMusicInfo(const QVariantMap& song) {
  musicTitle_->setText(song.value(model::kMusicTitle).toString());
  const QVariantList authors = song.value(model::kMusicAuthors).toList();
  if (!authors.isEmpty()) musicArtist_->setText(authors.first().toString());
  if (song.contains(model::kMusicDuration))
    musicDuration_->setText(songLengthText(song.value(model::kMusicDuration).toDouble()));
}

void DVDMenuViewController::PreviewButtonClicked() {
  const DVDMenuItemPtr menu = manager()->currentDVDMenuTemplate();
  if (!menu) return;
  menu->buildMenuImagesForPreview();
  NotificationCenter::defaultCenter().post(views::kNotifyShowDvdMenu, QVariant::fromValue(menu));
}

}  // namespace tessaly
