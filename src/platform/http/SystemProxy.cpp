/*
 * Reads the system's proxy settings for a URL and turns them into a one-entry list of ProxyEntry:
 * a proxy, direct (a default ProxyEntry), or an auto-configuration entry carrying the script's
 * URL. The proxy environment variables are consulted first and decide alone when any is set;
 * otherwise XDG_CURRENT_DESKTOP picks KDE's kioslaverc or GNOME's GSettings, and a desktop that
 * gives no answer leaves the environment's result. Every exclusion list (no_proxy, NoProxyFor,
 * ignore-hosts) goes through isExcluded, which compares address literals by family and prefix and
 * names by domain suffix. Proxy text from every source passes through parseProxyURL, and an HTTP
 * proxy without a credential may borrow one from another HTTP proxy at the same host and port.
 */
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

#include <cstring>

namespace tessaly {

namespace {

// The lower-case name wins; the upper-case one is read only when the lower is absent or empty (a
// missing key reads as empty), so http_proxy="" with HTTP_PROXY="p:3128" gives "p:3128".
QString lookupVariable(const QMap<QString, QString>& env, const QString& name) {
  const QString lower = env.value(name.toLower());
  return lower.isEmpty() ? env.value(name.toUpper()) : lower;
}

// An empty optional becomes a list holding one default ProxyEntry, which the callers treat as
// direct, so the result is never an empty list.
QList<ProxyEntry> withFallback(std::optional<ProxyEntry> entry) {
  if (entry) return {*entry};
  return {ProxyEntry{}};
}

bool ipv4(const QString& text, quint32* out) {
  if (text.contains(QChar(0))) return false;  // the C string would end there
  in_addr a{};
  if (inet_pton(AF_INET, text.toLatin1().constData(), &a) != 1) return false;
  *out = ntohl(a.s_addr);
  return true;
}

bool ipv6(const QString& text, in6_addr* out) {
  if (text.isEmpty() || text.size() > INET6_ADDRSTRLEN || text.contains(QChar(0))) return false;
  return inet_pton(AF_INET6, text.toLatin1().constData(), out) == 1;
}

QStringList splitList(const QString& text) {
  // Commas and any whitespace both separate, runs of them collapse and empty pieces are dropped:
  // "a.com, ,b.com" gives ["a.com", "b.com"].
  static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
  return text.split(separators, Qt::SkipEmptyParts);
}

// An address of either family, for the exclusion rules.
struct Address {
  // None marks text that is neither an IPv4 nor an IPv6 address; such an Address matches no range.
  enum class Family { None, V4, V6 } family = Family::None;
  quint8 bytes[16] = {};

