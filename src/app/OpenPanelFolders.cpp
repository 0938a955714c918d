#include "app/OpenPanelFolders.h"

#include "platform/UserDefaults.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace tessaly {

namespace {

QString key(const QString& title) { return QStringLiteral("OpenPanelFolder/") + (title.isEmpty() ? "-" : title); }

bool anyOf(const QStringList& extensions, std::initializer_list<const char*> wanted) {
  for (const char* ext : wanted)
    if (extensions.contains(QLatin1String(ext), Qt::CaseInsensitive)) return true;
  return false;
}

QString existingStandardFolder(QStandardPaths::StandardLocation location) {
  const QString folder = QStandardPaths::writableLocation(location);
  // Without a configured folder some desktops answer the home folder
  // itself; either way it has to be there.
  return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}

}  // namespace

QString openPanelStartFolder(const QString& title, const QStringList& extensions, const UserDefaults& defaults) {
  const QString last = defaults.stringForKey(key(title));
  if (!last.isEmpty() && QFileInfo(last).isDir()) return last;
  QString standard;
  if (anyOf(extensions, {"jpg", "jpeg", "png"}))
    standard = existingStandardFolder(QStandardPaths::PicturesLocation);
  else if (anyOf(extensions, {"mp3", "m4a", "wav"}))
    standard = existingStandardFolder(QStandardPaths::MusicLocation);
  else if (anyOf(extensions, {"mp4", "mov"}))
    standard = existingStandardFolder(QStandardPaths::MoviesLocation);
  return standard.isEmpty() ? QDir::homePath() : standard;
}

void rememberOpenPanelFolder(const QString& title, const QStringList& picked, UserDefaults& defaults) {
  if (picked.isEmpty()) return;
  const QString folder = QFileInfo(picked.first()).absolutePath();
  if (!folder.isEmpty()) defaults.setObject(key(title), folder);
}

}  // namespace tessaly
