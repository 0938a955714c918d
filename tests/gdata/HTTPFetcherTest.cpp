// The GData HTTP fetcher, its service, fetch history and cookie storage, and
// the ClientLogin fetcher, against a loopback server.

#include "FetcherTestSupport.h"
#include "LoopbackServer.h"
#include "NetworkQuiet.h"
#include "RawServer.h"
#include "TestSupport.h"

#include "gdata/httpfetcher/HFCookieStorage.h"
#include "gdata/httpfetcher/HFGatherInputStream.h"
#include "gdata/httpfetcher/HFHTTPFetchHistory.h"
#include "gdata/httpfetcher/HFHTTPFetcher.h"
#include "gdata/httpfetcher/HFHTTPFetcherService.h"
#include "gdata/networking/GDataAuthenticationFetcher.h"
#include "platform/NotificationCenter.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>

#include <zlib.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <condition_variable>
#include <map>
#include <mutex>

using namespace tessaly;
using tessaly::test::LoopbackServer;
using tessaly::test::RawConnection;
using tessaly::test::RawServer;

namespace {

// What the server saw, per path, in arrival order.
struct Hit {
  std::string method;
  std::string path;
  httplib::Headers headers;
  std::string body;
};

// Guards both hits and counters, because httplib runs the handlers on server threads while the
// test reads them on its own thread.
std::mutex hitsMutex;
std::vector<Hit> hits;

// Copies the whole request, body included, so a test can check it after httplib's request object
// is gone.
void record(const httplib::Request& req) {
  std::lock_guard lock(hitsMutex);
  hits.push_back({req.method, req.path, req.headers, req.body});
}

// httplib's path has no query string, so "/flaky?id=a" and "/flaky?id=b" are both counted under
// "/flaky".
std::vector<Hit> hitsFor(const std::string& path) {
  std::lock_guard lock(hitsMutex);
  std::vector<Hit> out;
  for (const auto& h : hits)
    if (h.path == path) out.push_back(h);
  return out;
}

// An absent header comes back as an empty string, which the tests compare against to mean "not
// sent".
std::string header(const Hit& hit, const char* name) {
  auto it = hit.headers.find(name);
  return it == hit.headers.end() ? std::string() : it->second;
}

// Per-key request counts, cleared in SetUp. bump returns the count after the increment, so the
// first call for a key gives 1.
std::map<std::string, int> counters;
int bump(const std::string& key) {
  std::lock_guard lock(hitsMutex);
  return ++counters[key];
}

// The latch of /slow: requests wait until released.
std::mutex slowMutex;
std::condition_variable slowCv;
// Permits for /slow: each increment lets exactly one waiting handler through, because each handler
// takes one.
int slowReleased = 0;

using Result = test::FetchResult;
using test::collect;
using test::CountingAuthorizer;

// All tests in the suite share one loopback server. SetUp clears what the handlers recorded and
// the cookies shared by all fetchers.
class HTTPFetcherTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new LoopbackServer;
    auto& s = server_->server();
    s.Get("/hello", [](const httplib::Request& req, httplib::Response& res) {
      record(req);
      // Gives the cookie tests exactly one stored cookie after a fetch of /hello.
      res.set_header("Set-Cookie", "session=abc; Path=/");
      res.set_content("hello", "text/plain");
    });
    s.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
      record(req);
      res.set_content(req.body, "text/plain");
    });
    s.Put("/echo", [](const httplib::Request& req, httplib::Response& res) {
      record(req);
      res.set_content(req.body, "text/plain");
    });
    // 503 twice for each "?id=", then 200.
    s.Get("/flaky", [](const httplib::Request& req, httplib::Response& res) {
      record(req);
      // The key includes the id, so each id starts its own count of two 503s. A test that reuses
      // an id within one test gets "ok" at once.
      if (bump("flaky" + req.get_param_value("id")) <= 2) {
        res.status = 503;
        res.set_content("busy", "text/plain");
      } else {
        res.set_content("ok", "text/plain");
      }
    });
    // 503 once for each "?id=", then the body back.
    s.Post("/flaky-echo", [](const httplib::Request& req, httplib::Response& res) {
      record(req);
      // One 503 forces the fetcher to send the same body a second time.
      if (bump("flaky-echo" + req.get_param_value("id")) <= 1) {
        res.status = 503;
        return;
      }
      res.set_content(req.body, "text/plain");
    });
    s.Post("/temporary", [](const httplib::Request& req, httplib::Response& res) {
      record(req);
      // A 307 keeps the method and body, so the fetcher must send the whole POST body again to
      // /echo.
      res.status = 307;
      res.set_header("Location", "/echo");
    });
    s.Get("/missing", [](const httplib::Request& req, httplib::Response& res) {
      record(req);
      res.status = 404;
      res.set_content("no such thing", "text/plain");
    });
    s.Get("/always503", [](const httplib::Request& req, httplib::Response& res) {
      record(req);
      res.status = 503;
    });
    // Accepts only the second token.
    s.Get("/protected", [](const httplib::Request& req, httplib::Response& res) {
      record(req);
      // The first signing (token1) is refused with 401. Only the retry after a refresh (token2)
      // gets through.
      if (req.get_header_value("Authorization") == "Bearer token2") {
        res.set_content("secret", "text/plain");
      } else {
        res.status = 401;
        res.set_header("WWW-Authenticate", "Bearer realm=\"test\"");
      }
    });
    s.Get("/deny", [](const httplib::Request& req, httplib::Response& res) {
      record(req);
      res.status = 401;
      res.set_header("WWW-Authenticate", "Bearer realm=\"test\"");
    });
    s.Get("/basic", [](const httplib::Request& req, httplib::Response& res) {
      record(req);
      // Accepts only the credential user:pw in Basic form.
      if (req.get_header_value("Authorization") == "Basic " + QByteArray("user:pw").toBase64().toStdString()) {
        res.set_content("in", "text/plain");
      } else {
        res.status = 401;
        res.set_header("WWW-Authenticate", "Basic realm=\"test\"");
      }
    });
    s.Get("/redirect-same", [](const httplib::Request& req, httplib::Response& res) {
      record(req);
      res.status = 302;
      res.set_header("Location", "/landing");
    });
    s.Get("/redirect-other", [](const httplib::Request& req, httplib::Response& res) {
      record(req);
      res.status = 307;
      // Names the same server as "localhost", a different host string from the one fetcher() uses,
      // so this redirect counts as going to another host.
      res.set_header("Location", "http://localhost:" + std::to_string(server_->port()) + "/landing");
    });
    s.Get("/landing", [](const httplib::Request& req, httplib::Response& res) {
      record(req);
      res.set_content("landed", "text/plain");
    });
    s.Get("/loop", [](const httplib::Request& req, httplib::Response& res) {
      record(req);
      res.status = 302;
      // Points at itself without end; only the fetcher's hop limit stops it.
      res.set_header("Location", "/loop");
    });
    s.Get("/resume", [](const httplib::Request& req, httplib::Response& res) {
      record(req);
      // A 308 with a Location, which the fetcher must not follow.
      res.status = 308;
      res.set_header("Location", "/landing");
    });
    s.Get("/etag", [](const httplib::Request& req, httplib::Response& res) {
      record(req);
      // Only the tag from the first answer gets a 304, which has no body.
      if (req.get_header_value("If-None-Match") == "\"v1\"") {
        res.status = 304;
        return;
      }
      res.set_header("ETag", "\"v1\"");
      res.set_content("tagged body", "text/plain");
    });
    s.Get("/slow", [](const httplib::Request& req, httplib::Response& res) {
      record(req);
      std::unique_lock lock(slowMutex);
      // Waits for a release, with a hang guard in case none comes, then uses up one release.
      slowCv.wait_for(lock, test::hangGuard(std::chrono::seconds(10)), [] { return slowReleased > 0; });
      --slowReleased;
      // Answers with its own n, so the completion order shows which request finished when.
      res.set_content(req.get_param_value("n"), "text/plain");
    });
    s.Get("/big", [](const httplib::Request& req, httplib::Response& res) {
      record(req);
      // 300000 bytes, for the download-to-file test.
      res.set_content(std::string(300000, 'x'), "application/octet-stream");
    });
    s.Post("/accounts/ClientLogin", [](const httplib::Request& req, httplib::Response& res) {
      record(req);
      // The two-line key=value body of a ClientLogin answer.
      res.set_content("SID=1\nAuth=token\n", "text/plain");
    });
    server_->start();
    // Stopping a server that never got to listen would wait for ever.
    test::waitUntil([] { return server_->server().is_running(); });
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    std::lock_guard lock(hitsMutex);
    hits.clear();
    counters.clear();
    // The cookie storage is static and shared by every fetcher, so a cookie from an earlier test
    // would otherwise be sent in this one.
    HFHTTPFetcher::staticCookieStorage()->removeAllCookies();
  }
  static QString url(const QString& path) { return server_->url(path); }
  static HFHTTPFetcher::Ptr fetcher(const QString& path) { return HFHTTPFetcher::fetcherWithURLString(url(path)); }
  // Retry waits start at 0.01 s and double, so the tests can predict them: 0.01, 0.02, 0.04 and so
  // on, up to `max`.
  static void fast(const HFHTTPFetcher::Ptr& f, double max = 1.0) {
    f->setRetryEnabled(true);
    f->setMinRetryInterval(0.01);
    f->setMaxRetryInterval(max);
  }
  static bool wait(const Result& r) { return test::waitUntil([&] { return r.done; }, test::kHangGuardMs); }

  static LoopbackServer* server_;
};
LoopbackServer* HTTPFetcherTest::server_ = nullptr;