  static Address of(const QString& text) {
    Address a;
    quint32 v4 = 0;
    in6_addr v6{};
    if (ipv4(text, &v4)) {
      a.family = Family::V4;
      // IPv4 is stored big-endian in the first four bytes; the other twelve stay zero and are
      // never compared, because bits() is 32.
      for (int i = 0; i < 4; ++i) a.bytes[i] = static_cast<quint8>(v4 >> (24 - 8 * i));
    } else if (ipv6(text, &v6)) {
      a.family = Family::V6;
      std::memcpy(a.bytes, v6.s6_addr, 16);
    }
    return a;
  }
  int bits() const { return family == Family::V4 ? 32 : 128; }
  // The same family, and the first `prefix` bits equal.
  bool inRange(const Address& net, int prefix) const {
    if (family == Family::None || family != net.family || prefix < 0 || prefix > bits()) return false;
    for (int i = 0; i < prefix / 8; ++i)
      if (bytes[i] != net.bytes[i]) return false;
    // For prefix 20 the loop compares bytes 0 and 1 whole, then rest is 4 and the mask 0xf0
    // compares the top half of byte 2.
    const int rest = prefix % 8;
    if (rest == 0) return true;
    const quint8 mask = static_cast<quint8>(0xff << (8 - rest));
    return (bytes[prefix / 8] & mask) == (net.bytes[prefix / 8] & mask);
  }
};

// One rule of an exclusion list, as the person means it.
bool ruleMatches(const QString& host, const Address& address, QString p) {
  // A lone "*" excludes every host.
  if (p == QLatin1String("*")) return true;
  QString suffix;
  // "[v6]", "[v6]:port", "[v6]/bits".
  if (p.startsWith('[')) {
    const qsizetype close = p.indexOf(']');
    if (close < 0) return false;
    // A ":port" after the bracket is dropped, a "/bits" is kept and rejoined, so "[fd00::]/8"
    // becomes "fd00::/8"; any other tail refuses the rule.
    suffix = p.mid(close + 1);
    p = p.mid(1, close - 1);
    if (suffix.startsWith(':')) suffix.clear();  // a port names the host
    if (!suffix.isEmpty() && !suffix.startsWith('/')) return false;
    p += suffix;
  }
  const qsizetype slash = p.indexOf('/');
  if (slash >= 0) {
    bool ok = false;
    const int prefix = p.mid(slash + 1).toInt(&ok);
    const Address net = Address::of(p.left(slash));
    return ok && net.family != Address::Family::None && address.inRange(net, prefix);
  }
  const Address literal = Address::of(p);
  // A bare address literal matches only that same address, compared over its full width.
  if (literal.family != Address::Family::None) return address.inRange(literal, literal.bits());
  // "host:port" names the host.
  const qsizetype colon = p.indexOf(':');
  if (colon >= 0) {
    if (p.indexOf(':', colon + 1) >= 0) return false;  // no address, no host
    p = p.left(colon);
    const Address named = Address::of(p);
    if (named.family != Address::Family::None) return address.inRange(named, named.bits());
  }
  if (address.family != Address::Family::None) return false;  // names match names only
  // mid(1) keeps the leading dot, so "*.example.com" matches "a.example.com" but not "example.com"
  // itself.
  if (p.startsWith(QLatin1String("*."))) return p.size() > 2 && host.endsWith(p.mid(1));  // sub-domains only
  // With its leading dot dropped, ".example.com" behaves like "example.com": the domain itself and
  // its sub-domains.
  if (p.startsWith('.')) p = p.mid(1);
  if (p.isEmpty()) return false;
  return host == p || host.endsWith(QLatin1Char('.') + p);
}

// The credential the settings keep for entry's proxy: its own, else the one
// another of the settings' HTTP proxies at the same host and port carries.
ProxyEntry withCredentialFrom(ProxyEntry entry, const QList<std::optional<ProxyEntry>>& others) {
  // Only an Http entry lacking a credential is filled; the first Http entry with a credential at
  // the same host (case-insensitive) and equal port gives its user and password.
  if (entry.type != ProxyEntry::Type::Http || entry.hasCredential()) return entry;
  for (const auto& other : others) {
    if (!other || other->type != ProxyEntry::Type::Http || !other->hasCredential()) continue;
    if (other->host.compare(entry.host, Qt::CaseInsensitive) != 0 || other->port != entry.port) continue;
    entry.user = other->user;
    entry.password = other->password;
    break;
  }
  return entry;
}

}  // namespace

QString ProxyEntry::address() const {
  // An IPv6 host contains colons and is bracketed: host "::1", port 8080 gives "[::1]:8080".
  return (host.contains(':') ? QLatin1Char('[') + host + QLatin1Char(']') : host) + QLatin1Char(':') +
         QString::number(port);
}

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
    // Every scheme defaults to port 1080 when the text names none.
    e.port = url.port(1080);
    // A password without a user name answers nothing.
    e.user = url.userName(QUrl::FullyDecoded);
    if (!e.user.isEmpty()) e.password = url.password(QUrl::FullyDecoded);
  } else if (scheme == QLatin1String("socks5") || scheme == QLatin1String("socks5h") || scheme == QLatin1String("socks")) {
    // "socks5h" and "socks" map to Socks5 and "socks4a" to Socks4; only HTTP entries keep a user
    // name and password.
    e.type = ProxyEntry::Type::Socks5;
    e.port = url.port(1080);
  } else if (scheme == QLatin1String("socks4") || scheme == QLatin1String("socks4a")) {
    e.type = ProxyEntry::Type::Socks4;
    e.port = url.port(1080);
  } else {
    return std::nullopt;  // a proxy spoken to over TLS, or something else
  }
  // Ports outside 1 to 65535 refuse the whole entry.
  if (e.port <= 0 || e.port > 65535) return std::nullopt;
  return e;
}

