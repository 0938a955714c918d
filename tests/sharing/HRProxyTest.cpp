// Proxies: set by hand with proxy authentication (plain requests and CONNECT
// tunnels), from the desktop settings, and chosen by PAC scripts.

#include "ProxyScriptFaults.h"
#include "SharingTestSupport.h"

#include "platform/http/ProxyChoice.h"
#include "sharing/SharingConstants.h"
#include "sharing/SignInAlert.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace tessaly;
using namespace tessaly::test;

namespace {

// Each test starts with a cleared session and an empty server record. TearDown removes the desktop
// name and the proxy variables that some tests set, so the next test does not inherit them.
class HRProxyTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    clearProxyEnvironment();
    SharingServer::shared();
  }
  void SetUp() override {
    HRHTTPRequest::clearSession();
    SharingServer::shared().clear();
  }
  void TearDown() override {
    unsetenv("XDG_CURRENT_DESKTOP");
    clearProxyEnvironment();
  }
  // Returns nothing and checks only that the request ended within ms. An ASSERT here leaves only
  // this helper.
  static void run(RecordingOwner& owner, const HRHTTPRequest::Ptr& r, int ms = kHangGuardMs) {
    r->setDelegate(&owner);
    r->startAsynchronous();
    ASSERT_TRUE(owner.waitForEnd(ms));
  }
};

TEST_F(HRProxyTest, AnswersAProxyChallengeForPlainRequests) {
  ForwardProxy proxy;
  RecordingOwner owner;
  // Port 9 on loopback is not reached directly. The proxy answers for it and echoes the full URL
  // it was asked for.
  auto r = HRHTTPRequest::requestWithURL(QUrl("http://127.0.0.1:9/far/away"));
  r->setProxyHost("127.0.0.1");
  r->setProxyPort(proxy.port());
  r->setProxyUsername("proxy");
  r->setProxyPassword("pw");
  run(owner, r);
  ASSERT_EQ(owner.finished, 1) << owner.lastError->localizedDescription().toStdString();
  EXPECT_EQ(r->responseString(), "via proxy http://127.0.0.1:9/far/away");
  // The proxy challenged once, and the username and password answered it with Basic
  // authentication.
  EXPECT_EQ(proxy.challenges(), 1);
  EXPECT_EQ(r->proxyAuthenticationScheme(), "Basic");

  ForwardProxy strict;
  RecordingOwner refused;
  auto without = HRHTTPRequest::requestWithURL(QUrl("http://127.0.0.1:9/x"));
  without->setProxyHost("127.0.0.1");
  without->setProxyPort(strict.port());
  // Without a username or password the challenge cannot be answered, and the request fails with an
  // authentication error.
  run(refused, without);
  ASSERT_EQ(refused.failed, 1);
  EXPECT_EQ(refused.lastError->code(), HRAuthenticationErrorType);
}

TEST_F(HRProxyTest, TunnelsHttpsThroughAnAuthenticatingProxy) {
  LoopbackServer secure(true);
  secure.server().Get("/inside", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("tunnelled", "application/octet-stream");
  });
  secure.start();
  ForwardProxy proxy;
  RecordingOwner owner;
  auto r = HRHTTPRequest::requestWithURL(QUrl(secure.url("/inside")));
  r->setValidatesSecureCertificate(false);  // the test server's own certificate, on loopback
  r->setProxyHost("127.0.0.1");
  r->setProxyPort(proxy.port());
  r->setProxyUsername("proxy");
  r->setProxyPassword("pw");
  run(owner, r);
  ASSERT_EQ(owner.finished, 1) << owner.lastError->localizedDescription().toStdString();
  EXPECT_EQ(r->responseString(), "tunnelled");
  EXPECT_EQ(proxy.challenges(), 1);
  // The proxy's list of targets holds one CONNECT to the secure server's host and port, and
  // nothing else.
  EXPECT_EQ(proxy.targets(), QStringList({QString("CONNECT 127.0.0.1:%1").arg(secure.port())}));
}

