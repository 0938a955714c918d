/*
 * Forwards the uploaders' progress calls to an ExportProgressWindowController that is held through
 * a guarded QObject pointer. The pointer turns null when the controller is destroyed, so each call
 * first fetches the window and does nothing once it is gone. fromNotification looks for the window
 * in the notification's object first, then in its user information. setBanner reads its picture
 * from the bundle's "sharing" resources.
 */
#include "sharing/UploadProgressWindow.h"

#include "platform/Bundle.h"
#include "platform/NotificationCenter.h"
#include "views/ViewsConstants.h"
#include "views/dialogs/ExportProgressWindowController.h"

#include <QLabel>
#include <QPixmap>

namespace tessaly {

namespace {

// Accepts the value either as the controller pointer itself or as a plain QObject* narrowed by
// qobject_cast. It gives null when neither matches.
ExportProgressWindowController* windowIn(const QVariant& value) {
  if (auto* w = value.value<ExportProgressWindowController*>()) return w;
  return qobject_cast<ExportProgressWindowController*>(value.value<QObject*>());
}

}  // namespace

UploadProgressWindow::UploadProgressWindow(ExportProgressWindowController* window) : window_(window) {}

ExportProgressWindowController* UploadProgressWindow::window() const {
  // The static_cast holds because window_ is only ever set from a controller pointer in the
  // constructor.
  return static_cast<ExportProgressWindowController*>(window_.data());
}

UploadProgressWindow UploadProgressWindow::fromNotification(const Notification& note) {
  ExportProgressWindowController* window = windowIn(note.object);
  // This is the fallback for a notification whose object is not the window.
  if (!window) window = windowIn(note.userInfo.value(QString::fromLatin1(views::kKeyExportProgressWindowController)));
  return UploadProgressWindow(window);
}

void UploadProgressWindow::setTitle(const QString& title) {
  if (auto* w = window()) w->setTitle(title);
}

void UploadProgressWindow::setBanner(const QString& imageName) {
  auto* w = window();
  // With no window, or no banner label in it, there is nowhere to show a picture.
  if (!w || !w->progressBanner()) return;
  const QString path = Bundle::main().pathForResource(imageName, QString(), QStringLiteral("sharing"));
  if (path.isEmpty()) return;
  QPixmap picture;  // the application's own picture, read by QPixmap::load
  // A file that fails to load leaves the banner as it was.
  if (picture.load(path)) w->progressBanner()->setPixmap(picture);
}

void UploadProgressWindow::updateProgress(float fraction) {
  if (auto* w = window()) w->updateProgress(fraction);
}

void UploadProgressWindow::setInfoText(const QString& text) {
  if (auto* w = window()) w->setInfoText(text);
}

void UploadProgressWindow::finishedSuccess(const QString& text) {
  if (auto* w = window()) w->finishedSuccess(text);
}

void UploadProgressWindow::finishedError(const QString& text, const QString& detail) {
  if (auto* w = window()) w->finishedError(text, detail);
}

}  // namespace tessaly
