// System proxy settings and PAC scripts: what they choose, and what a script
// is not allowed to do.

#include "TestSupport.h"

#include "platform/Dispatch.h"
#include "platform/http/PacLookups.h"
#include "platform/http/PacProtocol.h"
#include "platform/http/PacScript.h"
#include "platform/http/SystemProxy.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QThreadPool>

#include <chrono>
#include <functional>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <ostream>
#include <vector>

using namespace tessaly;

namespace tessaly {
// How a failed comparison shows an entry.
void PrintTo(const ProxyEntry& e, std::ostream* out) {
  *out << "{type " << int(e.type) << ", " << e.host.toStdString() << ":" << e.port << ", user \"" << e.user.toStdString()
       << "\", password \"" << e.password.toStdString() << "\", script \"" << e.autoConfigurationURL.toString().toStdString()
       << "\"}";
}
}  // namespace tessaly

namespace {

ProxyEntry http(const QString& host, int port) { return ProxyEntry{ProxyEntry::Type::Http, host, port, {}}; }
const ProxyEntry kDirect{};

// The proxy-script helpers this process started that still exist, running
// or ended and not reaped (their names as the kernel keeps them, cut to 15
// characters).
QList<int> helperPids() {
  QList<int> found;
  for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
    if (!entry.toInt() || !stat.open(QIODevice::ReadOnly)) continue;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    const QList<QByteArray> after = text.mid(close + 2).split(' ');
    if (text.contains("(tessaly-pac-hel)") && after.size() > 1 && after[1].toInt() == getpid()) found.append(entry.toInt());
  }
  return found;
}

int helpersLeft() { return int(helperPids().size()); }

// A line's first number in one of a process's /proc files ("VmData:" of
// status, in KiB; "Max data size" of limits, in bytes), or -1 (none: ended,
// or unlimited).
long long procNumber(int pid, const char* file, const QByteArray& line) {
  QFile f(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(file)));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& l : f.readAll().split('\n')) {
    if (!l.startsWith(line)) continue;
    bool ok = false;
    const long long n = l.mid(line.size()).simplified().split(' ').value(0).toLongLong(&ok);
    return ok ? n : -1;
  }
  return -1;
}

// Answers the scripts' lookups by `resolver` while it lasts.
class ResolverForTest {
 public:
  explicit ResolverForTest(pac_lookups::Resolver resolver) { pac_lookups::setResolverForTesting(std::move(resolver)); }
  ~ResolverForTest() { pac_lookups::setResolverForTesting({}); }
  ResolverForTest(const ResolverForTest&) = delete;
  ResolverForTest& operator=(const ResolverForTest&) = delete;
};

// Lookups the system's resolver holds up until let go (or a hang guard):
// hold() is what such a resolver does with a name.
struct HeldLookups {
  std::mutex mutex;
  std::condition_variable changed;
  bool released = false;
  int holding = 0;

  QByteArray hold() {
    std::unique_lock lock(mutex);
    ++holding;
    changed.notify_all();
    changed.wait_for(lock, test::hangGuard(std::chrono::seconds(60)), [&] { return released; });
    --holding;
    changed.notify_all();
    return "10.0.0.1";
  }
  int held() {
    std::lock_guard lock(mutex);
    return holding;
  }
  bool waitUntilHolding(int count) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, test::hangGuard(std::chrono::seconds(20)), [&] { return holding == count; });
  }
  void release() {
    {
      std::lock_guard lock(mutex);
      released = true;
    }
    changed.notify_all();
  }
};

// Runs `work` on `count` threads of the shared pool at once, its pool no
// larger than that, and waits until all are done: their answers, or
// nothing past the hang guard.
QStringList onTheSharedPool(int count, const std::function<QString()>& work) {
  struct Runs {
    std::mutex mutex;
    std::condition_variable done;
    QStringList answers;
  };
  auto runs = std::make_shared<Runs>();
  QThreadPool* pool = &Dispatch::globalPool();
  const int threadsBefore = pool->maxThreadCount();
  pool->setMaxThreadCount(count);
  for (int i = 0; i < count; ++i)
    Dispatch::asyncGlobal([runs, work] {
      const QString answer = work();
      std::lock_guard lock(runs->mutex);
      runs->answers.append(answer);
      runs->done.notify_all();
    });
  std::unique_lock lock(runs->mutex);
  const bool all = runs->done.wait_for(lock, test::hangGuard(std::chrono::seconds(90)),
                                       [&] { return runs->answers.size() == count; });
  pool->setMaxThreadCount(threadsBefore);
  return all ? runs->answers : QStringList();
}