bool SystemProxy::isExcluded(const QString& host, const QStringList& patterns) {
  // Host and patterns are trimmed and lower-cased, so matching ignores case; brackets around an
  // IPv6 host are removed before it is parsed as an address.
  QString h = host.trimmed().toLower();
  if (h.startsWith('[') && h.endsWith(']')) h = h.mid(1, h.size() - 2);
  const Address address = Address::of(h);
  for (QString p : patterns) {
    p = p.trimmed().toLower();
    if (!p.isEmpty() && ruleMatches(h, address, p)) return true;
  }
  return false;
}

// refused is true when a user name and password were sent and rejected, false when none is set;
// both texts show the proxy's own address in the example variable.
QString SystemProxy::proxyPasswordFailureText(const QString& host, int port, bool refused) {
  ProxyEntry proxy;
  proxy.host = host;
  proxy.port = port;
  const QString address = proxy.address();
  const QString variable = QStringLiteral("http://user:password@") + address;
  if (refused)
    return QStringLiteral("The proxy ") + address +
           QStringLiteral(" refused the user name and password given for it. Correct them in the http_proxy "
                          "environment variable (") +
           variable + QStringLiteral(") or in the desktop's proxy settings.");
  return QStringLiteral("The proxy ") + address +
         QStringLiteral(" asks for a password, and none is set for it. Put it in the http_proxy environment "
                        "variable as ") +
         variable +
         QStringLiteral(" (with @, : and / in the password written as %40, %3A and %2F), or in the desktop's proxy "
                        "settings (GNOME's; a password kept in KDE's wallet is not read).");
}

QList<ProxyEntry> SystemProxy::proxiesFromEnvironment(const QUrl& url, const QMap<QString, QString>& env, bool* anySet) {
  const QString scheme = url.scheme().toLower();
  // The specific variable follows the URL's scheme: an https URL reads https_proxy, and all_proxy
  // is used only when that one is empty.
  const QString specific = lookupVariable(env, scheme + QStringLiteral("_proxy"));
  const QString all = lookupVariable(env, QStringLiteral("all_proxy"));
  const QString noProxy = lookupVariable(env, QStringLiteral("no_proxy"));
  // anySet counts only http_proxy, https_proxy and all_proxy; another scheme's variable alone does
  // not make the environment decide.
  if (anySet)
    *anySet = !lookupVariable(env, QStringLiteral("http_proxy")).isEmpty() ||
              !lookupVariable(env, QStringLiteral("https_proxy")).isEmpty() || !all.isEmpty();
  // no_proxy is checked before any proxy text is parsed, so an excluded host goes direct even when
  // the variables are malformed.
  if (isExcluded(url.host(), splitList(noProxy))) return {ProxyEntry{}};
  const QList<std::optional<ProxyEntry>> named = {
      parseProxyURL(lookupVariable(env, QStringLiteral("http_proxy"))),
      parseProxyURL(lookupVariable(env, QStringLiteral("https_proxy"))), parseProxyURL(all)};
  // A specific variable that does not parse does not fall back to all_proxy; the result is direct.
  std::optional<ProxyEntry> chosen = !specific.isEmpty() ? parseProxyURL(specific)
                                     : !all.isEmpty()    ? parseProxyURL(all)
                                                         : std::nullopt;
  if (chosen) chosen = withCredentialFrom(*chosen, named);
  return withFallback(chosen);
}

