#pragma once
// The modal progress window of a clip copied into the project (object name
// "CopyFileProgressWindowController"). The caller sets the source and the
// destination, runs the window with exec() and, when the run returns, adds
// the clip only if the destination file exists.
//
// The copy runs on a thread of its own (platform/FileCopy's
// AbandonableFileCopy) in 1 MiB blocks, reporting each block to the window
// ("llCopySize" of "llFileSize" bytes). The source is opened without waiting
// on it and refused unless it is a regular file (a named pipe, a device, a
// folder: "The clip "x" is a named pipe, not a file; ..."), as copyError().
// The destination is written as a part file in its own folder and renamed
// into place only when the whole file was copied, so it never exists
// half-written. The run ends (result 1 when the destination was made, else
// 0) when the copy has ended. Cancel, Escape, a close (the close box, the
// application's quit) and "NOTIFY_CLOSE_COPY_FILE_PROGRESS_WINDOW" give the
// copy up and end the run at once, with its part file removed: the window
// never waits for a read, which on a stalled disk may never return.
//
// A caller may give follow-up work (setPreparation()): once the copy has
// arrived it runs on a pool thread while the window stays up with its own
// message and a busy bar, and the run ends when it returns. Cancel then
// asks it to stop by the project's cancel flag; the work decides what that
// means, and the run ends when it returns (a close ends it at once, with the
// work still stopping: isPreparing()).
//
// Main thread only. A window deleted while its copy runs gives it up, and
// removes the destination if the copy arrived before it let go.

#include "platform/NotificationCenter.h"

#include <QDialog>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;

namespace tessaly {

class AbandonableFileCopy;

class CopyFileProgressWindowController : public QDialog {
  Q_OBJECT

 public:
  // Clears the project's cancel flag.
  explicit CopyFileProgressWindowController(QWidget* parent = nullptr);
  ~CopyFileProgressWindowController() override;

  QString strSrcFilePath() const { return strSrcFilePath_; }
  void setStrSrcFilePath(const QString& path) { strSrcFilePath_ = path; }
  QString strDstFilePath() const { return strDstFilePath_; }
  void setStrDstFilePath(const QString& path) { strDstFilePath_ = path; }

  // Clears the cancel flag again, shows the first message and starts the
  // copy. Runs by itself when the window is first shown.
  void windowDidLoad();
  // Starts the copy on its thread and returns at once.
  void importSourceToTempDirAndMoveItToProject(const QString& source, const QString& destination);
  // A chunk arrived: bar and message ("... %.2f%% [ %lldM / %lldM ]").
  void updateImportProgress(qint64 llCopySize, qint64 llFileSize);
  // The copy has stopped: the window closes and the run ends.
  void notifyCloseCopyFileProgressWindow();
  // Gives the copy up and ends the run at once; during the follow-up work,
  // asks it to stop.
  void cancelButtonClicked();

  // Work for a pool thread once the copy has arrived, with `message` shown
  // meanwhile. Set before the window is run.
  void setPreparation(const QString& message, std::function<void()> work);

  bool isCopying() const { return copying_; }
  // After the run: why the copy failed ("" when it arrived or was
  // cancelled), and whether the person cancelled it or its follow-up work.
  QString copyError() const { return copyError_; }
  bool wasCancelled() const { return cancelled_; }
  // True while the follow-up work runs (it still holds what it fills in).
  bool isPreparing() const { return preparing_; }
  QProgressBar* progressIndicator() const { return progressIndicator_; }
  QPushButton* buttonCancel() const { return buttonCancel_; }
  QLabel* myField1() const { return myField1_; }

 signals:
  // After each chunk (and the final empty read), on the main thread.
  void importProgressUpdated(qint64 llCopySize, qint64 llFileSize);

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  void copyFinished(int generation, bool copied, const QString& error);
  void abandonCopy();
  void preparationFinished();

  QString strSrcFilePath_;
  QString strDstFilePath_;
  bool loaded_ = false;
  bool copying_ = false;
  bool copied_ = false;
  bool cancelled_ = false;
  bool preparing_ = false;
  QString copyError_;
  QString preparationMessage_;
  std::function<void()> preparation_;
  std::unique_ptr<AbandonableFileCopy> copy_;
  int copyGeneration_ = 0;  // the copy whose reports are taken
  QProgressBar* progressIndicator_ = nullptr;
  QPushButton* buttonCancel_ = nullptr;
  QLabel* myField1_ = nullptr;
  ObserverGuard closeObserver_;
};

}  // namespace tessaly
