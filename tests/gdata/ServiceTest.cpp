// The GData services against a loopback fake of the video service: a whole
// resumable insert of an upload entry, server error answers, cancelling part
// way, the token sign-in road, and the request rules.

#include "FetcherTestSupport.h"
#include "LoopbackServer.h"
#include "NetworkQuiet.h"
#include "TestSupport.h"

#include "gdata/clients/youtube/GDataEntryYouTubeVideo.h"
#include "gdata/clients/youtube/GDataServiceGoogleYouTube.h"
#include "gdata/httpfetcher/HFHTTPUploadFetcher.h"
#include "gdata/networking/GDataServiceSettings.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace tessaly;
using tessaly::test::LoopbackServer;
using tessaly::test::ResumableUploadServer;

namespace {

// Atom entry the fake server gives as the final answer of an upload and from the signed-in video
// feed; its videoid, abc123, is what the insert test reads back through the parsed media group.
const char* kVideoEntry =
    "<?xml version='1.0' encoding='UTF-8'?>"
    "<entry xmlns='http://www.w3.org/2005/Atom' xmlns:media='http://search.yahoo.com/mrss/' "
    "xmlns:yt='http://gdata.youtube.com/schemas/2007' xmlns:gd='http://schemas.google.com/g/2005'>"
    "<id>tag:youtube.com,2008:video:abc123</id>"
    "<category scheme='http://schemas.google.com/g/2005#kind' term='http://gdata.youtube.com/schemas/2007#video'/>"
    "<title>My movie</title>"
    "<media:group><media:title type='plain'>My movie</media:title><yt:videoid>abc123</yt:videoid></media:group>"
    "</entry>";

// Error document with two errors in the GData error namespace; the test expects the first one,
// with code too_long, to become the main error of the parsed group.
const char* kErrorDocument =
    "<?xml version='1.0' encoding='UTF-8'?>"
    "<errors xmlns='http://schemas.google.com/g/2005'>"
    "<error><domain>yt:validation</domain><code>too_long</code>"
    "<internalReason>Title is too long</internalReason></error>"
    "<error><domain>yt:quota</domain><code>too_many_recent_calls</code></error></errors>";

// Holds what the service callback was last given; calls counts the invocations, so a test can wait
// on it and check that the callback ran exactly once or not at all.
struct Outcome {
  int calls = 0;
  GDataObjectPtr object;
  ErrorPtr error;
  GDataServiceTicketPtr ticket;
};

// The lambda captures the Outcome by reference, so the Outcome must outlive the fetch; each
// invocation overwrites the ticket, object and error of the one before.
GDataServiceCallback collect(Outcome& o) {
  return [&o](const GDataServiceTicketPtr& ticket, const GDataObjectPtr& object, const ErrorPtr& error) {
    ++o.calls;
    o.ticket = ticket;
    o.object = object;
    o.error = error;
  };
}

// One loopback server and one resumable upload handler are shared by the whole suite; SetUp clears
// what earlier tests left in them.
class ServiceTest : public ::testing::Test {
 protected:
  // Routes are registered before start(), and the shared settings are pointed at the server only
  // once its URL is known, so services created later build feed and upload URLs on the loopback
  // host.
  static void SetUpTestSuite() {
    server_ = new LoopbackServer;
    // The handler listens on the path that youTubeUploadURLForUserID("default") yields under the
    // rewritten upload root, as RequestRules checks.
    upload_ = new ResumableUploadServer(*server_, "/resumable/feeds/api/users/default/uploads");
    auto& s = server_->server();
    s.Get("/feeds/api/error", [](const httplib::Request&, httplib::Response& res) {
      res.status = 400;
      res.set_content(kErrorDocument, "application/vnd.google.gdata.error+xml");
    });
    s.Get("/feeds/api/plain-error", [](const httplib::Request&, httplib::Response& res) {
      res.status = 403;
      res.set_content("Quota exceeded", "text/plain");
    });
    // Answers 401 unless the request carries the token handed out by the ClientLogin route, so a
    // successful fetch shows that the sign-in ran first and its token was used.
    s.Get("/feeds/api/video", [](const httplib::Request& req, httplib::Response& res) {
      if (req.get_header_value("Authorization") != "GoogleLogin auth=login-token") {
        res.status = 401;
        return;
      }
      res.set_content(kVideoEntry, "application/atom+xml");
    });
    // Counts sign-ins and keeps the last form body, so the password test can check that one login
    // served two fetches and which service it asked for.
    s.Post("/accounts/ClientLogin", [](const httplib::Request& req, httplib::Response& res) {
      ++clientLogins;
      lastLoginBody = req.body;
      res.set_content("SID=x\nAuth=login-token\n", "text/plain");
    });
    server_->start();
    // Blocks until the server thread is listening, so the first request cannot race the server
    // start.
    test::waitUntil([] { return server_->server().is_running(); });
    GDataServiceSettings settings = GDataServiceSettings::shared();
    settings.youTubeFeedRoot = server_->url("/feeds/");
    settings.youTubeUploadRoot = server_->url("/resumable/feeds/");
    GDataServiceSettings::setShared(settings);
  }
  static void TearDownTestSuite() {
    delete server_;
    delete upload_;
  }
  // Each test starts with no recorded requests and with kVideoEntry as the final upload answer,
  // which the service parses into a video entry.
  void SetUp() override {
    upload_->reset();
    upload_->finalBody = kVideoEntry;
    // clientLogins is static, so it must be zeroed here or counts would carry over from test to
    // test.
    clientLogins = 0;
  }