TEST(SystemProxy, ReadsTheEnvironment) {
  struct Case {
    const char* what;
    QString url;
    QMap<QString, QString> env;
    QList<ProxyEntry> expected;
  };
  const QList<Case> cases = {
      {"nothing set", "http://a.example/", {}, {kDirect}},
      {"http proxy", "http://a.example/", {{"http_proxy", "http://p.example:3128"}}, {http("p.example", 3128)}},
      {"upper case", "http://a.example/", {{"HTTP_PROXY", "p.example:8080"}}, {http("p.example", 8080)}},
      {"https uses its own", "https://a.example/", {{"http_proxy", "http://p:1"}, {"https_proxy", "http://q:2"}}, {http("q", 2)}},
      {"all_proxy fallback", "https://a.example/", {{"all_proxy", "socks5://s:1080"}},
       {ProxyEntry{ProxyEntry::Type::Socks5, "s", 1080, {}}}},
      {"no_proxy suffix", "http://www.corp.example/", {{"http_proxy", "http://p:1"}, {"no_proxy", ".corp.example"}}, {kDirect}},
      {"no_proxy label boundary", "http://evilcorp.example/", {{"http_proxy", "http://p:1"}, {"no_proxy", "corp.example"}},
       {http("p", 1)}},
      {"no_proxy star", "http://x/", {{"http_proxy", "http://p:1"}, {"no_proxy", "*"}}, {kDirect}},
      {"no_proxy CIDR", "http://10.1.2.3/", {{"http_proxy", "http://p:1"}, {"no_proxy", "localhost, 10.0.0.0/8"}}, {kDirect}},
      {"unusable proxy URL", "http://x/", {{"http_proxy", "https://tls-proxy:443"}}, {kDirect}},
  };
  for (const auto& c : cases) EXPECT_EQ(SystemProxy::proxiesFromEnvironment(QUrl(c.url), c.env), c.expected) << c.what;
}

TEST(SystemProxy, KeepsThePasswordTheSettingsGiveWithThatProxyAlone) {
  auto withPassword = [](ProxyEntry e, const QString& user, const QString& password) {
    e.user = user;
    e.password = password;
    return e;
  };
  struct Case {
    const char* what;
    QString url;
    QMap<QString, QString> env;
    ProxyEntry expected;
  };
  const QList<Case> environment = {
      {"user and password, percent-decoded", "http://a.example/",
       {{"http_proxy", "http://ann%40corp:p%40ss%3Aw%2Frd%25@p.example:3128"}},
       withPassword(http("p.example", 3128), "ann@corp", "p@ss:w/rd%")},
      {"a user with an empty password", "http://a.example/", {{"http_proxy", "http://ann:@p.example:3128"}},
       withPassword(http("p.example", 3128), "ann", "")},
      {"a password without a user answers nothing", "http://a.example/", {{"http_proxy", "http://:pw@p.example:3128"}},
       http("p.example", 3128)},
      {"https_proxy at the same proxy", "https://a.example/",
       {{"http_proxy", "http://ann:pw@p.example:3128"}, {"https_proxy", "http://P.example:3128"}},
       withPassword(http("p.example", 3128), "ann", "pw")},
      {"https_proxy at another port", "https://a.example/",
       {{"http_proxy", "http://ann:pw@p.example:3128"}, {"https_proxy", "http://p.example:3129"}}, http("p.example", 3129)},
      {"https_proxy at another host", "https://a.example/",
       {{"http_proxy", "http://ann:pw@p.example:3128"}, {"https_proxy", "http://q.example:3128"}}, http("q.example", 3128)},
      {"a SOCKS proxy carries none", "https://a.example/", {{"all_proxy", "socks5://ann:pw@s:1080"}},
       ProxyEntry{ProxyEntry::Type::Socks5, "s", 1080, {}}},
  };
  for (const auto& c : environment)
    EXPECT_EQ(SystemProxy::proxiesFromEnvironment(QUrl(c.url), c.env), QList<ProxyEntry>{c.expected}) << c.what;

  GnomeProxySettings gnome;
  gnome.mode = "manual";
  gnome.http = {"p.example", 3128};
  gnome.useAuthentication = true;
  gnome.authenticationUser = "ann";
  gnome.authenticationPassword = "p@ss";
  struct GnomeCase {
    const char* what;
    std::function<void(GnomeProxySettings&)> change;
    QString url;
    ProxyEntry expected;
  };
  const QList<GnomeCase> desktop = {
      {"the http proxy's keys", {}, "http://a.example/", withPassword(http("p.example", 3128), "ann", "p@ss")},
      {"the https proxy at the same host and port", [](GnomeProxySettings& s) { s.https = {"p.example", 3128}; },
       "https://a.example/", withPassword(http("p.example", 3128), "ann", "p@ss")},
      {"the https proxy elsewhere", [](GnomeProxySettings& s) { s.https = {"q.example", 3128}; }, "https://a.example/",
       http("q.example", 3128)},
      {"authentication off", [](GnomeProxySettings& s) { s.useAuthentication = false; }, "http://a.example/",
       http("p.example", 3128)},
      {"a SOCKS proxy at the same host and port",
       [](GnomeProxySettings& s) {
         s.http = {};
         s.socks = {"p.example", 3128};
       },
       "http://a.example/", ProxyEntry{ProxyEntry::Type::Socks5, "p.example", 3128, {}}},
  };
  for (const auto& c : desktop) {
    GnomeProxySettings s = gnome;
    if (c.change) c.change(s);
    EXPECT_EQ(SystemProxy::proxiesFromGnomeSettings(QUrl(c.url), s), QList<ProxyEntry>{c.expected}) << c.what;
  }
  // A proxy script's settings carry no password for the proxies it names.
  GnomeProxySettings automatic = gnome;
  automatic.mode = "auto";
  automatic.autoconfigURL = "http://wpad.example/proxy.pac";
  const auto pac = SystemProxy::proxiesFromGnomeSettings(QUrl("http://a.example/"), automatic);
  ASSERT_TRUE(pac && pac->size() == 1);
  EXPECT_EQ(pac->first().type, ProxyEntry::Type::AutoConfiguration);
  EXPECT_FALSE(pac->first().hasCredential());
}

