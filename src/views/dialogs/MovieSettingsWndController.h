#pragma once
// The movie settings dialog on the way to a movie file or an upload (object
// name "MovieSettingsWnd"), run modally by the main window controller once
// "ServiceName" of the project's share options is set. Its OK button writes
// "Title" and "Description" (each only when not empty), "VideoSize" (index in
// "Medium - 360p", "Large - 540p", "HD - 720p", "HD - 1080p") and "Privacy"
// (index in the service's privacy list, -1 when it has none) into the share
// options, ends the modal run (result 1) and then posts
// "NOTIFY_VIDEO_INFO_EDIT_DONE" (no object), on which the export starts.
// Cancel, Escape and the close box end the run with 0 and change nothing.
//
// What the window offers follows "ServiceName": a movie file ("PhotoLibrary")
// starts on "HD - 1080p" with no privacy choice; "YouTube" ("Public",
// "Unlisted", "Private") and "Facebook" ("Everyone", "Friends of Friends",
// "Only Friends", "Only Me", localised) start on "HD - 720p".
//
// Main thread only.

#include <QDialog>
#include <QStringList>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace tessaly {

class MovieSettingsWndController : public QDialog {
  Q_OBJECT

 public:
  // Builds the window for the open project's "ServiceName".
  explicit MovieSettingsWndController(QWidget* parent = nullptr);

  // Empties the size list, adds the titles and selects "HD - 1080p" (index 3)
  // for a movie file, else "HD - 720p" (index 2).
  void addVideoSizeOptions(const QStringList& titles);
  // Empties the privacy list and adds the titles (the first is selected).
  void addPrivacyOptions(const QStringList& titles);

  void OKButtonClicked();
  void CancelButtonClicked();

  QLabel* serviceIcon() const { return serviceIcon_; }
  QLineEdit* titleTextField() const { return titleTextField_; }
  QPlainTextEdit* descriptionTextField() const { return descriptionTextField_; }
  QComboBox* videoSizePopup() const { return videoSizePopup_; }
  QComboBox* privacyPopup() const { return privacyPopup_; }
  QLabel* labelPrivacy() const { return labelPrivacy_; }
  QPushButton* okButton() const { return okButton_; }
  QPushButton* cancelButton() const { return cancelButton_; }

 private:
  void windowDidLoad();

  QString serviceName_;
  QLabel* serviceIcon_ = nullptr;
  QLineEdit* titleTextField_ = nullptr;
  QPlainTextEdit* descriptionTextField_ = nullptr;
  QComboBox* videoSizePopup_ = nullptr;
  QComboBox* privacyPopup_ = nullptr;
  QLabel* labelPrivacy_ = nullptr;
  QPushButton* okButton_ = nullptr;
  QPushButton* cancelButton_ = nullptr;
};

}  // namespace tessaly
