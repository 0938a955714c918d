/*
 * Finds the resource folder once, when Bundle::main() is first called, and merges every
 * localisation table under it into one hash that localized() reads.
 */
#include "platform/Bundle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace tessaly {

namespace {
QString findRoot() {
  // A set variable wins as given, unchecked and not made canonical.
  const QByteArray env = qgetenv("TESSALY_RESOURCES");
  if (!env.isEmpty()) return QString::fromLocal8Bit(env);
  // Without an application object the executable's folder is unknown, leaving the built-in path.
  if (QCoreApplication::instance()) {
    const QString exeDir = QCoreApplication::applicationDirPath();
    for (const QString& candidate : {exeDir + "/resources", exeDir + "/../share/tessaly/resources"}) {
      if (QFileInfo(candidate).isDir()) return QDir(candidate).canonicalPath();
    }
  }
  return QString(TESSALY_RESOURCES_DIR);
}
}  // namespace

Bundle& Bundle::main() {
  // Built on the first call, so the folder is fixed for the rest of the run.
  static Bundle bundle(findRoot());
  return bundle;
}

Bundle::Bundle(QString root) : root_(std::move(root)) { loadTable(); }

QString Bundle::pathForResource(const QString& name, const QString& type, const QString& subdirectory) const {
  if (name.isEmpty()) return {};
  // Names come from our own code and stored templates: never let one climb out.
  if (name.contains("..") || subdirectory.contains("..")) return {};
  QString file = type.isEmpty() ? name : name + "." + type;
  QString path = subdirectory.isEmpty() ? root_ + "/" + file : root_ + "/" + subdirectory + "/" + file;
  return QFileInfo::exists(path) ? path : QString();
}

QString Bundle::localizedString(const QString& key) const {
  auto it = table_.constFind(key);
  return it == table_.constEnd() ? key : it.value();
}

void Bundle::loadTable() {
  // Each subsystem keeps its own table, resources/localization/<name>.json,
  // a flat JSON object: { "key": "text", ... }.
  const QDir dir(root_ + "/localization");
  // Name order with replacing inserts: a key in b.json overrides the same key in a.json;
  // unreadable files and text that is not a JSON object add nothing.
  for (const QString& name : dir.entryList({"*.json"}, QDir::Files, QDir::Name)) {
    QFile file(dir.filePath(name));
    if (!file.open(QIODevice::ReadOnly)) continue;
    const QJsonObject obj = QJsonDocument::fromJson(file.readAll()).object();
    // A value that is not a string is stored as empty text.
    for (auto it = obj.begin(); it != obj.end(); ++it) table_.insert(it.key(), it.value().toString());
  }
}

QString localized(const QString& key) { return Bundle::main().localizedString(key); }

}  // namespace tessaly
