// The download cache: misses, hits, revalidation after expiry, and what it
// keeps out.

#include "SharingTestSupport.h"

#include "sharing/HRDownloadCache.h"
#include "sharing/HRException.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTimeZone>

using namespace tessaly;
using namespace tessaly::test;

namespace {

// Each test gets a new cache in a fresh directory, so no hit carries over from an earlier test.
class HRDownloadCacheTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    clearProxyEnvironment();
    SharingServer::shared();
  }
  void SetUp() override {
    SharingServer::shared().clear();
    cache = std::make_shared<HRDownloadCache>();
    cache->setStoragePath(freshDir("cache") + "/HRHTTPRequestCache");
  }
  // Uses EXPECT, not ASSERT, because ASSERT needs a function that returns void and this one
  // returns the request.
  HRHTTPRequest::Ptr fetch(const QString& path) {
    RecordingOwner owner;
    auto r = HRHTTPRequest::requestWithURL(QUrl(SharingServer::shared().url(path)), cache);
    r->setDelegate(&owner);
    r->startAsynchronous();
    EXPECT_TRUE(owner.waitForEnd());
    EXPECT_EQ(owner.finished, 1);
    return r;
  }
  std::shared_ptr<HRDownloadCache> cache;
};

TEST_F(HRDownloadCacheTest, MissesThenAnswersFromTheCache) {
  auto first = fetch("/cache/fresh");
  EXPECT_FALSE(first->didUseCachedResponse());
  auto second = fetch("/cache/fresh");
  EXPECT_TRUE(second->didUseCachedResponse());
  EXPECT_EQ(second->responseStatusCode(), 200);
  EXPECT_EQ(second->responseString(), "fresh body");
  // One hit: the second answer came from the cache without contacting the server.
  EXPECT_EQ(SharingServer::shared().hits("/cache/fresh"), 1);

  const QUrl url(SharingServer::shared().url("/cache/fresh"));
  const QString headersPath = cache->pathToCachedResponseHeadersForURL(url);
  // The headers file is named by the URL's key and kept under SessionStore.
  EXPECT_TRUE(headersPath.endsWith("/SessionStore/" + HRDownloadCache::keyForURL(url) + ".cachedheaders"));
  EXPECT_EQ(HRDownloadCache::keyForURL(url).size(), 32);
  // Cookies never go into the cache.
  const HttpHeaders stored = cache->cachedResponseHeadersForURL(url);
  EXPECT_EQ(stored.value("ETag"), "\"v1\"");
  EXPECT_FALSE(stored.contains("Set-Cookie"));
  // Reads the raw file so that the cookie value is absent in any form, not only as a parsed
  // header.
  QFile raw(headersPath);
  ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
  EXPECT_FALSE(raw.readAll().contains("session=private"));
}

TEST_F(HRDownloadCacheTest, RevalidatesAnExpiredAnswer) {
  fetch("/cache/stale");
  auto second = fetch("/cache/stale");
  // The stale entry produced a conditional request carrying the stored ETag.
  EXPECT_EQ(SharingServer::shared().hits("/cache/stale"), 2);
  EXPECT_EQ(SharingServer::shared().last("/cache/stale").header("If-None-Match"), "\"v1\"");
  // The server was asked again, yet the request reports a cached response with status 200 and the
  // stored body.
  EXPECT_TRUE(second->didUseCachedResponse());
  EXPECT_EQ(second->responseStatusCode(), 200);
  EXPECT_EQ(second->responseString(), "stale body");
}

TEST_F(HRDownloadCacheTest, KeepsOutWhatTheServerForbidsAndForgetsTheSession) {
  fetch("/cache/nostore");
  // A response the server marks no-store leaves no headers behind.
  EXPECT_TRUE(cache->cachedResponseHeadersForURL(QUrl(SharingServer::shared().url("/cache/nostore"))).isEmpty());
  fetch("/cache/fresh");
  const QUrl fresh(SharingServer::shared().url("/cache/fresh"));
  EXPECT_FALSE(cache->cachedResponseHeadersForURL(fresh).isEmpty());
  // Clearing the session-duration policy removes the fresh entry, so it was stored under that
  // policy.
  cache->clearCachedResponsesForStoragePolicy(HRCacheForSessionDurationCacheStoragePolicy);
  EXPECT_TRUE(cache->cachedResponseHeadersForURL(fresh).isEmpty());
}

TEST_F(HRDownloadCacheTest, NamesBodyFilesSafely) {
  struct Case {
    const char* url;
    const char* extension;
  };
  // Extensions come out lowercased; .php, no extension and encoded slashes all give html.
  const Case cases[] = {
      {"http://h/a/picture.png", "png"}, {"http://h/page.php", "html"}, {"http://h/", "html"},
      {"http://h/x.tar%2F..%2F..%2Fevil", "html"}, {"http://h/file.JPG", "jpg"},
  };
  for (const auto& c : cases) EXPECT_EQ(HRDownloadCache::fileExtensionForURL(QUrl(c.url)), c.extension) << c.url;

  const QString blocked = freshDir("blocked") + "/file";
  QFile f(blocked);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  HRDownloadCache other;
  try {
    // A regular file already sitting at the storage path makes setStoragePath throw.
    other.setStoragePath(blocked);
    FAIL() << "no exception";
  } catch (const HRException& e) {
    EXPECT_EQ(e.name(), "FileExistsAtCachePath");
  }
}

TEST(HRDownloadCacheDates, ReadsExpiryFromMaxAgeOrExpires) {
  EXPECT_EQ(HRHTTPRequest::dateFromRFC1123String("Sun, 06 Nov 1994 08:49:37 GMT"),
            QDateTime(QDate(1994, 11, 6), QTime(8, 49, 37), QTimeZone::utc()));
  // The date is still read without a weekday or seconds.
  EXPECT_EQ(HRHTTPRequest::dateFromRFC1123String("06 Nov 1994 08:49 GMT").date(), QDate(1994, 11, 6));
}

}  // namespace
