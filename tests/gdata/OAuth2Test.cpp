// OAuth 2.0: the token exchange and refresh against a loopback token
// endpoint, request signing, the persistence string, a scripted browser
// sign-in through the loopback redirect, and the keychain item (needs the
// Secret Service: scripts/test runs an unlocked gnome-keyring).

#include "FetcherTestSupport.h"
#include "LockedKeyring.h"
#include "LoopbackServer.h"
#include "NetworkQuiet.h"
#include "TestSupport.h"

#include "gdata/networking/GDataServiceSettings.h"
#include "gdata/httpfetcher/HFFetcherConstants.h"
#include "gdata/oauth2/HFOAuth2Authentication.h"
#include "gdata/oauth2/HFOAuth2FailureText.h"
#include "gdata/oauth2/HFOAuth2LoopbackRedirect.h"
#include "gdata/oauth2/HFOAuth2WindowController.h"
#include "platform/Dispatch.h"
#include "platform/UserDefaults.h"
#include "platform/secret/SecretStore.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCryptographicHash>
#include <QDir>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QUrlQuery>

#include <atomic>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace tessaly;
using tessaly::test::LoopbackServer;

namespace {

std::mutex stateMutex;
std::vector<httplib::Request> tokenRequests;
std::vector<httplib::Request> protectedRequests;
std::string tokenReply;           // body of the next token answers
std::string tokenContentType;
int tokenStatus = 200;
int tokenCounter = 0;

std::vector<httplib::Request> tokens() {
  std::lock_guard lock(stateMutex);
  return tokenRequests;
}

QVariantMap formOf(const httplib::Request& req) {
  return HFOAuth2Authentication::dictionaryWithResponseString(QString::fromStdString(req.body));
}

// Plays the browser coming back: one GET to the loopback redirect at `port`,
// from another thread while this one runs the listener's events; the page
// it shows goes to `page` when asked for. The answer's status, -1 for none.
int browserVisit(int port, const std::string& query, std::string* page = nullptr) {
  std::atomic<int> status{0};
  std::thread browser([&] {
    httplib::Client client("127.0.0.1", port);
    auto res = client.Get(("/?" + query).c_str());
    if (res && page) *page = res->body;
    status = res ? res->status : -1;
  });
  test::waitUntil([&] { return status.load() != 0; }, test::kHangGuardMs);
  browser.join();
  return status;
}

class OAuth2Test : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new LoopbackServer;
    auto& s = server_->server();
    s.Post("/token", [](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(stateMutex);
      tokenRequests.push_back(req);
      ++tokenCounter;
      res.status = tokenStatus;
      std::string body = tokenReply;
      const auto n = body.find("#N");
      if (n != std::string::npos) body.replace(n, 2, std::to_string(tokenCounter));
      res.set_content(body, tokenContentType.c_str());
    });
    s.Get("/userinfo", [](const httplib::Request& req, httplib::Response& res) {
      if (req.get_header_value("Authorization").rfind("Bearer ", 0) != 0) {
        res.status = 401;
        return;
      }
      res.set_content(R"({"email":"someone@example.com","verified_email":true})", "application/json");
    });
    s.Get("/protected", [](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(stateMutex);
      protectedRequests.push_back(req);
      if (req.get_header_value("Authorization") == "Bearer at-2") {
        res.set_content("ok", "text/plain");
      } else {
        res.status = 401;
      }
    });
    server_->start();
    test::waitUntil([] { return server_->server().is_running(); });

    GDataServiceSettings settings = GDataServiceSettings::shared();
    settings.authorizationURL = QUrl("https://accounts.example.test/o/oauth2/auth");
    settings.tokenURL = QUrl(server_->url("/token"));
    settings.userInfoURL = QUrl(server_->url("/userinfo"));
    settings.emailScope = "https://api.example.test/auth/userinfo.email";
    GDataServiceSettings::setShared(settings);
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    std::lock_guard lock(stateMutex);
    tokenRequests.clear();
    protectedRequests.clear();
    tokenReply = R"({"access_token":"at-#N","refresh_token":"rt-1","expires_in":3600,"token_type":"Bearer"})";
    tokenContentType = "application/json; charset=utf-8";
    tokenStatus = 200;
    tokenCounter = 0;
  }

  static HFOAuth2Authentication::Ptr newAuth() {
    return HFOAuth2Authentication::authenticationWithServiceProvider(
        kHFOAuth2ServiceProviderGoogle, QUrl(server_->url("/token")), "http://127.0.0.1:1/", "client-id", "client-secret");
  }

  static LoopbackServer* server_;
};
LoopbackServer* OAuth2Test::server_ = nullptr;

