#include "views/dialogs/DVDMenuViewController.h"

#include "model/MainObjectServices.h"
#include "model/MediaFileNames.h"
#include "model/ModelConstants.h"
#include "model/MusicItem.h"
#include "model/SlideshowProject.h"
#include "model/SlideshowProjectManager.h"
#include "platform/FileCopy.h"
#include "platform/NotificationCenter.h"
#include "platform/RegularFileCheck.h"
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
  // Answers on their way find the pane gone: dropped.
  if (songAsk_) songAsk_->drop();
  if (addAsk_) addAsk_->drop();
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
  // only while they are still the shown project's with the same song.
  songAsk_ = SoundAsks::newBatch();
  const std::weak_ptr<SlideshowProjectManager> asked = settings;
  soundAsks().ask<QVariantMap>(
      songAsk_, [song] { return SlideshowProjectManager::getMusicInfoDict(song); },
      [this, ask = songAsk_, asked, song](const QVariantMap& info) {
        if (ask != songAsk_) return;
        songAsk_.reset();
        const auto settings = manager();
        if (asked.lock() != settings || settings->dvdBackgroundMusicPath() != song) return;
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
// sound asks' worker.
struct DVDMenuViewController::ChosenSong {
  QString source;
  QString copy;
  QVariantMap info;
};

void DVDMenuViewController::AddDVDMenuBackgroundMusic(const QStringList& paths) {
  const QString contents = SlideshowProject::mainProject()->strMacProjectBundleContentsPath();
  if (contents.isEmpty() || addAsk_) return;
  QStringList chosen;
  QStringList notFiles;  // what is not a file, in the decoders' words
  for (const QString& path : paths) {
    if (const QString why =
            notRegularFileRefusal(QStringLiteral("The song \"%1\"").arg(QFileInfo(path).fileName()), path);
        !why.isEmpty()) {
      notFiles << why;
      continue;
    }
    if (QFileInfo(path).isFile()) chosen << path;
  }
  if (chosen.isEmpty()) {
    if (!notFiles.isEmpty()) applyChosenSongs(true, {}, notFiles);
    return;
  }
  // The copy and its tags are made off the window's thread (a helper reads
  // the tags, and may be busy); the chooser stays off until they come.
  addAsk_ = SoundAsks::newBatch();
  buttonSelectMusic_->setEnabled(false);
  const std::weak_ptr<SlideshowProjectManager> asked = manager();
  soundAsks().ask<QList<ChosenSong>>(
      addAsk_,
      [chosen, contents] {
        QList<ChosenSong> made;
        for (const QString& path : chosen) {
          const QString copy = contents + "/" + uniqueSongCopyName(contents, path);
          // A song that could not be copied leaves the menu's song as it was.
          // The copy opens its source without waiting on it, and refuses it
          // unless it is still a regular file.
          if (copyFileToNew(path, copy, {}) != FileCopyResult::Copied) continue;
          made.append({path, copy, SlideshowProjectManager::getMusicInfoDict(copy)});
        }
        return made;
      },
      [this, ask = addAsk_, asked, notFiles](const QList<ChosenSong>& made) {
        if (ask != addAsk_) return;
        addAsk_.reset();
        buttonSelectMusic_->setEnabled(true);
        applyChosenSongs(asked.lock() == manager(), made, notFiles);
      });
}

void DVDMenuViewController::applyChosenSongs(bool sameProject, const QList<ChosenSong>& made,
                                              const QStringList& refusedAsNotFiles) {
  auto settings = manager();
  bool changed = false;
  QStringList refused;
  QStringList notFiles = refusedAsNotFiles;  // what is not a file, in the decoders' words
  for (const ChosenSong& song : made) {
    // Copies made for a project no longer open are not its songs.
    if (!sameProject) {
      QFile::remove(song.copy);
      continue;
    }
    // A file with nothing to play (the same rule as for the show's songs)
    // would give the menu silence and a length of 00:00 without a word: it
    // is refused, its copy removed and the menu's song kept.
    if (!(song.info.value(model::kMusicDuration).toDouble() > 0.0)) {
      QFile::remove(song.copy);
      refused << QFileInfo(song.source).fileName();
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
  QStringList told = notFiles;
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
