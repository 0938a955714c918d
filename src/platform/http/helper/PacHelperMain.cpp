// The proxy-script helper: runs one proxy auto-configuration (PAC) script
// for the application (PacScript.h) and ends. It talks over the socket on
// descriptor 3 (PacProtocol.h) and takes no arguments.
//
// The script is JavaScript from a server or a file, so untrusted: it runs
// here, where the application can kill it, in a QJSEngine that offers
// nothing but the standard PAC helper functions. Before the helper reads the
// request it is set up (the engine made and every helper function run once,
// so nothing is loaded later), its memory is bounded (its share,
// kMemoryShareBytes, above what it then holds), and it is confined as the
// decode helper is (HelperSandbox.h: no network, no file opened for writing,
// no process started, no other process reached), with opening any file by
// name refused as well: it needs none. dnsResolve asks the application, which alone may
// use the network; the address of this machine comes with the request.

#include "platform/decode/helper/HelperSandbox.h"
#include "platform/HelperProgram.h"
#include "platform/http/PacProtocol.h"
#include "platform/http/helper/CrashExit.h"

#include <QCoreApplication>
#include <QJSEngine>
#include <QObject>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <fcntl.h>
#include <malloc.h>
#include <new>
#include <sys/resource.h>
#include <unistd.h>

using namespace tessaly;
using namespace tessaly::pac_protocol;

namespace {

constexpr int kSocket = 3;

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
    var m = /^(0|[1-9]\d{0,2})\.(0|[1-9]\d{0,2})\.(0|[1-9]\d{0,2})\.(0|[1-9]\d{0,2})$/.exec(str(s));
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

// Every helper function and the parts of the language they use, run once
// while the helper may still load what they need (the time zone, Qt's date
// and regular expression code, the engine's first heap chunks).
const char* kWarmUp = R"JS(
(function () {
  var r = [isPlainHostName('a'), dnsDomainIs('a.b', '.b'), localHostOrDomainIs('a', 'a.b'), isResolvable('a.b'),
           myIpAddress(), dnsDomainLevels('a.b'), convert_addr('1.2.3.4'), isInNet('10.1.2.3', '10.0.0.0', '255.0.0.0'),
           shExpMatch('http://a.b/c', '*.b/*'), weekdayRange('MON', 'FRI'), dateRange(1, 31), dateRange('JAN', 'DEC', 'GMT'),
           timeRange(0, 24), timeRange(0, 0, 23, 59), Math.random(), new Date().toString(), JSON.stringify({a: [1]}),
           'A,b'.split(',').join(';').toUpperCase(), parseInt('12'), [3, 1, 2].sort().indexOf(2)];
  return r.join(' ');
})()
)JS";

// The two helpers that need the system. Reachable only from the helper
// functions' closures, never from the script itself.
class PacNative : public QObject {
  Q_OBJECT
 public:
  void setMyIpAddress(const QString& address) { myIpAddress_ = address; }
  void startAsking() { asking_ = true; }

  // Asks the application; answers "" (null to the script) for no address.
  // The name must look like a host name; an address is its own answer, and
  // digits and dots that are no address ("999.999.999.999") have none.
  Q_INVOKABLE QString dnsResolve(const QString& host) {
    switch (numericHost(host)) {
      case NumericHost::Address: return host;
      case NumericHost::Invalid: return {};
      case NumericHost::Name: break;
    }
    const QByteArray name = host.toUtf8();
    if (!asking_ || name.isEmpty() || name.size() > kMaxQuestionBytes) return {};
    if (++asked_ > kMaxQuestions) {
      // The run ends here: the answer would not be the script's own.
      writeMessage(kSocket, {Kind::Failed, QByteArrayLiteral("The proxy script asked after too many names")});
      _exit(0);
    }
    Message answer;
    if (!writeMessage(kSocket, {Kind::Question, name}) ||
        readMessage(kSocket, maxFromApplication, &answer) != ReadStatus::Ok || answer.kind != Kind::Resolved)
      _exit(0);  // the application has gone, or will end this helper
    return QString::fromLatin1(answer.payload);
  }
  Q_INVOKABLE QString myIpAddress() const { return myIpAddress_; }

 private:
  QString myIpAddress_ = QStringLiteral("127.0.0.1");
  bool asking_ = false;
  int asked_ = 0;
};

// A failure's words, cut to what a Failed message carries.
QByteArray failureWords(const QString& why) {
  QByteArray words = why.left(int(kMaxFailureBytes / 4)).toUtf8();
  return words.left(kMaxFailureBytes);
}