std::optional<QList<ProxyEntry>> SystemProxy::proxiesFromKdeSettings(const QUrl& url, const QString& path) {
  // A missing file returns nullopt, so the caller keeps the environment's result.
  if (!QFile::exists(path)) return std::nullopt;
  QSettings settings(path, QSettings::IniFormat);
  settings.beginGroup(QStringLiteral("Proxy Settings"));
  const int type = settings.value(QStringLiteral("ProxyType"), 0).toInt();
  // 1: by hand; 2: a PAC script; 3: automatic discovery; 4: the environment.
  if (type == 2) {
    const QUrl script(settings.value(QStringLiteral("Proxy Config Script")).toString());
    // A PAC type with no usable script URL answers direct rather than nullopt.
    if (!script.isValid() || script.isEmpty()) return QList<ProxyEntry>{ProxyEntry{}};
    ProxyEntry e;
    e.type = ProxyEntry::Type::AutoConfiguration;
    e.autoConfigurationURL = script;
    return QList<ProxyEntry>{e};
  }
  // Types 3, 4 and any other return nullopt, leaving the decision to the caller.
  if (type != 1) return std::nullopt;
  QStringList exceptions = settings.value(QStringLiteral("NoProxyFor")).toStringList();
  // A list read as one value is split again, so entries separated by spaces also count.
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
  // An https URL reads httpsProxy only, never httpProxy; socksProxy is the fall-back for either
  // scheme.
  if (auto e = entryFor(https ? QStringLiteral("httpsProxy") : QStringLiteral("httpProxy"))) return QList<ProxyEntry>{*e};
  if (auto e = entryFor(QStringLiteral("socksProxy"))) {
    // A socksProxy value without a scheme parses as Http by parseProxyURL's default and is turned
    // to Socks5; an explicit socks4 stays Socks4.
    if (e->type == ProxyEntry::Type::Http) e->type = ProxyEntry::Type::Socks5;
    return QList<ProxyEntry>{*e};
  }
  return QList<ProxyEntry>{ProxyEntry{}};
}

std::optional<QList<ProxyEntry>> SystemProxy::proxiesFromGnomeSettings(const QUrl& url) {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  GSettingsSchema* schema = source ? g_settings_schema_source_lookup(source, "org.gnome.system.proxy", TRUE) : nullptr;
  // The schema is looked up first because g_settings_new aborts the process for a schema that is
  // not installed; the reference is needed only for that check.
  if (!schema) return std::nullopt;
  g_settings_schema_unref(schema);
  auto text = [](GSettings* s, const char* key) {
    gchar* v = g_settings_get_string(s, key);
    QString out = QString::fromUtf8(v);
    g_free(v);
    return out;
  };
  GnomeProxySettings read;
  GSettings* settings = g_settings_new("org.gnome.system.proxy");
  read.mode = text(settings, "mode");
  read.autoconfigURL = text(settings, "autoconfig-url");
  gchar** hosts = g_settings_get_strv(settings, "ignore-hosts");
  for (gchar** h = hosts; h && *h; ++h) read.ignoreHosts.append(QString::fromUtf8(*h));
  g_strfreev(hosts);
  // keep lets the caller hold the http child open to read its authentication keys; the other
  // children are released at once.
  auto server = [&](const char* name, GnomeProxySettings::Server& out, GSettings** keep) {
    GSettings* c = g_settings_get_child(settings, name);
    out.host = text(c, "host");
    out.port = g_settings_get_int(c, "port");
    if (keep)
      *keep = c;
    else
      g_object_unref(c);
  };
  GSettings* http = nullptr;
  server("http", read.http, &http);
  read.useAuthentication = g_settings_get_boolean(http, "use-authentication");
  read.authenticationUser = text(http, "authentication-user");
  read.authenticationPassword = text(http, "authentication-password");
  g_object_unref(http);
  server("https", read.https, nullptr);
  server("socks", read.socks, nullptr);
  g_object_unref(settings);
  // The reading of these values lives in the overload taking plain settings.
  return proxiesFromGnomeSettings(url, read);
}

