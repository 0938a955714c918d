#pragma once
// The synchronisation offer before exporting a music slideshow whose photos
// and songs differ in length (object name "PhotoMusicSyncForExportWindow"),
// run modally by the main window controller after its own synchronisation
// failed. Result 1 goes on with the export, 0 abandons it.
//
// Ignore ends with 1 and changes nothing. Synchronise asks first ("NO" keeps
// the window); on "YES" it stops the preview and synchronises: success ends
// with 1, a failure shows its reason and keeps the window. Cancel, Escape and
// the close box end with 0.
//
// Main thread only.

#include <QDialog>

class QLabel;
class QPushButton;

namespace tessaly {

class PhotoMusicSyncForExportWindowController : public QDialog {
  Q_OBJECT

 public:
  explicit PhotoMusicSyncForExportWindowController(QWidget* parent = nullptr);

  void windowDidLoad();
  void ignoreButtonClicked();
  void syncButtonClicked();
  void cancelButtonClicked();

  QLabel* musicInfoTextField() const { return musicInfoTextField_; }
  QLabel* slideshowInfoTextField() const { return slideshowInfoTextField_; }
  QPushButton* ignoreButton() const { return ignoreButton_; }
  QPushButton* syncButton() const { return syncButton_; }
  QPushButton* cancelButton() const { return cancelButton_; }

 private:
  QLabel* musicInfoTextField_ = nullptr;
  QLabel* slideshowInfoTextField_ = nullptr;
  QPushButton* ignoreButton_ = nullptr;
  QPushButton* syncButton_ = nullptr;
  QPushButton* cancelButton_ = nullptr;
};

}  // namespace tessaly
