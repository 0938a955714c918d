#pragma once
// The four ways out of the program, offered beside the share button (the main
// window controller shows this view in an attached window). Each button posts
// "NOTIFY_SHARE_OPTION_BUTTON_CLICK" with its number as the object (0 movie
// file, 1 YouTube, 2 Facebook, 3 DVD) and no user information; the main
// window controller and the uploaders act on it.
//
// Main thread only. No state of its own.

#include <QWidget>

class QPushButton;

namespace tessaly {

class ShareOptionsViewController : public QWidget {
  Q_OBJECT

 public:
  explicit ShareOptionsViewController(QWidget* parent = nullptr);

  void ExportToVideoClickced();   // 0
  void YouTubeButtonClickced();   // 1
  void FacebookButtonClickced();  // 2
  void BurnDVDButtonClickced();   // 3

  QPushButton* videoButton() const { return videoButton_; }
  QPushButton* youTubeButton() const { return youTubeButton_; }
  QPushButton* facebookButton() const { return facebookButton_; }
  QPushButton* burnDvdButton() const { return burnDvdButton_; }

 private:
  QPushButton* videoButton_ = nullptr;
  QPushButton* youTubeButton_ = nullptr;
  QPushButton* facebookButton_ = nullptr;
  QPushButton* burnDvdButton_ = nullptr;
};

}  // namespace tessaly
