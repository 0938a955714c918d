// System proxy settings and PAC scripts: what they choose, and what a script
// is not allowed to do.

#include "TestSupport.h"

#include "platform/http/PacScript.h"
#include "platform/http/SystemProxy.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace tessaly;

namespace {

ProxyEntry http(const QString& host, int port) { return ProxyEntry{ProxyEntry::Type::Http, host, port, {}}; }
const ProxyEntry kDirect{};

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
  };
  for (const auto& c : cases) EXPECT_EQ(PacScript::parseAnswer(c.answer), c.entries) << c.answer.toStdString();
}

}  // namespace