TEST_F(HTTPFetcherTest, FetchesOnceWithBodyAndNotifications) {
  std::vector<QString> seen;
  auto& center = NotificationCenter::defaultCenter();
  // The guards remove the observers when the test ends, so later notifications never push into
  // this test's vector.
  ObserverGuard started(center, center.addObserver(kHFHTTPFetcherStartedNotification,
                                                   [&](const Notification& n) { seen.push_back(n.name); }));
  ObserverGuard stopped(center, center.addObserver(kHFHTTPFetcherStoppedNotification,
                                                   [&](const Notification& n) { seen.push_back(n.name); }));
  Result r;
  int receivedCalls = 0;
  auto f = fetcher("/hello");
  f->setReceivedDataBlock([&](const QByteArray&) { ++receivedCalls; });
  EXPECT_TRUE(f->beginFetchWithCompletionHandler(collect(r)));
  // True right after begin, because the fetch runs asynchronously and the completion has not run
  // yet.
  EXPECT_TRUE(f->isFetching());
  ASSERT_TRUE(wait(r));
  EXPECT_EQ(r.calls, 1);
  EXPECT_FALSE(r.error);
  EXPECT_EQ(r.data, "hello");
  EXPECT_EQ(f->statusCode(), 200);
  // Called for each piece of data that arrives. How many pieces there are depends on how the bytes
  // arrive, hence only "at least one".
  EXPECT_GE(receivedCalls, 1);
  EXPECT_FALSE(f->isFetching());
  // Exactly one started and one stopped notification, in that order.
  EXPECT_EQ(seen, (std::vector<QString>{kHFHTTPFetcherStartedNotification, kHFHTTPFetcherStoppedNotification}));
}

TEST_F(HTTPFetcherTest, PostDataTurnsGetIntoPostAndMethodOverrideCountsForRetryLimit) {
  Result r;
  auto f = fetcher("/echo");
  f->setPostData("payload");
  f->setRetryEnabled(true);
  ASSERT_TRUE(f->beginFetchWithCompletionHandler(collect(r)));
  // Read after beginFetch. A body makes the request a POST, and the maximum for a POST is 600 s,
  // where a plain GET gets 60 s.
  EXPECT_EQ(f->maxRetryInterval(), 600.0);  // no longer a GET
  ASSERT_TRUE(wait(r));
  EXPECT_EQ(r.data, "payload");
  ASSERT_EQ(hitsFor("/echo").size(), 1u);
  EXPECT_EQ(hitsFor("/echo")[0].method, "POST");
  EXPECT_EQ(hitsFor("/echo")[0].body, "payload");

  Result g;
  auto get = fetcher("/hello");
  get->setRetryEnabled(true);
  // The override header alone is enough for the GET to get the longer limit of 600 s.
  get->mutableRequest()->setValue("PUT", "X-HTTP-Method-Override");
  ASSERT_TRUE(get->beginFetchWithCompletionHandler(collect(g)));
  EXPECT_EQ(get->maxRetryInterval(), 600.0);
  ASSERT_TRUE(wait(g));

  Result plain;
  auto p = fetcher("/hello");
  p->setRetryEnabled(true);
  ASSERT_TRUE(p->beginFetchWithCompletionHandler(collect(plain)));
  EXPECT_EQ(p->maxRetryInterval(), 60.0);
  ASSERT_TRUE(wait(plain));
}

TEST_F(HTTPFetcherTest, RetriesRetryableStatusWithGrowingWaits) {
  std::vector<double> waits;
  Result r;
  auto f = fetcher("/flaky?id=a");
  fast(f);
  auto& center = NotificationCenter::defaultCenter();
  ObserverGuard guard(center, center.addObserver(kHFHTTPFetcherRetryDelayStartedNotification,
                                                 [&](const Notification&) { waits.push_back(f->lastRetryInterval()); }));
  std::vector<std::pair<bool, int>> asked;
  f->setRetryBlock([&](bool suggested, const ErrorPtr& error) {
    asked.emplace_back(suggested, error ? error->code() : 0);
    // Returning the suggestion keeps the fetcher's own decision while recording what it was.
    return suggested;
  });
  ASSERT_TRUE(f->beginFetchWithCompletionHandler(collect(r)));
  ASSERT_TRUE(wait(r));
  EXPECT_FALSE(r.error);
  EXPECT_EQ(r.data, "ok");
  // Two 503s give two retries and three requests. The waits double from the minimum, 0.01 then
  // 0.02, and the retry block saw each 503 with a suggestion to retry.
  EXPECT_EQ(f->retryCount(), 2u);
  EXPECT_EQ(hitsFor("/flaky").size(), 3u);
  ASSERT_EQ(waits.size(), 2u);
  EXPECT_DOUBLE_EQ(waits[0], 0.01);
  EXPECT_DOUBLE_EQ(waits[1], 0.02);
  EXPECT_EQ(asked, (std::vector<std::pair<bool, int>>{{true, 503}, {true, 503}}));
}