  // Writes size bytes of 'v' into a fresh directory and returns a second handle opened for
  // reading; the writer is closed first so the reader sees every byte.
  std::shared_ptr<QFile> movieFile(qsizetype size) {
    const QString path = test::freshDir("service-upload") + "/movie.mp4";
    QFile out(path);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(QByteArray(size, 'v'));
    out.close();
    auto in = std::make_shared<QFile>(path);
    EXPECT_TRUE(in->open(QIODevice::ReadOnly));
    return in;
  }

  // A 50000-byte chunk size splits a 180000-byte movie into four PUTs, so the insert test expects
  // five requests in all; CountingAuthorizer is what supplies the "Bearer token1" header seen on
  // the POST.
  GDataServiceGoogleYouTube::Ptr youTube() {
    auto service = GDataServiceGoogleYouTube::create();
    service->setYouTubeDeveloperKey("dev-key");
    service->setShouldCacheResponseData(true);
    service->setServiceShouldFollowNextLinks(true);
    service->setIsServiceRetryEnabled(true);
    service->setServiceUploadChunkSize(50000);
    service->setAuthorizer(std::make_shared<test::CountingAuthorizer>());
    return service;
  }

  // The file name given here becomes the Slug header and the MIME type becomes
  // X-Upload-Content-Type on the initial POST.
  GDataEntryYouTubeUpload::Ptr uploadEntry(qsizetype size) {
    auto group = GDataYouTubeMediaGroup::mediaGroup();
    group->setMediaTitle(GDataTextConstruct::textConstructWithString(GDataClassId::GDataMediaTitle, "My movie"));
    auto entry = GDataEntryYouTubeUpload::uploadEntryWithMediaGroup(group, movieFile(size), "video/mp4", "movie.mp4");
    entry->addAccessControl(GDataYouTubeAccessControl::accessControlWithAction("list", "allowed"));
    return entry;
  }

