// The GData fetcher goes the way the person's proxy settings say: the
// environment's proxy, the desktop's (KDE's settings file here), a proxy
// script over http or in a file, or direct for a host no_proxy names. A
// forward proxy on loopback answers a host under ".invalid", which nothing
// else can reach, so only a fetch that went through it succeeds.

#include "FetcherTestSupport.h"
#include "ForwardProxy.h"
#include "LoopbackServer.h"
#include "ProxyScriptFaults.h"
#include "RawServer.h"
#include "TestSupport.h"

#include "gdata/httpfetcher/HFHTTPFetcher.h"
#include "platform/http/ProxyChoice.h"

#include <gtest/gtest.h>

#include <QFile>

#include <poll.h>
#include <sys/stat.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>

using namespace tessaly;
using tessaly::test::ForwardProxy;
using tessaly::test::LoopbackServer;
using tessaly::test::RawConnection;
using tessaly::test::RawServer;

namespace {

const QString kFarAddress = QStringLiteral("http://only-the-proxy.invalid/feed");

class FetcherProxyTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new LoopbackServer;
    auto& s = server_->server();
    s.Get("/direct", [](const httplib::Request&, httplib::Response& res) { res.set_content("direct", "text/plain"); });
    s.Get("/proxy.pac", [](const httplib::Request&, httplib::Response& res) {
      ++pacHits_;
      std::lock_guard lock(pacMutex_);
      res.set_content(pacScript_, "application/x-ns-proxy-autoconfig");
    });
    server_->start();
    test::waitUntil([] { return server_->server().is_running(); });
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void TearDown() override {
    test::clearProxyEnvironment();
    unsetenv("XDG_CURRENT_DESKTOP");
    QFile::remove(kioslaverc());
  }