TEST_F(HTTPFetcherTest, RetryStopsAtMaximumIntervalAndNeverFor404) {
  Result r;
  auto f = fetcher("/always503");
  fast(f, 0.05);  // waits 0.01, 0.02, 0.04; the next (0.08) would pass the maximum
  ASSERT_TRUE(f->beginFetchWithCompletionHandler(collect(r)));
  ASSERT_TRUE(wait(r));
  ASSERT_TRUE(r.error);
  EXPECT_EQ(r.error->domain(), kHFHTTPFetcherStatusDomain);
  EXPECT_EQ(r.error->code(), 503);
  // Three retries after the first 503, so four requests in all.
  EXPECT_EQ(f->retryCount(), 3u);

  Result m;
  auto missing = fetcher("/missing");
  fast(missing);
  ASSERT_TRUE(missing->beginFetchWithCompletionHandler(collect(m)));
  ASSERT_TRUE(wait(m));
  ASSERT_TRUE(m.error);
  EXPECT_EQ(m.error->code(), 404);
  EXPECT_EQ(m.data, "no such thing");  // a failed answer's body still arrives
  // A 404 is not a status worth retrying, so no retry is made.
  EXPECT_EQ(missing->retryCount(), 0u);
}

TEST_F(HTTPFetcherTest, StopDuringRetryWaitCancelsTimerWithoutCallback) {
  bool stoppedWait = false;
  auto& center = NotificationCenter::defaultCenter();
  ObserverGuard guard(center, center.addObserver(kHFHTTPFetcherRetryDelayStoppedNotification,
                                                 [&](const Notification&) { stoppedWait = true; }));
  Result r;
  auto f = fetcher("/always503");
  f->setRetryEnabled(true);
  // A 5 s minimum makes sure the stop comes while the first wait is still running.
  f->setMinRetryInterval(5.0);
  f->setMaxRetryInterval(60.0);
  ASSERT_TRUE(f->beginFetchWithCompletionHandler(collect(r)));
  ASSERT_TRUE(test::waitUntil([&] { return f->isRetryTimerRunning(); }));
  f->stopFetching();
  // The stopped-wait notification has already arrived by the time stopFetching returns.
  EXPECT_TRUE(stoppedWait);
  EXPECT_FALSE(f->isFetching());
  // Waits until network activity ends, so that any late completion would have arrived before the
  // count is checked.
  ASSERT_TRUE(test::waitForNetworkQuiet());
  EXPECT_EQ(r.calls, 0);
}

TEST_F(HTTPFetcherTest, RefusedTokenIsRefreshedAndRetriedOnce) {
  auto authorizer = std::make_shared<CountingAuthorizer>();
  Result r;
  auto f = fetcher("/protected");
  f->setAuthorizer(authorizer);
  ASSERT_TRUE(f->beginFetchWithCompletionHandler(collect(r)));
  ASSERT_TRUE(wait(r));
  EXPECT_FALSE(r.error);
  EXPECT_EQ(r.data, "secret");
  const auto seen = hitsFor("/protected");
  // The refused request and exactly one retry with the refreshed token.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(header(seen[0], "Authorization"), "Bearer token1");
  EXPECT_EQ(header(seen[1], "Authorization"), "Bearer token2");  // not the refused one again

  // A second 401 is a failure, even with retry off.
  Result d;
  auto deny = fetcher("/deny");
  deny->setAuthorizer(std::make_shared<CountingAuthorizer>());
  ASSERT_TRUE(deny->beginFetchWithCompletionHandler(collect(d)));
  ASSERT_TRUE(wait(d));
  ASSERT_TRUE(d.error);
  EXPECT_EQ(d.error->code(), 401);
  // A fresh authorizer retries once with token2, which /deny also refuses, so the second 401
  // becomes the error.
  EXPECT_EQ(hitsFor("/deny").size(), 2u);
}

TEST_F(HTTPFetcherTest, BasicChallengeIsAnsweredWithTheCredential) {
  Result ok;
  auto f = fetcher("/basic");
  f->setCredential({"user", "pw"});
  ASSERT_TRUE(f->beginFetchWithCompletionHandler(collect(ok)));
  ASSERT_TRUE(wait(ok));
  EXPECT_FALSE(ok.error);
  EXPECT_EQ(ok.data, "in");

  Result bad;
  // Records are not cleared between the two fetches, so the count below includes the first fetch's
  // two requests: the challenged one and the answered one.
  auto wrong = fetcher("/basic");
  wrong->setCredential({"user", "nope"});
  ASSERT_TRUE(wrong->beginFetchWithCompletionHandler(collect(bad)));
  ASSERT_TRUE(wait(bad));
  ASSERT_TRUE(bad.error);
  EXPECT_EQ(bad.error->domain(), kHFHTTPFetcherErrorDomain);
  EXPECT_EQ(bad.error->code(), kHFHTTPFetcherErrorAuthenticationChallengeFailed);
  EXPECT_EQ(hitsFor("/basic").size(), 2u + 4u);  // three answers, then the challenge is cancelled
}

