/*
 * Runs a pop-over panel that edits the open project's background song list in place.
 * BKMusicListModel shows that live list through objectValueForTableColumn, while the remove, up
 * and down buttons change it, mark the project dirty and call songListChanged to reset the table,
 * redraw the music strip and reselect a row. Playing takes two steps: playSelectedMusicFile asks
 * SoundAsks for the song's asset under a batch token, and only an answer whose token is still
 * playAsk_ builds an AudioPlayer in startPlaying. stop() drops a pending ask and destroys the
 * player; every edit and the close call it first. postCloseMessages posts the close notification
 * once, from Close or the destructor.
 */
#include "views/panels/BKMusicOptionsController.h"

#include "model/MainObjectServices.h"
#include "model/SlideshowProject.h"
#include "platform/Bundle.h"
#include "platform/NotificationCenter.h"
#include "platform/media/AudioAsset.h"
#include "platform/media/AudioComposition.h"
#include "platform/media/AudioPlayer.h"
#include "platform/media/SoundAsks.h"
#include "views/ViewsConstants.h"
#include "views/panels/PanelImages.h"

#include <QAbstractTableModel>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace tessaly {

using namespace views;

namespace {

// Callers reach the project's list through this reference, so their edits change the project
// itself.
QList<MusicItemPtr>& songs() { return SlideshowProject::mainProject()->musicArray(); }

}  // namespace

// The table's rows: the open project's songs, read afresh on every reset.
class BKMusicListModel : public QAbstractTableModel {
 public:
  explicit BKMusicListModel(BKMusicOptionsController* owner) : QAbstractTableModel(owner), owner_(owner) {}

  // A flat table: no index has children.
  int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : int(songs().size()); }
  int columnCount(const QModelIndex& parent) const override {
    // Three columns, in the order columnIdentifiers gives, which data() also uses to pick values.
    return parent.isValid() ? 0 : int(BKMusicOptionsController::columnIdentifiers().size());
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    // Column 0 maps to "index", 1 to "strTitle", 2 to "time".
    return owner_->objectValueForTableColumn(BKMusicOptionsController::columnIdentifiers().value(index.column()),
                                             index.row());
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const char* const titles[] = {"#", "Title", "Time"};
    // Header titles follow the same order as columnIdentifiers.
    return section >= 0 && section < 3 ? localized(QString::fromLatin1(titles[section])) : QVariant();
  }
  // The model stores nothing, so an empty reset makes the view reread rowCount and data after the
  // list changed outside it.
  void reload() {
    beginResetModel();
    endResetModel();
  }

 private:
  BKMusicOptionsController* owner_;
};

QStringList BKMusicOptionsController::columnIdentifiers() {
  return {QStringLiteral("index"), QStringLiteral("strTitle"), QStringLiteral("time")};
}

BKMusicOptionsController::BKMusicOptionsController(QWidget* parent, AudioOutput::Device device)
    : QWidget(parent), enterMusicArray_(songs()), device_(device) {
  setObjectName(QString::fromLatin1(kNibBKMusicOptions));
  resize(420, 260);
  model_ = new BKMusicListModel(this);
  musicListTableView_ = new QTableView(this);
  musicListTableView_->setModel(model_);
  musicListTableView_->setSelectionBehavior(QAbstractItemView::SelectRows);
  musicListTableView_->setSelectionMode(QAbstractItemView::SingleSelection);
  musicListTableView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  musicListTableView_->verticalHeader()->hide();
  musicListTableView_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);

  buttonPlay_ = new QPushButton(this);
  buttonPlay_->setIconSize(QSize(32, 32));
  removeButton_ = new QPushButton(localized(QStringLiteral("Remove")), this);
  upButton_ = new QPushButton(localized(QStringLiteral("Up")), this);
  downButton_ = new QPushButton(localized(QStringLiteral("Down")), this);
  addButton_ = new QPushButton(localized(QStringLiteral("Add")), this);
  closeButton_ = new QPushButton(localized(QStringLiteral("Close")), this);
  auto* buttons = new QHBoxLayout;
  for (QPushButton* b : {buttonPlay_, removeButton_, upButton_, downButton_, addButton_}) buttons->addWidget(b);
  buttons->addStretch(1);
  buttons->addWidget(closeButton_);
  soundMessageLabel_ = new QLabel(this);
  soundMessageLabel_->setWordWrap(true);
  soundMessageLabel_->setTextFormat(Qt::PlainText);
  // The panel shows in the dark pop-over: its line is in the light text the
  // other panes there use, not the window's dark text.
  QPalette palette = soundMessageLabel_->palette();
  palette.setColor(QPalette::WindowText, Qt::white);
  soundMessageLabel_->setPalette(palette);
  soundMessageLabel_->hide();
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(musicListTableView_, 1);
  layout->addLayout(buttons);
  layout->addWidget(soundMessageLabel_);
  // playButtonImage_ records the name, so the button's state can be read back.
  setPlayButtonImage(kImagePlaybackPlay);

  connect(buttonPlay_, &QPushButton::clicked, this, &BKMusicOptionsController::playButtonClicked);
  connect(removeButton_, &QPushButton::clicked, this, &BKMusicOptionsController::removeButtonClicked);
  connect(upButton_, &QPushButton::clicked, this, &BKMusicOptionsController::upButtonPressed);
  connect(downButton_, &QPushButton::clicked, this, &BKMusicOptionsController::downButtonPressed);
  connect(addButton_, &QPushButton::clicked, this, &BKMusicOptionsController::addMusicButtonClicked);
  connect(closeButton_, &QPushButton::clicked, this, &BKMusicOptionsController::closeButtonPressed);
}

