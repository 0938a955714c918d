#pragma once
// The system's proxy settings, as the request library asks for them. On
// Linux there is no one place: the proxy environment variables (http_proxy,
// https_proxy, all_proxy, no_proxy, in either case) win when any is set;
// otherwise the desktop's settings are read when it keeps them (GNOME's
// org.gnome.system.proxy, KDE's kioslaverc); otherwise connections go direct.

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace tessaly {

struct ProxyEntry {
  enum class Type { Direct, Http, Socks4, Socks5, AutoConfiguration };
  Type type = Type::Direct;
  QString host;
  int port = 0;
  QUrl autoConfigurationURL;  // for AutoConfiguration: where the PAC script is
  bool operator==(const ProxyEntry&) const = default;
};

class SystemProxy {
 public:
  // The proxies to try for url, in order (never empty: at least Direct).
  // nullopt when the settings exist but cannot be made sense of.
  static std::optional<QList<ProxyEntry>> proxiesForURL(const QUrl& url);

  // The parts, for tests and for callers with settings of their own.
  // Environment: variable name -> value. anySet tells whether any proxy
  // variable was given at all.
  static QList<ProxyEntry> proxiesFromEnvironment(const QUrl& url, const QMap<QString, QString>& environment,
                                                  bool* anySet = nullptr);
  // KDE's kioslaverc at path; nullopt when it sets no proxy mode.
  static std::optional<QList<ProxyEntry>> proxiesFromKdeSettings(const QUrl& url, const QString& path);
  // GNOME's settings; nullopt when the schema is not installed or the mode is "none".
  static std::optional<QList<ProxyEntry>> proxiesFromGnomeSettings(const QUrl& url);

  // A proxy URL such as "http://host:3128", "socks5://host:1080" or
  // "host:8080"; nullopt when it is not one this system can use.
  static std::optional<ProxyEntry> parseProxyURL(const QString& text);
  // no_proxy rules: "*", host names (a leading "." optional, matching
  // sub-domains on label boundaries), IPv4 addresses and IPv4 CIDR ranges.
  static bool isExcluded(const QString& host, const QStringList& patterns);
};

}  // namespace tessaly