TEST_F(HTTPFetcherTest, RedirectRules) {
  // Same host: the request keeps its credentials.
  Result same;
  auto f = fetcher("/redirect-same");
  // On a redirect to the same host this header must reach /landing unchanged.
  f->mutableRequest()->setValue("Bearer t", "Authorization");
  ASSERT_TRUE(f->beginFetchWithCompletionHandler(collect(same)));
  ASSERT_TRUE(wait(same));
  EXPECT_EQ(same.data, "landed");
  ASSERT_EQ(hitsFor("/landing").size(), 1u);
  EXPECT_EQ(header(hitsFor("/landing")[0], "Authorization"), "Bearer t");

  // Another host: neither "Authorization" nor cookies follow.
  HFHTTPFetcher::staticCookieStorage()->setCookies(
      HttpCookie::parse("c=1; Path=/", QUrl(url("/"))));
  Result other;
  auto g = fetcher("/redirect-other");
  g->mutableRequest()->setValue("Bearer t", "Authorization");
  // The fetcher's own Cookie header. Any stored cookie that matches is added after it.
  g->mutableRequest()->setValue("mine=2", "Cookie");
  ASSERT_TRUE(g->beginFetchWithCompletionHandler(collect(other)));
  ASSERT_TRUE(wait(other));
  EXPECT_EQ(other.data, "landed");
  ASSERT_EQ(hitsFor("/redirect-other").size(), 1u);
  // The first hop carries both: the fetcher's own value, then the stored c=1.
  EXPECT_EQ(header(hitsFor("/redirect-other")[0], "Cookie"), "mine=2; c=1");
  ASSERT_EQ(hitsFor("/landing").size(), 2u);
  // Going to another host removes both Authorization and the caller's Cookie header, and the
  // stored cookie does not match the new host.
  EXPECT_EQ(header(hitsFor("/landing")[1], "Authorization"), "");
  EXPECT_EQ(header(hitsFor("/landing")[1], "Cookie"), "");
  // The Host header shows the second hop really went to "localhost".
  EXPECT_EQ(header(hitsFor("/landing")[1], "Host").rfind("localhost", 0), 0u);

  // A loop ends after the hop limit.
  Result loop;
  auto l = fetcher("/loop");
  ASSERT_TRUE(l->beginFetchWithCompletionHandler(collect(loop)));
  ASSERT_TRUE(wait(loop));
  ASSERT_TRUE(loop.error);
  EXPECT_EQ(loop.error->domain(), kHFURLErrorDomain);
  EXPECT_EQ(loop.error->code(), kHFURLErrorHTTPTooManyRedirects);
  // The first request plus one request per followed hop, up to the limit.
  EXPECT_EQ(hitsFor("/loop").size(), static_cast<size_t>(kHFHTTPFetcherMaxRedirects + 1));

  // "308" is an answer of the upload protocol, not a redirect.
  Result resume;
  auto res = fetcher("/resume");
  ASSERT_TRUE(res->beginFetchWithCompletionHandler(collect(resume)));
  ASSERT_TRUE(wait(resume));
  ASSERT_TRUE(resume.error);
  // The 308 reaches the caller as a status error.
  EXPECT_EQ(resume.error->code(), 308);
}