TEST_F(OAuth2Test, CodeExchangeFillsTheTokens) {
  auto auth = newAuth();
  auth->setCode("the-code");
  auth->setScope("scope-a scope-b");
  bool finished = false;
  ErrorPtr error;
  ASSERT_TRUE(auth->beginTokenFetch([&](HFOAuth2Authentication&, HFHTTPFetcher*, const ErrorPtr& e) {
    finished = true;
    error = e;
  }));
  ASSERT_TRUE(test::waitUntil([&] { return finished; }));
  EXPECT_FALSE(error);
  EXPECT_EQ(auth->accessToken(), "at-1");
  EXPECT_EQ(auth->refreshToken(), "rt-1");
  EXPECT_EQ(auth->tokenType(), "Bearer");
  const qint64 remaining = QDateTime::currentDateTimeUtc().secsTo(auth->expirationDate());
  EXPECT_GT(remaining, 3500);
  EXPECT_LE(remaining, 3600);
  EXPECT_FALSE(auth->shouldRefreshAccessToken());

  const auto seen = tokens();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].get_header_value("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(seen[0].get_header_value("User-Agent").rfind("hf-oauth2", 0), 0u);
  EXPECT_EQ(seen[0].body,
            "client_id=client-id&client_secret=client-secret&code=the-code&grant_type=authorization_code&"
            "redirect_uri=http%3A%2F%2F127.0.0.1%3A1%2F&scope=scope-a%20scope-b");
  EXPECT_FALSE(auth->description().contains("at-1"));
  EXPECT_FALSE(auth->description().contains("rt-1"));

  // An answer that is not JSON is read as form text.
  tokenReply = "access_token=form-token&expires_in=10";
  tokenContentType = "text/plain";
  finished = false;
  ASSERT_TRUE(auth->beginTokenFetch([&](HFOAuth2Authentication&, HFHTTPFetcher*, const ErrorPtr&) { finished = true; }));
  ASSERT_TRUE(test::waitUntil([&] { return finished; }));
  EXPECT_EQ(auth->accessToken(), "form-token");
  EXPECT_EQ(formOf(tokens().back()).value("grant_type"), "refresh_token");  // a refresh token is there now
  EXPECT_TRUE(auth->shouldRefreshAccessToken());  // 10 s left is within the minute of slack

  // Neither code nor refresh token: nothing to ask.
  EXPECT_FALSE(HFOAuth2Authentication::create()->beginTokenFetch(nullptr));
}

TEST_F(OAuth2Test, RequestsArrivingDuringARefreshWaitForOneTokenRequest) {
  auto auth = newAuth();
  auth->setRefreshToken("rt-1");
  ASSERT_TRUE(auth->canAuthorize());
  ASSERT_TRUE(auth->shouldRefreshAccessToken());
  std::vector<std::pair<int, QString>> order;
  auto a = HFURLRequest::requestWithURL(QUrl("https://api.example.test/a"));
  auto b = HFURLRequest::requestWithURL(QUrl("https://api.example.test/b"));
  auth->authorizeRequest(a, [&](const ErrorPtr& e) { order.emplace_back(1, e ? QString::number(e->code()) : QString()); });
  auth->authorizeRequest(b, [&](const ErrorPtr& e) { order.emplace_back(2, e ? QString::number(e->code()) : QString()); });
  EXPECT_TRUE(auth->isAuthorizingRequest(a.get()));
  EXPECT_TRUE(auth->isAuthorizingRequest(b.get()));
  ASSERT_TRUE(test::waitUntil([&] { return order.size() == 2; }));
  EXPECT_EQ(order, (std::vector<std::pair<int, QString>>{{1, QString()}, {2, QString()}}));
  EXPECT_EQ(tokens().size(), 1u);
  EXPECT_EQ(a->valueForHTTPHeaderField("Authorization"), "Bearer at-1");
  EXPECT_EQ(b->valueForHTTPHeaderField("Authorization"), "Bearer at-1");
  EXPECT_TRUE(auth->isAuthorizedRequest(*a));
}

TEST_F(OAuth2Test, FailuresOfAuthorization) {
  // Not https.
  auto auth = newAuth();
  auth->setAccessToken("at");
  ErrorPtr error;
  bool called = false;
  auth->authorizeRequest(HFURLRequest::requestWithURL(QUrl("http://api.example.test/")), [&](const ErrorPtr& e) {
    called = true;
    error = e;
  });
  ASSERT_TRUE(called);  // answered at once, on this thread
  ASSERT_TRUE(error);
  EXPECT_EQ(error->domain(), kHFOAuth2ErrorDomain);
  EXPECT_EQ(error->code(), kHFOAuth2ErrorUnauthorizableRequest);

  // No token at all.
  auto empty = newAuth();
  called = false;
  empty->authorizeRequest(HFURLRequest::requestWithURL(QUrl("https://api.example.test/")), [&](const ErrorPtr& e) {
    called = true;
    error = e;
  });
  ASSERT_TRUE(called);
  EXPECT_EQ(error->code(), kHFOAuth2ErrorAuthorizationFailed);
  EXPECT_EQ(error->userInfo().value(kHFOAuth2ErrorRequestKey).toUrl(), QUrl("https://api.example.test/"));

  // An access token without a refresh token is used even after it expired.
  auto expired = newAuth();
  expired->setAccessToken("old");
  expired->setExpirationDate(QDateTime::currentDateTimeUtc().addSecs(-100));
  EXPECT_FALSE(expired->shouldRefreshAccessToken());
  auto request = HFURLRequest::requestWithURL(QUrl("https://api.example.test/"));
  EXPECT_TRUE(expired->authorizeRequest(request));
  EXPECT_EQ(request->valueForHTTPHeaderField("Authorization"), "Bearer old");

  // A refused refresh fails the waiting request with the provider's JSON.
  tokenStatus = 400;
  tokenReply = R"({"error":"invalid_grant"})";
  auto refused = newAuth();
  refused->setRefreshToken("revoked");
  called = false;
  refused->authorizeRequest(HFURLRequest::requestWithURL(QUrl("https://api.example.test/")), [&](const ErrorPtr& e) {
    called = true;
    error = e;
  });
  ASSERT_TRUE(test::waitUntil([&] { return called; }));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->domain(), kHFHTTPFetcherStatusDomain);
  EXPECT_EQ(error->code(), 400);
  EXPECT_EQ(error->userInfo().value(kHFOAuth2ErrorJSONKey).toMap().value("error"), "invalid_grant");
  EXPECT_EQ(refused->refreshToken(), "revoked");  // tokens stay
}