BKMusicOptionsController::~BKMusicOptionsController() {
  // Drops a pending ask or destroys the player before the panel goes, then posts the close
  // notification unless Close already did.
  stop();
  postCloseMessages();
  musicArrayChanged_ = nullptr;
}

QVariant BKMusicOptionsController::objectValueForTableColumn(const QString& identifier, int row) const {
  const QList<MusicItemPtr>& list = songs();
  // An out-of-range row or a null song gives an empty cell.
  if (row < 0 || row >= list.size() || !list.at(row)) return {};
  const MusicItem& song = *list.at(row);
  // Numbers are 1-based: row 0 shows 1.
  if (identifier == QLatin1String("index")) return row + 1;
  if (identifier == QLatin1String("time")) return SlideshowProject::timeToString(float(song.duration()), false, true);
  if (identifier == QLatin1String("strTitle")) return song.strTitle();
  // Any other identifier is looked up in the song's media dictionary; a missing key gives an empty
  // value.
  return song.dictFileMediaItem().value(identifier);
}

void BKMusicOptionsController::setPlayButtonImage(const char* name) {
  playButtonImage_ = QString::fromLatin1(name);
  buttonPlay_->setIcon(QIcon(panelImageNamed(playButtonImage_)));
}

int BKMusicOptionsController::selectedRow() const {
  const QModelIndexList rows = musicListTableView_->selectionModel()->selectedRows();
  int first = -1;
  for (const QModelIndex& index : rows) {
    // The smallest selected row wins, e.g. rows {4,2} give 2.
    if (first < 0 || index.row() < first) first = index.row();
  }
  return first;
}

void BKMusicOptionsController::selectRow(int row) {
  musicListTableView_->clearSelection();
  // Clearing comes first, so -1 or a row past the end leaves nothing selected.
  if (row < 0 || row >= model_->rowCount({})) return;
  musicListTableView_->selectRow(row);
  musicListTableView_->scrollTo(model_->index(row, 0));
}

void BKMusicOptionsController::playButtonClicked() {
  // A toggle: it starts only when idle with a selected song; a press while asking or playing stops
  // instead.
  if (!isPlaying() && !isAskingToPlay() && !songs().isEmpty() && selectedRow() >= 0) {
    playSelectedMusicFile();
  } else {
    stop();
  }
}

SoundAsks& BKMusicOptionsController::soundAsks() {
  if (MainObjectServices* controller = MainObjectServices::mainObject()) {
    // The controller's shared queue is preferred; the panel's own is made on first need and kept
    // for its life.
    if (SoundAsks* shared = controller->windowSoundAsks()) return *shared;
  }
  if (!ownSoundAsks_) ownSoundAsks_ = std::make_unique<SoundAsks>(QStringLiteral("music options sounds"));
  return *ownSoundAsks_;
}

bool BKMusicOptionsController::playSelectedMusicFile() {
  const int row = selectedRow();
  if (row < 0) return false;
  // Only a missing selection returns false; a bad row or null song returns true with nothing
  // played.
  if (row >= songs().size() || !songs().at(row)) return true;
  // The old song or ask is stopped and the previous no-output line hidden before the new try.
  stop();
  soundMessageLabel_->hide();
  const QString path = songs().at(row)->strFilePath();
  if (path.isEmpty() || !QFileInfo::exists(path)) return true;
  // The song's facts come from a helper, which may be busy for seconds with
  // an import: the button shows Stop meanwhile (a press drops the ask), and
  // the song plays once they come, unless another Play, a Stop, an edit or
  // the panel's close dropped the ask first.
  playAsk_ = SoundAsks::newBatch();
  setPlayButtonImage(kImagePlaybackPause);
  soundAsks().askAsset(playAsk_, path, [this, ask = playAsk_](const AudioAsset& asset) {
    // stop() clears playAsk_ and a newer Play replaces it, so an answer to any older token returns
    // here.
    if (ask != playAsk_) return;
    // Cleared before startPlaying, so isAskingToPlay() is false by the time isPlaying() turns
    // true.
    playAsk_.reset();
    startPlaying(asset);
  });
  return true;
}

