#pragma once
// The music options pop-over: the project's background songs in a table
// (number, title, length) with play/stop, remove, move up, move down, add
// and close. It edits the song list directly (saving the project at each
// change) and tells the music strip to redraw.
//
// Posts "NOTIFY_MUSIC_OPTIONS_ADD_MUSIC_CLICKED" (add button) and, exactly
// once, "NOTIFY_MUSIC_OPTIONS_CLOSE_CLICKED" with {"bNeedLayoutMusicTimeLine":
// bool} when closed by its button or destroyed: true when the list differs
// from the one the pop-over was opened with (count, or any position holding
// another song). When that notification comes from the destructor (the
// pop-over went away without its Close button), an observer must not delete
// the pop-over again in answer.
//
// Play asks for the song's facts off the window's thread and plays it once
// they come (isAskingToPlay() meanwhile); a Stop, an edit, another Play or
// the close drops the ask, and its late answer plays nothing. When the
// song's sound can go nowhere (no sound device, or it fails), the song stops
// and a line under the buttons says why, until the next Play.
//
// A new pop-over is made for every opening. Main thread only.

#include "model/MusicItem.h"
#include "platform/media/AudioOutput.h"
#include "platform/media/SoundAsks.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QTableView;

namespace tessaly {
class AudioAsset;
class AudioPlayer;
}

namespace tessaly {

class BKMusicListModel;

class BKMusicOptionsController : public QWidget {
  Q_OBJECT

 public:
  // Takes a copy of the open project's song list to compare with on close.
  // `device` is where previews play (tests use the null output).
  explicit BKMusicOptionsController(QWidget* parent = nullptr,
                                    AudioOutput::Device device = AudioOutput::Device::Automatic);
  ~BKMusicOptionsController() override;

  // The music strip to redraw after the song list changed: its
  // respondMusicArrayChanged() is called while it lives. (A template so this
  // header needs no timeline header; the caller has the strip's class.)
  template <class MusicTimelineViewController>
  void setMusicTLVC(MusicTimelineViewController* musicTLVC) {
    QPointer<QObject> alive(musicTLVC);
    setMusicArrayChangedHandler([alive, musicTLVC] {
      if (alive) musicTLVC->respondMusicArrayChanged();
    });
  }
  // The same as any callable (tests).
  void setMusicArrayChangedHandler(std::function<void()> handler) { musicArrayChanged_ = std::move(handler); }

  // What the table shows for a column identifier: "index" the row + 1,
  // "time" the length as the project writes times, "strTitle" the title,
  // any other the entry of that name in the song's information.
  QVariant objectValueForTableColumn(const QString& identifier, int row) const;
  static QStringList columnIdentifiers();

  QTableView* musicListTableView() const { return musicListTableView_; }
  QPushButton* buttonPlay() const { return buttonPlay_; }
  QPushButton* removeButton() const { return removeButton_; }
  QPushButton* upButton() const { return upButton_; }
  QPushButton* downButton() const { return downButton_; }
  QPushButton* addButton() const { return addButton_; }
  QPushButton* closeButton() const { return closeButton_; }
  // The image name the play button shows.
  QString playButtonImage() const { return playButtonImage_; }
  // The line that says why nothing could be heard; hidden until then.
  QLabel* soundMessageLabel() const { return soundMessageLabel_; }

  bool isPlaying() const { return audioPlayer_ != nullptr; }
  // Play was pressed and the song's facts are not here yet: the button shows
  // Stop, and the song plays once they come (asked off the window's thread,
  // MainObjectServices::windowSoundAsks).
  bool isAskingToPlay() const { return playAsk_ != nullptr; }
  // False when no row is selected; true otherwise, also when the selected
  // song's file is missing (then nothing plays).
  bool playSelectedMusicFile();
  // Stops the song playing, or drops the one asked for (its answer, when it
  // comes, plays nothing).
  void stop();
  // The first selected row, or -1.
  int selectedRow() const;
  void selectRow(int row);

 public slots:
  void playButtonClicked();
  void removeButtonClicked();
  void upButtonPressed();
  void downButtonPressed();
  void addMusicButtonClicked();
  void closeButtonPressed();

 private:
  void postCloseMessages();
  void moveSelectedSong(int by);
  void songListChanged(int selectRowAfter);
  void setPlayButtonImage(const char* name);
  void startPlaying(const AudioAsset& asset);
  // The player numbered `player` found no sound output.
  void noSoundOutput(quint64 player, const QString& reason);
  // The controller's queue, else (no controller: tests) the panel's own.
  SoundAsks& soundAsks();

  QList<MusicItemPtr> enterMusicArray_;
  bool bHavePostCloseMessages_ = false;
  AudioOutput::Device device_;
  std::unique_ptr<AudioPlayer> audioPlayer_;
  quint64 playerNumber_ = 0;  // raised for every player made
  std::shared_ptr<SoundAsks::Batch> playAsk_;  // the song asked to play
  std::unique_ptr<SoundAsks> ownSoundAsks_;
  std::function<void()> musicArrayChanged_;
  BKMusicListModel* model_;
  QTableView* musicListTableView_;
  QPushButton* buttonPlay_;
  QPushButton* removeButton_;
  QPushButton* upButton_;
  QPushButton* downButton_;
  QPushButton* addButton_;
  QPushButton* closeButton_;
  QLabel* soundMessageLabel_;
  QString playButtonImage_;
};

}  // namespace tessaly