TEST_F(OAuth2Test, PersistenceStringAndResponseKeys) {
  auto auth = newAuth();
  auth->setKeysForResponseDictionary({{"access_token", "a t"}, {"refresh_token", "r&t"}, {"email", "me@example.com"},
                                      {"isVerified", "1"}});
  const QString persisted = auth->persistenceResponseString();
  EXPECT_EQ(persisted, "email=me%40example.com&isVerified=1&refresh_token=r%26t&serviceProvider=Google");

  auto restored = HFOAuth2Authentication::create();
  restored->setKeysForPersistenceResponseString("refresh_token=r%26t&serviceProvider=Google&email=me%40example.com");
  EXPECT_TRUE(restored->canAuthorize());
  EXPECT_TRUE(restored->shouldRefreshAccessToken());
  EXPECT_EQ(restored->refreshToken(), "r&t");
  EXPECT_EQ(restored->userEmail(), "me@example.com");

  // A new access token without "expires_in" leaves no expiry: refresh next time.
  auth->setExpiresIn(3600);
  auth->setKeysForResponseDictionary({{"access_token", "new"}});
  EXPECT_FALSE(auth->expirationDate().isValid());
  EXPECT_TRUE(auth->shouldRefreshAccessToken());

  EXPECT_EQ(HFOAuth2Authentication::dictionaryWithResponseString("a=1&b&c=x%20y&a=2"),
            (QVariantMap{{"a", "2"}, {"b", ""}, {"c", "x y"}}));
  EXPECT_EQ(HFOAuth2Authentication::encodedOAuthValueForString("!*'();:@&=+$,/?%#[] é"),
            "%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D%20%C3%A9");
  EXPECT_EQ(HFOAuth2Authentication::encodedQueryParametersForDictionary({}), "");
  EXPECT_EQ(HFOAuth2Authentication::scopeWithStrings({"a", "b"}), "a b");

  EXPECT_TRUE(auth->primeForRefresh());
  EXPECT_TRUE(auth->accessToken().isEmpty());
  auth->reset();
  EXPECT_FALSE(auth->canAuthorize());
}

TEST_F(OAuth2Test, FetcherRefreshesAfterA401AndRetriesWithTheNewToken) {
  auto auth = newAuth();
  auth->setShouldAuthorizeAllRequests(true);  // the loopback server speaks http
  auth->setRefreshToken("rt-1");
  auth->setAccessToken("stale");
  auth->setExpiresIn(3600);
  tokenReply = R"({"access_token":"at-2","expires_in":3600})";
  test::FetchResult r;
  auto fetcher = HFHTTPFetcher::fetcherWithURLString(server_->url("/protected"));
  fetcher->setAuthorizer(auth);
  ASSERT_TRUE(fetcher->beginFetchWithCompletionHandler(test::collect(r)));
  ASSERT_TRUE(test::waitUntil([&] { return r.done; }));
  EXPECT_FALSE(r.error);
  EXPECT_EQ(r.data, "ok");
  std::lock_guard lock(stateMutex);
  ASSERT_EQ(protectedRequests.size(), 2u);
  EXPECT_EQ(protectedRequests[0].get_header_value("Authorization"), "Bearer stale");
  EXPECT_EQ(protectedRequests[1].get_header_value("Authorization"), "Bearer at-2");
  EXPECT_EQ(tokenRequests.size(), 1u);
}

// ---- the loopback listener

namespace {

int openDescriptors() {
  return int(QDir("/proc/self/fd").entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size());
}

// Another local program's connection to the listener: it sends its bytes,
// then, when trickling, one byte more at every look, and notes when the
// listener has ended it.
struct Peer {
  int fd = -1;
  QByteArray toSend;
  bool trickle = false;
  qsizetype sent = 0;
  bool closed = false;
};

Peer connectPeer(quint16 port, QByteArray bytes, bool trickle) {
  Peer peer{::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0), std::move(bytes), trickle};
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Non-blocking: a crowd of connections may wait in the listen queue.
  const int r = ::connect(peer.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  EXPECT_TRUE(r == 0 || errno == EINPROGRESS) << std::strerror(errno);
  return peer;
}

// One look at every peer still open: what it can send goes out, and an end
// (the listener closed or refused it) is noted and its descriptor closed.
int look(std::vector<Peer>& peers) {
  int open = 0;
  for (Peer& peer : peers) {
    if (peer.closed) continue;
    pollfd p{peer.fd, POLLIN | POLLOUT, 0};
    if (::poll(&p, 1, 0) > 0) {
      if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
        char scratch[4096];
        const ssize_t n = ::recv(peer.fd, scratch, sizeof scratch, 0);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
          ::close(peer.fd);
          peer.closed = true;
          continue;
        }
      }
      if (p.revents & POLLOUT) {
        if (peer.toSend.isEmpty() && peer.trickle) peer.toSend = "a";
        const ssize_t n = ::send(peer.fd, peer.toSend.constData(), size_t(peer.toSend.size()), MSG_NOSIGNAL);
        if (n > 0) {
          peer.toSend.remove(0, n);
          peer.sent += n;
        }
      }
    }
    ++open;
  }
  return open;
}

}  // namespace