TEST_F(HTTPFetcherTest, RedirectSchemeIsNeverDowngraded) {
  struct Case {
    const char* current;
    const char* location;
    const char* expected;
  };
  const Case cases[] = {
      {"https://a.example/x", "http://b.example/y", "https://b.example/y"},
      {"http://a.example/x", "https://b.example/y", "https://b.example/y"},
      {"http://a.example/x", "/y?q=1", "http://a.example/y?q=1"},
      {"https://a.example/x", "//c.example/z", "https://c.example/z"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(HFHTTPFetcher::redirectURL(QUrl(c.current), QUrl(c.location)).toString(), QString(c.expected))
        << c.current << " -> " << c.location;
}

TEST_F(HTTPFetcherTest, NotModifiedIsServedFromTheCache) {
  // The history keeps bodies as well as tags, so the second round's 304 is answered from the
  // stored body.
  auto history = std::make_shared<HFHTTPFetchHistory>(HFURLCache::kDefaultMemoryCapacity, true);
  for (int round = 0; round < 2; ++round) {
    Result r;
    auto f = fetcher("/etag");
    f->setFetchHistory(history);
    ASSERT_TRUE(f->beginFetchWithCompletionHandler(collect(r)));
    ASSERT_TRUE(wait(r));
    EXPECT_FALSE(r.error) << round;
    EXPECT_EQ(r.data, "tagged body") << round;
  }
  const auto seen = hitsFor("/etag");
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(header(seen[0], "If-None-Match"), "");
  // The first request sends no tag. The second sends back the stored "v1", and the server answers
  // 304.
  EXPECT_EQ(header(seen[1], "If-None-Match"), "\"v1\"");

  // Remembering ETags without their bodies: the 304 is a failure.
  auto tagsOnly = std::make_shared<HFHTTPFetchHistory>();
  // Only tags are kept and no bodies, so the 304 has nothing to be served from.
  tagsOnly->setShouldRememberETags(true);
  Result first, second;
  auto f1 = fetcher("/etag");
  f1->setFetchHistory(tagsOnly);
  ASSERT_TRUE(f1->beginFetchWithCompletionHandler(collect(first)));
  ASSERT_TRUE(wait(first));
  auto f2 = fetcher("/etag");
  f2->setFetchHistory(tagsOnly);
  ASSERT_TRUE(f2->beginFetchWithCompletionHandler(collect(second)));
  ASSERT_TRUE(wait(second));
  ASSERT_TRUE(second.error);
  EXPECT_EQ(second.error->code(), 304);
}

TEST_F(HTTPFetcherTest, CacheKeepsWithinCapacity) {
  HFURLCache cache(100);
  auto response = std::make_shared<const HFURLResponse>(QUrl("http://h/"), 200, HttpHeaders());
  HFURLRequest a(QUrl("http://h/a")), b(QUrl("http://h/b")), c(QUrl("http://h/c"));
  cache.storeCachedResponse(std::make_shared<HFCachedURLResponse>(response, QByteArray(100, 'x')), a);
  EXPECT_FALSE(cache.cachedResponseForRequest(a));  // as large as the capacity: not kept
  // 60 + 30 = 90 bytes, within the capacity of 100.
  cache.storeCachedResponse(std::make_shared<HFCachedURLResponse>(response, QByteArray(60, 'x')), a);
  cache.storeCachedResponse(std::make_shared<HFCachedURLResponse>(response, QByteArray(30, 'x')), b);
  auto reserved = cache.cachedResponseForRequest(a);
  reserved->setReservationDate(QDateTime::currentDateTimeUtc());
  reserved->setUseDate(QDateTime::currentDateTimeUtc().addSecs(-10));  // oldest, but its ETag is out
  cache.cachedResponseForRequest(b)->setUseDate(QDateTime::currentDateTimeUtc().addSecs(-5));
  // Adding 30 more would make 120, so one entry must go. a was used longest ago but is reserved,
  // so b goes, and 60 + 30 = 90 bytes stay.
  cache.storeCachedResponse(std::make_shared<HFCachedURLResponse>(response, QByteArray(30, 'x')), c);
  EXPECT_TRUE(cache.cachedResponseForRequest(a));
  EXPECT_FALSE(cache.cachedResponseForRequest(b));
  EXPECT_TRUE(cache.cachedResponseForRequest(c));
  EXPECT_EQ(cache.totalDataSize(), 90u);
}

TEST_F(HTTPFetcherTest, CookieMatchingRules) {
  const QUrl site("http://www.example.com/app/page");
  struct Case {
    const char* setCookie;
    const char* from;
    const char* to;
    bool sent;
  };
  const Case cases[] = {
      {"a=1; Domain=example.com; Path=/", "http://www.example.com/", "http://www.example.com/x", true},
      {"a=1; Domain=example.com; Path=/", "http://www.example.com/", "http://example.com/x", true},
      {"a=1; Domain=example.com; Path=/", "http://www.example.com/", "http://badexample.com/x", false},
      {"a=1; Path=/", "http://example.com/", "http://badexample.com/", false},
      {"a=1; Path=/", "http://example.com/", "http://www.example.com/", false},  // host-only
      {"a=1; Path=/app", "http://example.com/", "http://example.com/app/page", true},
      {"a=1; Path=/app", "http://example.com/", "http://example.com/other", false},
      {"a=1; Path=/; Secure", "https://example.com/", "http://example.com/", false},
      {"a=1; Path=/; Secure", "https://example.com/", "https://example.com/", true},
  };
  for (const Case& c : cases) {
    HFCookieStorage storage;
    storage.setCookies(HttpCookie::parse(QString::fromLatin1(c.setCookie), QUrl(c.from)));
    EXPECT_EQ(storage.cookiesForURL(QUrl(c.to)).size(), c.sent ? 1 : 0) << c.setCookie << " to " << c.to;
  }

  HFCookieStorage storage;
  storage.setCookies(HttpCookie::parse("a=1; Path=/", site));
  ASSERT_EQ(storage.cookies().size(), 1);
  // Same name and path with Max-Age=0: the new cookie is already expired and removes the old one.
  storage.setCookies(HttpCookie::parse("a=2; Path=/; Max-Age=0", site));
  EXPECT_TRUE(storage.cookies().isEmpty());  // the expired cookie removed its predecessor
}

TEST_F(HTTPFetcherTest, CookiesAreStoredAndSentOncePerRequest) {
  Result first;
  auto f = fetcher("/hello");
  ASSERT_TRUE(f->beginFetchWithCompletionHandler(collect(first)));
  ASSERT_TRUE(wait(first));
  // The session=abc cookie set by /hello.
  ASSERT_EQ(HFHTTPFetcher::staticCookieStorage()->cookies().size(), 1);

  Result r;
  auto g = fetcher("/flaky?id=cookies");
  fast(g);
  g->mutableRequest()->setValue("own=1", "Cookie");
  ASSERT_TRUE(g->beginFetchWithCompletionHandler(collect(r)));
  ASSERT_TRUE(wait(r));
  const auto seen = hitsFor("/flaky");
  ASSERT_EQ(seen.size(), 3u);
  // Each of the three attempts carries the caller's value, then the stored cookie exactly once;
  // retries do not add it again.
  for (const auto& hit : seen) EXPECT_EQ(header(hit, "Cookie"), "own=1; session=abc");

  // Method "none" sends and stores nothing.
  Result none;
  auto h = fetcher("/hello");
  // With method "none", the stored session=abc is not sent.
  h->setCookieStorageMethod(kHFHTTPFetcherCookieStorageMethodNone);
  ASSERT_TRUE(h->beginFetchWithCompletionHandler(collect(none)));
  ASSERT_TRUE(wait(none));
  EXPECT_EQ(header(hitsFor("/hello").back(), "Cookie"), "");
}

TEST_F(HTTPFetcherTest, ServiceLimitsFetchersPerHostAndStartsLowestPriorityFirst) {
  auto service = HFHTTPFetcherService::create();
  // Allows one fetcher per host, so of the three /slow fetchers only the first runs and the others
  // wait.
  service->setMaxRunningFetchersPerHost(1);
  std::vector<std::string> order;
  std::vector<Result> results(3);
  std::vector<HFHTTPFetcher::Ptr> fetchers;
  // Lower numbers start first among the waiting fetchers: n=2 (priority 1) must go before n=1
  // (priority 5).
  const int priorities[] = {0, 5, 1};
  for (int i = 0; i < 3; ++i) {
    auto f = service->fetcherWithURLString(url(QStringLiteral("/slow?n=%1").arg(i)));
    f->setServicePriority(priorities[i]);
    ASSERT_TRUE(f->beginFetchWithCompletionHandler([&, i](const QByteArray& data, const ErrorPtr&) {
      order.push_back(data.toStdString());
      results[i].done = true;
    }));
    fetchers.push_back(f);
  }
  EXPECT_EQ(service->numberOfRunningFetchers(), 1);
  EXPECT_EQ(service->numberOfDelayedFetchers(), 2);
  EXPECT_TRUE(fetchers[1]->isFetching());  // waiting counts as fetching

  // Releases one /slow request at a time and waits for its completion before the next. The
  // completion order therefore shows the start order: "0" was already running, then "2", then "1".
  for (int i = 0; i < 3; ++i) {
    {
      std::lock_guard lock(slowMutex);
      ++slowReleased;
    }
    slowCv.notify_all();
    ASSERT_TRUE(test::waitUntil([&] { return order.size() == static_cast<size_t>(i + 1); }, test::kHangGuardMs));
  }
  EXPECT_EQ(order, (std::vector<std::string>{"0", "2", "1"}));
  EXPECT_TRUE(service->waitForCompletionOfAllFetchersWithTimeout(5));

  // A request without a host is never held back.
  auto hostless = service->fetcherWithURLString("data:,x");
  // A data URL has no host, so no per-host limit can hold it back.
  EXPECT_TRUE(service->fetcherShouldBeginFetching(hostless));
}

TEST_F(HTTPFetcherTest, DownloadsIntoAFileThatAppearsOnlyOnSuccess) {
  const QString dir = test::freshDir("download");
  const QString path = dir + "/big.bin";
  Result r;
  auto f = fetcher("/big");
  f->setDownloadPath(path);
  ASSERT_TRUE(f->beginFetchWithCompletionHandler(collect(r)));
  ASSERT_TRUE(wait(r));
  EXPECT_FALSE(r.error);
  EXPECT_EQ(QFileInfo(path).size(), 300000);
  // Counts the 300000 bytes written to the file.
  EXPECT_EQ(f->downloadedLength(), 300000u);

  const QString missing = dir + "/missing.bin";
  Result m;
  auto g = fetcher("/missing");
  g->setDownloadPath(missing);
  ASSERT_TRUE(g->beginFetchWithCompletionHandler(collect(m)));
  ASSERT_TRUE(wait(m));
  // A 404 ends with an error and the file is not created.
  EXPECT_TRUE(m.error);
  EXPECT_FALSE(QFile::exists(missing));
  EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList{"big.bin"});  // no temporary file left
}

// A sequential stream that can be read once only.
class OneShotStream : public QIODevice {
 public:
  // Opened unbuffered, so QIODevice does not read ahead into a buffer of its own. bytesAvailable
  // still adds whatever the base class holds.
  explicit OneShotStream(QByteArray data) : data_(std::move(data)) { open(QIODevice::ReadOnly | QIODevice::Unbuffered); }
  // Sequential means no seeking back to the start, so the body cannot be sent again.
  bool isSequential() const override { return true; }
  qint64 bytesAvailable() const override { return data_.size() - at_ + QIODevice::bytesAvailable(); }

 protected:
  qint64 readData(char* data, qint64 maxSize) override {
    // Gives at most what is left; at the end it returns 0.
    const qint64 n = std::min<qint64>(maxSize, data_.size() - at_);
    std::memcpy(data, data_.constData() + at_, static_cast<size_t>(n));
    at_ += n;
    return n;
  }
  // Refuses writes by returning -1.
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  QByteArray data_;
  qint64 at_ = 0;
};

TEST_F(HTTPFetcherTest, RetriesAndRedirectsSendAStreamBodyWhole) {
  const QByteArray body = "part one|part two|part three";
  auto gather = [] {
    // Three pieces that join to exactly `body`.
    return std::shared_ptr<QIODevice>(HFGatherInputStream::streamWithArray({"part one|", "part two|", "part three"}));
  };
  // A seekable stream already at position 5. Each attempt must resend from 5 and not from 0, so
  // the expected body is body.mid(5).
  auto buffer = [body] {
    auto b = std::make_shared<QBuffer>();
    b->setData(body);
    b->open(QIODevice::ReadOnly);
    b->seek(5);  // the body is what follows
    return std::shared_ptr<QIODevice>(b);
  };
  struct Case {
    const char* what;
    std::function<std::shared_ptr<QIODevice>()> stream;
    const char* path;
    QByteArray expected;
    std::vector<std::string> served;  // the paths that must each have seen the body
  };
  const Case cases[] = {
      {"a gather stream after a 503", gather, "/flaky-echo?id=g", body, {"/flaky-echo"}},
      {"a seekable stream after a 503", buffer, "/flaky-echo?id=b", body.mid(5), {"/flaky-echo"}},
      {"a gather stream through a 307", gather, "/temporary", body, {"/temporary", "/echo"}},
  };
  // SetUp runs once per test, so each case clears the records itself.
  for (const auto& c : cases) {
    {
      std::lock_guard lock(hitsMutex);
      hits.clear();
    }
    Result r;
    auto f = fetcher(c.path);
    fast(f);
    f->setPostStream(c.stream());
    ASSERT_TRUE(f->beginFetchWithCompletionHandler(collect(r))) << c.what;
    ASSERT_TRUE(wait(r)) << c.what;
    EXPECT_FALSE(r.error) << c.what;
    EXPECT_EQ(r.data, c.expected) << c.what;
    size_t seen = 0;
    for (const auto& path : c.served) {
      for (const auto& hit : hitsFor(path)) {
        EXPECT_EQ(hit.body, c.expected.toStdString()) << c.what << " at " << path;
        ++seen;
      }
    }
    // Each case has two requests that carry the body: the 503'd attempt and the retry, or the 307
    // and the following /echo.
    EXPECT_EQ(seen, 2u) << c.what;
  }

  // A stream that cannot be read again fails the retry instead of sending less.
  {
    std::lock_guard lock(hitsMutex);
    hits.clear();
  }
  Result r;
  auto f = fetcher("/flaky-echo?id=once");
  fast(f);
  // The first attempt reads the stream to its end and gets a 503; the retry then cannot read it
  // again.
  f->setPostStream(std::make_shared<OneShotStream>(body));
  ASSERT_TRUE(f->beginFetchWithCompletionHandler(collect(r)));
  ASSERT_TRUE(wait(r));
  ASSERT_TRUE(r.error);
  EXPECT_EQ(r.error->domain(), kHFURLErrorDomain);
  EXPECT_EQ(r.error->code(), kHFURLErrorCannotReadBody);
  EXPECT_TRUE(r.error->localizedDescription().contains("cannot be read again")) << r.error->localizedDescription().toStdString();
  // Any attempt that did reach the server carried the whole body.
  for (const auto& hit : hitsFor("/flaky-echo")) EXPECT_EQ(hit.body, body.toStdString());
}

TEST_F(HTTPFetcherTest, BrokenHugeOrTricklingAnswersAreErrors) {
  // Reads the request head, writes the canned answer, and ends the connection.
  auto answering = [](std::string answer) {
    return [answer](RawConnection& c) {
      std::string head;
      if (c.readHead(head)) c.write(answer);
    };
  };
  // Sends a chunked body one byte every 50 ms for up to a minute, so the body never ends within
  // the 30 s wait below. The case expects a time-out error.
  auto drip = [](RawConnection& c) {
    std::string head;
    if (!c.readHead(head) || !c.write("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n")) return;
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < end && c.write("1\r\nx\r\n"))
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  };
  struct Case {
    const char* what;
    RawServer::Handler handler;
    int code;
  };
  const Case cases[] = {
      {"cut after the status line", answering("HTTP/1.1 200 OK\r\n"), kHFURLErrorNetworkConnectionLost},
      {"a length that is no length",
       answering("HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\nhello"),
       kHFURLErrorBadServerResponse},
      {"a body larger than memory may hold",
       answering("HTTP/1.1 200 OK\r\nContent-Length: 3221225472\r\n\r\nhello"),
       kHFURLErrorDataLengthExceedsMaximum},
      {"a byte at a time", drip, kHFURLErrorTimedOut},
  };
  for (const auto& c : cases) {
    RawServer raw(c.handler);
    Result r;
    auto f = HFHTTPFetcher::fetcherWithURLString(QString("http://127.0.0.1:%1/x").arg(raw.port()));
    // A 0.5 s time-out for every case.
    f->mutableRequest()->setTimeoutInterval(0.5);
    ASSERT_TRUE(f->beginFetchWithCompletionHandler(collect(r))) << c.what;
    ASSERT_TRUE(test::waitUntil([&] { return r.done; }, 30000)) << c.what;
    ASSERT_TRUE(r.error) << c.what;
    EXPECT_EQ(r.error->domain(), kHFURLErrorDomain) << c.what;
    EXPECT_EQ(r.error->code(), c.code) << c.what << ": " << r.error->localizedDescription().toStdString();
    // In every error case the caller gets no partial data.
    EXPECT_TRUE(r.data.isEmpty()) << c.what;
  }
}