TEST(SystemProxy, ReadsExclusionsAsThePersonMeansThem) {
  struct Case {
    const char* host;
    const char* rules;
    bool excluded;
  };
  const Case cases[] = {
      {"www.example.com", "*.example.com", true},
      {"a.b.example.com", "*.example.com", true},
      {"example.com", "*.example.com", false},  // sub-domains only
      {"badexample.com", "*.example.com", false},
      {"example.com", ".example.com", true},
      {"www.example.com", "example.com", true},
      {"www.example.com", "www.example.com:8080", true},
      {"::1", "[::1]", true},
      {"[::1]", "::1", true},
      {"::1", "[::1]:3128", true},
      {"0:0:0:0:0:0:0:1", "::1", true},
      {"::2", "::1", false},
      {"fd12:3456::1", "fd00::/8", true},
      {"fe80::1", "fd00::/8", false},
      {"[fd00::5]", "[fd00::]/8", true},
      {"2001:db8::1", "2001:db8::/32", true},
      {"2001:db9::1", "2001:db8::/32", false},
      {"10.1.2.3", "fd00::/8", false},  // another family
      {"fd00::1", "10.0.0.0/8", false},
      {"10.1.2.3", "10.0.0.0/8", true},
      {"127.0.0.1", "127.0.0.1:8080", true},
      {"localhost", "localhost, 127.0.0.0/8, ::1", true},
      {"::1", "localhost, 127.0.0.0/8, ::1", true},
      {"anything", "*", true},
      {"fd00::1", "fd00::/129", false},  // no such range
      {"fd00::1", "fd00::/x", false},
      {"host", "[::1", false},
      {"fe80::1", "fe80:0:0:0:0:0:0:1", true},  // a full address is no host:port
  };
  for (const Case& c : cases)
    EXPECT_EQ(SystemProxy::isExcluded(c.host, QString(c.rules).split(',')), c.excluded) << c.host << " / " << c.rules;

  // The environment's no_proxy and GNOME's ignore list read them alike.
  const QMap<QString, QString> env = {{"http_proxy", "http://p:1"}, {"no_proxy", "*.corp.example, fd00::/8"}};
  EXPECT_EQ(SystemProxy::proxiesFromEnvironment(QUrl("http://wiki.corp.example/"), env), QList<ProxyEntry>{kDirect});
  EXPECT_EQ(SystemProxy::proxiesFromEnvironment(QUrl("http://[fd00::7]:8080/"), env), QList<ProxyEntry>{kDirect});
  EXPECT_EQ(SystemProxy::proxiesFromEnvironment(QUrl("http://corp.example/"), env), QList<ProxyEntry>{http("p", 1)});
  GnomeProxySettings gnome;
  gnome.mode = "manual";
  gnome.http = {"p", 1};
  gnome.ignoreHosts = {"*.corp.example", "[::1]"};
  EXPECT_EQ(SystemProxy::proxiesFromGnomeSettings(QUrl("http://[::1]/"), gnome), QList<ProxyEntry>{kDirect});
  EXPECT_EQ(SystemProxy::proxiesFromGnomeSettings(QUrl("http://www.corp.example/"), gnome), QList<ProxyEntry>{kDirect});
  EXPECT_EQ(SystemProxy::proxiesFromGnomeSettings(QUrl("http://other.example/"), gnome), QList<ProxyEntry>{http("p", 1)});
}