// Other programs of the machine connect to the listener and send nothing, a
// byte now and then, or more than a head: the listener holds only a few at
// once, ends each at its deadline (however it trickles) or at the head's
// size, and the browser's redirect still gets its page.
TEST(LoopbackRedirectTest, JunkConnectionsCostABoundedAmountAndTheRedirectStillWorks) {
  using Listener = HFOAuth2LoopbackRedirect;
  constexpr auto kLong = std::chrono::milliseconds(3 * test::kHangGuardMs);
  constexpr auto kShort = std::chrono::milliseconds(200);
  const QByteArray slowHead = "GET /?code=c&state=s1 HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";
  struct Case {
    const char* name;
    int peers;
    QByteArray bytes;
    bool trickle;
    std::chrono::milliseconds deadline;
    bool endedByListener;  // else they stay open, the redirect comes meanwhile
  };
  const Case cases[] = {
      {"idle, far past the limit", 200, {}, false, kShort, true},
      {"idle, below the limit", Listener::kMaxConnections - 1, {}, false, kLong, false},
      {"trickling a byte at a time", Listener::kMaxConnections + 2, slowHead, true, kShort, true},
      // Only the size can end these before the hang guard.
      {"a head past the limit", 3, "GET /?" + QByteArray(Listener::kMaxRequestHead + 4096, 'a'), false, kLong, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int handled = 0;
    auto listener = std::make_unique<Listener>([&handled](const QUrlQuery& query) {
      ++handled;
      const bool ours = query.queryItemValue("state") == "s1" && !query.queryItemValue("code").isEmpty();
      return Listener::Reply{ours ? 200 : 400, ours ? "received" : "unexpected"};
    });
    listener->setHeadDeadline(c.deadline);
    ASSERT_TRUE(listener->listen());
    const quint16 port = QUrl(listener->redirectURI()).port();
    const int before = openDescriptors();

    std::vector<Peer> peers;
    // The listener's own descriptors, at their most while the peers are served.
    int most = 0;
    auto looked = [&](auto done) {
      return test::waitUntil([&] {
        const int open = look(peers);
        most = std::max(most, openDescriptors() - open);
        return done(open);
      });
    };
    // In batches the listen queue holds: a connection the full queue drops
    // looks established to its peer, which would then wait for nothing.
    while (int(peers.size()) < c.peers) {
      for (int i = 0; i < 20 && int(peers.size()) < c.peers; ++i) peers.push_back(connectPeer(port, c.bytes, c.trickle));
      ASSERT_TRUE(looked([](int open) { return open <= Listener::kMaxConnections; }));
    }
    if (c.endedByListener) {
      ASSERT_TRUE(looked([](int open) { return open == 0; }));
      EXPECT_EQ(listener->connectionCount(), 0);
      // Ended by the deadline, not by the head's size.
      if (c.trickle) {
        for (const Peer& peer : peers) EXPECT_LT(peer.sent, Listener::kMaxRequestHead);
      }
    } else {
      ASSERT_TRUE(looked([&](int) { return listener->connectionCount() == c.peers; }));
    }
    EXPECT_LE(most, before + Listener::kMaxConnections + 2);
    EXPECT_EQ(handled, 0);

    std::string page;
    EXPECT_EQ(browserVisit(port, "state=s1&code=the-code", &page), 200);
    EXPECT_EQ(page, "received");
    EXPECT_EQ(handled, 1);

    // Gone with the listener: its connections and its port.
    listener.reset();
    ASSERT_TRUE(looked([](int open) { return open == 0; }));
    EXPECT_LE(openDescriptors(), before);
  }
}

// The request head as the listener reads it, alone: what is answered, and
// the query handed on.
TEST(LoopbackRedirectTest, ReadsTheRequestHead) {
  using Kind = HFOAuth2LoopbackRedirect::Request::Kind;
  struct Case {
    QByteArray received;
    Kind kind;
    const char* code;
  };
  const Case cases[] = {
      {"GET /?code=a%2Fb&state=s HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", Kind::Redirect, "a/b"},
      {"GET /?code=c HTTP/1.1\r\n\r\nbody that is never read", Kind::Redirect, "c"},
      {"GET /?code=c HTTP/1.1\r\nHost: 127.0.0.1\r\n", Kind::Incomplete, ""},
      {"POST /?code=c HTTP/1.1\r\n\r\n", Kind::NotGet, ""},
      {"GET /favicon.ico HTTP/1.1\r\n\r\n", Kind::NotRoot, ""},
      {"GET /?code=c HTTP/2\r\n\r\n", Kind::Bad, ""},
      {"GET  /?code=c HTTP/1.1\r\n\r\n", Kind::Bad, ""},
      {QByteArray(HFOAuth2LoopbackRedirect::kMaxRequestHead, 'a'), Kind::Incomplete, ""},
      {QByteArray(HFOAuth2LoopbackRedirect::kMaxRequestHead + 1, 'a'), Kind::Bad, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.received.left(40).toStdString());
    const auto request = HFOAuth2LoopbackRedirect::readRequestHead(c.received);
    EXPECT_EQ(request.kind, c.kind);
    EXPECT_EQ(request.query.queryItemValue("code", QUrl::FullyDecoded), QLatin1String(c.code));
  }
}

// ---- the sign-in

class SignInTest : public OAuth2Test {
 protected:
  void SetUp() override {
    OAuth2Test::SetUp();
    // A sign-in saves its tokens on the keychain queue after it ends: an
    // earlier test's save still queued would land in the middle of this one.
    std::promise<void> drained;
    HFOAuth2WindowController::onKeychainQueue([&drained] { drained.set_value(); });
    drained.get_future().wait();
    HFOAuth2WindowController::removeAuthFromKeychainForName(kItem);
    UserDefaults::standard().removeObjectForKey(HFOAuth2WindowController::prefsKeyForName(kItem));
  }

  // Starts a sign-in whose "browser" only records the page it was asked to open.
  HFOAuth2WindowController::Ptr start(bool browserWorks = true, QWidget* parent = nullptr,
                                      std::chrono::milliseconds answerWait = HFOAuth2WindowController::kAnswerWait) {
    auto controller = HFOAuth2WindowController::controllerWithScope("https://api.example.test/feeds/", "client-id",
                                                                    "client-secret", kItem);
    controller->setAnswerWait(answerWait);
    controller->authentication()->setShouldAuthorizeAllRequests(true);  // user info over loopback http
    controller->setBrowserOpener([this, browserWorks](const QUrl& url) {
      opened.push_back(url);
      return browserWorks;
    });
    controller->signInSheetModalForWindow(parent, [this](const HFOAuth2Authentication::Ptr& auth, const ErrorPtr& e) {
      ++finishes;
      result = auth;
      error = e;
    });
    return controller;
  }

  int visitRedirect(const QUrl& redirect, const std::string& query, std::string* page = nullptr) {
    return browserVisit(redirect.port(), query, page);
  }

  static QUrlQuery queryOf(const QUrl& url) { return QUrlQuery(url); }

  static inline const QString kItem = QStringLiteral("TessalyTestItem");
  std::vector<QUrl> opened;
  int finishes = 0;
  HFOAuth2Authentication::Ptr result;
  ErrorPtr error;
};

TEST_F(SignInTest, BrowserSignInEndsWithTokensInTheKeychain) {
  // The window never waits on the Secret Service: every call of the
  // sign-in comes from another thread.
  std::atomic<int> keychainCallsOnMain{0}, keychainCalls{0};
  SecretStore::setCallObserverForTesting([&] {
    ++keychainCalls;
    if (Dispatch::isMainThread()) ++keychainCallsOnMain;
  });
  auto controller = start();
  ASSERT_EQ(opened.size(), 1u);
  ASSERT_TRUE(controller->window());
  EXPECT_TRUE(controller->window()->isVisible());
  const QUrlQuery query = queryOf(opened[0]);
  EXPECT_EQ(opened[0].host(), "accounts.example.test");
  EXPECT_EQ(query.queryItemValue("response_type"), "code");
  EXPECT_EQ(query.queryItemValue("client_id"), "client-id");
  EXPECT_EQ(query.queryItemValue("code_challenge_method"), "S256");
  EXPECT_EQ(query.queryItemValue("scope", QUrl::FullyDecoded),
            "https://api.example.test/feeds/ https://api.example.test/auth/userinfo.email");
  const QUrl redirect(query.queryItemValue("redirect_uri", QUrl::FullyDecoded));
  EXPECT_EQ(redirect.host(), "127.0.0.1");
  EXPECT_EQ(redirect.path(), "/");
  const std::string state = query.queryItemValue("state").toStdString();
  EXPECT_GE(state.size(), 20u);

  // A request without our state is not the answer.
  std::string page;
  EXPECT_EQ(visitRedirect(redirect, "code=forged&state=wrong", &page), 400);
  EXPECT_NE(page.find("not expected"), std::string::npos) << page;
  EXPECT_EQ(finishes, 0);

  // The browser's page comes before the code is exchanged: it sends the
  // person back to the application and claims nothing.
  EXPECT_EQ(visitRedirect(redirect, "code=real-code&state=" + state, &page), 200);
  EXPECT_NE(page.find("Return to the application"), std::string::npos) << page;
  EXPECT_EQ(page.find("signed in."), std::string::npos) << page;
  ASSERT_TRUE(test::waitUntil([&] { return finishes > 0; }, test::kHangGuardMs));
  ASSERT_TRUE(test::waitForNetworkQuiet());
  EXPECT_EQ(finishes, 1);
  ASSERT_FALSE(error) << error->code();
  EXPECT_EQ(result->accessToken(), "at-1");
  EXPECT_EQ(result->userEmail(), "someone@example.com");
  EXPECT_EQ(result->userEmailIsVerified(), "1");
  EXPECT_FALSE(controller->isWindowShown());

  // The code went with the verifier whose hash the browser carried.
  const auto seen = tokens();
  ASSERT_EQ(seen.size(), 1u);
  const QVariantMap form = formOf(seen[0]);
  EXPECT_EQ(form.value("code"), "real-code");
  EXPECT_EQ(form.value("redirect_uri"), redirect.toString());
  const QByteArray verifier = form.value("code_verifier").toString().toLatin1();
  EXPECT_EQ(QCryptographicHash::hash(verifier, QCryptographicHash::Sha256)
                .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals),
            query.queryItemValue("code_challenge").toLatin1());

  // Stored (on the keychain's queue), and readable again while the user
  // default says so.
  ASSERT_TRUE(test::waitUntil([&] { return UserDefaults::standard().boolForKey("OAuth2: " + kItem); }, test::kHangGuardMs));
  HFOAuth2Authentication::Ptr restored;
  HFOAuth2WindowController::authForGoogleFromKeychainForNameAsync(
      kItem, "client-id", "client-secret", [&](const HFOAuth2Authentication::Ptr& auth) { restored = auth; });
  ASSERT_TRUE(test::waitUntil([&] { return restored != nullptr; }, test::kHangGuardMs));
  EXPECT_EQ(restored->refreshToken(), "rt-1");
  EXPECT_TRUE(restored->accessToken().isEmpty());
  EXPECT_TRUE(restored->canAuthorize());
  SecretStore::setCallObserverForTesting({});
  EXPECT_GE(keychainCalls.load(), 2);
  EXPECT_EQ(keychainCallsOnMain.load(), 0);
  // The redirect no longer listens.
  EXPECT_EQ(visitRedirect(redirect, "code=again&state=" + state), -1);
}

