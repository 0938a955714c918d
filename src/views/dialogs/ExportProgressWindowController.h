#pragma once
// The one modal progress window of every long job: movie export, DVD menu and
// DVD build, and the uploads. The main window controller makes it (object
// name "ExportProgressWindow"), keeps it, runs it with exec(), then hides and
// deletes it; the job drives it through the operations below and the user
// stops the job with its one button.
//
// The cancel request lives in the open project
// (SlideshowProject::bExportProgressCancelButtonClicked), which the job
// threads poll: making the window clears it; the button, closing the window
// and Escape set it, post "NOTIFY_CANCEL_ENCODING_VIDEO" (no object, no user
// information) and end the modal run. The button does so even after a
// finished job, where it reads "OK" or "Close".
//
// While it lives the window observes "NSNOTIFY_DVDAUTHOR_PROGRESS" (object:
// the DVD author's percentage 0..100): the bar shows that number, the window
// is retitled "Build DVD" and the message reads "Creating DVD in progress...".
//
// Threads: a main-thread object. updateProgress, setInfoText, setTitle,
// finishedSuccess and finishedError may also be called from a job thread:
// the call is then queued to the main thread (and dropped if the window is
// gone by then).

#include "platform/NotificationCenter.h"

#include <QDialog>
#include <QString>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace tessaly {

class ExportProgressWindowController : public QDialog {
  Q_OBJECT

 public:
  // Clears the project's cancel flag and builds the window.
  explicit ExportProgressWindowController(QWidget* parent = nullptr);
  ~ExportProgressWindowController() override;

  // Fraction 0..1 of the job; the bar shows it as 0..100.
  void updateProgress(float fraction);
  // The message line.
  void setInfoText(const QString& text);
  // The window title.
  void setTitle(const QString& title);
  // The job's final message: the bar is hidden and the button reads "OK".
  void finishedSuccess(const QString& text);
  // The job's error message: the bar is hidden and the button reads "Close".
  // A `detail` (a library's own words behind the message) is kept behind a
  // "Show Details..." button beside it.
  void finishedError(const QString& text, const QString& detail = {});

  // The button's action: sets the project's cancel flag, posts
  // "NOTIFY_CANCEL_ENCODING_VIDEO" and ends the modal run (result 0).
  void cancelButtonClicked();
  // Ends the modal run without cancelling (result 1). Nothing registers it;
  // a caller that ends a job by itself may use it.
  void notifyEncodeMovieFinished();
  // "NSNOTIFY_DVDAUTHOR_PROGRESS": the object's number on the bar, unchanged.
  void dvdAuthorProgressChanged(const Notification& note);

  // The picture above the bar (uploaders show their service there).
  QLabel* progressBanner() const { return progressBanner_; }
  void setProgressBanner(QLabel* banner);

  // The controls, for the job's code and for tests.
  QProgressBar* exportingProgressIndicator() const { return exportingProgressIndicator_; }
  QPushButton* buttonCancel() const { return buttonCancel_; }
  QLabel* myField1() const { return myField1_; }
  // The button that shows or hides an error's details, and the details
  // (hidden until the button is pressed).
  QPushButton* detailsButton() const { return detailsButton_; }
  QPlainTextEdit* detailsView() const { return detailsView_; }
  // The bar's value on its 0..100 scale, with the fraction it was given.
  double progressValue() const { return progressValue_; }

 protected:
  // Closing the window cancels the job exactly as the button does.
  void closeEvent(QCloseEvent* event) override;
  // Escape too.
  void reject() override;

 private:
  void windowDidLoad();
  void setBarValue(double value);
  // Runs fn now on the main thread, or queues it there from another thread.
  template <typename Fn>
  void onMain(Fn fn);

  QProgressBar* exportingProgressIndicator_ = nullptr;
  QPushButton* buttonCancel_ = nullptr;
  QLabel* myField1_ = nullptr;
  QPushButton* detailsButton_ = nullptr;
  QPlainTextEdit* detailsView_ = nullptr;
  QLabel* progressBanner_ = nullptr;
  double progressValue_ = 0.0;
  ObserverGuard dvdAuthorObserver_;
};

}  // namespace tessaly