std::optional<QList<ProxyEntry>> SystemProxy::proxiesFromGnomeSettings(const QUrl& url, const GnomeProxySettings& s) {
  // "auto" with an invalid or empty URL gives a default (direct) entry, not nullopt.
  if (s.mode == QLatin1String("auto")) {
    ProxyEntry e;
    const QUrl script(s.autoconfigURL);
    if (script.isValid() && !script.isEmpty()) {
      e.type = ProxyEntry::Type::AutoConfiguration;
      e.autoConfigurationURL = script;
    }
    return QList<ProxyEntry>{e};
  }
  // Modes other than auto and manual (such as "none") return nullopt, so proxiesForURL keeps the
  // environment's result.
  if (s.mode != QLatin1String("manual")) return std::nullopt;
  if (isExcluded(url.host(), s.ignoreHosts)) return QList<ProxyEntry>{ProxyEntry{}};
  auto entry = [](const GnomeProxySettings::Server& server, ProxyEntry::Type type) -> std::optional<ProxyEntry> {
    QString host = server.host.trimmed();
    if (host.startsWith('[') && host.endsWith(']')) host = host.mid(1, host.size() - 2);
    // Brackets around an IPv6 host are removed; an empty host or a port outside 1 to 65535 counts
    // as the key being unset.
    if (host.isEmpty() || server.port <= 0 || server.port > 65535) return std::nullopt;
    ProxyEntry e;
    e.type = type;
    e.host = host;
    e.port = server.port;
    return e;
  };
  // The authentication keys belong to the http proxy: they answer for the
  // proxy at its host and port, whichever key named it.
  std::optional<ProxyEntry> http = entry(s.http, ProxyEntry::Type::Http);
  if (http && s.useAuthentication && !s.authenticationUser.isEmpty()) {
    http->user = s.authenticationUser;
    http->password = s.authenticationPassword;
  }
  const bool https = url.scheme().toLower() == QLatin1String("https");
  // An https URL with its https key unset falls to socks, never to the http entry; a set https
  // entry still borrows the http proxy's credential when host and port agree.
  if (auto e = https ? entry(s.https, ProxyEntry::Type::Http) : http) return QList<ProxyEntry>{withCredentialFrom(*e, {http})};
  if (auto e = entry(s.socks, ProxyEntry::Type::Socks5)) return QList<ProxyEntry>{*e};
  return QList<ProxyEntry>{ProxyEntry{}};
}

std::optional<QList<ProxyEntry>> SystemProxy::proxiesForURL(const QUrl& url) {
  QMap<QString, QString> env;
  const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
  for (const QString& name : system.keys())
    if (name.endsWith(QLatin1String("_proxy"), Qt::CaseInsensitive)) env.insert(name, system.value(name));
  bool anySet = false;
  QList<ProxyEntry> fromEnvironment = proxiesFromEnvironment(url, env, &anySet);
  // Once any of the three variables is set the environment decides alone, even when its value did
  // not parse; desktop settings are not read.
  if (anySet) return fromEnvironment;

  const QString desktop = system.value(QStringLiteral("XDG_CURRENT_DESKTOP")).toUpper();
  // The value is upper-cased and searched by containment, so a colon-separated list such as
  // "ubuntu:GNOME" still matches; KDE is tested first.
  if (desktop.contains(QLatin1String("KDE"))) {
    QString config = system.value(QStringLiteral("XDG_CONFIG_HOME"));
    // An empty XDG_CONFIG_HOME falls back to ~/.config.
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