TEST_F(SignInTest, EndingsOtherThanSuccess) {
  // The provider says no.
  {
    auto controller = start();
    const QUrlQuery query = queryOf(opened.back());
    const QUrl redirect(query.queryItemValue("redirect_uri", QUrl::FullyDecoded));
    std::string page;
    EXPECT_EQ(visitRedirect(redirect, "error=%3Cb%3Eaccess_denied&state=" + query.queryItemValue("state").toStdString(),
                            &page),
              200);
    // The page says what happened, with the provider's code as plain text.
    EXPECT_NE(page.find("The sign-in was refused"), std::string::npos) << page;
    EXPECT_NE(page.find("&lt;b&gt;access_denied"), std::string::npos) << page;
    EXPECT_EQ(page.find("<b>"), std::string::npos) << page;
    ASSERT_TRUE(test::waitUntil([&] { return finishes == 1; }));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), kHFOAuth2ErrorAuthorizationFailed);
    EXPECT_EQ(error->userInfo().value(kHFOAuth2ErrorMessageKey), "<b>access_denied");
  }
  // The user closes the window.
  {
    auto controller = start();
    controller->closeWindow();
    ASSERT_EQ(finishes, 2);
    EXPECT_EQ(error->code(), kHFOAuth2ErrorWindowClosed);
    controller->closeWindow();
    EXPECT_EQ(finishes, 2);
  }
  EXPECT_TRUE(tokens().empty());
}