// `data` compressed by zlib: 31 window bits give gzip, 15 the zlib format
// that HTTP calls "deflate".
QByteArray compressed(const QByteArray& data, int windowBits) {
  // Uses the zlib helper; the window bits pick the container, as the comment above says.
  return QByteArray::fromStdString(test::zlibCompressed(data.toStdString(), windowBits));
}

// A server's handler answering every request with `body` in `coding`.
RawServer::Handler answer(const char* coding, const QByteArray& body) {
  // The head, with the Content-Length of the coded body, is built once and reused for every
  // connection.
  return [head = "HTTP/1.1 200 OK\r\nContent-Encoding: " + std::string(coding) +
                 "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n",
          body = body.toStdString()](RawConnection& c) {
    std::string request;
    if (c.readHead(request)) c.write(head + body);
  };
}

TEST_F(HTTPFetcherTest, CompressedAnswersAreDecodedAndUnreadableCodingsRefused) {
  // 37 bytes repeated 2000 times: 74000 bytes that compress well.
  const QByteArray text = QByteArray("<feed>an answer of the service</feed>").repeated(2000);
  const QByteArray gz = compressed(text, 31);
  struct Case {
    const char* what;
    RawServer::Handler handler;
    int code;  // 0: the text arrives decoded
  };
  const Case cases[] = {
      {"gzip", answer("gzip", gz), 0},
      {"x-gzip", answer("x-gzip", gz), 0},
      {"deflate", answer("deflate", compressed(text, 15)), 0},
      {"identity", answer("identity", text), 0},
      {"brotli", answer("br", text), kHFURLErrorCannotDecodeContentData},
      {"coded twice", answer("gzip, gzip", compressed(gz, 31)), kHFURLErrorCannotDecodeContentData},
      {"gzip that is not gzip", answer("gzip", text), kHFURLErrorCannotDecodeContentData},
      {"gzip cut short", answer("gzip", gz.left(gz.size() / 2)), kHFURLErrorCannotDecodeContentData},
      {"gzip of two members", answer("gzip", compressed(text.left(1000), 31) + compressed(text.mid(1000), 31)), 0},
      {"gzip followed by bytes that are not gzip", answer("gzip", gz + "junk"), kHFURLErrorCannotDecodeContentData},
      {"gzip with a second member cut short",
       answer("gzip", compressed(text.left(1000), 31) + compressed(text.mid(1000), 31).left(20)),
       kHFURLErrorCannotDecodeContentData},
  };
  for (const auto& c : cases) {
    RawServer raw(c.handler);
    Result r;
    auto f = HFHTTPFetcher::fetcherWithURLString(QString("http://127.0.0.1:%1/x").arg(raw.port()));
    ASSERT_TRUE(f->beginFetchWithCompletionHandler(collect(r))) << c.what;
    ASSERT_TRUE(test::waitUntil([&] { return r.done; }, 30000)) << c.what;
    if (c.code == 0) {
      EXPECT_FALSE(r.error) << c.what << ": " << r.error->localizedDescription().toStdString();
      EXPECT_EQ(r.data, text) << c.what;
      // downloadedLength counts the decoded bytes, 74000, not the coded ones.
      EXPECT_EQ(f->downloadedLength(), quint64(text.size())) << c.what;
    } else {
      ASSERT_TRUE(r.error) << c.what;
      EXPECT_EQ(r.error->domain(), kHFURLErrorDomain) << c.what;
      EXPECT_EQ(r.error->code(), c.code) << c.what << ": " << r.error->localizedDescription().toStdString();
      EXPECT_TRUE(r.data.isEmpty()) << c.what;
    }
  }
}

