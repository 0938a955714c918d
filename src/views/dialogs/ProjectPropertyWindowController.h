#pragma once
// The project properties window (object name "ProjectPropertyWindow"): the
// name and music-video mode of a new project, or of the open one. The caller
// sets bForNewProject, runs it with exec() and reads strProjectName and
// bMusicVideo afterwards: OK ends the run with 1, Cancel, the close box and
// Escape with 0 (the typed values are taken either way; the caller decides).
//
// Main thread only.

#include <QDialog>
#include <QString>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace tessaly {

class ProjectPropertyWindowController : public QDialog {
  Q_OBJECT

 public:
  explicit ProjectPropertyWindowController(QWidget* parent = nullptr);

  QString strProjectName() const { return strProjectName_; }
  void setStrProjectName(const QString& name) { strProjectName_ = name; }
  bool bMusicVideo() const { return bMusicVideo_; }
  void setBMusicVideo(bool musicVideo) { bMusicVideo_ = musicVideo; }
  bool bForNewProject() const { return bForNewProject_; }
  void setBForNewProject(bool forNew) { bForNewProject_ = forNew; }

  // Fills the controls: for the open project its title and mode, for a new
  // one the values set. Runs by itself when the window is first shown.
  void windowDidLoad();
  void okButtonClicked();
  // Takes the name from the field and the mode from the box.
  void getDataFromController();

  QLineEdit* nameTextField() const { return nameTextField_; }
  QCheckBox* musicVideoButton() const { return musicVideoButton_; }
  QPushButton* okButton() const { return okButton_; }
  QPushButton* cancelButton() const { return cancelButton_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  QString strProjectName_;  // "New Project"
  bool bMusicVideo_ = false;
  bool bForNewProject_ = true;
  bool loaded_ = false;
  QLineEdit* nameTextField_ = nullptr;
  QCheckBox* musicVideoButton_ = nullptr;
  QPushButton* okButton_ = nullptr;
  QPushButton* cancelButton_ = nullptr;
};

}  // namespace tessaly
