/*
 * Builds the GData service settings from INI files and keeps one process-wide copy. loadFromFile
 * reads one file over a base set of values. shared() builds the cached copy on first use by
 * reading the user's configuration file over the shipped resource file, and the shipped file over
 * an empty set. The copy lives in a function-local optional guarded by one mutex. setShared
 * replaces it, and shared() reads the files only while the optional is empty.
 */
#include "gdata/networking/GDataServiceSettings.h"

#include "platform/Bundle.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <mutex>
#include <optional>

namespace tessaly {

namespace {

// Serializes the first fill in shared() against a replacement by setShared().
std::mutex settingsMutex;
std::optional<GDataServiceSettings>& sharedSettings() {
  static std::optional<GDataServiceSettings> settings;
  return settings;
}

}  // namespace

GDataServiceSettings GDataServiceSettings::loadFromFile(const QString& path, const GDataServiceSettings& base) {
  GDataServiceSettings s = base;
  // A missing or empty path is not an error: the base comes back unchanged, so without an override
  // file the shipped values stand.
  if (path.isEmpty() || !QFileInfo::exists(path)) return s;
  QSettings ini(path, QSettings::IniFormat);
  auto str = [&ini](const char* key, QString& field) {
    const QVariant v = ini.value(QLatin1String(key));
    // Only keys present in the file overwrite a field. An absent key gives an invalid QVariant and
    // keeps the base value, while a key present with an empty value does overwrite it.
    if (v.isValid()) field = v.toString();
  };
  auto url = [&ini](const char* key, QUrl& field) {
    const QVariant v = ini.value(QLatin1String(key));
    if (v.isValid()) field = QUrl(v.toString());
  };
  str("ClientLogin/Host", s.clientLoginHost);
  url("OAuth2/AuthorizationURL", s.authorizationURL);
  url("OAuth2/TokenURL", s.tokenURL);
  url("OAuth2/RevokeURL", s.revokeURL);
  url("OAuth2/UserInfoURL", s.userInfoURL);
  str("OAuth2/EmailScope", s.emailScope);
  str("OAuth2/ProfileScope", s.profileScope);
  str("OAuth2/ClientID", s.clientID);
  str("OAuth2/ClientSecret", s.clientSecret);
  str("YouTube/FeedRoot", s.youTubeFeedRoot);
  str("YouTube/UploadRoot", s.youTubeUploadRoot);
  str("YouTube/DeveloperKey", s.youTubeDeveloperKey);
  return s;
}

const GDataServiceSettings& GDataServiceSettings::shared() {
  std::lock_guard lock(settingsMutex);
  auto& settings = sharedSettings();
  if (!settings) {
    const QString shipped = Bundle::main().pathForResource(QStringLiteral("GDataService"), QStringLiteral("ini"),
                                                           QStringLiteral("gdata"));
    const QString user = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
                             .filePath(QStringLiteral("Tessaly/GDataService.ini"));
    // The nesting sets precedence: shipped values fill an empty set first, then each key found in
    // the user file replaces its shipped counterpart.
    settings = loadFromFile(user, loadFromFile(shipped));
  }
  return *settings;
}

void GDataServiceSettings::setShared(const GDataServiceSettings& settings) {
  std::lock_guard lock(settingsMutex);
  sharedSettings() = settings;
}

}  // namespace tessaly