  static QString kioslaverc() { return QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")) + "/kioslaverc"; }
  // KDE's settings, as its settings dialog writes them.
  static void useKdeSettings(const QString& proxySettings) {
    QFile rc(kioslaverc());
    ASSERT_TRUE(rc.open(QIODevice::WriteOnly | QIODevice::Truncate));
    rc.write("[Proxy Settings]\n" + proxySettings.toUtf8() + "\n");
    rc.close();
    setenv("XDG_CURRENT_DESKTOP", "KDE", 1);
  }
  static void setPacScript(const std::string& script) {
    std::lock_guard lock(pacMutex_);
    pacScript_ = script;
  }
  // A script that sends the hosts under ".invalid" to the proxy and the rest direct.
  static std::string scriptFor(const ForwardProxy& proxy) {
    return "function FindProxyForURL(url, host) {\n"
           "  return dnsDomainIs(host, '.invalid') ? 'PROXY 127.0.0.1:" +
           std::to_string(proxy.port()) + "' : 'DIRECT';\n}\n";
  }

  static test::FetchResult fetch(const QString& url, const std::function<void(HFHTTPFetcher&)>& setUp = {}) {
    test::FetchResult r;
    auto f = HFHTTPFetcher::fetcherWithURLString(url);
    if (setUp) setUp(*f);
    EXPECT_TRUE(f->beginFetchWithCompletionHandler(test::collect(r)));
    EXPECT_TRUE(test::waitUntil([&] { return r.done; })) << "no end to the fetch of " << url.toStdString();
    return r;
  }

  static LoopbackServer* server_;
  static std::atomic<int> pacHits_;
  static std::mutex pacMutex_;
  static std::string pacScript_;
};
LoopbackServer* FetcherProxyTest::server_ = nullptr;
std::atomic<int> FetcherProxyTest::pacHits_{0};
std::mutex FetcherProxyTest::pacMutex_;
std::string FetcherProxyTest::pacScript_;

TEST_F(FetcherProxyTest, GoesTheWayThePersonsSettingsSay) {
  ForwardProxy proxy(false);
  const QString scriptFile = test::freshDir("fetcher-pac") + "/proxy.pac";
  {
    QFile f(scriptFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray::fromStdString(scriptFor(proxy)));
  }
  setPacScript(scriptFor(proxy));
  const QString proxyAddress = proxy.url();
  const QString direct = server_->url("/direct");
  const QString scriptAddress = server_->url("/proxy.pac");
  struct Row {
    const char* what;
    std::function<void()> settle;
    QString url;
    QByteArray body;  // what came back
    bool viaProxy;
    bool scriptFetched;
  };
  const QList<Row> rows = {
      {"the environment's proxy", [&] { setenv("http_proxy", qPrintable(proxyAddress), 1); }, kFarAddress,
       "via proxy " + kFarAddress.toUtf8(), true, false},
      {"the desktop's proxy",
       [&] { useKdeSettings(QString("ProxyType=1\nhttpProxy=http://127.0.0.1 %1").arg(proxy.port())); }, kFarAddress,
       "via proxy " + kFarAddress.toUtf8(), true, false},
      {"the desktop's proxy script over http",
       [&] { useKdeSettings("ProxyType=2\nProxy Config Script=" + scriptAddress); }, kFarAddress,
       "via proxy " + kFarAddress.toUtf8(), true, true},
      {"the same script choosing direct", [&] { useKdeSettings("ProxyType=2\nProxy Config Script=" + scriptAddress); },
       direct, "direct", false, true},
      {"the desktop's proxy script in a file",
       [&] { useKdeSettings("ProxyType=2\nProxy Config Script=" + QUrl::fromLocalFile(scriptFile).toString()); },
       kFarAddress, "via proxy " + kFarAddress.toUtf8(), true, false},
      {"a host no_proxy names goes direct",
       [&] {
         setenv("http_proxy", qPrintable(proxyAddress), 1);
         setenv("no_proxy", "localhost, 127.0.0.1", 1);
       },
       direct, "direct", false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    row.settle();
    const int targetsBefore = static_cast<int>(proxy.targets().size());
    const int pacHitsBefore = pacHits_.load();
    const test::FetchResult r = fetch(row.url);
    EXPECT_FALSE(r.error) << (r.error ? r.error->localizedDescription().toStdString() : std::string());
    EXPECT_EQ(r.data, row.body);
    EXPECT_EQ(proxy.targets().size() > targetsBefore, row.viaProxy);
    EXPECT_EQ(pacHits_.load() > pacHitsBefore, row.scriptFetched);
    TearDown();
  }
}

TEST_F(FetcherProxyTest, AnswersTheProxysChallengeWithTheProxyCredentialOnly) {
  struct Row {
    const char* what;
    std::function<void(HFHTTPFetcher&)> setUp;
    bool through;
  };
  const QList<Row> rows = {
      {"the proxy credential", [](HFHTTPFetcher& f) { f.setProxyCredential({"proxy", "pw"}); }, true},
      {"no credential", [](HFHTTPFetcher&) {}, false},
      // The server's password is never handed to a proxy.
      {"only the server's credential", [](HFHTTPFetcher& f) { f.setCredential({"proxy", "pw"}); }, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ForwardProxy proxy(true);
    setenv("http_proxy", qPrintable(proxy.url()), 1);
    const test::FetchResult r = fetch(kFarAddress, row.setUp);
    if (row.through) {
      EXPECT_FALSE(r.error);
      EXPECT_EQ(r.data, "via proxy " + kFarAddress.toUtf8());
    } else {
      ASSERT_TRUE(r.error);
      EXPECT_EQ(r.error->domain(), kHFHTTPFetcherErrorDomain);
      EXPECT_EQ(r.error->code(), kHFHTTPFetcherErrorAuthenticationChallengeFailed);
    }
    EXPECT_EQ(proxy.challenges(), 1);
  }
}

TEST_F(FetcherProxyTest, AScriptThatDripsInEndsByItsDeadlineAndTheFetchGoesDirect) {
  // A script sent just fast enough for the idle time-out (1 KiB every 0.4 s),
  // which at that pace would take minutes to reach its announced megabyte.
  RawServer drip([](RawConnection& c) {
    std::string head;
    if (!c.readHead(head)) return;
    if (!c.write("HTTP/1.1 200 OK\r\nContent-Type: application/x-ns-proxy-autoconfig\r\nContent-Length: 1048576\r\n\r\n"))
      return;
    const std::string piece = "//" + std::string(1021, 'x') + "\n";
    for (;;) {
      if (!c.write(piece)) return;
      // The pace of the drip; a closed connection ends it at once.
      pollfd p{c.fd(), POLLIN, 0};
      if (::poll(&p, 1, 400) != 0) return;
    }
  });
  useKdeSettings(QString("ProxyType=2\nProxy Config Script=http://127.0.0.1:%1/proxy.pac").arg(drip.port()));
  const test::FetchResult r = fetch(server_->url("/direct"), [](HFHTTPFetcher& f) {
    // The fetch's own idle time-out, and so the script's deadline.
    f.mutableRequest()->setTimeoutInterval(2);
  });
  EXPECT_FALSE(r.error);
  EXPECT_EQ(r.data, "direct");
  EXPECT_EQ(drip.connectionsAccepted(), 1);
}

TEST_F(FetcherProxyTest, ANamedPipeForAScriptIsRefusedWithoutWaiting) {
  const QString pipe = test::freshDir("fetcher-pac-pipe") + "/proxy.pac";
  ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
  useKdeSettings("ProxyType=2\nProxy Config Script=" + QUrl::fromLocalFile(pipe).toString());
  const test::FetchResult r = fetch(server_->url("/direct"));
  EXPECT_FALSE(r.error);
  EXPECT_EQ(r.data, "direct");
  // No thread of the proxy code is left waiting for a writer.
  EXPECT_TRUE(ProxyChoice::waitUntilNoScriptRuns(std::chrono::steady_clock::now() +
                                                       test::hangGuard(std::chrono::seconds(30))));
}

TEST_F(FetcherProxyTest, AFailureAfterAFailedScriptNamesTheScriptFirst) {
  // The settings name a script that fails; the fetch goes direct, to where
  // nothing answers.
  for (const test::FailingScript& script : test::failingScripts()) {
    SCOPED_TRACE(script.what);
    useKdeSettings("ProxyType=2\nProxy Config Script=" + script.url.toString());
    const test::FetchResult r = fetch("http://127.0.0.1:9/feed");
    ASSERT_TRUE(r.error);
    EXPECT_EQ(r.error->domain(), kHFURLErrorDomain);
    EXPECT_EQ(r.error->code(), kHFURLErrorCannotConnectToHost);
    const QString words = r.error->localizedDescription();
    EXPECT_TRUE(words.startsWith(script.failure)) << words.toStdString();
    EXPECT_TRUE(words.contains("; the request went without a proxy and failed: Failed to connect to 127.0.0.1 port 9"))
        << words.toStdString();
    EXPECT_TRUE(r.error->userInfo().value(kProxyScriptFailureKey).toString().startsWith(script.failure));
  }
  // Settings that name no script: the words are the connection's alone.
  TearDown();
  const test::FetchResult r = fetch("http://127.0.0.1:9/feed");
  ASSERT_TRUE(r.error);
  EXPECT_TRUE(r.error->localizedDescription().startsWith("Failed to connect to 127.0.0.1 port 9"));
  EXPECT_FALSE(r.error->userInfo().contains(kProxyScriptFailureKey));
}

TEST_F(FetcherProxyTest, AHealthyScriptFileIsReadBesideReadsThatNeverEnd) {
  // Four reads of script files that never end, under way for other
  // requests (with the longest deadline a script may have).
  test::HangingScriptFiles hanging(ProxyChoice::kMaxScriptThreads);
  ASSERT_TRUE(hanging.ready());
  std::atomic<int> hungAnswered{0};
  std::vector<std::shared_ptr<ProxyChoice>> hung;
  for (int i = 0; i < ProxyChoice::kMaxScriptThreads; ++i)
    hung.push_back(ProxyChoice::askScript(hanging.url(i), QUrl("http://far.example/"),
                                          ProxyChoice::kMaxScriptFetchSeconds,
                                          [&hungAnswered](const ProxyChoice::Answer&) { ++hungAnswered; }));
  ASSERT_TRUE(test::waitUntil([] { return test::scriptReadersLeft() == ProxyChoice::kMaxScriptThreads; }));
  // The person's settings name a healthy script file.
  ForwardProxy proxy(false);
  const QString scriptFile = test::freshDir("fetcher-pac-healthy") + "/proxy.pac";
  {
    QFile f(scriptFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray::fromStdString(scriptFor(proxy)));
  }
  useKdeSettings("ProxyType=2\nProxy Config Script=" + QUrl::fromLocalFile(scriptFile).toString());
  const test::FetchResult r = fetch(kFarAddress);
  EXPECT_FALSE(r.error) << (r.error ? r.error->localizedDescription().toStdString() : std::string());
  EXPECT_EQ(r.data, "via proxy " + kFarAddress.toUtf8());
  // Those reads are still under way; given up, their readers end.
  EXPECT_EQ(hungAnswered.load(), 0);
  for (auto& choice : hung) choice->cancel();
  EXPECT_TRUE(test::waitUntil([] { return test::scriptReadersLeft() == 0; }));
}

}  // namespace
