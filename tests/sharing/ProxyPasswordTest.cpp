// A proxy that asks for a password is answered, on both HTTP roads (the video
// site's fetcher; the request library as the social network's upload uses
// it, with no credentials or proxy of its own), with the password the
// person's settings keep for it: the proxy URL's in the environment, or
// GNOME's http proxy keys. It reaches that proxy alone: never the server,
// never a proxy a script named. Where none is given, or the proxy refuses it,
// the words name the proxy and where its password goes.

#include "GnomeProxySettingsForTest.h"
#include "SharingTestSupport.h"

#include "gdata/httpfetcher/HFHTTPFetcher.h"
#include "sharing/SharingConstants.h"

#include <gtest/gtest.h>

#include <QFile>

#include <functional>

using namespace tessaly;
using namespace tessaly::test;

namespace {

const QString kFarAddress = QStringLiteral("http://only-the-proxy.invalid/feed");

enum class Road { Fetcher, Request };

struct Outcome {
  bool done = false;
  QByteArray data;
  ErrorPtr error;
};

Outcome go(Road road, const QString& url) {
  Outcome out;
  if (road == Road::Fetcher) {
    auto f = HFHTTPFetcher::fetcherWithURLString(url);
    EXPECT_TRUE(f->beginFetchWithCompletionHandler([&out](const QByteArray& data, const ErrorPtr& error) {
      out.done = true;
      out.data = data;
      out.error = error;
    }));
    EXPECT_TRUE(waitUntil([&] { return out.done; })) << "no end to the fetch of " << url.toStdString();
    return out;
  }
  RecordingOwner owner;
  auto r = HRHTTPRequest::requestWithURL(QUrl(url));
  r->setDelegate(&owner);
  r->startAsynchronous();
  EXPECT_TRUE(owner.waitForEnd()) << "no end to the request for " << url.toStdString();
  out.done = true;
  out.data = r->responseData();
  out.error = owner.failed ? owner.lastError : nullptr;
  return out;
}

class ProxyPasswordTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { clearProxyEnvironment(); }
  void SetUp() override { HRHTTPRequest::clearSession(); }
  void TearDown() override {
    clearProxyEnvironment();
    clearGnomeProxySettings();
    unsetenv("XDG_CURRENT_DESKTOP");
    QFile::remove(kioslaverc());
  }
  static QString kioslaverc() { return QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")) + "/kioslaverc"; }
};

TEST_F(ProxyPasswordTest, TheSettingsPasswordReachesThatProxyAloneOnBothRoads) {
  // The proxy's user and password hold characters a URL must percent-encode.
  const ProxyPassword password{"ann@corp", "p@ss:w/rd %", false};
  const QString encoded = "ann%40corp:p%40ss%3Aw%2Frd%20%25";
  enum class Expect { Through, NoneGiven, Refused };
  struct Source {
    const char* what;
    bool digest;
    // Sets the person's settings up for a proxy at `address` (host:port).
    std::function<void(const QString& address)> settle;
    Expect expect;
  };
  auto gnomeManual = [&](const QString& address, const QString& user, const QString& pw) {
    GnomeProxySettings s;
    s.mode = "manual";
    s.http = {"127.0.0.1", address.section(':', 1).toInt()};
    s.useAuthentication = true;
    s.authenticationUser = user;
    s.authenticationPassword = pw;
    return s;
  };
  const QList<Source> sources = {
      {"the environment's user:password, percent-encoded", false,
       [&](const QString& address) { setenv("http_proxy", qPrintable("http://" + encoded + "@" + address), 1); },
       Expect::Through},
      {"the environment's, to a Digest proxy", true,
       [&](const QString& address) { setenv("http_proxy", qPrintable("http://" + encoded + "@" + address), 1); },
       Expect::Through},
      {"GNOME's keys", false,
       [&](const QString& address) {
         ASSERT_TRUE(useGnomeProxySettings(gnomeManual(address, "ann@corp", "p@ss:w/rd %")))
             << "GNOME's proxy schema (gsettings-desktop-schemas) is not installed";
       },
       Expect::Through},
      {"none given (KDE keeps it in its wallet)", false,
       [&](const QString& address) {
         QFile rc(kioslaverc());
         ASSERT_TRUE(rc.open(QIODevice::WriteOnly | QIODevice::Truncate));
         rc.write("[Proxy Settings]\nProxyType=1\nhttpProxy=http://127.0.0.1 " + address.section(':', 1).toUtf8() + "\n");
         rc.close();
         setenv("XDG_CURRENT_DESKTOP", "KDE", 1);
       },
       Expect::NoneGiven},
      {"refused", false,
       [&](const QString& address) { setenv("http_proxy", qPrintable("http://ann%40corp:wrong@" + address), 1); },
       Expect::Refused},
      {"GNOME's refused", false,
       [&](const QString& address) { ASSERT_TRUE(useGnomeProxySettings(gnomeManual(address, "ann@corp", "wrong"))); },
       Expect::Refused},
  };
  for (const Road road : {Road::Fetcher, Road::Request}) {
    for (const Source& source : sources) {
      SCOPED_TRACE(std::string(road == Road::Fetcher ? "the video site's fetcher: " : "the request library: ") +
                   source.what);
      ProxyPassword asked = password;
      asked.digest = source.digest;
      ForwardProxy proxy(asked);
      const QString address = QStringLiteral("127.0.0.1:%1").arg(proxy.port());
      source.settle(address);
      HRHTTPRequest::clearSession();
      const Outcome out = go(road, kFarAddress);
      EXPECT_EQ(proxy.leaks(), 0) << "the password went in a field the proxy passes on to the server";
      if (source.expect == Expect::Through) {
        EXPECT_FALSE(out.error) << out.error->localizedDescription().toStdString();
        EXPECT_EQ(out.data, "via proxy " + kFarAddress.toUtf8());
        EXPECT_EQ(proxy.accepted(), 1);
      } else {
        ASSERT_TRUE(out.error);
        EXPECT_EQ(proxy.accepted(), 0);
        const QString words = out.error->localizedDescription();
        EXPECT_TRUE(words.contains("The proxy " + address)) << words.toStdString();
        EXPECT_TRUE(words.contains("http_proxy") && words.contains("http://user:password@" + address) &&
                    words.contains("the desktop's proxy settings"))
            << words.toStdString();
        EXPECT_EQ(words.contains("refused"), source.expect == Expect::Refused) << words.toStdString();
        if (road == Road::Fetcher) {
          EXPECT_EQ(out.error->code(), kHFHTTPFetcherErrorAuthenticationChallengeFailed);
        } else {
          EXPECT_EQ(out.error->code(), HRAuthenticationErrorType);
        }
      }
      TearDown();
    }
  }
}

TEST_F(ProxyPasswordTest, NeitherTheServerNorAProxyAScriptNamesGetsIt) {
  // The server, reached direct (no_proxy names it): what it was sent.
  LoopbackServer server;
  std::mutex mutex;
  std::string seen;
  server.server().Get("/direct", [&](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mutex);
    for (const auto& [name, value] : req.headers) seen += name + ": " + value + "\n";
    res.set_content("direct", "text/plain");
  });
  server.start();
  ASSERT_TRUE(waitUntil([&] { return server.server().is_running(); }));
  ProxyPassword asked{"ann", "s3cret-pw", false};
  const QString basic = QByteArray("ann:s3cret-pw").toBase64();