TEST(SystemProxy, ReadsKdeSettings) {
  const QString path = test::freshDir("kde") + "/kioslaverc";
  auto write = [&](const QByteArray& text) {
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write("[Proxy Settings]\n" + text);
  };
  write("ProxyType=1\nhttpProxy=http://kproxy.example 3128\nhttpsProxy=http://kproxy.example:3129\nNoProxyFor=.lan\n");
  EXPECT_EQ(SystemProxy::proxiesFromKdeSettings(QUrl("http://a.example/"), path), QList<ProxyEntry>{http("kproxy.example", 3128)});
  EXPECT_EQ(SystemProxy::proxiesFromKdeSettings(QUrl("https://a.example/"), path), QList<ProxyEntry>{http("kproxy.example", 3129)});
  EXPECT_EQ(SystemProxy::proxiesFromKdeSettings(QUrl("http://nas.lan/"), path), QList<ProxyEntry>{kDirect});
  write("ProxyType=2\nProxy Config Script=http://wpad.example/proxy.pac\n");
  const auto pac = SystemProxy::proxiesFromKdeSettings(QUrl("http://a.example/"), path);
  ASSERT_TRUE(pac && pac->size() == 1);
  EXPECT_EQ(pac->first().type, ProxyEntry::Type::AutoConfiguration);
  EXPECT_EQ(pac->first().autoConfigurationURL, QUrl("http://wpad.example/proxy.pac"));
  write("ProxyType=0\n");
  EXPECT_FALSE(SystemProxy::proxiesFromKdeSettings(QUrl("http://a.example/"), path).has_value());
}

TEST(PacScript, ChoosesByTheHelpers) {
  const QString script = R"JS(
    function FindProxyForURL(url, host) {
      if (isPlainHostName(host) || dnsDomainIs(host, ".intranet.example")) return "DIRECT";
      if (shExpMatch(url, "http://*.cdn.example/*")) return "PROXY cdn-proxy.example:8080; DIRECT";
      if (isInNet(host, "10.0.0.0", "255.0.0.0")) return "SOCKS socks.example:1080";
      if (url.indexOf("/secret") >= 0) return "PROXY leak.example:1";
      return "PROXY proxy.example:3128";
    })JS";
  struct Case {
    QString url;
    QString answer;
  };
  const Case cases[] = {
      {"http://printer/", "DIRECT"},
      {"http://wiki.intranet.example/", "DIRECT"},
      {"http://img.cdn.example/a.png", "PROXY cdn-proxy.example:8080; DIRECT"},
      {"http://10.2.3.4/", "SOCKS socks.example:1080"},
      {"http://www.example.org/", "PROXY proxy.example:3128"},
      // An https URL's path is not shown to the script.
      {"https://www.example.org/secret?token=1", "PROXY proxy.example:3128"},
  };
  for (const auto& c : cases) {
    QString error;
    EXPECT_EQ(PacScript::findProxyForURL(script, QUrl(c.url), 2000, &error).value_or("<" + error + ">"), c.answer)
        << c.url.toStdString();
  }
}

TEST(PacScript, OffersNothingButThePacHelpers) {
  // Whatever the script tries to reach beyond the helpers is simply not there.
  const QString script = R"JS(
    function FindProxyForURL(url, host) {
      var found = [];
      var names = ["Qt", "print", "console", "XMLHttpRequest", "require", "process", "gc", "native", "__pacNative"];
      for (var i = 0; i < names.length; i++) if (typeof this[names[i]] !== "undefined") found.push(names[i]);
      return "PROXY " + (found.length ? found.join("-") : "clean") + ":1";
    })JS";
  EXPECT_EQ(PacScript::findProxyForURL(script, QUrl("http://a/")).value_or("<error>"), "PROXY clean:1");
}