// A compressed answer written to a download file is bounded once decoded:
// a few kilobytes that inflate past the bound fail as too large, and the
// partial file is gone by the time the caller hears it; a file already at
// the download path stays as it was. Within the bound the same answer is
// written whole.
TEST_F(HTTPFetcherTest, ACompressedDownloadIsBoundedOnceDecoded) {
  // 8 MiB of zeros, which compress to less than 64 KiB (checked below).
  const QByteArray zeros(8 * 1024 * 1024, '\0');
  const QString folder = test::freshDir("bomb");
  const QString path = folder + "/answer.bin";
  struct Case {
    const char* coding;
    int windowBits;
  };
  for (const Case& c : {Case{"gzip", 31}, Case{"deflate", 15}}) {
    SCOPED_TRACE(c.coding);
    const QByteArray bomb = compressed(zeros, c.windowBits);
    ASSERT_LT(bomb.size(), 64 * 1024);
    RawServer raw(answer(c.coding, bomb));
    const QUrl url(QString("http://127.0.0.1:%1/x").arg(raw.port()));

    // A file already at the path, to show that a failed download leaves it as it was.
    QFile earlier(path);
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly | QIODevice::Truncate));
    earlier.write("earlier download");
    earlier.close();
    Result r;
    QStringList filesWhenTold;
    auto f = HFHTTPFetcher::fetcherWithURLString(url.toString());
    // Before it is set, the bound is kHttpMaxInflatedDownload.
    EXPECT_EQ(f->maxInflatedDownloadSize(), kHttpMaxInflatedDownload);
    f->setDownloadPath(path);
    // A 1 MiB bound against 8 MiB once decoded, so this download must fail.
    f->setMaxInflatedDownloadSize(1024 * 1024);
    ASSERT_TRUE(f->beginFetchWithCompletionHandler([&](const QByteArray& data, const ErrorPtr& error) {
      // Lists the folder at the moment the caller is told, to show the partial file is already
      // gone by then.
      filesWhenTold = QDir(folder).entryList(QDir::Files);
      collect(r)(data, error);
    }));
    ASSERT_TRUE(test::waitUntil([&] { return r.done; }, 30000));
    ASSERT_TRUE(r.error);
    EXPECT_EQ(r.calls, 1);
    EXPECT_EQ(r.error->domain(), kHFURLErrorDomain);
    EXPECT_EQ(r.error->code(), kHFURLErrorDataLengthExceedsMaximum) << r.error->localizedDescription().toStdString();
    // The error text names the bound: 1024 * 1024 = 1048576.
    EXPECT_TRUE(r.error->localizedDescription().contains("1048576")) << r.error->localizedDescription().toStdString();
    EXPECT_EQ(filesWhenTold, QStringList{"answer.bin"}) << "the partial file stayed";
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{"answer.bin"});
    QFile kept(path);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "earlier download");
    kept.close();

    Result whole;
    auto g = HFHTTPFetcher::fetcherWithURLString(url.toString());
    g->setDownloadPath(path);
    // A bound equal to the decoded size, 8388608 bytes, is accepted, and the file is written
    // whole.
    g->setMaxInflatedDownloadSize(zeros.size());
    ASSERT_TRUE(g->beginFetchWithCompletionHandler(collect(whole)));
    ASSERT_TRUE(test::waitUntil([&] { return whole.done; }, 30000));
    EXPECT_FALSE(whole.error) << whole.error->localizedDescription().toStdString();
    EXPECT_EQ(QFileInfo(path).size(), zeros.size());
  }
}

// `bytes` zero bytes in `windowBits`' coding (31 gzip, 15 zlib), compressed
// a piece at a time so that the plain bytes are never held whole.
QByteArray compressedZeros(qint64 bytes, int windowBits) {
  z_stream z{};
  // Best compression, with the window bits given and zlib's default memory level of 8.
  deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
  const QByteArray zeros(1024 * 1024, '\0');
  QByteArray out;
  char buffer[64 * 1024];
  // Feeds the same 1 MiB of zeros each round until `bytes` are used up, and finishes the stream on
  // the last round.
  for (qint64 left = bytes;;) {
    const qint64 n = std::min<qint64>(left, zeros.size());
    left -= n;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.constData()));
    z.avail_in = uInt(n);
    const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    int rc;
    do {
      z.next_out = reinterpret_cast<Bytef*>(buffer);
      z.avail_out = sizeof buffer;
      rc = deflate(&z, flush);
      out.append(buffer, qsizetype(sizeof buffer - z.avail_out));
    } while (z.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
    if (left == 0) break;
  }
  deflateEnd(&z);
  return out;
}

