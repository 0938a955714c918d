#pragma once
// The user's preferences ("LastProjectBundlePath", "OutputVideoPath", ...),
// kept in an INI file under the XDG config folder. Thread-safe.

#include <QString>
#include <QVariant>

#include <memory>
#include <mutex>

class QSettings;

namespace tessaly {

class UserDefaults {
 public:
  // The process-wide store at $XDG_CONFIG_HOME/Tessaly/Tessaly Vizarevodori.ini.
  static UserDefaults& standard();

  // A store backed by the given INI file (tests and tools).
  explicit UserDefaults(const QString& iniPath);
  ~UserDefaults();

  QVariant objectForKey(const QString& key) const;  // invalid QVariant when absent
  bool hasKey(const QString& key) const;
  QString stringForKey(const QString& key) const;   // "" when absent
  bool boolForKey(const QString& key) const;        // false when absent
  qint64 integerForKey(const QString& key) const;   // 0 when absent
  double doubleForKey(const QString& key) const;    // 0 when absent

  void setObject(const QString& key, const QVariant& value);
  void removeObjectForKey(const QString& key);
  bool synchronize();  // writes to disk now; false when the file cannot be written

  QString filePath() const;

 private:
  mutable std::mutex mutex_;
  std::unique_ptr<QSettings> settings_;
};

}  // namespace tessaly