TEST(PacScript, StopsRunawayAndOversizedScripts) {
  QString error;
  EXPECT_FALSE(PacScript::findProxyForURL("function FindProxyForURL(u, h) { for (;;) {} }", QUrl("http://a/"), 300, &error));
  EXPECT_EQ(error, "The proxy script did not answer within 300 ms");
  EXPECT_FALSE(PacScript::findProxyForURL("while (true) {}", QUrl("http://a/"), 300, &error));
  EXPECT_FALSE(PacScript::findProxyForURL(QString(PacScript::kMaxScriptBytes + 1, ' '), QUrl("http://a/"), 300, &error));
  EXPECT_EQ(error, "The proxy script is too long");
  EXPECT_FALSE(PacScript::findProxyForURL("function FindProxyForURL(u, h) { return 42; }", QUrl("http://a/"), 300, &error));
  EXPECT_FALSE(PacScript::findProxyForURL("syntax error here", QUrl("http://a/"), 300, &error));
}

TEST(PacScript, EndsEveryHostileScriptByItsDeadlineAndLeavesNoHelper) {
  // Each run is over, its helper killed and reaped, when the call returns;
  // the elapsed time is only a hang guard. The scripts meant to run out of
  // time get the usual 2 s; the others a hang guard's, so that a loaded
  // machine cannot end them for their time first.
  struct Case {
    const char* what;
    QString body;
    QString answer;  // empty: no answer, for the reason below
    QString reason;
  };
  const auto limitFor = [](const QString& reason) {
    return reason.contains("within 2 seconds") ? 2000 : test::hangGuardMs(2000);
  };
  const Case cases[] = {
      {"backtracks", "return shExpMatch('a'.repeat(3000), '*a*a*a*a*a*a*a*b') ? 'DIRECT' : 'PROXY p:1';", {},
       "The proxy script did not answer within 2 seconds"},
      {"allocates", "return 'x'.repeat(1 << 29);", {}, "The proxy script ran out of memory"},
      {"answers too much", "return 'PROXY a:1;'.repeat(400000);", {}, "The proxy script answered too much"},
      {"loops forever", "for (;;) {}", {}, "The proxy script did not answer within 2 seconds"},
      {"throws", "throw new Error('no proxy today');", {}, "Error: no proxy today"},
      {"answers no string", "return ['DIRECT'];", {}, "The proxy script answered no text"},
      {"asks after too many names", "for (var i = 0; i < 100; i++) dnsResolve('localhost'); return 'DIRECT';",
       {}, "The proxy script asked after too many names"},
      {"asks the application and this machine",
       "return 'PROXY ' + dnsResolve('localhost') + ':' + (isInNet('localhost', '127.0.0.0', '255.0.0.0') ? 1 : 2) +"
       " '; ' + (/^\\d+\\.\\d+\\.\\d+\\.\\d+$/.test(myIpAddress()) ? 'DIRECT' : 'PROXY bad:1');",
       "PROXY 127.0.0.1:1; DIRECT", {}},
      {"grows the engine's heap", "var a = []; for (;;) a.push({n: a.length});", {}, "The proxy script ran out of memory"},
      {"grows one array", "var a = new Array(1e8).fill(1); return 'DIRECT';", {}, "The proxy script ran out of memory"},
      {"overflows the pattern parser's stack",
       "return new RegExp('('.repeat(100000) + ')'.repeat(100000)).test('') ? 'DIRECT' : 'DIRECT';", {},
       "The proxy script's helper crashed"},
  };
  for (const Case& c : cases) {
    const auto started = std::chrono::steady_clock::now();
    QString error;
    const auto answer = PacScript::findProxyForURL("function FindProxyForURL(url, host) { " + c.body + " }",
                                                   QUrl("http://www.example.org/"), limitFor(c.reason), &error);
    EXPECT_EQ(answer.value_or(QString()), c.answer) << c.what;
    EXPECT_EQ(answer ? QString() : error, c.reason) << c.what;
    EXPECT_EQ(helpersLeft(), 0) << c.what;
    EXPECT_LT(std::chrono::steady_clock::now() - started, test::hangGuard(std::chrono::seconds(60))) << c.what;
  }
}