// Where no browser starts, the window shows the page's address to open by
// hand, and the sign-in goes on: the loopback redirect answers a browser the
// person starts themselves.
TEST_F(SignInTest, WithoutABrowserTheAddressIsShownAndStillWorks) {
  auto controller = start(false);
  ASSERT_EQ(opened.size(), 1u);
  ASSERT_TRUE(controller->isWindowShown());
  ASSERT_TRUE(controller->addressField());
  EXPECT_FALSE(controller->addressField()->isHidden());
  EXPECT_TRUE(controller->addressField()->isReadOnly());
  const QUrl shown(controller->addressField()->text());
  EXPECT_EQ(shown, opened[0]);
  EXPECT_EQ(finishes, 0);
  // The window grew for the longer message: all of it shows, above the field.
  QLabel* message = controller->messageLabel();
  ASSERT_TRUE(message);
  EXPECT_TRUE(test::waitUntil([&] {
    return message->height() >= message->heightForWidth(message->width()) &&
           message->geometry().bottom() < controller->addressField()->geometry().top();
  }))
      << message->height() << " < " << message->heightForWidth(message->width());

  const QUrlQuery query = queryOf(shown);
  const QUrl redirect(query.queryItemValue("redirect_uri", QUrl::FullyDecoded));
  EXPECT_EQ(visitRedirect(redirect, "code=by-hand&state=" + query.queryItemValue("state").toStdString()), 200);
  ASSERT_TRUE(test::waitUntil([&] { return finishes == 1; }, test::kHangGuardMs));
  EXPECT_FALSE(error);
  EXPECT_EQ(result->accessToken(), "at-1");
}

