// The resumable upload fetcher against a loopback server that speaks the
// protocol: chunk ranges, "308" answers, pause and resume, a dropped
// connection, a restarted upload and the failure roads.

#include "FetcherTestSupport.h"
#include "LoopbackServer.h"
#include "NetworkQuiet.h"
#include "TestSupport.h"

#include "gdata/httpfetcher/HFHTTPFetcherService.h"
#include "gdata/httpfetcher/HFHTTPUploadFetcher.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace tessaly;
using tessaly::test::FetchResult;
using tessaly::test::LoopbackServer;
using tessaly::test::ResumableUploadServer;

namespace {

// Each byte comes from its index, so a misplaced or repeated chunk changes the received content;
// the i / 251 term breaks the plain 256-byte period of i * 7.
QByteArray pattern(qsizetype size) {
  QByteArray bytes(size, Qt::Uninitialized);
  for (qsizetype i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
  return bytes;
}

class UploadFetcherTest : public ::testing::Test {
 protected:
  // The handler uses its default path here; initialRequest posts to "/upload", and the session URL
  // it answers with is "/session", as the tests check.
  static void SetUpTestSuite() {
    server_ = new LoopbackServer;
    upload_ = new ResumableUploadServer(*server_);
    server_->start();
    test::waitUntil([] { return server_->server().is_running(); });
  }
  static void TearDownTestSuite() {
    delete server_;
    delete upload_;
    server_ = nullptr;
    upload_ = nullptr;
  }
  // Clears recorded requests and any failure switches set by the previous test.
  void SetUp() override { upload_->reset(); }

  // A file of `size` bytes, opened for reading.
  std::shared_ptr<QFile> file(qsizetype size, const QString& name = "movie.mp4") {
    const QString path = test::freshDir("upload-" + name) + "/" + name;
    QFile out(path);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(pattern(size));
    out.close();
    auto in = std::make_shared<QFile>(path);
    EXPECT_TRUE(in->open(QIODevice::ReadOnly));
    return in;
  }

  // A minimal initial POST; the User-Agent set here is expected on every chunk PUT as well.
  static HFURLRequest::Ptr initialRequest() {
    auto request = HFURLRequest::requestWithURL(QUrl(server_->url("/upload")));
    request->setHTTPMethod("POST");
    request->setValue("test-agent", "User-Agent");
    return request;
  }
  // Waits for the completion handler, bounded by the hang guard, so a stuck fetch fails instead of
  // hanging.
  static bool wait(const FetchResult& r, int ms = test::kHangGuardMs) { return test::waitUntil([&] { return r.done; }, ms); }
  // The Content-Range of each PUT, in the order they arrived.
  static std::vector<std::string> ranges() {
    std::vector<std::string> out;
    for (const auto& put : upload_->puts()) out.push_back(put.header("Content-Range"));
    return out;
  }

  static LoopbackServer* server_;
  static ResumableUploadServer* upload_;
};
LoopbackServer* UploadFetcherTest::server_ = nullptr;
ResumableUploadServer* UploadFetcherTest::upload_ = nullptr;

TEST_F(UploadFetcherTest, UploadsAFileInChunksWithExactRanges) {
  auto service = HFHTTPFetcherService::create();
  service->setAuthorizer(std::make_shared<test::CountingAuthorizer>());
  auto fetcher = HFHTTPUploadFetcher::uploadFetcherWithRequest(initialRequest(), file(180000), "video/mp4", 50000,
                                                               service);
  fetcher->setPostData("<entry>metadata</entry>");
  // 23 is the byte length of "<entry>metadata</entry>", the POST body, which counts toward the
  // reported totals.
  const qint64 initialLength = 23;
  std::vector<qint64> totals;
  qint64 expected = 0;
  // Records every running total and the last expected total; the totals include the POST body, so
  // a 180000-byte file ends at 180023.
  fetcher->setSentDataBlock([&](qint64, qint64 total, qint64 exp) {
    totals.push_back(total);
    expected = exp;
  });
  std::vector<QUrl> locations;
  // The block runs with the session URL when the initial answer names it, and with an empty URL
  // when the upload finishes.
  fetcher->setLocationChangeBlock([&](const QUrl& url) { locations.push_back(url); });

  FetchResult r;
  ASSERT_TRUE(fetcher->beginFetchWithCompletionHandler(test::collect(r)));
  ASSERT_TRUE(wait(r));
  EXPECT_EQ(r.calls, 1);
  ASSERT_FALSE(r.error) << r.error->code();
  EXPECT_EQ(r.data, "<entry/>");
  EXPECT_EQ(fetcher->statusCode(), 201);

  // Three full 50000-byte chunks and a 30000-byte tail, each with an inclusive end and the full
  // length after the slash.
  EXPECT_EQ(ranges(), (std::vector<std::string>{"bytes 0-49999/180000", "bytes 50000-99999/180000",
                                                "bytes 100000-149999/180000", "bytes 150000-179999/180000"}));
  EXPECT_EQ(QByteArray::fromStdString(upload_->received()), pattern(180000));

  const auto all = upload_->requests();
  ASSERT_EQ(all.size(), 5u);
  EXPECT_EQ(all[0].method, "POST");
  EXPECT_EQ(all[0].header("Authorization"), "Bearer token1");
  EXPECT_EQ(all[0].header("X-Upload-Content-Length"), "180000");
  EXPECT_EQ(all[0].header("X-Upload-Content-Type"), "video/mp4");
  for (size_t i = 1; i < all.size(); ++i) {
    EXPECT_EQ(all[i].header("Authorization"), "") << i;  // the upload URL alone identifies the upload
    EXPECT_EQ(all[i].header("Content-Type"), "video/mp4") << i;
    EXPECT_EQ(all[i].header("User-Agent"), "test-agent") << i;
  }

  ASSERT_FALSE(totals.empty());
  EXPECT_TRUE(std::is_sorted(totals.begin(), totals.end()));
  EXPECT_EQ(totals.back(), 180000 + initialLength);
  EXPECT_EQ(expected, 180000 + initialLength);
  ASSERT_EQ(locations.size(), 2u);
  EXPECT_EQ(locations[0], QUrl(server_->url("/session")));
  EXPECT_TRUE(locations[1].isEmpty());  // a finished upload forgets its URL
  EXPECT_FALSE(fetcher->isFetching());
}

// A remainder smaller than a chunk is merged into the chunk before it: 12000 in chunks of 5000
// gives 5000 and then 7000, not 5000, 5000 and 2000, while 7000 goes in a single chunk.
TEST_F(UploadFetcherTest, ChunkSizesKeepNoShortTail) {
  struct Case {
    qsizetype length;
    quint64 chunk;
    std::vector<std::string> ranges;
  };
  const Case cases[] = {
      {10000, 5000, {"bytes 0-4999/10000", "bytes 5000-9999/10000"}},
      {12000, 5000, {"bytes 0-4999/12000", "bytes 5000-11999/12000"}},
      {7000, 5000, {"bytes 0-6999/7000"}},
      {0, 5000, {"bytes */0"}},  // an empty upload still says a valid range
  };
  // Each case resets the server and uploads bytes held in memory with no fetcher service.
  for (const Case& c : cases) {
    upload_->reset();
    auto fetcher = HFHTTPUploadFetcher::uploadFetcherWithRequest(initialRequest(), pattern(c.length), "video/mp4",
                                                                 c.chunk, nullptr);
    FetchResult r;
    ASSERT_TRUE(fetcher->beginFetchWithCompletionHandler(test::collect(r)));
    ASSERT_TRUE(wait(r));
    EXPECT_FALSE(r.error) << c.length;
    EXPECT_EQ(ranges(), c.ranges) << c.length;
  }
}

TEST_F(UploadFetcherTest, PauseAndResumeAskTheServerWhereToGoOn) {
  auto fetcher = HFHTTPUploadFetcher::uploadFetcherWithRequest(initialRequest(), file(180000), "video/mp4", 50000,
                                                               nullptr);
  bool paused = false;
  fetcher->setSentDataBlock([&](qint64, qint64 total, qint64) {
    if (!paused && total > 60000) {
      paused = true;
      fetcher->pauseFetching();
    }
  });
  FetchResult r;
  ASSERT_TRUE(fetcher->beginFetchWithCompletionHandler(test::collect(r)));
  ASSERT_TRUE(test::waitUntil([&] { return paused; }));
  EXPECT_TRUE(fetcher->isPaused());
  EXPECT_FALSE(fetcher->chunkFetcher());
  // Network quiet while r.done stays false shows that the pause stops requests without completing
  // the fetch.
  ASSERT_TRUE(test::waitForNetworkQuiet());
  EXPECT_FALSE(r.done);

  fetcher->resumeFetching();
  ASSERT_TRUE(wait(r));
  ASSERT_FALSE(r.error);
  EXPECT_EQ(QByteArray::fromStdString(upload_->received()), pattern(180000));
  const auto seen = ranges();
  EXPECT_NE(std::find(seen.begin(), seen.end(), "bytes */180000"), seen.end());
  const auto puts = upload_->puts();
  for (const auto& put : puts) {
    if (put.header("Content-Range") == "bytes */180000") {
      EXPECT_EQ(put.bodySize, 0u);
    }
  }
}

TEST_F(UploadFetcherTest, DroppedConnectionIsRetriedFromWhatTheServerHolds) {
  // The second PUT's connection is dropped; with retry on, the fetcher asks for status and resends
  // 50000-99999, because the server holds only the first chunk.
  upload_->dropOnPut = 2;
  auto fetcher = HFHTTPUploadFetcher::uploadFetcherWithRequest(initialRequest(), file(180000), "video/mp4", 50000,
                                                               nullptr);
  fetcher->setRetryEnabled(true);
  // Short retry intervals keep the test fast.
  fetcher->setMinRetryInterval(0.01);
  fetcher->setMaxRetryInterval(1.0);
  FetchResult r;
  ASSERT_TRUE(fetcher->beginFetchWithCompletionHandler(test::collect(r)));
  ASSERT_TRUE(wait(r));
  ASSERT_FALSE(r.error) << r.error->domain().toStdString() << " " << r.error->code();
  EXPECT_EQ(QByteArray::fromStdString(upload_->received()), pattern(180000));
  EXPECT_EQ(ranges(), (std::vector<std::string>{"bytes 0-49999/180000", "bytes 50000-99999/180000", "bytes */180000",
                                                "bytes 50000-99999/180000", "bytes 100000-149999/180000",
                                                "bytes 150000-179999/180000"}));
}

// The initial POST fails once; the retry must still reach the upload and the completion handler
// must run once. 52000 bytes in chunks of 50000 leave a 2000-byte tail, so it all goes in one
// range.
TEST_F(UploadFetcherTest, RetryOfTheInitialRequestDoesNotEndTheUpload) {
  upload_->failInitialTimes = 1;
  auto fetcher = HFHTTPUploadFetcher::uploadFetcherWithRequest(initialRequest(), pattern(52000), "video/mp4", 50000,
                                                               nullptr);
  fetcher->setRetryEnabled(true);
  fetcher->setMinRetryInterval(0.01);
  FetchResult r;
  ASSERT_TRUE(fetcher->beginFetchWithCompletionHandler(test::collect(r)));
  ASSERT_TRUE(wait(r));
  EXPECT_EQ(r.calls, 1);
  EXPECT_FALSE(r.error);
  EXPECT_EQ(ranges(), (std::vector<std::string>{"bytes 0-51999/52000"}));
}

// Given an existing session URL, the fetcher skips the POST and begins with a status query; the
// server reports 100000 bytes held, so the upload resumes at 100000.
TEST_F(UploadFetcherTest, RestartedUploadBeginsWithAStatusQuery) {
  const QByteArray all = pattern(180000);
  upload_->preload(all.left(100000).toStdString());
  auto fetcher = HFHTTPUploadFetcher::uploadFetcherWithLocation(QUrl(server_->url("/session")), file(180000),
                                                                "video/mp4", 50000, nullptr);
  EXPECT_TRUE(fetcher->isRestartedUpload());
  FetchResult r;
  ASSERT_TRUE(fetcher->beginFetchWithCompletionHandler(test::collect(r)));
  ASSERT_TRUE(wait(r));
  ASSERT_FALSE(r.error);
  EXPECT_EQ(ranges(), (std::vector<std::string>{"bytes */180000", "bytes 100000-149999/180000",
                                                "bytes 150000-179999/180000"}));
  EXPECT_EQ(QByteArray::fromStdString(upload_->received()), all);
  EXPECT_EQ(upload_->requests().size(), 3u);  // no initial request
}

TEST_F(UploadFetcherTest, FailureRoads) {
  // No "Location" in the initial answer.
  {
    upload_->reset();
    // An initial answer without a Location header ends the upload with a 501 status-domain error
    // and keeps no session URL.
    upload_->omitLocation = true;
    auto f = HFHTTPUploadFetcher::uploadFetcherWithRequest(initialRequest(), pattern(1000), "video/mp4", 50000, nullptr);
    FetchResult r;
    ASSERT_TRUE(f->beginFetchWithCompletionHandler(test::collect(r)));
    ASSERT_TRUE(wait(r));
    ASSERT_TRUE(r.error);
    EXPECT_EQ(r.error->domain(), kHFHTTPFetcherStatusDomain);
    EXPECT_EQ(r.error->code(), 501);
    EXPECT_TRUE(f->locationURL().isEmpty());
  }
  // A chunk answered with an error keeps the upload URL for a resume.
  {
    upload_->reset();
    // The second PUT is answered with a 500 and the body "server trouble"; the error carries that
    // status and body, and the session URL is kept for a later resume.
    upload_->errorOnPut = 2;
    auto f = HFHTTPUploadFetcher::uploadFetcherWithRequest(initialRequest(), pattern(120000), "video/mp4", 50000,
                                                           nullptr);
    FetchResult r;
    ASSERT_TRUE(f->beginFetchWithCompletionHandler(test::collect(r)));
    ASSERT_TRUE(wait(r));
    ASSERT_TRUE(r.error);
    EXPECT_EQ(r.error->domain(), kHFHTTPFetcherStatusDomain);
    EXPECT_EQ(r.error->code(), 500);
    EXPECT_EQ(r.data, "server trouble");
    EXPECT_EQ(f->locationURL(), QUrl(server_->url("/session")));
  }
  // A file that cannot be read ends the upload with an error, keeping the URL.
  {
    upload_->reset();
    auto handle = file(120000, "unreadable.mp4");
    auto f = HFHTTPUploadFetcher::uploadFetcherWithRequest(initialRequest(), handle, "video/mp4", 50000, nullptr);
    // Closing the handle once the session URL is known makes the first chunk read fail, so no PUT
    // is sent and the error is a fetcher-domain read failure.
    f->setLocationChangeBlock([handle](const QUrl& url) {
      if (!url.isEmpty()) handle->close();
    });
    FetchResult r;
    ASSERT_TRUE(f->beginFetchWithCompletionHandler(test::collect(r)));
    ASSERT_TRUE(wait(r));
    ASSERT_TRUE(r.error);
    EXPECT_EQ(r.error->domain(), kHFHTTPFetcherErrorDomain);
    EXPECT_EQ(r.error->code(), kHFHTTPFetcherErrorUploadFileReadFailed);
    EXPECT_FALSE(f->locationURL().isEmpty());
    EXPECT_TRUE(upload_->puts().empty());
  }
  // A server that answers "308" without ever taking data is given up on.
  {
    upload_->reset();
    // Every PUT is answered with 308 and no data is taken; the fetcher gives up after
    // kMaxResumesWithoutProgress resumes, so one PUT more than that constant is sent.
    upload_->stall = true;
    auto f = HFHTTPUploadFetcher::uploadFetcherWithRequest(initialRequest(), pattern(120000), "video/mp4", 50000,
                                                           nullptr);
    FetchResult r;
    ASSERT_TRUE(f->beginFetchWithCompletionHandler(test::collect(r)));
    ASSERT_TRUE(wait(r));
    ASSERT_TRUE(r.error);
    EXPECT_EQ(r.error->code(), kHFHTTPFetcherErrorUploadStalled);
    EXPECT_EQ(upload_->puts().size(), static_cast<size_t>(HFHTTPUploadFetcher::kMaxResumesWithoutProgress + 1));
    EXPECT_FALSE(f->locationURL().isEmpty());
  }
}

// stopFetching inside the progress block ends the fetch without calling the completion handler; at
// most the first chunk and the one in flight reach the server.
TEST_F(UploadFetcherTest, StopEndsWithoutCallback) {
  auto f = HFHTTPUploadFetcher::uploadFetcherWithRequest(initialRequest(), pattern(180000), "video/mp4", 50000, nullptr);
  int progressCalls = 0;
  f->setSentDataBlock([&](qint64, qint64 total, qint64) {
    ++progressCalls;
    if (total > 60000) f->stopFetching();
  });
  FetchResult r;
  ASSERT_TRUE(f->beginFetchWithCompletionHandler(test::collect(r)));
  ASSERT_TRUE(test::waitUntil([&] { return !f->isFetching(); }));
  ASSERT_TRUE(test::waitForNetworkQuiet());
  EXPECT_EQ(r.calls, 0);
  EXPECT_LE(upload_->puts().size(), 2u);
}

}  // namespace