TEST(PacScript, ReadsNoMoreFromItsHelperThanAMessageOfItsKindHolds) {
  using namespace pac_protocol;
  auto header = [](quint8 kind, quint32 length) {
    QByteArray bytes(1, char(kind));
    for (int shift = 24; shift >= 0; shift -= 8) bytes.append(char((length >> shift) & 0xff));
    return bytes;
  };
  struct Case {
    const char* what;
    QByteArray bytes;
    Parse parse;
    qsizetype used;  // Complete or Incomplete
  };
  const Case cases[] = {
      {"an answer", header(quint8(Kind::Answer), 6) + "DIRECT", Parse::Complete, 11},
      {"a header in part", header(quint8(Kind::Answer), 6).left(3), Parse::Incomplete, kHeaderBytes},
      {"a payload in part", header(quint8(Kind::Answer), 6) + "DIR", Parse::Incomplete, 11},
      {"the longest answer", header(quint8(Kind::Answer), quint32(kMaxAnswerBytes)), Parse::Incomplete,
       kHeaderBytes + kMaxAnswerBytes},
      {"an answer a byte too long", header(quint8(Kind::Answer), quint32(kMaxAnswerBytes + 1)), Parse::Damaged, 0},
      {"four GiB claimed", header(quint8(Kind::Failed), 0xffffffffU), Parse::Damaged, 0},
      {"a request, the helper's to read", header(quint8(Kind::Request), 0), Parse::Damaged, 0},
      {"an unknown kind", header(0, 0), Parse::Damaged, 0},
      {"a ready with words", header(quint8(Kind::Ready), 1) + "x", Parse::Damaged, 0},
  };
  for (const Case& c : cases) {
    Message message;
    qsizetype used = 0;
    EXPECT_EQ(parseMessage(c.bytes, maxFromHelper, &message, &used), c.parse) << c.what;
    if (c.parse != Parse::Damaged) {
      EXPECT_EQ(used, c.used) << c.what;
    }
  }

  // Over a socket: a header claiming a GiB is refused as it is read, before
  // any payload, and a message stops where its length says.
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  const QByteArray sent = header(quint8(Kind::Question), 3) + "a.b" + header(quint8(Kind::Answer), 1U << 30);
  ASSERT_EQ(write(fds[1], sent.constData(), size_t(sent.size())), sent.size());
  const auto deadline = std::chrono::steady_clock::now() + test::hangGuard(std::chrono::seconds(5));
  Message message;
  ASSERT_EQ(readMessage(fds[0], maxFromHelper, &message, deadline), ReadStatus::Ok);
  EXPECT_EQ(message.kind, Kind::Question);
  EXPECT_EQ(message.payload, "a.b");
  EXPECT_EQ(readMessage(fds[0], maxFromHelper, &message, deadline), ReadStatus::Damaged);
  close(fds[1]);
  EXPECT_EQ(readMessage(fds[0], maxFromHelper, &message, deadline), ReadStatus::Closed);
  close(fds[0]);

  Request request{"function FindProxyForURL() {}", "http://a/", "a", "10.0.0.1"}, back;
  const QByteArray encoded = encodeRequest(request);
  ASSERT_TRUE(decodeRequest(encoded, &back));
  EXPECT_EQ(back.script + back.url + back.host + back.myIpAddress, request.script + request.url + request.host + request.myIpAddress);
  EXPECT_FALSE(decodeRequest(encoded.chopped(1), &back));
  EXPECT_FALSE(decodeRequest(encoded + "x", &back));
}

TEST(PacScript, ScriptsSideBySideAllResolveOnASharedPoolOfTheirNumber) {
  // Every thread of the shared pool runs a script that waits for its
  // lookups: lookups queued on that pool would start only once the runs had
  // given up on them.
  const QString script = R"JS(
    function FindProxyForURL(url, host) {
      return 'PROXY ' + dnsResolve('localhost') + ':' + (isInNet('localhost', '127.0.0.0', '255.0.0.0') ? 1 : 2);
    })JS";
  const int limit = test::hangGuardMs(20000);
  const QStringList answers = onTheSharedPool(pac_protocol::kScriptsAtOnce, [script, limit] {
    QString error;
    return PacScript::findProxyForURL(script, QUrl("http://www.example.org/"), limit, &error).value_or("<" + error + ">");
  });
  EXPECT_EQ(answers.join(" | ").toStdString(),
            QStringList(pac_protocol::kScriptsAtOnce, "PROXY 127.0.0.1:1").join(" | ").toStdString());
}