TEST_F(HRProxyTest, PacScriptsChooseDirectOrAProxy) {
  ForwardProxy proxy(false);
  // Only /via-proxy URLs are sent to a proxy. The first entry names an unusable host, so the
  // request must go on to the second entry, the ForwardProxy's port.
  const std::string script =
      "function FindProxyForURL(url, host) {\n"
      "  if (url.indexOf('/via-proxy') >= 0) return 'PROXY not a host:1; PROXY 127.0.0.1:" +
      std::to_string(proxy.port()) +
      "';\n"
      "  return 'DIRECT';\n"
      "}\n";
  SharingServer::shared().setPacScript(script);
  const QUrl pac(SharingServer::shared().url("/proxy.pac"));
  {
    RecordingOwner owner;
    auto r = HRHTTPRequest::requestWithURL(QUrl(SharingServer::shared().url("/echo")));
    r->setPACurl(pac);
    run(owner, r);
    ASSERT_EQ(owner.finished, 1);
    EXPECT_EQ(r->responseString(), "echo ");
    // DIRECT leaves no proxy host set on the request.
    EXPECT_TRUE(r->proxyHost().isEmpty());
  }
  {
    RecordingOwner owner;
    auto r = HRHTTPRequest::requestWithURL(QUrl(SharingServer::shared().url("/via-proxy")));
    r->setPACurl(pac);
    run(owner, r);
    ASSERT_EQ(owner.finished, 1);
    EXPECT_EQ(r->responseString(), "via proxy " + SharingServer::shared().url("/via-proxy"));
    EXPECT_EQ(r->proxyPort(), proxy.port());
  }
  {
    // The same script as a file.
    const QString path = freshDir("pac") + "/proxy.pac";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray::fromStdString(script));
    f.close();
    RecordingOwner owner;
    auto r = HRHTTPRequest::requestWithURL(QUrl(SharingServer::shared().url("/via-proxy")));
    // A file URL points the request at the script file on disk.
    r->setPACurl(QUrl::fromLocalFile(path));
    run(owner, r);
    EXPECT_EQ(r->responseString(), "via proxy " + SharingServer::shared().url("/via-proxy"));
  }
  // The shared queue runs at most four operations at once.
  EXPECT_EQ(HRHTTPRequest::sharedQueue()->maxConcurrentOperationCount(), 4);
}

TEST_F(HRProxyTest, TheDesktopsPacScriptIsUsedAndARunawayScriptIsStopped) {
  // The desktop (KDE here) names a PAC URL; the script never returns.
  const QString config = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"));
  QFile rc(config + "/kioslaverc");
  ASSERT_TRUE(rc.open(QIODevice::WriteOnly | QIODevice::Truncate));
  rc.write("[Proxy Settings]\nProxyType=2\nProxy Config Script=" +
           SharingServer::shared().url("/proxy.pac").toUtf8() + "\n");
  rc.close();
  // Naming the desktop makes its settings file count; TearDown unsets it again.
  setenv("XDG_CURRENT_DESKTOP", "KDE", 1);
  SharingServer::shared().setPacScript("function FindProxyForURL(url, host) { for (;;) {} }");
  RecordingOwner owner;
  auto r = HRHTTPRequest::requestWithURL(QUrl(SharingServer::shared().url("/echo")));
  run(owner, r);
  // Stopped by its time limit; the request went out directly.
  ASSERT_EQ(owner.finished, 1);
  // The script was fetched once, and PACurl reports the URL taken from the desktop settings.
  EXPECT_EQ(SharingServer::shared().hits("/proxy.pac"), 1);
  EXPECT_EQ(r->PACurl(), QUrl(SharingServer::shared().url("/proxy.pac")));
  EXPECT_TRUE(r->proxyHost().isEmpty());
  QFile::remove(config + "/kioslaverc");
}