// An allocation refused (by the data limit) ends the helper with the code
// that says so, whether it reached operator new or was thrown by Qt.
[[noreturn]] void onTerminate() {
  if (const std::exception_ptr e = std::current_exception()) {
    try {
      std::rethrow_exception(e);
    } catch (const std::bad_alloc&) {
      _exit(kExitOutOfMemory);
    } catch (...) {
    }
  }
  _exit(kExitFailed);
}

Message run(QJSEngine& engine, PacNative& native, const Request& request) {
  native.setMyIpAddress(request.myIpAddress);
  native.startAsking();
  auto failed = [](const QString& why) { return Message{Kind::Failed, failureWords(why)}; };
  const QJSValue loaded = engine.evaluate(request.script, QStringLiteral("proxy.pac"));
  if (loaded.isError()) return failed(loaded.toString());
  const QJSValue find = engine.globalObject().property(QStringLiteral("FindProxyForURL"));
  if (!find.isCallable()) return failed(QStringLiteral("The proxy script has no FindProxyForURL function"));
  const QJSValue answer = find.call({request.url, request.host});
  if (answer.isError()) return failed(answer.toString());
  if (!answer.isString()) return failed(QStringLiteral("The proxy script answered no text"));
  // Measured before it is copied out: its UTF-8 is at least as long as its
  // UTF-16.
  const QString text = answer.toString();
  if (text.size() > kMaxAnswerBytes) return failed(QStringLiteral("The proxy script answered too much"));
  QByteArray bytes = text.toUtf8();
  if (bytes.size() > kMaxAnswerBytes) return failed(QStringLiteral("The proxy script answered too much"));
  return {Kind::Answer, std::move(bytes)};
}

}  // namespace

int main(int argc, char** argv) {
  pac_helper::exitOnCrash();
  decode_helper::closeInheritedDescriptors(kSocket);
  std::set_new_handler([] { _exit(kExitOutOfMemory); });
  std::set_terminate(onTerminate);
  // One heap for every thread: the allocator's per-thread heaps would each
  // reserve 64 MiB.
  mallopt(M_ARENA_MAX, 1);
  // The engine's interpreter only: its compiler would map code, which the
  // filter refuses (and a script gains nothing from it in two seconds).
  qputenv("QV4_FORCE_INTERPRETER", "1");
  QCoreApplication application(argc, argv);
  // Read before anything may be opened by name: the local time zone (the
  // C library keeps it), and the helper's own status, measured again once
  // it is set up and kept to judge a crash by.
  tzset();
  const int statusFile = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  // Confined before the engine is made: it then finds it can map no code
  // and never compiles any (its regular expressions' compiler included),
  // and it may read only the system's files (HelperSandbox.h) as it sets
  // up. It writes no file at all.
  if (QString why; !decode_helper::restrictSystemAccess(0, &why)) {
    std::fprintf(stderr, "tessaly-pac-helper: %s; it runs no script without it.\n", qPrintable(why));
    return kExitNoFilter;
  }

  QJSEngine engine;
  PacNative native;
  QJSEngine::setObjectOwnership(&native, QJSEngine::CppOwnership);
  QJSValue install = engine.evaluate(QString::fromLatin1(kHelpers));
  install.callWithInstance(engine.globalObject(), {engine.newQObject(&native)});
  if (engine.evaluate(QString::fromLatin1(kWarmUp)).isError()) return kExitFailed;
  engine.collectGarbage();

  // What it may take from here: its share, kMemoryShareBytes more of data.
  // (Not its address space: the engine reserves large regions it never
  // fills.) (VmData: its heap and every private mapping it may write.)
  const long long data = ownStatusBytes("VmData", statusFile);
  const rlimit limit{rlim_t(data + kMemoryShareBytes), rlim_t(data + kMemoryShareBytes)};
  if (data <= 0 || setrlimit(RLIMIT_DATA, &limit) != 0) return kExitNoFilter;
  pac_helper::judgeCrashesByMemoryBound(data + kMemoryShareBytes, statusFile);
  // From here it opens no file at all: it needs none.
  if (QString why; !decode_helper::refuseOpeningByName(&why)) {
    std::fprintf(stderr, "tessaly-pac-helper: %s; it runs no script without it.\n", qPrintable(why));
    return kExitNoFilter;
  }
  if (!writeMessage(kSocket, {Kind::Ready, {}})) _exit(0);
  Message message;
  Request request;
  if (readMessage(kSocket, maxFromApplication, &message) != ReadStatus::Ok || message.kind != Kind::Request ||
      !decodeRequest(message.payload, &request))
    _exit(0);
  message = {};
  writeMessage(kSocket, run(engine, native, request));
  // Gone without the library's clean-up: nothing of the run is kept.
  _exit(0);
}

#include "PacHelperMain.moc"
