#pragma once
// The DVD pane of the left browser (object name "DVDMenuViewController"): the
// DVD menu templates, the disc's title and subtitle, the menu's song and a
// preview button. Its state lives in the shared DVD-menu settings
// (SlideshowProjectManager); every change saves the project.
//
// Choosing a template (only once the show has at least 3 slides) makes it
// the current one: the "nomenu" style switches the menu off, posts
// "NSNOTIFY_NO_DVD_MENU" (no object), says so in an alert and disables the
// preview button; any other style switches the menu on, has the template draw
// its preview pictures and posts "NSNOTIFY_SHOW_DVD_MENU" with the template
// as the object (QVariant::fromValue(DVDMenuItemPtr)).
//
// The song's information (its tags and length, read by a helper) and a
// chosen song's copy are made off the window's thread (windowSoundAsks):
// the labels fill, and a chosen song becomes the menu's, when they come;
// an answer for a pane gone or a project no longer open is dropped (a copy
// made for it is removed). The stored song is the project's own copy,
// looked for by its name in the bundle and never copied again. A chosen
// song is copied as the show's songs are (importSong: on a thread of its
// own, given up at once by the pane's close, the project's end and the
// quit's end of the worker's asks, leaving no part file), and named by the
// chosen file's name.
//
// Main thread only.

#include "model/DVDMenuItem.h"
#include "platform/media/SoundAsks.h"

#include <QStringList>
#include <QVariantMap>
#include <QWidget>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace tessaly {

class SlideshowProjectManager;
class SongImportStop;

class DVDMenuViewController : public QWidget {
  Q_OBJECT

 public:
  // Loads the templates into the settings when they have none, lists them
  // and loads the pane (loadDVDMmenu).
  explicit DVDMenuViewController(QWidget* parent = nullptr);
  ~DVDMenuViewController() override;

  // Title, subtitle, template selection and menu song from the settings.
  void loadDVDMmenu();
  // The menu song's information, again from the stored song.
  void loadDVDBackgroundMusic();
  // An edit of the title or subtitle field.
  void controlTextDidChange(QLineEdit* field);
  // The template list's selection changed. A change that chooses nothing
  // (fewer than 3 slides, or no template selected) puts the list's
  // selection back on the stored template.
  void selectionDidChange();
  // A chooser of one song file; the chosen file becomes the menu song.
  void SelectMusic();
  // Copies each song into the project's Contents as "<name>-<seconds>.<ext>"
  // and makes the copy the menu song, once copied and read (the chooser is
  // off meanwhile: isReadingSong()). Nothing looks at the files on the
  // window's thread; what cannot be taken is told in one alert.
  void AddDVDMenuBackgroundMusic(const QStringList& paths);
  // A chosen song being copied for a project that is no longer open is
  // given up (its copy's part file removed). The browser calls it when a
  // project opens; showing the pane does too.
  void giveUpSongsOfClosedProject();
  // A song's information or a chosen song is being read.
  bool isReadingSong() const { return songAsk_ || addAsk_; }
  // Song title, first artist and "mm:ss" length (left alone without one).
  void showMusicInfo(const QVariantMap& song);
  void PreviewButtonClicked();

  QListWidget* menuCollectionView() const { return menuCollectionView_; }
  QLineEdit* dvdTitleText() const { return dvdTitleText_; }
  QLineEdit* dvdSubTitleText() const { return dvdSubTitleText_; }
  QLabel* musicTitle() const { return musicTitle_; }
  QLabel* musicArtist() const { return musicArtist_; }
  QLabel* musicDuration() const { return musicDuration_; }
  QPushButton* buttonPreview() const { return buttonPreview_; }
  QPushButton* buttonSelectMusic() const { return buttonSelectMusic_; }

  // "%02d:%02d" of whole minutes and the remaining seconds.
  static QString songLengthText(double seconds);
  // The song types the chooser offers.
  static QStringList songTypes();

 private:
  void listTemplates();
  // Selects the stored template in the list without announcing it.
  void showStoredSelection();
  void showNoDVDAlert();
  struct ChosenSong;
  // Takes the songs copied (`made`) into the menu when the project they were
  // made for is still the open one, and tells the person what was refused.
  void applyChosenSongs(bool sameProject, const QList<ChosenSong>& made);
  // Gives up the copy under way (the worker's ask then returns at once).
  void giveUpChosenSongs();
  // The controller's queue, else (no controller: tests) the pane's own.
  SoundAsks& soundAsks();

  QList<DVDMenuItemPtr> templates_;
  QListWidget* menuCollectionView_ = nullptr;
  QLineEdit* dvdTitleText_ = nullptr;
  QLineEdit* dvdSubTitleText_ = nullptr;
  QLabel* musicTitle_ = nullptr;
  QLabel* musicArtist_ = nullptr;
  QLabel* musicDuration_ = nullptr;
  QPushButton* buttonPreview_ = nullptr;
  QPushButton* buttonSelectMusic_ = nullptr;
  // The stored song's information asked for; a chosen song being copied.
  std::shared_ptr<SoundAsks::Batch> songAsk_;
  std::shared_ptr<SoundAsks::Batch> addAsk_;
  std::shared_ptr<SongImportStop> addStop_;                 // the chosen song's copy
  std::weak_ptr<SlideshowProjectManager> addSettings_;      // whose menu it is for
  std::unique_ptr<SoundAsks> ownSoundAsks_;
};

}  // namespace tessaly