  for (const Road road : {Road::Fetcher, Road::Request}) {
    SCOPED_TRACE(road == Road::Fetcher ? "the video site's fetcher" : "the request library");
    ForwardProxy proxy(asked);
    setenv("http_proxy", qPrintable(QString("http://ann:s3cret-pw@127.0.0.1:%1").arg(proxy.port())), 1);
    setenv("no_proxy", "127.0.0.1", 1);
    const Outcome direct = go(road, server.url("/direct"));
    EXPECT_FALSE(direct.error);
    EXPECT_EQ(direct.data, "direct");
    {
      std::lock_guard lock(mutex);
      EXPECT_FALSE(QString::fromStdString(seen).contains("s3cret-pw") || QString::fromStdString(seen).contains(basic))
          << seen;
      EXPECT_NE(seen, "");
      seen.clear();
    }
    TearDown();

    // GNOME runs a proxy script naming the same proxy; its http keys keep a
    // password for that host and port. A script's proxy is not the one the
    // person gave a password for: none goes to it.
    const QString script = test::freshDir("proxy-password-pac") + "/proxy.pac";
    {
      QFile f(script);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
      f.write(QString("function FindProxyForURL(url, host) { return 'PROXY 127.0.0.1:%1'; }\n").arg(proxy.port()).toUtf8());
    }
    GnomeProxySettings s;
    s.mode = "auto";
    s.autoconfigURL = QUrl::fromLocalFile(script).toString();
    s.http = {"127.0.0.1", proxy.port()};
    s.useAuthentication = true;
    s.authenticationUser = "ann";
    s.authenticationPassword = "s3cret-pw";
    ASSERT_TRUE(useGnomeProxySettings(s));
    const Outcome scripted = go(road, kFarAddress);
    ASSERT_TRUE(scripted.error);
    EXPECT_TRUE(scripted.error->localizedDescription().contains(QString("The proxy 127.0.0.1:%1 asks").arg(proxy.port())))
        << scripted.error->localizedDescription().toStdString();
    EXPECT_EQ(proxy.accepted(), 0);
    EXPECT_EQ(proxy.leaks(), 0);
    EXPECT_GE(proxy.challenges(), 1);
    TearDown();
  }
}