TEST(PacScript, ALookupHeldUpHoldsNeitherItsRunNorMoreThreadsThanTheirBound) {
  // The system's resolver, as one that holds "held.example" until let go.
  auto held = std::make_shared<HeldLookups>();
  const ResolverForTest resolver([held](const QByteArray& name) -> QByteArray {
    if (name != "held.example") return name == "localhost" ? "127.0.0.1" : "";
    return held->hold();
  });
  const QString asksHeld = "function FindProxyForURL(url, host) { return 'PROXY ' + dnsResolve('held.example') + ':1'; }";
  QString error;
  EXPECT_FALSE(PacScript::findProxyForURL(asksHeld, QUrl("http://a/"), 500, &error));
  EXPECT_EQ(error.toStdString(), "The proxy script did not answer within 500 ms");
  EXPECT_EQ(helpersLeft(), 0);

  // Lookups held up one after another: each waiter gives up at its
  // deadline, and the threads stop at their bound, every one held.
  for (int tries = 0; held->held() < pac_lookups::kMaxThreads && tries < 1000; ++tries)
    EXPECT_EQ(pac_lookups::resolve("held.example", std::chrono::steady_clock::now() + std::chrono::milliseconds(20)), "");
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(pac_lookups::resolve("held.example", std::chrono::steady_clock::now() + std::chrono::milliseconds(20)), "");
  EXPECT_EQ(held->held(), pac_lookups::kMaxThreads);
  EXPECT_EQ(pac_lookups::threads(), pac_lookups::kMaxThreads);

  // Let go, the threads serve again.
  held->release();
  EXPECT_TRUE(held->waitUntilHolding(0));
  const QString asksLocalhost = "function FindProxyForURL(url, host) { return 'PROXY ' + dnsResolve('localhost') + ':1'; }";
  EXPECT_EQ(PacScript::findProxyForURL(asksLocalhost, QUrl("http://a/"), test::hangGuardMs(10000), &error).value_or(error).toStdString(),
            "PROXY 127.0.0.1:1");
  EXPECT_EQ(pac_lookups::threads(), pac_lookups::kMaxThreads);
}

TEST(PacScript, GrowingScriptsSideBySideStayWithinOneBound) {
  using namespace pac_protocol;
  // Twice as many scripts as may run at once each grow to 40 MiB, then ask
  // a name; the lookup measures every helper there is as it answers: what
  // each holds above its set-up size (its data less its limit less its
  // share).
  struct Measured {
    std::mutex mutex;
    int mostHelpers = 0;
    long long mostTogether = 0, mostOne = 0;
  };
  auto measured = std::make_shared<Measured>();
  const ResolverForTest resolver([measured](const QByteArray& name) -> QByteArray {
    if (name != "grown.example") return {};
    int helpers = 0;
    long long together = 0, most = 0;
    for (const int pid : helperPids()) {
      const long long dataKib = procNumber(pid, "status", "VmData:");
      if (dataKib < 0) continue;  // ended
      ++helpers;
      const long long limit = procNumber(pid, "limits", "Max data size");
      if (limit < 0) continue;  // not set up yet: it runs nothing
      const long long above = dataKib * 1024 - (limit - kMemoryShareBytes);
      together += above;
      most = std::max(most, above);
    }
    std::lock_guard lock(measured->mutex);
    measured->mostHelpers = std::max(measured->mostHelpers, helpers);
    measured->mostTogether = std::max(measured->mostTogether, together);
    measured->mostOne = std::max(measured->mostOne, most);
    return {};
  });
  const QString script = R"JS(
    function FindProxyForURL(url, host) {
      var keep = [];
      for (var i = 0; i < 20; i++) keep.push('x'.repeat(1 << 20) + i);
      return dnsResolve('grown.example') === null && keep.length === 20 ? 'DIRECT' : 'PROXY x:1';
    })JS";
  const int limit = test::hangGuardMs(20000);
  const QStringList answers = onTheSharedPool(2 * kScriptsAtOnce, [script, limit] {
    QString error;
    return PacScript::findProxyForURL(script, QUrl("http://www.example.org/"), limit, &error).value_or("<" + error + ">");
  });
  EXPECT_EQ(answers.join(" | ").toStdString(), QStringList(2 * kScriptsAtOnce, "DIRECT").join(" | ").toStdString());
  std::lock_guard lock(measured->mutex);
  EXPECT_LE(measured->mostHelpers, kScriptsAtOnce);
  EXPECT_GE(measured->mostOne, 40LL * 1024 * 1024);
  EXPECT_LE(measured->mostOne, kMemoryShareBytes);
  EXPECT_LE(measured->mostTogether, kScriptsMemoryBytes);
}

