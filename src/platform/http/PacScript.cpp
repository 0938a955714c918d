#include "platform/http/PacScript.h"

#include <QJSEngine>
#include <QJSValueIterator>
#include <QObject>
#include <QRegularExpression>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netdb.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace tessaly {

namespace {

// The two helpers that need the system. Reachable only from the helper
// functions' closures, never from the script itself.
class PacNative : public QObject {
  Q_OBJECT
 public:
  Q_INVOKABLE QString dnsResolve(const QString& host) const {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    if (host.isEmpty() || host.size() > 253 || getaddrinfo(host.toUtf8().constData(), nullptr, &hints, &result) != 0)
      return {};
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(result->ai_addr)->sin_addr, text, sizeof text);
    freeaddrinfo(result);
    return QString::fromLatin1(text);
  }
  Q_INVOKABLE QString myIpAddress() const {
    ifaddrs* list = nullptr;
    QString found = QStringLiteral("127.0.0.1");
    if (getifaddrs(&list) != 0) return found;
    for (ifaddrs* i = list; i; i = i->ifa_next) {
      if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
      const auto* a = reinterpret_cast<sockaddr_in*>(i->ifa_addr);
      if ((ntohl(a->sin_addr.s_addr) >> 24) == 127) continue;
      char text[INET_ADDRSTRLEN] = {};
      inet_ntop(AF_INET, &a->sin_addr, text, sizeof text);
      found = QString::fromLatin1(text);
      break;
    }
    freeifaddrs(list);
    return found;
  }
};

