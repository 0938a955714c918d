#pragma once
// The system's proxy settings, as the request library asks for them. On
// Linux there is no one place: the proxy environment variables (http_proxy,
// https_proxy, all_proxy, no_proxy, in either case) win when any is set;
// otherwise the desktop's settings are read when it keeps them (GNOME's
// org.gnome.system.proxy, KDE's kioslaverc); otherwise connections go direct.
//
// The user name and password the settings keep for an HTTP proxy travel with
// its entry: the proxy URL's own (http://user:password@host:port,
// percent-decoded), or GNOME's http proxy authentication keys for the proxy
// at that host and port. They are the person's stored credential for that
// proxy alone: an entry a proxy script names never carries one. KDE keeps
// proxy passwords in its wallet, which is not read.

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
  // For Http: what the settings keep for this proxy (both empty: nothing).
  QString user;
  QString password;
  bool hasCredential() const { return !user.isEmpty(); }
  // "host:port", IPv6 addresses in brackets: how the proxy is named to people.
  QString address() const;
  bool operator==(const ProxyEntry&) const = default;
};

// GNOME's org.gnome.system.proxy keys, as read (the parts this system uses).
struct GnomeProxySettings {
  struct Server {
    QString host;
    int port = 0;
  };
  QString mode;  // "none", "manual" or "auto"
  QString autoconfigURL;
  QStringList ignoreHosts;
  Server http, https, socks;
  // The http proxy's authentication keys.
  bool useAuthentication = false;
  QString authenticationUser;
  QString authenticationPassword;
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
  // The same from keys already read; nullopt when the mode is neither
  // "manual" nor "auto".
  static std::optional<QList<ProxyEntry>> proxiesFromGnomeSettings(const QUrl& url, const GnomeProxySettings& settings);

  // A proxy URL such as "http://host:3128", "socks5://host:1080",
  // "host:8080" or "http://user:pass%40word@host:3128"; nullopt when it is
  // not one this system can use. The user name and password, percent-decoded,
  // are kept for an HTTP proxy only.
  static std::optional<ProxyEntry> parseProxyURL(const QString& text);
  // no_proxy and ignore-list rules: "*"; host names, a leading "." optional
  // (the name and its sub-domains, on label boundaries), a leading "*." for
  // sub-domains only; "host:port" names the host; IPv4 and IPv6 addresses
  // (bare or in brackets, "[::1]:8080" too) and CIDR ranges of either
  // ("10.0.0.0/8", "fd00::/8"). host is a URL's host, an IPv6 address with or
  // without its brackets.
  static bool isExcluded(const QString& host, const QStringList& patterns);

  // What a request that a proxy (at host:port) asked for a password failed
  // with: none was there to give, or the one given was refused; and where
  // the person puts it. Both HTTP roads say it alike.
  static QString proxyPasswordFailureText(const QString& host, int port, bool refused);
};

}  // namespace tessaly