void BKMusicOptionsController::startPlaying(const AudioAsset& asset) {
  AudioComposition composition;
  // When the track cannot be built, no player is made, so isPlaying() stays false and the button
  // returns to Play.
  if (!composition.addTrack().insertTimeRange(asset.timeRange(), asset, MediaTime{})) {
    setPlayButtonImage(kImagePlaybackPlay);
    return;
  }
  audioPlayer_ = std::make_unique<AudioPlayer>(std::move(composition), AudioMix{}, device_);
  // At the end the player pauses but stays, so the button keeps Pause until a press stops it.
  audioPlayer_->setActionAtItemEnd(AudioPlayer::ActionAtItemEnd::Pause);
  // Told on the output's thread, while the player (and so this panel) lives.
  audioPlayer_->setNoOutputHandler([this, number = ++playerNumber_](const QString& reason) {
    // Queued onto the panel's thread because the handler runs on the output's thread; the number
    // lets noSoundOutput ignore a report from player 1 after player 2 started.
    QMetaObject::invokeMethod(this, [this, number, reason] { noSoundOutput(number, reason); }, Qt::QueuedConnection);
  });
  audioPlayer_->seek(0);
  audioPlayer_->play();
  setPlayButtonImage(kImagePlaybackPause);
}

void BKMusicOptionsController::noSoundOutput(quint64 player, const QString& reason) {
  if (!audioPlayer_ || player != playerNumber_) return;  // that player has gone since
  stop();
  soundMessageLabel_->setText(localized(QString::fromLatin1(kTextNoSoundOutput)) + ": " + reason);
  soundMessageLabel_->show();
}

void BKMusicOptionsController::stop() {
  if (playAsk_) {
    playAsk_->drop();
    playAsk_.reset();
    setPlayButtonImage(kImagePlaybackPlay);
  }
  if (!audioPlayer_) return;
  setPlayButtonImage(kImagePlaybackPlay);
  // Destroying the player ends the preview.
  audioPlayer_.reset();
}

void BKMusicOptionsController::removeButtonClicked() {
  stop();
  const int row = selectedRow();
  QList<MusicItemPtr>& list = songs();
  if (row < 0 || row >= list.size()) return;
  // The handle is taken before removeAt so the song's path and default flag can still be read.
  const MusicItemPtr song = list.at(row);
  list.removeAt(row);
  SlideshowProject::mainProject()->setBIsDirty(true);
  // The project no longer names the song, so its copy goes too. The default
  // song is the application's own file, never the project's to delete.
  if (song && !song->isBundleDefaultMusic()) {
    const QString path = song->strFilePath();
    if (!path.isEmpty()) QFile::remove(path);
  }
  // Reselects the same row, now the next song, or the new last: removing row 2 of 3 leaves 2 songs
  // and selects min(2, 1) = 1; an empty list selects -1.
  songListChanged(list.isEmpty() ? -1 : qMin(row, int(list.size()) - 1));
}

void BKMusicOptionsController::upButtonPressed() { moveSelectedSong(-1); }

void BKMusicOptionsController::downButtonPressed() { moveSelectedSong(+1); }

void BKMusicOptionsController::moveSelectedSong(int by) {
  stop();
  const int row = selectedRow();
  QList<MusicItemPtr>& list = songs();
  const int target = row + by;
  // Up on the first row or down on the last does nothing, though playback has already stopped.
  if (row < 0 || row >= list.size() || target < 0 || target >= list.size()) return;
  list.swapItemsAt(row, target);
  SlideshowProject::mainProject()->setBIsDirty(true);
  songListChanged(target);
}

void BKMusicOptionsController::songListChanged(int selectRowAfter) {
  // The reset clears the selection, so selectRow must come after it.
  model_->reload();
  if (musicArrayChanged_) musicArrayChanged_();
  selectRow(selectRowAfter);
}

void BKMusicOptionsController::addMusicButtonClicked() {
  // The panel adds nothing itself; it posts with itself as sender for an observer to handle.
  NotificationCenter::defaultCenter().post(QString::fromLatin1(kNotifyMusicOptionsAddMusicClicked), {}, {}, this);
}

void BKMusicOptionsController::closeButtonPressed() {
  stop();
  postCloseMessages();
}

void BKMusicOptionsController::postCloseMessages() {
  // The flag keeps Close followed by destruction from posting twice.
  if (bHavePostCloseMessages_) return;
  bHavePostCloseMessages_ = true;
  const QList<MusicItemPtr>& now = songs();
  // Same song objects in the same order means the strip is still right.
  const bool changed = now != enterMusicArray_;
  NotificationCenter::defaultCenter().post(QString::fromLatin1(kNotifyMusicOptionsCloseClicked), {},
                                           {{QString::fromLatin1(kKeyNeedLayoutMusicTimeLine), changed}}, this);
}

}  // namespace tessaly