// When the browser's answer does not come (it was never sent, or another
// program crowds the listener so that it cannot get through), the window
// says so and what to do, with the address to open by hand, without ending
// the sign-in: an answer that comes after still ends it with tokens.
TEST_F(SignInTest, WordsWhenTheAnswerDoesNotArrive) {
  using Listener = HFOAuth2LoopbackRedirect;
  // The crowd brings its words long before the usual wait has passed.
  constexpr auto kUsual = HFOAuth2WindowController::kAnswerWait;
  struct Case {
    const char* name;
    bool browserWorks;
    std::chrono::milliseconds answerWait;
    int crowd;  // idle connections another program holds
    const QString& words;
  };
  const Case cases[] = {
      {"the answer is late", true, std::chrono::milliseconds(1), 0, kHFOAuth2TextAnswerLate},
      {"no browser, then the answer is late", false, std::chrono::milliseconds(1), 0, kHFOAuth2TextAnswerLate},
      {"the listener is crowded", true, kUsual, Listener::kMaxConnections + 1, kHFOAuth2TextAnswerCrowded},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    opened.clear();
    finishes = 0;
    auto controller = start(c.browserWorks, nullptr, c.answerWait);
    ASSERT_EQ(opened.size(), 1u);
    const QUrlQuery query = queryOf(opened[0]);
    const QUrl redirect(query.queryItemValue("redirect_uri", QUrl::FullyDecoded));
    QLabel* message = controller->messageLabel();
    ASSERT_TRUE(message);
    // At first: what the window waits for, and the address only where no browser took it.
    EXPECT_EQ(message->text(), c.browserWorks ? kHFOAuth2TextWaiting : kHFOAuth2TextNoBrowser);
    EXPECT_EQ(controller->addressField()->isHidden(), c.browserWorks);

    std::vector<Peer> peers;
    for (int i = 0; i < c.crowd; ++i) peers.push_back(connectPeer(redirect.port(), {}, false));
    ASSERT_TRUE(test::waitUntil(
        [&] {
          look(peers);
          return message->text() == c.words;
        },
        test::kHangGuardMs))
        << message->text().toStdString();
    QLineEdit* address = controller->addressField();
    EXPECT_FALSE(address->isHidden());
    EXPECT_EQ(QUrl(address->text()), opened[0]);
    // All of it selected to copy, shown from its start.
    EXPECT_EQ(address->selectedText(), address->text());
    EXPECT_EQ(address->cursorPosition(), 0);
    EXPECT_TRUE(controller->isWindowShown());
    EXPECT_EQ(finishes, 0);
    // The window grew for the words: all of them show, above the address.
    EXPECT_TRUE(test::waitUntil([&] {
      return message->height() >= message->heightForWidth(message->width()) &&
             message->geometry().bottom() < controller->addressField()->geometry().top();
    }));

    // The other program lets go; the browser's answer then ends the sign-in
    // (turned away while the listener has not yet seen the places come free,
    // as a browser would be, it is sent again).
    for (Peer& peer : peers) {
      if (!peer.closed) ::close(peer.fd);
    }
    const std::string answer = "code=late&state=" + query.queryItemValue("state").toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return visitRedirect(redirect, answer) == 200; }, test::kHangGuardMs));
    ASSERT_TRUE(test::waitUntil([&] { return finishes == 1; }, test::kHangGuardMs));
    EXPECT_FALSE(error);
    EXPECT_FALSE(result->accessToken().isEmpty());
    EXPECT_FALSE(controller->isWindowShown());
  }
}

// The window opens centred over the window it belongs to, whole on the screen with
// its title bar, and stays there when it grows for the address to open by hand; a
// parent partly off the screen's corner does not take it off the screen.
TEST_F(SignInTest, OpensCentredOverItsWindowAndWholeOnTheScreen) {
  const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
  const QRect parents[] = {QRect(available.topLeft() + QPoint(100, 50), QSize(900, 600)),
                           QRect(available.topLeft() - QPoint(300, 200), QSize(600, 400))};
  for (const QRect& at : parents) {
    SCOPED_TRACE(at.x());
    QWidget parent;
    parent.setGeometry(at);
    parent.show();
    auto controller = start(false, &parent);
    QDialog* window = controller->window();
    ASSERT_TRUE(window && window->isVisible());
    ASSERT_FALSE(controller->addressField()->isHidden());
    const QRect frame = window->frameGeometry();
    const QRect over = parent.frameGeometry();
    EXPECT_TRUE(available.contains(frame)) << frame.x() << "," << frame.y();
    if (available.contains(over)) {
      EXPECT_LE((frame.center() - over.center()).manhattanLength(), 2) << frame.x() << "," << frame.y();
    }
    controller->closeWindow();
    EXPECT_EQ(finishes, 1);
    finishes = 0;
  }
}

