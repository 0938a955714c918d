// The system's proxy settings as SystemProxy reads them: the proxy
// environment variables, GNOME's keys and KDE's kioslaverc, for one URL.
// Input, one field a line: the URL; http_proxy, https_proxy, all_proxy,
// no_proxy; GNOME's mode, autoconfig-url, ignore-hosts (comma-separated),
// http host, port, use-authentication ("1"), authentication-user and
// -password, https host, port, socks host, port; then the rest is KDE's file.
//
// What must hold, else the target aborts: every answer names at least one
// entry; a user name and password ride only on an HTTP proxy and only on one
// the settings gave them for (the same host and port, the same user); a
// password never rides without its user; ports are in range; "*" excludes
// every host; and the failure words name the proxy.

#include "FuzzSupport.h"

#include "platform/http/SystemProxy.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <optional>

TESSALY_FUZZ_INITIALIZE_APPLICATION()

namespace {

using namespace tessaly;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "proxy settings: %s\n", what);
  std::abort();
}

bool sameProxy(const ProxyEntry& a, const QString& host, int port) {
  return a.host.compare(host, Qt::CaseInsensitive) == 0 && a.port == port;
}

void checkEntries(const QList<ProxyEntry>& entries) {
  if (entries.isEmpty()) fail("an answer with no entry");
  for (const ProxyEntry& e : entries) {
    if (e.type != ProxyEntry::Type::Http && (!e.user.isEmpty() || !e.password.isEmpty()))
      fail("a password rides on a proxy that is not an HTTP proxy");
    if (e.user.isEmpty() && !e.password.isEmpty()) fail("a password rides without its user");
    const bool proxy = e.type == ProxyEntry::Type::Http || e.type == ProxyEntry::Type::Socks4 ||
                       e.type == ProxyEntry::Type::Socks5;
    if (proxy && (e.host.isEmpty() || e.port <= 0 || e.port > 65535)) fail("a proxy without a usable address");
  }
}

// The credential of an entry came from one of the variables naming a proxy at
// its host and port.
void checkEnvironmentCredential(const QList<ProxyEntry>& entries, const QList<QString>& variables) {
  for (const ProxyEntry& e : entries) {
    if (!e.hasCredential()) continue;
    bool given = false;
    for (const QString& v : variables) {
      const std::optional<ProxyEntry> named = SystemProxy::parseProxyURL(v);
      if (named && named->type == ProxyEntry::Type::Http && sameProxy(*named, e.host, e.port) &&
          named->user == e.user && named->password == e.password)
        given = true;
    }
    if (!given) fail("the environment's password went to a proxy it was not given for");
  }
}

int portOf(const QString& text) { return text.trimmed().toInt(); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray input = tessaly::fuzz::bytesOf(data, size);
  QList<QByteArray> lines = input.split('\n');
  constexpr int kFields = 17;
  while (lines.size() < kFields) lines.append(QByteArray());
  auto field = [&](int i) { return QString::fromUtf8(lines.at(i)); };
  const QUrl url(field(0));

  // The environment.
  const QList<QString> variables = {field(1), field(2), field(3)};
  QMap<QString, QString> env;
  if (!field(1).isEmpty()) env.insert("http_proxy", field(1));
  if (!field(2).isEmpty()) env.insert("HTTPS_PROXY", field(2));
  if (!field(3).isEmpty()) env.insert("all_proxy", field(3));
  if (!field(4).isEmpty()) env.insert("no_proxy", field(4));
  const QList<ProxyEntry> fromEnvironment = SystemProxy::proxiesFromEnvironment(url, env);
  checkEntries(fromEnvironment);
  checkEnvironmentCredential(fromEnvironment, variables);
  for (const QString& v : variables) {
    if (const auto e = SystemProxy::parseProxyURL(v)) checkEntries({*e});
  }

  // GNOME's keys.
  GnomeProxySettings gnome;
  gnome.mode = field(5);
  gnome.autoconfigURL = field(6);
  gnome.ignoreHosts = field(7).split(',');
  gnome.http = {field(8), portOf(field(9))};
  gnome.useAuthentication = field(10).trimmed() == QLatin1String("1");
  gnome.authenticationUser = field(11);
  gnome.authenticationPassword = field(12);
  gnome.https = {field(13), portOf(field(14))};
  gnome.socks = {field(15), portOf(field(16))};
  if (const auto fromGnome = SystemProxy::proxiesFromGnomeSettings(url, gnome)) {
    checkEntries(*fromGnome);
    for (const ProxyEntry& e : *fromGnome) {
      if (!e.hasCredential()) continue;
      QString host = gnome.http.host.trimmed();
      if (host.startsWith('[') && host.endsWith(']')) host = host.mid(1, host.size() - 2);
      if (!gnome.useAuthentication || !sameProxy(e, host, gnome.http.port) || e.user != gnome.authenticationUser ||
          e.password != gnome.authenticationPassword)
        fail("GNOME's password went to a proxy it was not given for");
    }
  }

  // KDE's file: whatever follows the fields.
  static QTemporaryDir* dir = new QTemporaryDir(QDir::tempPath() + "/proxy-settings-fuzz-XXXXXX");
  const QString path = dir->path() + "/kioslaverc";
  {
    QFile rc(path);
    if (!rc.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
    qsizetype at = 0;
    for (int i = 0; i < kFields && at <= input.size(); ++i) {
      const qsizetype end = input.indexOf('\n', at);
      at = end < 0 ? input.size() + 1 : end + 1;
    }
    if (at <= input.size()) rc.write(input.mid(at));
  }
  if (const auto fromKde = SystemProxy::proxiesFromKdeSettings(url, path)) checkEntries(*fromKde);

  // The exclusion rules on their own.
  const QStringList rules = field(4).split(',');
  SystemProxy::isExcluded(url.host(), rules);
  if (!SystemProxy::isExcluded(url.host(), rules + QStringList{"*"})) fail("\"*\" left a host out");
  if (!SystemProxy::isExcluded(field(8), {field(8)}) && !field(8).trimmed().isEmpty() && !field(8).contains(',') &&
      !field(8).contains('*') && !field(8).contains('/') && !field(8).contains(':') && !field(8).contains('[') &&
      !field(8).trimmed().startsWith('.'))
    fail("a plain host name is not excluded by itself");

  const QString words = SystemProxy::proxyPasswordFailureText(gnome.http.host, gnome.http.port, gnome.useAuthentication);
  ProxyEntry named;
  named.host = gnome.http.host;
  named.port = gnome.http.port;
  if (!words.contains(named.address())) fail("the failure words do not name the proxy");
  return 0;
}
