#pragma once
// The preferences window (object name "SlideshowOptions"): the project's
// default photo and transition durations, repeat, the output folder and
// container ("MP4" or "MOV") of finished movies, and sign-out of the two
// upload services ("NOTIFY_SIGNOUT_YOUTUBE", "NOTIFY_SIGNOUT_FACEBOOK", no
// object; the uploaders forget their sign-in, and tell the person when the
// stored one could not be removed; this window tells them when it was). Every change is written at once into
// the open project (which is saved) or the user defaults.
//
// Main thread only.

#include "platform/NotificationCenter.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace tessaly {

class DurationSliders;

class SlideshowOptionsWndController : public QDialog {
  Q_OBJECT

 public:
  explicit SlideshowOptionsWndController(QWidget* parent = nullptr);

  // Every control from the open project and the user defaults (also when
  // another project is opened or made while the window is up).
  void windowDidLoad();

  void buttonRepeatClicked();
  // A folder chooser opened at the current output folder; the chosen folder
  // becomes the output folder.
  void buttonBrowseClicked();
  void mp4ButtonCellClicked();
  void movButtonCellClicked();
  // Posts "NOTIFY_SIGNOUT_YOUTUBE"; once the uploader says the stored
  // sign-in is gone ("NOTIFY_SIGNOUT_YOUTUBE_ENDED"), tells the user so.
  // One it could not remove is not called gone (the uploader says why).
  void buttonSignoutYouTubeClicked();
  // The same for the social network: "NOTIFY_SIGNOUT_FACEBOOK", answered
  // by "NOTIFY_SIGNOUT_FACEBOOK_ENDED".
  void buttonSignoutFacebookClicked();
  void CloseWnd();

  DurationSliders* durations() const { return durations_; }
  QCheckBox* btnRepeat() const { return btnRepeat_; }
  QLineEdit* outputVideoPathTextField() const { return outputVideoPathTextField_; }
  QRadioButton* mp4ButtonCell() const { return mp4ButtonCell_; }
  QRadioButton* movButtonCell() const { return movButtonCell_; }
  QPushButton* btnBrowserOutputPath() const { return btnBrowserOutputPath_; }
  QPushButton* btnSignoutYouTube() const { return btnSignoutYouTube_; }
  QPushButton* btnSignoutFacebook() const { return btnSignoutFacebook_; }

 private:
  DurationSliders* durations_ = nullptr;
  QCheckBox* btnRepeat_ = nullptr;
  QLineEdit* outputVideoPathTextField_ = nullptr;
  QRadioButton* mp4ButtonCell_ = nullptr;
  QRadioButton* movButtonCell_ = nullptr;
  QPushButton* btnBrowserOutputPath_ = nullptr;
  QPushButton* btnSignoutYouTube_ = nullptr;
  QPushButton* btnSignoutFacebook_ = nullptr;
  // A service's sign-outs asked here whose answers are still to come.
  struct SignoutAsks {
    int count = 0;
    ObserverGuard ended;
  };
  // Confirms, with `cleared`, each of this window's sign-outs that the
  // answer `endedName` says removed the stored sign-in.
  void watchSignouts(SignoutAsks& asks, const char* endedName, const char* cleared);
  SignoutAsks youTubeSignouts_;
  SignoutAsks facebookSignouts_;
};

}  // namespace tessaly
