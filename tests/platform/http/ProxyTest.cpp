// System proxy settings and PAC scripts: what they choose, and what a script
// is not allowed to do.

#include "TestSupport.h"

#include "platform/http/PacProtocol.h"
#include "platform/http/PacScript.h"
#include "platform/http/SystemProxy.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <chrono>
#include <sys/socket.h>
#include <unistd.h>

using namespace tessaly;

namespace {

ProxyEntry http(const QString& host, int port) { return ProxyEntry{ProxyEntry::Type::Http, host, port, {}}; }
const ProxyEntry kDirect{};

// The proxy-script helpers this process started that still exist, running
// or ended and not reaped (their names as the kernel keeps them, cut to 15
// characters).
int helpersLeft() {
  int found = 0;
  for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
    if (!entry.toInt() || !stat.open(QIODevice::ReadOnly)) continue;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    const QList<QByteArray> after = text.mid(close + 2).split(' ');
    if (text.contains("(tessaly-pac-hel)") && after.size() > 1 && after[1].toInt() == getpid()) ++found;
  }
  return found;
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
  EXPECT_EQ(error, "The proxy script ran out of time");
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
    return reason.contains("out of time") ? 2000 : test::hangGuardMs(2000);
  };
  const Case cases[] = {
      {"backtracks", "return shExpMatch('a'.repeat(3000), '*a*a*a*a*a*a*a*b') ? 'DIRECT' : 'PROXY p:1';", {},
       "The proxy script ran out of time"},
      {"allocates", "return 'x'.repeat(1 << 29);", {}, "The proxy script ran out of memory"},
      {"answers too much", "return 'PROXY a:1;'.repeat(4000000);", {}, "The proxy script answered too much"},
      {"loops forever", "for (;;) {}", {}, "The proxy script ran out of time"},
      {"throws", "throw new Error('no proxy today');", {}, "Error: no proxy today"},
      {"answers no string", "return ['DIRECT'];", {}, "The proxy script answered no text"},
      {"asks after too many names", "for (var i = 0; i < 100; i++) dnsResolve('localhost'); return 'DIRECT';",
       {}, "The proxy script asked after too many names"},
      {"asks the application and this machine",
       "return 'PROXY ' + dnsResolve('localhost') + ':' + (isInNet('localhost', '127.0.0.0', '255.0.0.0') ? 1 : 2) +"
       " '; ' + (/^\\d+\\.\\d+\\.\\d+\\.\\d+$/.test(myIpAddress()) ? 'DIRECT' : 'PROXY bad:1');",
       "PROXY 127.0.0.1:1; DIRECT", {}},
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
    if (c.parse != Parse::Damaged) EXPECT_EQ(used, c.used) << c.what;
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
      // At most kMaxAnswerEntries entries; an answer longer than a helper
      // may send has none.
      {QString("PROXY a:1;").repeated(PacScript::kMaxAnswerEntries + 8),
       QList<ProxyEntry>(PacScript::kMaxAnswerEntries, http("a", 1))},
      {"DIRECT;" + QString(int(pac_protocol::kMaxAnswerBytes), ' '), {}},
  };
  for (const auto& c : cases) EXPECT_EQ(PacScript::parseAnswer(c.answer), c.entries) << c.answer.toStdString();
}

}  // namespace