TEST_F(ProxyPasswordTest, AnHttpsTunnelIsAnsweredAndTheServerBehindItSeesNoPassword) {
  // The video site and the social network are spoken to over https: the
  // password answers the proxy's challenge to the tunnel (Digest over
  // CONNECT here), and the server at the tunnel's end gets none of it.
  LoopbackServer secure(true);
  std::mutex mutex;
  std::string seen;
  secure.server().Get("/inside", [&](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mutex);
    for (const auto& [name, value] : req.headers) seen += name + ": " + value + "\n";
    res.set_content("tunnelled", "text/plain");
  });
  secure.start();
  ASSERT_TRUE(waitUntil([&] { return secure.server().is_running(); }));
  ProxyPassword asked{"ann", "s3cret-pw", true};
  for (const Road road : {Road::Fetcher, Road::Request}) {
    SCOPED_TRACE(road == Road::Fetcher ? "the video site's fetcher" : "the request library");
    ForwardProxy proxy(asked);
    setenv("https_proxy", qPrintable(QString("http://ann:s3cret-pw@127.0.0.1:%1").arg(proxy.port())), 1);
    if (road == Road::Request) {
      RecordingOwner owner;
      auto r = HRHTTPRequest::requestWithURL(QUrl(secure.url("/inside")));
      r->setValidatesSecureCertificate(false);  // the test server's own certificate, on loopback
      r->setDelegate(&owner);
      r->startAsynchronous();
      ASSERT_TRUE(owner.waitForEnd());
      ASSERT_EQ(owner.finished, 1) << owner.lastError->localizedDescription().toStdString();
      EXPECT_EQ(r->responseString(), "tunnelled");
      std::lock_guard lock(mutex);
      EXPECT_FALSE(QString::fromStdString(seen).contains("s3cret-pw")) << seen;
      EXPECT_NE(seen, "");
    } else {
      // The fetcher checks every certificate: the tunnel opens, the test
      // server's own certificate then ends the fetch.
      const Outcome out = go(road, secure.url("/inside"));
      ASSERT_TRUE(out.error);
      EXPECT_FALSE(out.error->localizedDescription().contains("The proxy")) << out.error->localizedDescription().toStdString();
    }
    EXPECT_EQ(proxy.accepted(), 1);
    EXPECT_EQ(proxy.targets(), QStringList({QString("CONNECT 127.0.0.1:%1").arg(secure.port())}));
    EXPECT_EQ(proxy.leaks(), 0);
    TearDown();
  }
}

}  // namespace