// An answer kept in memory takes no more room than the limit however it
// comes: sent as it is without a length (the room is never Qt's doubling past
// the limit), or gzip- or deflate-coded and decoded as it comes, where one
// byte past the limit is refused. The body is streamed by the server a piece at a
// time, so only the fetcher holds it.
TEST_F(HTTPFetcherTest, AnAnswerInMemoryTakesNoMoreRoomThanTheLimit) {
  constexpr qint64 kSlack = 64;  // the array's header
  // Sends the head, then 1 MiB pieces of 'x'. With no length and "Connection: close", the body
  // ends when the connection closes.
  auto streamed = [](std::string head, qint64 bytes) -> RawServer::Handler {
    return [head, bytes](RawConnection& c) {
      std::string request;
      if (!c.readHead(request) || !c.write(head)) return;
      const std::string piece(1024 * 1024, 'x');
      for (qint64 left = bytes; left > 0;) {
        const qint64 n = std::min<qint64>(left, qint64(piece.size()));
        if (!c.write(std::string_view(piece).substr(0, size_t(n)))) return;
        left -= n;
      }
    };
  };
  const std::string plainHead = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n";
  struct Case {
    const char* what;
    RawServer::Handler handler;
    bool refused;
  };
  const Case cases[] = {
      {"sent as it is, no length, at the limit", streamed(plainHead, kHttpMaxBodyInMemory), false},
      {"gzip decoding a byte past", answer("gzip", compressedZeros(kHttpMaxBodyInMemory + 1, 31)), true},
      {"deflate decoding a byte past", answer("deflate", compressedZeros(kHttpMaxBodyInMemory + 1, 15)), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RawServer raw(c.handler);
    Result r;
    qint64 mostRoom = 0;
    auto f = HFHTTPFetcher::fetcherWithURLString(QString("http://127.0.0.1:%1/x").arg(raw.port()));
    // Records the largest capacity the growing body reached, as seen at each piece of data.
    f->setReceivedDataBlock([&](const QByteArray& soFar) { mostRoom = std::max<qint64>(mostRoom, soFar.capacity()); });
    ASSERT_TRUE(f->beginFetchWithCompletionHandler(collect(r)));
    ASSERT_TRUE(test::waitUntil([&] { return r.done; }, 300000));  // a hang guard only
    // In every case the room taken stays within the limit plus the array's header.
    EXPECT_LE(mostRoom, kHttpMaxBodyInMemory + kSlack);
    if (c.refused) {
      ASSERT_TRUE(r.error);
      EXPECT_EQ(r.error->code(), kHFURLErrorDataLengthExceedsMaximum) << r.error->localizedDescription().toStdString();
      EXPECT_TRUE(r.data.isEmpty());
    } else {
      ASSERT_FALSE(r.error) << r.error->localizedDescription().toStdString();
      // Exactly the limit is accepted in full, while one decoded byte past the limit is refused.
      EXPECT_EQ(r.data.size(), kHttpMaxBodyInMemory);
      EXPECT_LE(r.data.capacity(), kHttpMaxBodyInMemory + kSlack);
    }
  }
}

TEST_F(HTTPFetcherTest, LogsReplaceSecretsWithSnip) {
  const QString dir = test::freshDir("logs");
  // Logs go to a fresh folder, so the single file below belongs to this fetch.
  HFHTTPFetcher::setLoggingDirectory(dir);
  HFHTTPFetcher::setLoggingEnabled(true);
  Result r;
  auto f = fetcher("/echo");
  f->mutableRequest()->setValue("Bearer sekrit-token", "Authorization");
  f->mutableRequest()->setValue("application/x-www-form-urlencoded", "Content-Type");
  f->setPostData("grant_type=refresh_token&refresh_token=rt-value&client_secret=cs-value");
  ASSERT_TRUE(f->beginFetchWithCompletionHandler(collect(r)));
  ASSERT_TRUE(wait(r));
  // Logging is switched off again before any later fetch can write to the folder.
  HFHTTPFetcher::setLoggingEnabled(false);
  const QStringList files = QDir(dir).entryList(QDir::Files);
  // One fetch, one log file.
  ASSERT_EQ(files.size(), 1);
  QFile log(dir + "/" + files[0]);
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  const QByteArray text = log.readAll();
  EXPECT_TRUE(text.contains("_snip_"));
  for (const char* secret : {"sekrit-token", "rt-value", "cs-value"}) EXPECT_FALSE(text.contains(secret)) << secret;
  // Only the secret values are replaced; the names and other fields of the form stay readable.
  EXPECT_TRUE(text.contains("grant_type=refresh_token"));
}

TEST_F(HTTPFetcherTest, ClientLoginFetcherEscapesTheForm) {
  // An empty user name or an empty password gives no fetcher.
  EXPECT_FALSE(GDataAuthenticationFetcher::authTokenFetcherWithUsername("", "pw", "s", "src", {}, {}, {}, {}));
  EXPECT_FALSE(GDataAuthenticationFetcher::authTokenFetcherWithUsername("u", "", "s", "src", {}, {}, {}, {}));

  HttpHeaders custom;
  custom.append("X-Custom", "1");
  const QString domain = QStringLiteral("localhost:%1").arg(server_->port());
  auto f = GDataAuthenticationFetcher::authTokenFetcherWithUsername(
      "me@example.com", "p&ss=word", "youtube", "app src", domain, {}, {{"logintoken", "t/1"}}, custom);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->mutableRequest()->URL().scheme(), "http");
  EXPECT_TRUE(f->isRetryEnabled());
  Result r;
  ASSERT_TRUE(f->beginFetchWithCompletionHandler(collect(r)));
  ASSERT_TRUE(wait(r));
  EXPECT_FALSE(r.error);
  const auto seen = hitsFor("/accounts/ClientLogin");
  ASSERT_EQ(seen.size(), 1u);
  // The fields come in a fixed order with the default accountType added. "@", "&", "=", space and
  // "/" are escaped as %40, %26, %3D, %20 and %2F.
  EXPECT_EQ(seen[0].body,
            "Email=me%40example.com&Passwd=p%26ss%3Dword&source=app%20src&service=youtube&"
            "accountType=HOSTED_OR_GOOGLE&logintoken=t%2F1");
  // The custom headers are passed on to the request.
  EXPECT_EQ(header(seen[0], "X-Custom"), "1");

  auto secure = GDataAuthenticationFetcher::authTokenFetcherWithUsername("u", "p", "s", "src", "accounts.example.com",
                                                                         {}, {}, {});
  // A plain domain gets https and the /accounts/ClientLogin path.
  EXPECT_EQ(secure->mutableRequest()->URL().toString(), "https://accounts.example.com/accounts/ClientLogin");
}

}  // namespace
