#pragma once
// The progress window of a project being opened: the bundle is read and its
// clips opened on a worker while this window is up (application-modal but
// not a nested event loop, so the main window keeps drawing). It shows the
// project's name and which clip is being opened; Cancel and Escape ask the
// open to stop (cancelRequested) and the window stays until its owner closes
// it. A close (the close box, the application's quit) asks the same and is
// accepted, so the window goes at once and never holds up a quit.
// The Open key (Ctrl+O) pressed while it is up, which the main window under
// it cannot take, is handed on (openAsked): its owner opens the panel once
// the open has ended, rather than dropping it without a word.
//
// Main thread only.

#include <QDialog>
#include <QString>

class QLabel;
class QProgressBar;
class QPushButton;

namespace tessaly {

class ProjectOpenProgressWindow : public QDialog {
  Q_OBJECT

 public:
  ProjectOpenProgressWindow(const QString& projectName, QWidget* parent);

  // `done` of `total` clips are open; the bar is busy until this is first told.
  void setClipProgress(qsizetype done, qsizetype total);
  // The new project waits for the picture edits of `openProjectTitle`, the
  // project it replaces: the message says so and the bar is busy.
  void setWaitingForEdits(const QString& openProjectTitle);

  QLabel* message() const { return message_; }
  QProgressBar* progressBar() const { return bar_; }
  QPushButton* cancelButton() const { return cancel_; }

 signals:
  void cancelRequested();
  void openAsked();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void reject() override;

 private:
  QString projectName_;
  QLabel* message_ = nullptr;
  QProgressBar* bar_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

}  // namespace tessaly