TEST(PacScript, AScriptThatFindsNoRoomWithinItsTimeFailsAsAScript) {
  using namespace pac_protocol;
  // As many scripts as may run at once, each held in a lookup until let go.
  auto held = std::make_shared<HeldLookups>();
  const ResolverForTest resolver([held](const QByteArray&) { return held->hold(); });
  const QString asks = "function FindProxyForURL(url, host) { return 'PROXY ' + dnsResolve('held.example') + ':1'; }";
  std::vector<QString> answers(kScriptsAtOnce);
  std::vector<std::thread> runs;
  for (int i = 0; i < kScriptsAtOnce; ++i)
    runs.emplace_back([&, i] {
      QString error;
      answers[i] = PacScript::findProxyForURL(asks, QUrl("http://a/"), test::hangGuardMs(20000), &error).value_or(error);
    });
  EXPECT_TRUE(held->waitUntilHolding(kScriptsAtOnce));
  QString error;
  EXPECT_FALSE(PacScript::findProxyForURL("function FindProxyForURL(url, host) { return 'DIRECT'; }", QUrl("http://a/"),
                                          300, &error));
  EXPECT_EQ(error.toStdString(),
            "No room for the proxy script within its 300 ms: the 4 proxy scripts that may run at once were running");
  held->release();
  for (std::thread& run : runs) run.join();
  EXPECT_EQ(QStringList(answers.begin(), answers.end()).join(" | ").toStdString(),
            QStringList(kScriptsAtOnce, "PROXY 10.0.0.1:1").join(" | ").toStdString());
  EXPECT_EQ(PacScript::findProxyForURL("function FindProxyForURL(url, host) { return 'DIRECT'; }", QUrl("http://a/"),
                                       test::hangGuardMs(2000), &error)
                .value_or(error)
                .toStdString(),
            "DIRECT");
}

TEST(PacScript, DigitsAndDotsThatAreNoAddressResolveToNothing) {
  const QString script = R"JS(
    function FindProxyForURL(url, host) {
      return [dnsResolve('999.999.999.999'), isResolvable('999.999.999.999'),
              isInNet('999.999.999.999', '0.0.0.0', '0.0.0.0'), dnsResolve('256.1.1.1'), dnsResolve('1.2.3'),
              dnsResolve('010.0.0.1'), isInNet('010.0.0.1', '10.0.0.0', '255.0.0.0'), dnsResolve('10.1.2.3'),
              isInNet('10.1.2.3', '10.0.0.0', '255.0.0.0'), isInNet('0.0.0.0', '0.0.0.0', '255.255.255.255')]
          .map(String).join(' ');
    })JS";
  QString error;
  EXPECT_EQ(PacScript::findProxyForURL(script, QUrl("http://a/"), test::hangGuardMs(2000), &error).value_or(error).toStdString(),
            "null false false null null null false 10.1.2.3 true true");
  for (const char* name : {"999.999.999.999", "1.2.3", "010.0.0.1", "1.2.3.4."})
    EXPECT_EQ(pac_lookups::resolve(name, std::chrono::steady_clock::now() + test::hangGuard(std::chrono::seconds(5))), "")
        << name;
}

TEST(PacScript, UsesOnlyWellFormedAnswers) {
  struct Case {
    QString answer;
    QList<ProxyEntry> entries;
  };
  const QList<Case> cases = {
      {"DIRECT", {kDirect}},
      {"PROXY a.example:8080; DIRECT", {http("a.example", 8080), kDirect}},
      {"  proxy  a.example:81 ;;", {http("a.example", 81)}},
      {"SOCKS5 s:1080", {ProxyEntry{ProxyEntry::Type::Socks5, "s", 1080, {}}}},
      {"PROXY [::1]:3128", {http("::1", 3128)}},
      {"PROXY a.example", {}},
      {"PROXY a.example:0; PROXY a.example:70000; PROXY bad host:1; PROXY a\r\nb:1", {}},
      {"PROXY evil.example:80/x; HTTPS tls.example:443; FTP f:21; DIRECT extra", {}},
      {"PROXY ok.example:1; garbage", {http("ok.example", 1)}},
      // Digits and dots are an IPv4 address or no host at all.
      {"PROXY 999.999.999.999:8080; PROXY 1.2.3:80; PROXY 010.0.0.1:80; PROXY 10.0.0.1:8080; PROXY 1x.2:80",
       {http("10.0.0.1", 8080), http("1x.2", 80)}},
      // At most kMaxAnswerEntries entries; an answer longer than a helper
      // may send has none.
      {QString("PROXY a:1;").repeated(PacScript::kMaxAnswerEntries + 8),
       QList<ProxyEntry>(PacScript::kMaxAnswerEntries, http("a", 1))},
      {"DIRECT;" + QString(int(pac_protocol::kMaxAnswerBytes), ' '), {}},
  };
  for (const auto& c : cases) EXPECT_EQ(PacScript::parseAnswer(c.answer), c.entries) << c.answer.toStdString();
}

}  // namespace