TEST_F(HRProxyTest, AFailureAfterAFailedScriptNamesTheScriptFirst) {
  // Each script fails; the request goes direct, to where nothing answers.
  for (const FailingScript& script : failingScripts()) {
    SCOPED_TRACE(script.what);
    RecordingOwner owner;
    auto r = HRHTTPRequest::requestWithURL(QUrl("http://127.0.0.1:9/upload"));
    r->setPACurl(script.url);
    run(owner, r);
    ASSERT_EQ(owner.failed, 1);
    const ErrorPtr& error = owner.lastError;
    EXPECT_EQ(error->code(), HRCouldNotConnectErrorType);
    const QString words = error->localizedDescription();
    EXPECT_TRUE(words.startsWith(script.failure)) << words.toStdString();
    EXPECT_TRUE(words.contains("; the request went without a proxy and failed: Could not connect to 127.0.0.1"))
        << words.toStdString();
    EXPECT_TRUE(error->userInfo().value(kProxyScriptFailureKey).toString().startsWith(script.failure));
    // The upload window's plain words lead with the script's failure too.
    const QString plain = transferFailureWords(error, "Facebook");
    EXPECT_TRUE(plain.startsWith(script.failure)) << plain.toStdString();
    EXPECT_TRUE(plain.endsWith(", so the request went without a proxy. Facebook could not be reached. Check the "
                               "internet connection, then share again."))
        << plain.toStdString();
  }
  // A script that answers DIRECT failed in nothing: the words are the
  // connection's alone.
  const QString direct = freshDir("pac-direct") + "/direct.pac";
  QFile f(direct);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("function FindProxyForURL(url, host) { return 'DIRECT'; }\n");
  f.close();
  RecordingOwner owner;
  auto r = HRHTTPRequest::requestWithURL(QUrl("http://127.0.0.1:9/upload"));
  r->setPACurl(QUrl::fromLocalFile(direct));
  run(owner, r);
  ASSERT_EQ(owner.failed, 1);
  EXPECT_TRUE(owner.lastError->localizedDescription().startsWith("Could not connect to 127.0.0.1"));
  // A DIRECT answer records no script failure.
  EXPECT_FALSE(owner.lastError->userInfo().contains(kProxyScriptFailureKey));
}

TEST_F(HRProxyTest, AHealthyScriptFileIsReadBesideReadsThatNeverEnd) {
  // Four reads of script files that never end, under way for other
  // requests (with the longest deadline a script may have).
  HangingScriptFiles hanging(ProxyChoice::kMaxScriptThreads);
  ASSERT_TRUE(hanging.ready());
  std::atomic<int> hungAnswered{0};
  std::vector<std::shared_ptr<ProxyChoice>> hung;
  for (int i = 0; i < ProxyChoice::kMaxScriptThreads; ++i)
    hung.push_back(ProxyChoice::askScript(hanging.url(i), QUrl("http://far.example/"),
                                          ProxyChoice::kMaxScriptFetchSeconds,
                                          [&hungAnswered](const ProxyChoice::Answer&) { ++hungAnswered; }));
  // All readers are busy before the healthy request starts.
  ASSERT_TRUE(waitUntil([] { return scriptReadersLeft() == ProxyChoice::kMaxScriptThreads; }));
  ForwardProxy proxy(false);
  const QString healthy = freshDir("pac-healthy") + "/proxy.pac";
  QFile f(healthy);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("function FindProxyForURL(url, host) { return 'PROXY 127.0.0.1:" + QByteArray::number(proxy.port()) + "'; }\n");
  f.close();
  RecordingOwner owner;
  auto r = HRHTTPRequest::requestWithURL(QUrl(SharingServer::shared().url("/via-proxy")));
  r->setPACurl(QUrl::fromLocalFile(healthy));
  // The healthy file is still read and its proxy used while every reader is taken.
  run(owner, r);
  ASSERT_EQ(owner.finished, 1);
  EXPECT_EQ(r->responseString(), "via proxy " + SharingServer::shared().url("/via-proxy"));
  // Those reads are still under way; given up, their readers end.
  EXPECT_EQ(hungAnswered.load(), 0);
  // Cancelling each hung choice lets its reader end, and the count of readers drops to zero.
  for (auto& choice : hung) choice->cancel();
  EXPECT_TRUE(waitUntil([] { return scriptReadersLeft() == 0; }));
}

}  // namespace