  static LoopbackServer* server_;
  static ResumableUploadServer* upload_;
  // Atomic because the server's handler thread increments it while the test thread reads it.
  static inline std::atomic<int> clientLogins{0};
  static inline std::string lastLoginBody;
};
LoopbackServer* ServiceTest::server_ = nullptr;
ResumableUploadServer* ServiceTest::upload_ = nullptr;

// An entry with attached media is sent through an upload fetcher: one metadata POST, then PUTs of
// the file, then the final answer parsed as a video entry and handed to the callback once.
TEST_F(ServiceTest, InsertsAnUploadEntryAsAResumableUpload) {
  auto service = youTube();
  std::vector<std::pair<qint64, qint64>> progress;
  // Records delivered and total pairs, so the test can check that progress never goes backwards
  // and ends complete.
  service->setServiceUploadProgressSelector([&](const GDataServiceTicketPtr&, qint64 delivered, qint64 total) {
    progress.emplace_back(delivered, total);
  });
  Outcome o;
  auto ticket = service->fetchEntryByInsertingEntry(uploadEntry(180000),
                                                    GDataServiceGoogleYouTube::youTubeUploadURLForUserID("default"),
                                                    collect(o));
  ASSERT_TRUE(ticket);
  ASSERT_TRUE(std::dynamic_pointer_cast<HFHTTPUploadFetcher>(ticket->objectFetcher()));
  // Waits for the callback first, then for the network to go quiet, so no stray request arrives
  // after the request list is read.
  ASSERT_TRUE(test::waitUntil([&] { return o.calls > 0; }, test::kHangGuardMs));
  ASSERT_TRUE(test::waitForNetworkQuiet());
  EXPECT_EQ(o.calls, 1);
  ASSERT_FALSE(o.error) << o.error->domain().toStdString() << " " << o.error->code();
  auto video = std::dynamic_pointer_cast<GDataEntryYouTubeVideo>(o.object);
  ASSERT_TRUE(video);
  ASSERT_TRUE(video->mediaGroup());
  EXPECT_EQ(video->mediaGroup()->videoID(), "abc123");
  EXPECT_EQ(ticket->fetchedObject(), o.object);
  EXPECT_TRUE(ticket->hasCalledCallback());

  const auto all = upload_->requests();
  // One POST plus four PUTs: 180000 bytes in 50000-byte chunks give three full chunks and a
  // 30000-byte tail.
  ASSERT_EQ(all.size(), 5u);
  const auto& post = all[0];
  EXPECT_EQ(post.method, "POST");
  EXPECT_EQ(post.path, "/resumable/feeds/api/users/default/uploads");
  EXPECT_EQ(post.header("GData-Version"), "2.0");
  EXPECT_EQ(post.header("X-GData-Key"), "key=dev-key");
  EXPECT_EQ(post.header("Slug"), "movie.mp4");
  EXPECT_EQ(post.header("Content-Type"), "application/atom+xml; charset=utf-8");
  EXPECT_EQ(post.header("Accept"), "application/atom+xml, text/xml");
  EXPECT_EQ(post.header("X-Upload-Content-Length"), "180000");
  EXPECT_EQ(post.header("X-Upload-Content-Type"), "video/mp4");
  EXPECT_EQ(post.header("Authorization"), "Bearer token1");
  EXPECT_NE(post.header("User-Agent").find("GData-Client/1.12 Linux/"), std::string::npos);
  // Only the POST carries authorization; the chunk PUTs rely on the session URL alone and carry
  // the media type as their content type.
  for (size_t i = 1; i < all.size(); ++i) {
    EXPECT_EQ(all[i].method, "PUT");
    EXPECT_EQ(all[i].header("Authorization"), "") << i;
    EXPECT_EQ(all[i].header("Content-Type"), "video/mp4") << i;
  }
  // Last chunk: 180000 - 150000 = 30000 bytes, so it covers 150000 to 179999.
  EXPECT_EQ(all[4].header("Content-Range"), "bytes 150000-179999/180000");

  ASSERT_FALSE(progress.empty());
  for (size_t i = 1; i < progress.size(); ++i) EXPECT_GE(progress[i].first, progress[i - 1].first);
  EXPECT_EQ(progress.back().first, progress.back().second);
  // The reported total counts the metadata body of the POST as well as the file, so it is 180000
  // plus that body's size.
  EXPECT_EQ(progress.back().second, 180000 + static_cast<qint64>(post.bodySize));
}

// A 400 with a GData error document gives a status-domain error whose user info carries the parsed
// error group and the main error's summary as its message.
TEST_F(ServiceTest, ErrorAnswersCarryTheServerErrors) {
  auto service = youTube();
  Outcome o;
  ASSERT_TRUE(service->fetchEntryWithURL(QUrl(server_->url("/feeds/api/error")), std::nullopt, {}, collect(o)));
  ASSERT_TRUE(test::waitUntil([&] { return o.calls > 0; }));
  ASSERT_TRUE(o.error);
  EXPECT_EQ(o.error->domain(), kHFHTTPFetcherStatusDomain);
  EXPECT_EQ(o.error->code(), 400);
  const auto group = o.error->userInfo().value(kGDataServerErrorsKey).value<GDataServerErrorGroup::Ptr>();
  ASSERT_TRUE(group);
  ASSERT_EQ(group->errors().size(), 2);
  EXPECT_EQ(group->mainError()->code(), "too_long");
  EXPECT_EQ(o.error->userInfo().value(kGDataErrorMessageKey).toString(), group->mainError()->summary());
  EXPECT_EQ(o.ticket->fetchError(), o.error);

  Outcome plain;
  // A plain-text 403 has no error document, so the response body itself becomes the message.
  ASSERT_TRUE(service->fetchEntryWithURL(QUrl(server_->url("/feeds/api/plain-error")), std::nullopt, {}, collect(plain)));
  ASSERT_TRUE(test::waitUntil([&] { return plain.calls > 0; }));
  ASSERT_TRUE(plain.error);
  EXPECT_EQ(plain.error->code(), 403);
  EXPECT_EQ(plain.error->userInfo().value(kGDataErrorMessageKey).toString(), "Quota exceeded");
  // The failure reason wraps the plain message in parentheses.
  EXPECT_EQ(plain.error->localizedFailureReason(), "(Quota exceeded)");
}

// Cancelling from inside the progress handler must stop further chunks, suppress the completion
// callback and detach the ticket from its service and fetcher.
TEST_F(ServiceTest, CancellingPartWaySendsNothingMoreAndCallsNothingBack) {
  auto service = youTube();
  GDataServiceTicketPtr ticket;
  size_t putsAtCancel = 0;
  bool cancelled = false;
  service->setServiceUploadProgressHandler([&](const GDataServiceTicketPtr& t, qint64 delivered, qint64) {
    // The flag keeps the ticket from being cancelled twice; the first report past 60000 bytes
    // comes while the second chunk, 50000-99999, is under way or done.
    if (!cancelled && delivered > 60000) {
      cancelled = true;
      putsAtCancel = upload_->puts().size();
      t->cancelTicket();
    }
  });
  Outcome o;
  ticket = service->fetchEntryByInsertingEntry(uploadEntry(180000),
                                               GDataServiceGoogleYouTube::youTubeUploadURLForUserID("default"),
                                               collect(o));
  ASSERT_TRUE(ticket);
  ASSERT_TRUE(test::waitUntil([&] { return cancelled; }, test::kHangGuardMs));
  ASSERT_TRUE(test::waitForNetworkQuiet());
  EXPECT_EQ(o.calls, 0);
  EXPECT_LE(upload_->puts().size(), putsAtCancel + 1);  // at most the chunk that was on its way
  // No PUT may begin the third chunk, whose range starts at 100000; rfind at position 0 tests only
  // for that prefix.
  for (const auto& put : upload_->puts()) EXPECT_EQ(put.header("Content-Range").rfind("bytes 100000", 0), std::string::npos);
  EXPECT_FALSE(ticket->service());
  EXPECT_FALSE(ticket->objectFetcher());
}

// A service with credentials and no authorizer signs in through ClientLogin on the sign-in domain,
// here the loopback host, before it fetches the feed.
TEST_F(ServiceTest, PasswordAccountsSignInWithClientLoginFirst) {
  auto service = GDataServiceGoogleYouTube::create();
  service->setSignInDomain(QStringLiteral("localhost:%1").arg(server_->port()));
  service->setUserCredentialsWithUsername("me@example.com", "pässword");
  EXPECT_EQ(service->password(), "pässword");  // kept masked, given back whole
  Outcome a, b;
  const QUrl url(server_->url("/feeds/api/video"));
  ASSERT_TRUE(service->fetchEntryWithURL(url, GDataClassId::GDataEntryYouTubeVideo, {}, collect(a)));
  // Both fetches start before any sign-in answer arrives; the count below checks that they share
  // one login.
  ASSERT_TRUE(service->fetchEntryWithURL(url, GDataClassId::GDataEntryYouTubeVideo, {}, collect(b)));
  ASSERT_TRUE(test::waitUntil([&] { return a.calls > 0 && b.calls > 0; }));
  EXPECT_FALSE(a.error);
  EXPECT_FALSE(b.error);
  EXPECT_TRUE(std::dynamic_pointer_cast<GDataEntryYouTubeVideo>(a.object));
  EXPECT_EQ(clientLogins.load(), 1);  // one sign-in for both
  EXPECT_NE(lastLoginBody.find("service=youtube"), std::string::npos);
  // The token parsed from the "Auth=" line of the login answer is kept on the service.
  EXPECT_EQ(service->authToken(), "login-token");
}

TEST_F(ServiceTest, RequestRules) {
  auto service = youTube();
  // "GData-Version" unless the URL names the version itself.
  struct VersionCase {
    const char* url;
    bool sent;
  };
  // "?v=2" and "&v=2" both count as naming the version, but "av=2" does not, so only a parameter
  // named exactly v suppresses the header.
  for (const VersionCase& c : {VersionCase{"https://h.example/feeds/x", true}, VersionCase{"https://h.example/x?v=2", false},
                               VersionCase{"https://h.example/x?a=1&v=2", false}, VersionCase{"https://h.example/x?av=2", true}}) {
    auto r = service->requestForURL(QUrl(c.url), {}, {}, nullptr);
    EXPECT_EQ(r->allHTTPHeaderFields().contains("GData-Version"), c.sent) << c.url;
  }
  // ETags by method.
  struct ETagCase {
    const char* etag;
    const char* method;
    const char* header;
  };
  // A weak ETag is never sent; a strong one goes into If-Match for a delete (lowercase still
  // counts), is left out for POST, and goes into If-None-Match when the method is empty.
  for (const ETagCase& c : {ETagCase{"W/\"weak\"", "PUT", nullptr}, ETagCase{"\"strong\"", "delete", "If-Match"},
                            ETagCase{"\"strong\"", "POST", nullptr}, ETagCase{"\"strong\"", "", "If-None-Match"}}) {
    auto r = service->requestForURL(QUrl("https://h.example/e"), c.etag, c.method, nullptr);
    const bool match = r->allHTTPHeaderFields().contains("If-Match");
    const bool noneMatch = r->allHTTPHeaderFields().contains("If-None-Match");
    if (!c.header) {
      EXPECT_FALSE(match || noneMatch) << c.etag << c.method;
    } else {
      EXPECT_EQ(r->valueForHTTPHeaderField(c.header), c.etag) << c.method;
    }
  }
  // Atom headers on a GET too; the developer key only when there is one.
  auto get = service->objectRequestForURL(QUrl("https://h.example/e"), nullptr, {}, {}, nullptr);
  EXPECT_EQ(get->valueForHTTPHeaderField("Content-Type"), "application/atom+xml; charset=utf-8");
  EXPECT_EQ(get->valueForHTTPHeaderField("Cache-Control"), "no-cache");
  EXPECT_EQ(get->valueForHTTPHeaderField("X-GData-Key"), "key=dev-key");
  // Clearing the key removes the X-GData-Key header rather than sending it empty.
  service->setYouTubeDeveloperKey({});
  EXPECT_FALSE(service->requestForURL(QUrl("https://h.example/e"), {}, {}, nullptr)->allHTTPHeaderFields().contains("X-GData-Key"));

  // User agents.
  service->setUserAgent("MyCompany-App-1.0");
  // A user agent chosen by the app is placed after defaultApplicationIdentifier and followed by
  // the GData-Client tag; setExactUserAgent then replaces the whole string verbatim.
  EXPECT_TRUE(service->requestUserAgent().startsWith(GDataServiceBase::defaultApplicationIdentifier() + " GData-Client/"));
  service->setExactUserAgent("custom gdata-client agent");
  EXPECT_EQ(service->requestUserAgent(), "custom gdata-client agent");
  EXPECT_TRUE(GDataServiceBase::systemVersionString().startsWith("Linux/"));

  // Chunk sizes and endpoints.
  EXPECT_EQ(GDataServiceGoogleYouTube::create()->serviceUploadChunkSize(), 26214400u);
  EXPECT_EQ(GDataServiceGoogleYouTube::youTubeUploadURLForUserID("default").toString(),
            server_->url("/resumable/feeds/api/users/default/uploads"));
  // The authorization scope follows the feed root set in SetUpTestSuite.
  EXPECT_EQ(service->authorizationScope(), server_->url("/feeds/"));

  // A ticket keeps the settings of its start; pausing a plain fetch does nothing.
  auto ticket = service->makeTicket();
  // The ticket copied the retry flag and properties when it was made, so these later service
  // changes must not reach it.
  service->setIsServiceRetryEnabled(false);
  service->setServiceProperty("k", 1);
  EXPECT_TRUE(ticket->isRetryEnabled());
  EXPECT_FALSE(ticket->properties().contains("k"));
  // A ticket with no upload fetcher ignores pauseUpload.
  ticket->pauseUpload();
  EXPECT_FALSE(ticket->isUploadPaused());
}

}  // namespace
