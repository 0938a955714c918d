#include "platform/http/SystemProxy.h"

// GLib's headers use "signals" as a name, which Qt defines as a macro.
#undef signals
#include <gio/gio.h>

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSettings>

#include <arpa/inet.h>

namespace tessaly {

namespace {

QString lookupVariable(const QMap<QString, QString>& env, const QString& name) {
  const QString lower = env.value(name.toLower());
  return lower.isEmpty() ? env.value(name.toUpper()) : lower;
}

QList<ProxyEntry> withFallback(std::optional<ProxyEntry> entry) {
  if (entry) return {*entry};
  return {ProxyEntry{}};
}

bool ipv4(const QString& text, quint32* out) {
  in_addr a{};
  if (inet_pton(AF_INET, text.toLatin1().constData(), &a) != 1) return false;
  *out = ntohl(a.s_addr);
  return true;
}

QStringList splitList(const QString& text) {
  static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
  return text.split(separators, Qt::SkipEmptyParts);
}

}  // namespace

std::optional<ProxyEntry> SystemProxy::parseProxyURL(const QString& text) {
  QString t = text.trimmed();
  if (t.isEmpty()) return std::nullopt;
  if (!t.contains(QLatin1String("://"))) t = QStringLiteral("http://") + t;
  const QUrl url(t);
  if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
  const QString scheme = url.scheme().toLower();
  ProxyEntry e;
  e.host = url.host();
  if (scheme == QLatin1String("http")) {
    e.type = ProxyEntry::Type::Http;
    e.port = url.port(1080);
  } else if (scheme == QLatin1String("socks5") || scheme == QLatin1String("socks5h") || scheme == QLatin1String("socks")) {
    e.type = ProxyEntry::Type::Socks5;
    e.port = url.port(1080);
  } else if (scheme == QLatin1String("socks4") || scheme == QLatin1String("socks4a")) {
    e.type = ProxyEntry::Type::Socks4;
    e.port = url.port(1080);
  } else {
    return std::nullopt;  // a proxy spoken to over TLS, or something else
  }
  if (e.port <= 0 || e.port > 65535) return std::nullopt;
  return e;
}

bool SystemProxy::isExcluded(const QString& host, const QStringList& patterns) {
  const QString h = host.toLower();
  quint32 address = 0;
  const bool isAddress = ipv4(h, &address);
  for (QString p : patterns) {
    p = p.trimmed().toLower();
    if (p.isEmpty()) continue;
    if (p == QLatin1String("*")) return true;
    const int slash = static_cast<int>(p.indexOf('/'));
    if (slash > 0 && isAddress) {
      quint32 net = 0;
      bool ok = false;
      const int bits = p.mid(slash + 1).toInt(&ok);
      if (ok && bits >= 0 && bits <= 32 && ipv4(p.left(slash), &net)) {
        const quint32 mask = bits == 0 ? 0 : ~quint32(0) << (32 - bits);
        if ((address & mask) == (net & mask)) return true;
      }
      continue;
    }
    if (p.startsWith('.')) p = p.mid(1);
    // "host:port" entries name the host.
    const int colon = static_cast<int>(p.lastIndexOf(':'));
    if (colon > 0 && !p.contains(QLatin1String("::"))) p = p.left(colon);
    if (h == p || (!isAddress && h.endsWith(QLatin1Char('.') + p))) return true;
  }
  return false;
}

QList<ProxyEntry> SystemProxy::proxiesFromEnvironment(const QUrl& url, const QMap<QString, QString>& env, bool* anySet) {
  const QString scheme = url.scheme().toLower();
  const QString specific = lookupVariable(env, scheme + QStringLiteral("_proxy"));
  const QString all = lookupVariable(env, QStringLiteral("all_proxy"));
  const QString noProxy = lookupVariable(env, QStringLiteral("no_proxy"));
  if (anySet)
    *anySet = !lookupVariable(env, QStringLiteral("http_proxy")).isEmpty() ||
              !lookupVariable(env, QStringLiteral("https_proxy")).isEmpty() || !all.isEmpty();
  if (isExcluded(url.host(), splitList(noProxy))) return {ProxyEntry{}};
  if (!specific.isEmpty()) return withFallback(parseProxyURL(specific));
  if (!all.isEmpty()) return withFallback(parseProxyURL(all));
  return {ProxyEntry{}};
}

std::optional<QList<ProxyEntry>> SystemProxy::proxiesFromKdeSettings(const QUrl& url, const QString& path) {
  if (!QFile::exists(path)) return std::nullopt;
  QSettings settings(path, QSettings::IniFormat);
  settings.beginGroup(QStringLiteral("Proxy Settings"));
  const int type = settings.value(QStringLiteral("ProxyType"), 0).toInt();
  // 1: by hand; 2: a PAC script; 3: automatic discovery; 4: the environment.
  if (type == 2) {
    const QUrl script(settings.value(QStringLiteral("Proxy Config Script")).toString());
    if (!script.isValid() || script.isEmpty()) return QList<ProxyEntry>{ProxyEntry{}};
    ProxyEntry e;
    e.type = ProxyEntry::Type::AutoConfiguration;
    e.autoConfigurationURL = script;
    return QList<ProxyEntry>{e};
  }
  if (type != 1) return std::nullopt;
  QStringList exceptions = settings.value(QStringLiteral("NoProxyFor")).toStringList();
  if (exceptions.size() == 1) exceptions = splitList(exceptions.first());
  if (isExcluded(url.host(), exceptions)) return QList<ProxyEntry>{ProxyEntry{}};
  // Values read "http://host 8080" (or "http://host:8080").
  auto entryFor = [&](const QString& key) -> std::optional<ProxyEntry> {
    QString value = settings.value(key).toString().trimmed();
    if (value.isEmpty()) return std::nullopt;
    value.replace(QRegularExpression(QStringLiteral("\\s+(\\d+)$")), QStringLiteral(":\\1"));
    return parseProxyURL(value);
  };
  const bool https = url.scheme().toLower() == QLatin1String("https");
  if (auto e = entryFor(https ? QStringLiteral("httpsProxy") : QStringLiteral("httpProxy"))) return QList<ProxyEntry>{*e};
  if (auto e = entryFor(QStringLiteral("socksProxy"))) {
    if (e->type == ProxyEntry::Type::Http) e->type = ProxyEntry::Type::Socks5;
    return QList<ProxyEntry>{*e};
  }
  return QList<ProxyEntry>{ProxyEntry{}};
}

std::optional<QList<ProxyEntry>> SystemProxy::proxiesFromGnomeSettings(const QUrl& url) {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  GSettingsSchema* schema = source ? g_settings_schema_source_lookup(source, "org.gnome.system.proxy", TRUE) : nullptr;
  if (!schema) return std::nullopt;
  g_settings_schema_unref(schema);
  GSettings* settings = g_settings_new("org.gnome.system.proxy");
  auto text = [](GSettings* s, const char* key) {
    gchar* v = g_settings_get_string(s, key);
    QString out = QString::fromUtf8(v);
    g_free(v);
    return out;
  };
  std::optional<QList<ProxyEntry>> result;
  const QString mode = text(settings, "mode");
  if (mode == QLatin1String("auto")) {
    ProxyEntry e;
    const QUrl script(text(settings, "autoconfig-url"));
    if (script.isValid() && !script.isEmpty()) {
      e.type = ProxyEntry::Type::AutoConfiguration;
      e.autoConfigurationURL = script;
    }
    result = QList<ProxyEntry>{e};
  } else if (mode == QLatin1String("manual")) {
    QStringList ignore;
    gchar** hosts = g_settings_get_strv(settings, "ignore-hosts");
    for (gchar** h = hosts; h && *h; ++h) ignore.append(QString::fromUtf8(*h));
    g_strfreev(hosts);
    result = QList<ProxyEntry>{ProxyEntry{}};
    if (!isExcluded(url.host(), ignore)) {
      auto child = [&](const char* name, ProxyEntry::Type type) -> std::optional<ProxyEntry> {
        GSettings* c = g_settings_get_child(settings, name);
        ProxyEntry e;
        e.type = type;
        e.host = text(c, "host");
        e.port = g_settings_get_int(c, "port");
        g_object_unref(c);
        if (e.host.isEmpty() || e.port <= 0 || e.port > 65535) return std::nullopt;
        return e;
      };
      const bool https = url.scheme().toLower() == QLatin1String("https");
      if (auto e = child(https ? "https" : "http", ProxyEntry::Type::Http))
        result = QList<ProxyEntry>{*e};
      else if (auto s = child("socks", ProxyEntry::Type::Socks5))
        result = QList<ProxyEntry>{*s};
    }
  }
  g_object_unref(settings);
  return result;
}

std::optional<QList<ProxyEntry>> SystemProxy::proxiesForURL(const QUrl& url) {
  QMap<QString, QString> env;
  const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
  for (const QString& name : system.keys())
    if (name.endsWith(QLatin1String("_proxy"), Qt::CaseInsensitive)) env.insert(name, system.value(name));
  bool anySet = false;
  QList<ProxyEntry> fromEnvironment = proxiesFromEnvironment(url, env, &anySet);
  if (anySet) return fromEnvironment;

  const QString desktop = system.value(QStringLiteral("XDG_CURRENT_DESKTOP")).toUpper();
  if (desktop.contains(QLatin1String("KDE"))) {
    QString config = system.value(QStringLiteral("XDG_CONFIG_HOME"));
    if (config.isEmpty()) config = QDir::homePath() + QStringLiteral("/.config");
    if (auto kde = proxiesFromKdeSettings(url, config + QStringLiteral("/kioslaverc"))) return kde;
  } else if (desktop.contains(QLatin1String("GNOME")) || desktop.contains(QLatin1String("UNITY")) ||
             desktop.contains(QLatin1String("CINNAMON")) ||
             desktop.contains(QLatin1String("BUDGIE")) || desktop.contains(QLatin1String("PANTHEON"))) {
    if (auto gnome = proxiesFromGnomeSettings(url)) return gnome;
  }
  return fromEnvironment;  // direct, or what no_proxy decided
}

}  // namespace tessaly
