#pragma once
// The music-synchronisation pane (object name "PhotoMusicSyncViewController"):
// the songs' and the photos' counts and lengths, the music-slideshow box and
// the synchronise button.
//
// The sync button posts "NOTIFY_MUSIC_SYNC_BUTTON_CLICKED" (no object), then
// asks; on "YES" it stops the preview, fits the slides to the songs, posts
// "NOTIFY_REFRESH_TIMELINE_UI" on success and shows the result. The box sets
// the project's music-slideshow mode (saved) and posts
// "NOTIFY_SLIDESHOW_TYPE_CHANGED" (no object).
//
// Main thread only.

#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;

namespace tessaly {

class PhotoMusicSyncViewController : public QWidget {
  Q_OBJECT

 public:
  explicit PhotoMusicSyncViewController(QWidget* parent = nullptr);

  // The box and both lines from the open project.
  void awakeFromNib();
  void syncButtonClicked();
  void musicVideoCheckBoxClicked();

  QLabel* musicInfoTextField() const { return musicInfoTextField_; }
  QLabel* slideshowInfoTextField() const { return slideshowInfoTextField_; }
  QCheckBox* musicSlideshowCheckBox() const { return musicSlideshowCheckBox_; }
  QPushButton* syncButton() const { return syncButton_; }

 private:
  QLabel* musicInfoTextField_ = nullptr;
  QLabel* slideshowInfoTextField_ = nullptr;
  QCheckBox* musicSlideshowCheckBox_ = nullptr;
  QPushButton* syncButton_ = nullptr;
};

}  // namespace tessaly
