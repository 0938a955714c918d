#pragma once
// The uploaders' hold on the export progress window the main window
// controller hands over with "NOTIFY_CONTINUE_UPLOAD_VIDEO". The controller
// owns the window and lets it go when its modal run ends (the user's button
// or close box), which may happen while an upload still reports: the hold is
// a guarded pointer, so every call on a window that is gone does nothing.
//
// Main thread only.

#include <QObject>
#include <QPointer>
#include <QString>

namespace tessaly {

class ExportProgressWindowController;
struct Notification;

class UploadProgressWindow {
 public:
  UploadProgressWindow() = default;
  explicit UploadProgressWindow(ExportProgressWindowController* window);
  // The window a hand-over notification carries as its object (or under
  // "ExportProgressWindowController" in its user information); none when it
  // carries none.
  static UploadProgressWindow fromNotification(const Notification& note);

  ExportProgressWindowController* window() const;
  bool isOpen() const { return !window_.isNull(); }

  void setTitle(const QString& title);
  // A picture of the resources shown above the bar; nothing when it is missing.
  void setBanner(const QString& imageName);
  void updateProgress(float fraction);
  void setInfoText(const QString& text);
  void finishedSuccess(const QString& text);
  // `detail`: the library's own words, behind the window's details button.
  void finishedError(const QString& text, const QString& detail = {});

 private:
  // The controller as a QObject, so this header needs only its name.
  QPointer<QObject> window_;
};

}  // namespace tessaly
