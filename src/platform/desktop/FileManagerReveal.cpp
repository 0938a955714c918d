#include "platform/desktop/FileManagerReveal.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace tessaly {

bool revealInFileManager(const QString& path) {
  const QFileInfo info(path);
  if (!info.exists()) return false;
  const QString absolute = info.absoluteFilePath();

  QDBusConnection bus = QDBusConnection::sessionBus();
  if (bus.isConnected()) {
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                                       "org.freedesktop.FileManager1", "ShowItems");
    call << QStringList{QUrl::fromLocalFile(absolute).toString()} << QString();
    // A short wait: without a file manager the bus answers at once with an
    // error; a busy one must not hold the window for long.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 3000);
    if (reply.type() == QDBusMessage::ReplyMessage) return true;
  }
  const QString folder = info.isDir() ? absolute : info.absolutePath();
  return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

}  // namespace tessaly