// The words a sign-in failure is told in; a refused client says so.
TEST(SignInFailureTextTest, NamesTheFailureAndARefusedClient) {
  struct Case {
    const char* name;
    ErrorPtr error;
    bool refused;
    const char* contains;
  };
  auto withInfo = [](const QString& domain, int code, QVariantMap info) {
    return std::make_shared<const Error>(domain, code, info);
  };
  const Case cases[] = {
      {"no error", nullptr, false, "without an answer"},
      {"redirect refusal", withInfo(kHFOAuth2ErrorDomain, kHFOAuth2ErrorAuthorizationFailed,
                                    {{kHFOAuth2ErrorMessageKey, "unauthorized_client"}, {kLocalizedDescriptionKey, "The sign-in was refused"}}),
       true, "unauthorized_client"},
      {"token answer, retired client", withInfo(kHFHTTPFetcherStatusDomain, 401,
                                                {{kHFOAuth2ErrorJSONKey, QVariantMap{{"error", "deleted_client"},
                                                                                     {"error_description", "The OAuth client was deleted."}}}}),
       true, "deleted_client"},
      {"social service's invalid application", withInfo(kHFHTTPFetcherStatusDomain, 400,
                                                        {{kHFOAuth2ErrorJSONKey, QVariantMap{{"error", QVariantMap{{"message", "Invalid application ID"}, {"code", 101}}}}}}),
       true, "Invalid application ID"},
      {"person said no", withInfo(kHFOAuth2ErrorDomain, kHFOAuth2ErrorAuthorizationFailed,
                                  {{kHFOAuth2ErrorMessageKey, "access_denied"}, {kLocalizedDescriptionKey, "The sign-in was refused"}}),
       false, "access_denied"},
      {"server trouble", withInfo(kHFHTTPFetcherStatusDomain, 503, {}), false, "HTTP status 503"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(signInRefusedClient(c.error), c.refused);
    const QString text = signInFailureText(c.error);
    EXPECT_TRUE(text.contains(QLatin1String(c.contains))) << text.toStdString();
    EXPECT_EQ(text.contains("not registered"), c.refused) << text.toStdString();
  }
}

TEST_F(SignInTest, KeychainItemOperations) {
  auto auth = newAuth();
  EXPECT_FALSE(HFOAuth2WindowController::saveAuthToKeychainForName(kItem, auth));  // nothing to save
  auth->setRefreshToken("saved-rt");
  auth->setUserEmail("me@example.com");
  ASSERT_TRUE(HFOAuth2WindowController::saveAuthToKeychainForName(kItem, auth));
  EXPECT_EQ(SecretStore::lookup(kHFOAuth2KeychainSchema, {{"service", kItem}, {"account", "OAuth"}}).value_or(""),
            "email=me%40example.com&refresh_token=saved-rt&serviceProvider=Google");

  auto read = newAuth();
  read->setAccessToken("old");
  EXPECT_TRUE(HFOAuth2WindowController::authorizeFromKeychainForName(kItem, read));
  EXPECT_EQ(read->refreshToken(), "saved-rt");
  EXPECT_TRUE(read->accessToken().isEmpty());

  // The user default gates reading.
  UserDefaults::standard().removeObjectForKey("OAuth2: " + kItem);
  EXPECT_FALSE(HFOAuth2WindowController::authorizeFromKeychainForName(kItem, newAuth()));

  // Removing: the item goes, and so does the default.
  UserDefaults::standard().setObject("OAuth2: " + kItem, true);
  EXPECT_TRUE(HFOAuth2WindowController::removeAuthFromKeychainForName(kItem));
  EXPECT_FALSE(UserDefaults::standard().hasKey("OAuth2: " + kItem));
  EXPECT_FALSE(HFOAuth2WindowController::authForGoogleFromKeychainForName(kItem, "id", "secret")->canAuthorize());

  // Removing a name without an item answers YES and leaves a stale default.
  UserDefaults::standard().setObject("OAuth2: " + kItem, true);
  EXPECT_TRUE(HFOAuth2WindowController::removeAuthFromKeychainForName(kItem));
  EXPECT_TRUE(UserDefaults::standard().boolForKey("OAuth2: " + kItem));
}

// Signing out while the keyring is locked: the item cannot be removed (it
// is not unlocked for that), and the removal says so; the default that
// says an item is kept stays. Once unlocked, the same removal goes through.
TEST_F(SignInTest, ARemovalFromALockedKeyringAnswersNoAndKeepsTheDefault) {
  const QString key = "OAuth2: " + kItem;
  test::LockedKeyring keyring(kHFOAuth2KeychainSchema, {{"service", kItem}, {"account", "OAuth"}}, "refresh_token=rt");
  if (!keyring.ok()) GTEST_SKIP() << "no locked keyring can be made here: " << keyring.error().toStdString();
  UserDefaults::standard().setObject(key, true);
  QString error;
  EXPECT_FALSE(HFOAuth2WindowController::removeAuthFromKeychainForName(kItem, &error));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_TRUE(UserDefaults::standard().boolForKey(key));
  std::optional<bool> removed;
  QString why;
  HFOAuth2WindowController::removeAuthFromKeychainForNameAsync(kItem, [&](bool answer, const QString& text) {
    removed = answer;
    why = text;
  });
  ASSERT_TRUE(test::waitUntil([&] { return removed.has_value(); }, test::kHangGuardMs));
  EXPECT_FALSE(*removed);
  EXPECT_TRUE(why.contains("locked")) << why.toStdString();
  EXPECT_TRUE(UserDefaults::standard().boolForKey(key));

  ASSERT_TRUE(keyring.unlock());
  EXPECT_TRUE(HFOAuth2WindowController::removeAuthFromKeychainForName(kItem, &error)) << error.toStdString();
  EXPECT_FALSE(UserDefaults::standard().hasKey(key));
  EXPECT_EQ(SecretStore::contains(kHFOAuth2KeychainSchema, {{"service", kItem}, {"account", "OAuth"}}),
            std::optional<bool>(false));
}

TEST_F(SignInTest, SigningInWithTheBoxOffRemovesAnOlderItem) {
  auto old = newAuth();
  old->setRefreshToken("older");
  ASSERT_TRUE(HFOAuth2WindowController::saveAuthToKeychainForName(kItem, old));
  auto controller = start();
  controller->keychainCheckbox()->setChecked(false);
  const QUrlQuery query = queryOf(opened.back());
  const QUrl redirect(query.queryItemValue("redirect_uri", QUrl::FullyDecoded));
  EXPECT_EQ(visitRedirect(redirect, "code=c&state=" + query.queryItemValue("state").toStdString()), 200);
  ASSERT_TRUE(test::waitUntil([&] { return finishes == 1; }, test::kHangGuardMs));
  EXPECT_FALSE(error);
  // The removal runs on the keychain's queue.
  ASSERT_TRUE(test::waitUntil([&] { return !UserDefaults::standard().hasKey("OAuth2: " + kItem); }, test::kHangGuardMs));
  EXPECT_FALSE(SecretStore::lookup(kHFOAuth2KeychainSchema, {{"service", kItem}, {"account", "OAuth"}}));
}

}  // namespace