// The PAC helper functions, installed on the global object by a function
// that receives the native helpers and keeps them to itself.
const char* kHelpers = R"JS(
(function (native) {
  var global = this;
  function str(v) { return String(v); }
  global.isPlainHostName = function (host) { return str(host).indexOf('.') < 0; };
  global.dnsDomainIs = function (host, domain) {
    host = str(host).toLowerCase(); domain = str(domain).toLowerCase();
    return host.length >= domain.length && host.substring(host.length - domain.length) === domain;
  };
  global.localHostOrDomainIs = function (host, hostdom) {
    host = str(host).toLowerCase(); hostdom = str(hostdom).toLowerCase();
    return host === hostdom || hostdom.lastIndexOf(host + '.', 0) === 0;
  };
  global.dnsResolve = function (host) { var r = native.dnsResolve(str(host)); return r === '' ? null : r; };
  global.isResolvable = function (host) { return global.dnsResolve(host) !== null; };
  global.myIpAddress = function () { return native.myIpAddress(); };
  global.dnsDomainLevels = function (host) { return str(host).split('.').length - 1; };
  function quad(s) {
    var m = /^(\d{1,3})\.(\d{1,3})\.(\d{1,3})\.(\d{1,3})$/.exec(str(s));
    if (!m) return null;
    var n = 0;
    for (var i = 1; i <= 4; i++) { var b = +m[i]; if (b > 255) return null; n = n * 256 + b; }
    return n;
  }
  global.convert_addr = function (ip) { var n = quad(ip); return n === null ? 0 : n; };
  global.isInNet = function (host, pattern, mask) {
    var ip = quad(host);
    if (ip === null) { var r = global.dnsResolve(host); if (r === null) return false; ip = quad(r); }
    var p = quad(pattern), m = quad(mask);
    if (ip === null || p === null || m === null) return false;
    for (var i = 0; i < 4; i++) {
      var d = Math.pow(256, 3 - i);
      var mb = Math.floor(m / d) % 256;
      if ((Math.floor(ip / d) % 256 & mb) !== (Math.floor(p / d) % 256 & mb)) return false;
    }
    return true;
  };
  global.shExpMatch = function (text, pattern) {
    var re = str(pattern).replace(/[.+^${}()|[\]\\\/]/g, '\\$&').replace(/\*/g, '.*').replace(/\?/g, '.');
    return new RegExp('^' + re + '$').test(str(text));
  };
  var days = ['SUN', 'MON', 'TUE', 'WED', 'THU', 'FRI', 'SAT'];
  var months = ['JAN', 'FEB', 'MAR', 'APR', 'MAY', 'JUN', 'JUL', 'AUG', 'SEP', 'OCT', 'NOV', 'DEC'];
  function gmt(args) { return args.length > 0 && args[args.length - 1] === 'GMT'; }
  function now(useGmt) { return new Date(); }
  global.weekdayRange = function (wd1, wd2) {
    var g = gmt(arguments), d = now(), today = g ? d.getUTCDay() : d.getDay();
    var a = days.indexOf(wd1), b = (wd2 === undefined || wd2 === 'GMT') ? a : days.indexOf(wd2);
    if (a < 0 || b < 0) return false;
    return a <= b ? (today >= a && today <= b) : (today >= a || today <= b);
  };
  global.dateRange = function () {
    var args = Array.prototype.slice.call(arguments), g = gmt(args);
    if (g) args.pop();
    var d = now(), day = g ? d.getUTCDate() : d.getDate(), mon = g ? d.getUTCMonth() : d.getMonth(),
        year = g ? d.getUTCFullYear() : d.getFullYear();
    function value(x, kind) {
      if (typeof x === 'string') return { kind: 'month', v: months.indexOf(x) };
      if (x > 31) return { kind: 'year', v: x };
      return { kind: 'day', v: x };
    }
    var parts = args.map(value);
    function current(kind) { return kind === 'month' ? mon : kind === 'year' ? year : day; }
    if (parts.length === 1) return current(parts[0].kind) === parts[0].v;
    var half = parts.length / 2, lo = 0, hi = 0, cur = 0;
    for (var i = 0; i < half; i++) {
      var scale = parts[i].kind === 'year' ? 10000 : parts[i].kind === 'month' ? 100 : 1;
      lo += parts[i].v * scale; hi += parts[i + half].v * scale; cur += current(parts[i].kind) * scale;
    }
    return lo <= hi ? (cur >= lo && cur <= hi) : (cur >= lo || cur <= hi);
  };
  global.timeRange = function () {
    var args = Array.prototype.slice.call(arguments), g = gmt(args);
    if (g) args.pop();
    var d = now(), h = g ? d.getUTCHours() : d.getHours(), m = g ? d.getUTCMinutes() : d.getMinutes(),
        s = g ? d.getUTCSeconds() : d.getSeconds();
    if (args.length === 1) return h === args[0];
    var cur, lo, hi;
    if (args.length === 2) { cur = h; lo = args[0]; hi = args[1] - 1; }
    else if (args.length === 4) { cur = h * 60 + m; lo = args[0] * 60 + args[1]; hi = args[2] * 60 + args[3]; }
    else if (args.length === 6) { cur = h * 3600 + m * 60 + s; lo = args[0] * 3600 + args[1] * 60 + args[2];
                                  hi = args[3] * 3600 + args[4] * 60 + args[5]; }
    else return false;
    return lo <= hi ? (cur >= lo && cur <= hi) : (cur >= lo || cur <= hi);
  };
  global.alert = function () {};
})
)JS";

bool validHost(const QString& host) {
  static const QRegularExpression name(QStringLiteral("^(?=.{1,253}$)([A-Za-z0-9_]([A-Za-z0-9_-]{0,61}[A-Za-z0-9_])?)"
                                                       "(\\.[A-Za-z0-9_]([A-Za-z0-9_-]{0,61}[A-Za-z0-9_])?)*\\.?$"));
  if (host.startsWith('[') && host.endsWith(']')) {
    in6_addr a{};
    return inet_pton(AF_INET6, host.mid(1, host.size() - 2).toLatin1().constData(), &a) == 1;
  }
  return name.match(host).hasMatch();
}

}  // namespace

