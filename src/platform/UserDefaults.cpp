/*
 * Wraps one INI-format QSettings behind a mutex, so every read and write from any thread takes the
 * same lock. The typed getters all go through objectForKey and convert its QVariant, and
 * synchronize() forces the write to disk.
 */
#include "platform/UserDefaults.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace tessaly {

namespace {
QString standardPath() {
  QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  return config + "/Tessaly/Tessaly Vizarevodori.ini";
}
}  // namespace

UserDefaults& UserDefaults::standard() {
  // A function-local static: built on the first call, initialised once even with several threads,
  // and the same object for the whole process.
  static UserDefaults defaults(standardPath());
  return defaults;
}

UserDefaults::UserDefaults(const QString& iniPath)
    : settings_(std::make_unique<QSettings>(iniPath, QSettings::IniFormat)) {}

UserDefaults::~UserDefaults() = default;

QVariant UserDefaults::objectForKey(const QString& key) const {
  std::lock_guard lock(mutex_);
  return settings_->value(key);
}

bool UserDefaults::hasKey(const QString& key) const {
  std::lock_guard lock(mutex_);
  return settings_->contains(key);
}

QString UserDefaults::stringForKey(const QString& key) const { return objectForKey(key).toString(); }
bool UserDefaults::boolForKey(const QString& key) const {
  const QVariant v = objectForKey(key);
  // INI values come back as strings: "true"/"1" are set, anything else is not.
  if (v.typeId() == QMetaType::QString) {
    const QString s = v.toString().trimmed().toLower();
    // So "yes", " TRUE " and "2" count as set, while "no", "false" and "" give false; toLongLong
    // answers 0 for text that is not a number.
    return s == "true" || s == "yes" || (s.toLongLong() != 0);
  }
  return v.toBool();
}
qint64 UserDefaults::integerForKey(const QString& key) const { return objectForKey(key).toLongLong(); }
double UserDefaults::doubleForKey(const QString& key) const { return objectForKey(key).toDouble(); }

void UserDefaults::setObject(const QString& key, const QVariant& value) {
  std::lock_guard lock(mutex_);
  // An invalid QVariant removes the key, so setObject(key, QVariant()) ends the same as
  // removeObjectForKey(key).
  if (!value.isValid()) {
    settings_->remove(key);
    return;
  }
  settings_->setValue(key, value);
}

void UserDefaults::removeObjectForKey(const QString& key) {
  std::lock_guard lock(mutex_);
  settings_->remove(key);
}

bool UserDefaults::synchronize() {
  std::lock_guard lock(mutex_);
  settings_->sync();
  // sync() returns nothing; the status after it tells whether the file could be written and read.
  return settings_->status() == QSettings::NoError;
}

QString UserDefaults::filePath() const {
  std::lock_guard lock(mutex_);
  return settings_->fileName();
}

}  // namespace tessaly
