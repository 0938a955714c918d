#include "app/OpenPanelPicks.h"

#include <QDir>
#include <QFileDialog>
#include <QLineEdit>

namespace tessaly {

namespace {

QString pathOf(QString name, const QString& folder) {
  if (name == QLatin1String("~") || name.startsWith(QLatin1String("~/"))) name = QDir::homePath() + name.mid(1);
  return QDir::cleanPath(QDir(folder).absoluteFilePath(name));
}

}  // namespace

QStringList typedFileNames(const QString& text, const QString& folder) {
  QStringList names;
  if (text.contains(QLatin1Char('"'))) {
    // Every other piece between quotes is a name; what lies between two
    // quoted names is the space that parts them.
    const QStringList pieces = text.split(QLatin1Char('"'));
    for (qsizetype i = 1; i < pieces.size(); i += 2) {
      if (!pieces[i].isEmpty()) names << pieces[i];
    }
  } else if (!text.trimmed().isEmpty()) {
    names << text.trimmed();
  }
  QStringList paths;
  for (const QString& name : std::as_const(names)) {
    const QString path = pathOf(name, folder);
    if (!paths.contains(path)) paths << path;
  }
  return paths;
}

QStringList openPanelPicks(const QFileDialog& panel) {
  // The widget dialog's name field; a desktop's own dialog has none, and
  // answers what was typed itself.
  QStringList picks;
  if (const auto* field = panel.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
    picks = typedFileNames(field->text(), panel.directory().absolutePath());
  for (const QString& selected : panel.selectedFiles()) {
    const QString path = QDir::cleanPath(selected);
    if (!picks.contains(path)) picks << path;
  }
  return picks;
}

}  // namespace tessaly