std::optional<QString> PacScript::findProxyForURL(const QString& script, const QUrl& url, int timeLimitMs,
                                                  QString* error) {
  auto fail = [&](const QString& why) -> std::optional<QString> {
    if (error) *error = why;
    return std::nullopt;
  };
  if (script.toUtf8().size() > kMaxScriptBytes) return fail(QStringLiteral("The proxy script is too long"));

  QJSEngine engine;
  PacNative native;
  QJSEngine::setObjectOwnership(&native, QJSEngine::CppOwnership);

  // Stop the script when its time is up, wherever it is.
  std::mutex mutex;
  std::condition_variable cv;
  bool done = false;
  bool timedOut = false;
  std::thread watchdog([&] {
    std::unique_lock lock(mutex);
    if (!cv.wait_for(lock, std::chrono::milliseconds(timeLimitMs), [&] { return done; })) {
      timedOut = true;
      engine.setInterrupted(true);
    }
  });
  auto finish = [&] {
    {
      std::lock_guard lock(mutex);
      done = true;
    }
    cv.notify_all();
    watchdog.join();
  };

  QJSValue install = engine.evaluate(QString::fromLatin1(kHelpers));
  install.callWithInstance(engine.globalObject(), {engine.newQObject(&native)});
  QJSValue loaded = engine.evaluate(script, QStringLiteral("proxy.pac"));
  QString answerText;
  QString failure;
  if (loaded.isError()) {
    failure = loaded.toString();
  } else {
    QJSValue find = engine.globalObject().property(QStringLiteral("FindProxyForURL"));
    if (!find.isCallable()) {
      failure = QStringLiteral("The proxy script has no FindProxyForURL function");
    } else {
      QUrl shown = url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveFragment);
      if (shown.scheme().toLower() == QLatin1String("https"))
        shown = shown.adjusted(QUrl::RemovePath | QUrl::RemoveQuery);
      QJSValue answer = find.call({QString::fromLatin1(shown.toEncoded()), url.host()});
      if (answer.isError())
        failure = answer.toString();
      else if (!answer.isString())
        failure = QStringLiteral("The proxy script answered no text");
      else
        answerText = answer.toString();
    }
  }
  finish();
  if (timedOut) return fail(QStringLiteral("The proxy script ran out of time"));
  if (!failure.isEmpty()) return fail(failure);
  return answerText;
}

QList<ProxyEntry> PacScript::parseAnswer(const QString& answer) {
  QList<ProxyEntry> out;
  for (const QString& part : answer.split(';', Qt::SkipEmptyParts)) {
    const QStringList words = part.simplified().split(' ', Qt::SkipEmptyParts);
    if (words.isEmpty()) continue;
    const QString kind = words[0].toUpper();
    if (kind == QLatin1String("DIRECT") && words.size() == 1) {
      out.append(ProxyEntry{});
      continue;
    }
    if (words.size() != 2) continue;
    ProxyEntry e;
    if (kind == QLatin1String("PROXY") || kind == QLatin1String("HTTP"))
      e.type = ProxyEntry::Type::Http;
    else if (kind == QLatin1String("SOCKS") || kind == QLatin1String("SOCKS4"))
      e.type = ProxyEntry::Type::Socks4;
    else if (kind == QLatin1String("SOCKS5"))
      e.type = ProxyEntry::Type::Socks5;
    else
      continue;  // "HTTPS" (TLS to the proxy) and anything unknown
    const QString hostPort = words[1];
    const int colon = static_cast<int>(hostPort.lastIndexOf(':'));
    if (colon <= 0) continue;
    bool ok = false;
    const int port = hostPort.mid(colon + 1).toInt(&ok);
    const QString host = hostPort.left(colon);
    if (!ok || port <= 0 || port > 65535 || !validHost(host)) continue;
    e.host = host.startsWith('[') ? host.mid(1, host.size() - 2) : host;
    e.port = port;
    out.append(e);
  }
  return out;
}

}  // namespace tessaly

#include "PacScript.moc"
