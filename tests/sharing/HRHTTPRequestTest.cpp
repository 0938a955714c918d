// A request's life against the loopback server: redirects, time-outs and
// retries, cancel, cookies, kept-alive connections and gzip answers.

#include "NetworkQuiet.h"
#include "SharingTestSupport.h"

#include "platform/TemporaryDirectory.h"
#include "platform/http/HttpCookieStorage.h"
#include "sharing/HRDataDecompressor.h"
#include "sharing/HRFormDataRequest.h"
#include "sharing/SharingConstants.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <thread>

using namespace tessaly;
using namespace tessaly::test;
using tessaly::test::RawConnection;
using tessaly::test::RawServer;

namespace {

class HRHTTPRequestTest : public ::testing::Test {
 protected:
  // Runs once for the whole suite. It clears the proxy variables so that requests here go out
  // without an environment proxy. Calling shared() creates the loopback server before any test
  // uses it.
  static void SetUpTestSuite() {
    clearProxyEnvironment();
    SharingServer::shared();
  }
  // Each test starts with no stored cookies and no session cookies. The server's record of
  // requests is emptied, so last() and hits() see only this test's own requests.
  void SetUp() override {
    HttpCookieStorage::shared().removeAll();
    HRHTTPRequest::setSessionCookies({});
    server().clear();
  }
  static SharingServer& server() { return SharingServer::shared(); }

  // Runs a request to its end; the owner is its delegate.
  static HRHTTPRequest::Ptr run(RecordingOwner& owner, HRHTTPRequest::Ptr request, int ms = kHangGuardMs) {
    request->setDelegate(&owner);
    request->startAsynchronous();
    // A wait that runs past ms is recorded as a failure, but the test goes on. Later checks on the
    // owner's counts then report whatever did arrive.
    EXPECT_TRUE(owner.waitForEnd(ms));
    // offMainThread must stay false: every delegate call is expected on the main thread.
    EXPECT_FALSE(owner.offMainThread);
    return request;
  }
  // A GET of a path on the shared server, with default settings.
  static HRHTTPRequest::Ptr get(RecordingOwner& owner, const QString& path) {
    return run(owner, HRHTTPRequest::requestWithURL(QUrl(server().url(path))));
  }
};

TEST_F(HRHTTPRequestTest, SendsItsHeadersAndReportsInOrder) {
  RecordingOwner owner;
  auto r = get(owner, "/echo");
  ASSERT_EQ(owner.finished, 1);
  // The delegate hears each step once and in this order. "headers" is the response head, which
  // arrives before the body.
  EXPECT_EQ(owner.events, QStringList({"started", "headers", "finished"}));
  EXPECT_EQ(r->responseStatusCode(), 200);
  // For a GET without a body the echo handler answers "echo " with nothing after the space.
  EXPECT_EQ(r->responseString(), "echo ");
  const auto seen = server().last("/echo");
  // gzip is asked for by default; the gzip tests further down rely on this.
  EXPECT_EQ(seen.header("Accept-Encoding"), "gzip");
  // rfind(..., 0) == 0 checks that the user agent begins with the product name. The next check
  // looks for the platform part inside it.
  EXPECT_EQ(seen.header("User-Agent").rfind("Tessaly Vizarevodori", 0), 0u) << seen.header("User-Agent");
  EXPECT_NE(seen.header("User-Agent").find("(Macintosh; Mac OS X "), std::string::npos);
  EXPECT_TRUE(r->isFinished());
  EXPECT_FALSE(r->error());
}

// /redirect/N is expected to redirect to /redirect/N-1 until /redirect/0 answers "arrived". Five
// hops give six "started" events, one for the first try and one per redirect.
TEST_F(HRHTTPRequestTest, FollowsFiveRedirectsAndFailsOnTheSixth) {
  {
    RecordingOwner owner;
    auto r = get(owner, "/redirect/5");
    ASSERT_EQ(owner.finished, 1) << (owner.lastError ? owner.lastError->localizedDescription().toStdString() : "");
    EXPECT_EQ(r->responseString(), "arrived");
    EXPECT_EQ(r->redirectCount(), 5);
    // url() follows the redirects, while originalURL() keeps the address that was asked for.
    EXPECT_EQ(r->url(), QUrl(server().url("/redirect/0")));
    EXPECT_EQ(r->originalURL(), QUrl(server().url("/redirect/5")));
    EXPECT_EQ(owner.events.count("started"), 6) << owner.events.join(",").toStdString();
    EXPECT_EQ(owner.events.count("redirected"), 5);
  }
  // Empties the server's counters so that the hit count below belongs to the second request alone.
  server().clear();
  {
    RecordingOwner owner;
    get(owner, "/redirect/6");
    ASSERT_EQ(owner.failed, 1);
    EXPECT_EQ(owner.lastError->code(), HRTooMuchRedirectionErrorType);
    EXPECT_EQ(owner.lastError->localizedDescription(), "The request failed because it redirected too many times");
    EXPECT_EQ(server().hits("/redirect/0"), 0);
  }
}

TEST_F(HRHTTPRequestTest, RedirectedPostsBecomeGetsExceptOn307) {
  {
    RecordingOwner owner;
    // /see-other sends the POST on so that it lands on /echo as a GET.
    auto r = HRHTTPRequest::requestWithURL(QUrl(server().url("/see-other")));
    r->appendPostData("payload");
    r->addRequestHeader("X-Custom", "drop me");
    r->addRequestHeader("Accept", "text/plain");
    run(owner, r);
    ASSERT_EQ(owner.finished, 1);
    const auto seen = server().last("/echo");
    // The GET has no body and no Content-Length. The caller's custom header is dropped, while
    // Accept is kept.
    EXPECT_EQ(seen.method, "GET");
    EXPECT_EQ(seen.body, "");
    EXPECT_EQ(seen.header("X-Custom"), "<none>");
    EXPECT_EQ(seen.header("Accept"), "text/plain");
    EXPECT_EQ(seen.header("Content-Length"), "<none>");
  }
  {
    RecordingOwner owner;
    // /temporary answers with 307, under which the method, the body and the custom header all
    // survive the hop.
    auto r = HRHTTPRequest::requestWithURL(QUrl(server().url("/temporary")));
    r->appendPostData("payload");
    r->addRequestHeader("X-Custom", "keep me");
    run(owner, r);
    ASSERT_EQ(owner.finished, 1);
    const auto seen = server().last("/echo");
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.body, "payload");
    EXPECT_EQ(seen.header("X-Custom"), "keep me");
  }
}

TEST_F(HRHTTPRequestTest, RedirectsToAnotherHostCarryNoCredentialsOrForeignCookies) {
  // A cookie stored for the first host; the first request must carry it.
  HttpCookieStorage::shared().setCookies(HttpCookie::parse("mine=secret", QUrl(server().url("/"))),
                                         QUrl(server().url("/")));
  RecordingOwner owner;
  auto r = HRHTTPRequest::requestWithURL(QUrl(server().url("/to-other-host")));
  r->addRequestHeader("Authorization", "Bearer private");
  run(owner, r);
  ASSERT_EQ(owner.finished, 1);
  // The first host gets both the Authorization header and the cookie, since that is where they
  // were set. After the hop to the other host, /echo sees neither.
  EXPECT_EQ(server().last("/to-other-host").header("Authorization"), "Bearer private");
  EXPECT_EQ(server().last("/to-other-host").header("Cookie"), "mine=secret");
  const auto seen = server().last("/echo");
  EXPECT_EQ(seen.header("Authorization"), "<none>");
  EXPECT_EQ(seen.header("Cookie"), "<none>");

  RecordingOwner ftpOwner;
  get(ftpOwner, "/to-ftp");
  ASSERT_EQ(ftpOwner.failed, 1);
  EXPECT_EQ(ftpOwner.lastError->code(), HRUnableToCreateRequestErrorType);
}

TEST_F(HRHTTPRequestTest, TimesOutAfterInactivityAndRetriesWhenAsked) {
  {
    RecordingOwner owner;
    // The server sleeps 1500 ms before answering, well past the 0.3 s time-out.
    auto r = HRHTTPRequest::requestWithURL(QUrl(server().url("/slow?ms=1500")));
    r->setTimeOutSeconds(0.3);
    run(owner, r);
    ASSERT_EQ(owner.failed, 1);
    EXPECT_EQ(owner.lastError->code(), HRRequestTimedOutErrorType);
    EXPECT_EQ(owner.lastError->localizedDescription(), "The request timed out");
  }
  // The server's worker that still sleeps on the first request is free again.
  ASSERT_TRUE(waitUntil([] { return SharingServer::shared().slowAnswersRunning() == 0; }, 30000));
  server().clear();
  {
    RecordingOwner owner;
    // With two retries the request is started three times: the first try plus two retries. Each
    // one times out after 0.3 s while the server sleeps 1200 ms, so in the end it still fails.
    auto r = HRHTTPRequest::requestWithURL(QUrl(server().url("/slow?ms=1200")));
    r->setTimeOutSeconds(0.3);
    r->setNumberOfTimesToRetryOnTimeout(2);
    run(owner, r);
    ASSERT_EQ(owner.failed, 1);
    EXPECT_EQ(r->retryCount(), 2);
    EXPECT_EQ(owner.events.count("started"), 3);
    // Every start reached the server: three hits on /slow, polled for up to 30 s.
    EXPECT_TRUE(waitUntil([] { return SharingServer::shared().hits("/slow") == 3; }, 30000))
        << SharingServer::shared().hits("/slow") << " " << owner.events.join(",").toStdString();
  }
}

TEST_F(HRHTTPRequestTest, CancelIsReportedOnceOnTheMainThread) {
  RecordingOwner owner;
  int blockFailures = 0;
  auto r = HRHTTPRequest::requestWithURL(QUrl(server().url("/slow?ms=800")));
  r->setDelegate(&owner);
  // The failed block is a second channel beside the delegate, and each must fire exactly once.
  r->setFailedBlock([&] { ++blockFailures; });
  r->startAsynchronous();
  // Cancels only after the request has started, so the cancel meets a request in flight.
  ASSERT_TRUE(waitUntil([&] { return owner.events.contains("started"); }));
  r->cancel();
  // A second cancel is expected to add no second report.
  r->cancel();
  ASSERT_TRUE(owner.waitForEnd());
  // Waiting for the network to go quiet gives any late duplicate report time to land before the
  // counts are checked.
  ASSERT_TRUE(waitForNetworkQuiet());
  EXPECT_EQ(owner.failed, 1);
  EXPECT_EQ(blockFailures, 1);
  EXPECT_EQ(owner.lastError->code(), HRRequestCancelledErrorType);
  EXPECT_EQ(owner.lastError->localizedDescription(), "The request was cancelled");
  EXPECT_TRUE(r->isCancelled());
  // isFinished may turn true after the failure was reported, so it is polled.
  EXPECT_TRUE(waitUntil([&] { return r->isFinished(); }));

  // Cancelling a finished request changes nothing.
  RecordingOwner done;
  auto finished = get(done, "/echo");
  // Cancelling a request that already finished must not turn it into a failure or set an error.
  finished->cancel();
  ASSERT_TRUE(waitForNetworkQuiet());
  EXPECT_EQ(done.failed, 0);
  EXPECT_FALSE(finished->error());
}

TEST_F(HRHTTPRequestTest, ClearDelegatesAndCancelSilencesEverything) {
  RecordingOwner owner;
  int blockCalls = 0;
  auto r = HRHTTPRequest::requestWithURL(QUrl(server().url("/slow?ms=500")));
  r->setDelegate(&owner);
  r->setFailedBlock([&] { ++blockCalls; });
  r->startAsynchronous();
  ASSERT_TRUE(waitUntil([&] { return owner.events.contains("started"); }));
  // Unlike cancel, this call must keep both the owner and the failed block from hearing anything,
  // yet the request still comes to an end.
  r->clearDelegatesAndCancel();
  ASSERT_TRUE(waitUntil([&] { return r->isFinished(); }));
  ASSERT_TRUE(waitForNetworkQuiet());
  EXPECT_EQ(owner.failed + owner.finished, 0);
  EXPECT_EQ(blockCalls, 0);
}

TEST_F(HRHTTPRequestTest, CookiesFollowPathsAndHosts) {
  RecordingOwner setter;
  // /set-cookies sets the two cookies that the later requests to this host send back.
  auto r = get(setter, "/set-cookies");
  EXPECT_EQ(r->responseCookies().size(), 2);
  struct Case {
    QString url;
    std::string path;
    std::string cookies;
  };
  // "deep" goes only below /cookies/a, and "everywhere" goes to every path on this host. The other
  // host gets neither. /cookies/ab shows that /cookies/a does not cover a path that merely shares
  // its letters.
  const Case cases[] = {
      {server().url("/cookies/a/deeper"), "/cookies/a/deeper", "deep=1; everywhere=2"},
      {server().url("/cookies/b"), "/cookies/b", "everywhere=2"},
      {server().url("/cookies/ab"), "/cookies/ab", "everywhere=2"},
      {server().otherHostURL("/cookies/a"), "/cookies/a", "<none>"},
  };
  for (const auto& c : cases) {
    RecordingOwner owner;
    run(owner, HRHTTPRequest::requestWithURL(QUrl(c.url)));
    EXPECT_EQ(server().last(c.path).header("Cookie"), c.cookies) << c.url.toStdString();
  }
  // Without cookie persistence nothing is sent.
  RecordingOwner owner;
  auto plain = HRHTTPRequest::requestWithURL(QUrl(server().url("/cookies/a/x")));
  // With persistence off, stored cookies stay off the request even where they would match its
  // path.
  plain->setUseCookiePersistence(false);
  run(owner, plain);
  EXPECT_EQ(server().last("/cookies/a/x").header("Cookie"), "<none>");
}

TEST_F(HRHTTPRequestTest, ReusesKeptAliveConnectionsButNotClosedOnes) {
  RecordingOwner a, b;
  auto first = get(a, "/echo");
  // The remote port the server saw identifies the client socket. The same port on the second
  // request means the same connection was used again.
  const int port = server().last("/echo").remotePort;
  auto second = get(b, "/echo");
  EXPECT_TRUE(first->connectionCanBeReused());
  // The same connection shows as the same connectionID on both requests.
  EXPECT_EQ(second->connectionID(), first->connectionID());
  EXPECT_EQ(server().last("/echo").remotePort, port);

  RecordingOwner c, d;
  // /close ends its connection after answering, so it cannot be reused. The next request to /close
  // must come from a new socket with another port.
  auto closing = get(c, "/close");
  EXPECT_FALSE(closing->connectionCanBeReused());
  const int closedPort = server().last("/close").remotePort;
  get(d, "/close");
  EXPECT_NE(server().last("/close").remotePort, closedPort);
}

TEST_F(HRHTTPRequestTest, InflatesGzipAnswersKeptOrOnTheFly) {
  {
    RecordingOwner owner;
    // By default the compressed body is kept as it came: rawResponseData still holds the gzip
    // bytes, and responseString gives the inflated text.
    auto r = get(owner, "/gzip");
    ASSERT_EQ(owner.finished, 1);
    EXPECT_TRUE(r->isResponseCompressed());
    EXPECT_TRUE(r->rawResponseData().startsWith("\x1f\x8b"));
    EXPECT_EQ(r->responseString(), "The quick brown fox jumps over the lazy dog");
    EXPECT_EQ(r->responseEncoding(), "utf-8");
  }
  {
    RecordingOwner owner;
    auto r = HRHTTPRequest::requestWithURL(QUrl(server().url("/gzip-trickle")));
    // When inflated on the fly, the stored bytes are already inflated. Raw and inflated data are
    // then the same 5003 bytes: 5000 'z' followed by "end".
    r->setShouldWaitToInflateCompressedResponses(false);
    run(owner, r);
    ASSERT_EQ(owner.finished, 1);
    EXPECT_EQ(r->rawResponseData(), QByteArray(5000, 'z') + "end");
    EXPECT_EQ(r->responseData(), QByteArray(5000, 'z') + "end");
  }
  {
    RecordingOwner owner;
    // The zlib-wrapped answer is inflated as well.
    auto r = get(owner, "/zlib");
    EXPECT_EQ(r->responseString(), "wrapped in zlib");
  }
  {
    // Kept compressed, a corrupt body is found out before the request ends.
    RecordingOwner owner;
    get(owner, "/gzip-corrupt");
    ASSERT_EQ(owner.failed, 1);
    EXPECT_EQ(owner.lastError->code(), HRCompressionError);
  }
  {
    RecordingOwner owner;
    auto r = HRHTTPRequest::requestWithURL(QUrl(server().url("/gzip-corrupt")));
    // The same corrupt body, inflated as it comes, fails with the same code.
    r->setShouldWaitToInflateCompressedResponses(false);
    run(owner, r);
    ASSERT_EQ(owner.failed, 1);
    EXPECT_EQ(owner.lastError->code(), HRCompressionError);
  }
}

TEST_F(HRHTTPRequestTest, WritesAnswersToFilesAndCapsAnswersInMemory) {
  const QString path = freshDir("download") + "/answer.txt";
  {
    RecordingOwner owner;
    auto r = HRHTTPRequest::requestWithURL(QUrl(server().url("/gzip")));
    // The gzip answer lands in the file inflated. Nothing stays in memory, and no temporary path
    // is left once the request has finished.
    r->setDownloadDestinationPath(path);
    run(owner, r);
    ASSERT_EQ(owner.finished, 1);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "The quick brown fox jumps over the lazy dog");
    EXPECT_TRUE(r->rawResponseData().isEmpty());
    EXPECT_TRUE(r->temporaryFileDownloadPath().isEmpty());
  }
  {
    RecordingOwner owner;
    auto r = HRHTTPRequest::requestWithURL(QUrl(server().url("/no-length")));
    // /no-length sends no length, so the 1500-byte cap can only bite while reading. Passing it
    // fails the request, names the limit in the message and drops what was read.
    r->setMaxResponseDataSize(1500);
    run(owner, r);
    ASSERT_EQ(owner.failed, 1);
    EXPECT_EQ(owner.lastError->code(), HRResponseTooLargeErrorType);
    EXPECT_TRUE(owner.lastError->localizedDescription().contains("larger than the 1500 bytes"));
    EXPECT_TRUE(r->rawResponseData().isEmpty());
  }
}

TEST_F(HRHTTPRequestTest, ConnectionFailuresAndBadURLsFailWithTheirCodes) {
  struct Case {
    QString url;
    int code;
  };
  // Nothing is expected to accept a connection on port 1 of loopback. A file URL and an empty URL
  // cannot become an HTTP request.
  const Case cases[] = {
      {"http://127.0.0.1:1/", HRCouldNotConnectErrorType},
      {"file:///etc/hosts", HRUnableToCreateRequestErrorType},
      {"", HRUnableToCreateRequestErrorType},
  };
  for (const auto& c : cases) {
    RecordingOwner owner;
    run(owner, HRHTTPRequest::requestWithURL(QUrl(c.url)));
    ASSERT_EQ(owner.failed, 1) << c.url.toStdString();
    EXPECT_EQ(owner.lastError->code(), c.code) << c.url.toStdString();
    // Every failure here shares the request's error domain.
    EXPECT_EQ(owner.lastError->domain(), "HRHTTPRequestErrorDomain");
  }
}

TEST_F(HRHTTPRequestTest, RetriesOnceOnANewConnectionWhenTheServerDropsIt) {
  // The first connection is closed as soon as the request arrives; the
  // second is answered (a kept-alive connection the server had dropped).
  std::atomic<int> connections{0};
  // flaky(n) builds a handler that closes the first n connections right after reading their
  // request head, and answers the rest. The counter is captured by reference and shared across
  // connections, so it is reset between the two servers.
  auto flaky = [&](int dropFirst) {
    return [&, dropFirst](RawConnection& c) {
      std::string head;
      if (!c.readHead(head)) return;
      if (++connections <= dropFirst) {
        c.close();
        return;
      }
      c.write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    };
  };
  {
    // One dropped connection: the request retries once on a new connection, gets "ok" and reports
    // retryCount 1.
    RawServer raw(flaky(1));
    RecordingOwner owner;
    auto r = run(owner, HRHTTPRequest::requestWithURL(QUrl(QString("http://127.0.0.1:%1/x").arg(raw.port()))));
    ASSERT_EQ(owner.finished, 1);
    EXPECT_EQ(r->responseString(), "ok");
    EXPECT_EQ(r->retryCount(), 1);
  }
  connections = 0;
  {
    // Every connection is dropped. After its single retry the request gives up with a connection
    // failure, which makes exactly two connections.
    RawServer raw(flaky(100));
    RecordingOwner owner;
    run(owner, HRHTTPRequest::requestWithURL(QUrl(QString("http://127.0.0.1:%1/x").arg(raw.port()))));
    ASSERT_EQ(owner.failed, 1);
    EXPECT_EQ(owner.lastError->code(), HRConnectionFailureErrorType);
    EXPECT_TRUE(owner.lastError->localizedDescription().startsWith(
        "A connection failure occurred: the connection to 127.0.0.1 was lost"))
        << owner.lastError->localizedDescription().toStdString();
    EXPECT_EQ(connections.load(), 2);
  }
}

TEST_F(HRHTTPRequestTest, ReadsContentLengthAsDecimal) {
  RawServer raw([](RawConnection& c) {
    std::string head;
    // "010" must be read as ten in decimal. Read as octal it would be eight, and the body would be
    // cut to "01234567".
    if (c.readHead(head)) c.write("HTTP/1.1 200 OK\r\nContent-Length: 010\r\n\r\n0123456789");
  });
  RecordingOwner owner;
  auto r = run(owner, HRHTTPRequest::requestWithURL(QUrl(QString("http://127.0.0.1:%1/").arg(raw.port()))));
  ASSERT_EQ(owner.finished, 1);
  EXPECT_EQ(r->contentLength(), 10u);
  EXPECT_EQ(r->responseString(), "0123456789");
}

// Reads each request and writes `answer`, then closes.
RawServer::Handler answering(std::string answer) {
  // The answer is captured by value, so the handler keeps its own copy after the caller's string
  // is gone.
  return [answer](RawConnection& c) {
    std::string head;
    if (c.readHead(head)) c.write(answer);
  };
}

// Wraps gzip bytes in a 200 answer whose Content-Length is the compressed size. The client reads
// exactly those bytes before inflating them.
std::string gzipAnswer(const QByteArray& gz) {
  return "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: " + std::to_string(gz.size()) + "\r\n\r\n" +
         gz.toStdString();
}

TEST_F(HRHTTPRequestTest, BrokenAnswersFailWhereTheOwnerSeesThem) {
  ErrorPtr error;
  const QByteArray gz = HRDataCompressor::compressData("The quick brown fox jumps over the lazy dog", &error);
  // Two gzip members one after the other. A reader must go on past the end of the first member to
  // get the whole sentence.
  const QByteArray twoMembers = HRDataCompressor::compressData("The quick brown fox ", &error) +
                                HRDataCompressor::compressData("jumps over the lazy dog", &error);
  QByteArray scrambled = gz;
  // Flips every byte from offset 12 up to the last eight. The leading bytes and the eight-byte
  // trailer are left as they were, so only the compressed stream between them is damaged.
  for (qsizetype i = 12; i < scrambled.size() - 8; ++i) scrambled[i] = static_cast<char>(scrambled[i] ^ 0x5a);
  struct Case {
    const char* what;
    std::string answer;
    int code;  // 0: finishes
  };
  // The 23-digit length overflows any 64-bit count and counts as a bad answer. A body cut short of
  // its length is a lost connection. Dropping the last four bytes leaves the trailer incomplete.
  // Junk after a whole member fails, unlike a second member.
  const Case cases[] = {
      {"cut after the status line", "HTTP/1.1 200 OK\r\n", HRConnectionFailureErrorType},
      {"a length that is no length", "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\nhello",
       HRBadResponseErrorType},
      {"a body shorter than its length", "HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\nhello",
       HRConnectionFailureErrorType},
      {"gzip that is not gzip", gzipAnswer("plain text, not compressed"), HRCompressionError},
      {"truncated gzip", gzipAnswer(gz.left(gz.size() / 2)), HRCompressionError},
      {"gzip without its trailer", gzipAnswer(gz.left(gz.size() - 4)), HRCompressionError},
      {"scrambled gzip", gzipAnswer(scrambled), HRCompressionError},
      {"whole gzip", gzipAnswer(gz), 0},
      {"gzip of two members", gzipAnswer(twoMembers), 0},
      {"gzip followed by bytes that are not gzip", gzipAnswer(gz + "junk"), HRCompressionError},
      {"a chunk size that is no size",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n-5\r\nhello\r\n0\r\n\r\n", HRBadResponseErrorType},
      // Each cause has its own code; none passes for another.
      {"not HTTP at all", "SSH-2.0-OpenSSH_9.0\r\n\r\n", HRBadResponseErrorType},
      {"a coding it does not read",
       "HTTP/1.1 200 OK\r\nContent-Encoding: br\r\nContent-Length: 5\r\n\r\nhello",
       HRUnsupportedContentEncodingErrorType},
  };
  for (const auto& c : cases) {
    // One server per case serves both runs of that case.
    RawServer raw(answering(c.answer));
    for (bool onTheFly : {false, true}) {
      RecordingOwner owner;
      auto r = HRHTTPRequest::requestWithURL(QUrl(QString("http://127.0.0.1:%1/").arg(raw.port())));
      // Each case runs both kept compressed and inflated as it comes, and both paths must end
      // alike.
      r->setShouldWaitToInflateCompressedResponses(!onTheFly);
      run(owner, r);
      const std::string what = std::string(c.what) + (onTheFly ? ", inflated as it came" : ", kept compressed");
      if (c.code == 0) {
        ASSERT_EQ(owner.finished, 1) << what;
        EXPECT_EQ(r->responseString(), "The quick brown fox jumps over the lazy dog") << what;
      } else {
        ASSERT_EQ(owner.failed, 1) << what;
        EXPECT_EQ(owner.lastError->code(), c.code) << what << ": " << owner.lastError->localizedDescription().toStdString();
      }
    }
  }
}

// An answer kept in memory takes no more room than its limit however it
// comes: announced or not (the room is never Qt's doubling past the limit),
// inflated as it comes, or kept compressed beside its inflated form (the two
// together within the limit). One byte past is refused.
TEST_F(HRHTTPRequestTest, AnAnswerInMemoryTakesNoMoreRoomThanItsLimit) {
  // The limit is 3145733 bytes.
  constexpr qint64 kLimit = 3 * 1024 * 1024 + 5;
  constexpr qint64 kSlack = 64;  // the array's header
  const QByteArray whole(kLimit, 'x');
  ErrorPtr error;
  // gz inflates exactly to the limit, gzPast to one byte more, and gzHalf to 1572866 bytes.
  const QByteArray gz = HRDataCompressor::compressData(whole, &error);
  const QByteArray gzPast = HRDataCompressor::compressData(whole + "y", &error);
  const QByteArray gzHalf = HRDataCompressor::compressData(whole.left(kLimit / 2), &error);
  // When announced, the answer carries a Content-Length. Otherwise it asks for the connection to
  // close, so the body ends when the connection does.
  auto plain = [](const QByteArray& body, bool announced) {
    return "HTTP/1.1 200 OK\r\n" +
           (announced ? "Content-Length: " + std::to_string(body.size()) + "\r\n" : std::string("Connection: close\r\n")) +
           "\r\n" + body.toStdString();
  };
  struct Case {
    const char* what;
    std::string answer;
    bool onTheFly;
    qint64 size;  // of the body read; -1: refused as too large
  };
  // Kept compressed, gz is refused because its compressed bytes plus the 3145733 inflated bytes
  // pass the limit together. gzHalf's compressed bytes plus its 1572866 inflated bytes fit.
  const Case cases[] = {
      {"announced, at the limit", plain(whole, true), false, kLimit},
      {"not announced, at the limit", plain(whole, false), false, kLimit},
      {"not announced, a byte past", plain(whole + "y", false), false, -1},
      {"gzip inflated as it comes, at the limit", gzipAnswer(gz), true, kLimit},
      {"gzip inflated as it comes, a byte past", gzipAnswer(gzPast), true, -1},
      {"gzip kept compressed, both within", gzipAnswer(gzHalf), false, kLimit / 2},
      {"gzip kept compressed, inflating to the limit", gzipAnswer(gz), false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RawServer server(answering(c.answer));
    RecordingOwner owner;
    auto r = HRHTTPRequest::requestWithURL(QUrl(QString("http://127.0.0.1:%1/").arg(server.port())));
    r->setShouldWaitToInflateCompressedResponses(!c.onTheFly);
    r->setMaxResponseDataSize(kLimit);
    run(owner, r);
    if (c.size < 0) {
      ASSERT_EQ(owner.failed, 1);
      EXPECT_EQ(owner.lastError->code(), HRResponseTooLargeErrorType)
          << owner.lastError->localizedDescription().toStdString();
      continue;
    }
    ASSERT_EQ(owner.finished, 1);
    const QByteArray kept = r->rawResponseData();
    const QByteArray body = r->responseData();
    EXPECT_EQ(body.size(), c.size);
    // room counts allocated capacity, not size. When responseData shares the kept buffer it is
    // counted once; otherwise both buffers add up. For example, the total may reach 3145733 + 64 =
    // 3145797 bytes.
    const qint64 room = kept.capacity() + (body.constData() == kept.constData() ? 0 : body.capacity());
    EXPECT_LE(room, kLimit + kSlack);
  }
}

TEST_F(HRHTTPRequestTest, AnswersInMemoryAreBoundedAlsoOnceInflated) {
  ErrorPtr error;
  // 8 MiB of zero bytes compress to under 64 KiB, so a small answer inflates to eight times the 1
  // MiB limit.
  const QByteArray bomb = HRDataCompressor::compressData(QByteArray(8 * 1024 * 1024, '\0'), &error);
  ASSERT_LT(bomb.size(), 64 * 1024);
  RawServer raw(answering(gzipAnswer(bomb)));
  for (bool onTheFly : {false, true}) {
    RecordingOwner owner;
    auto r = HRHTTPRequest::requestWithURL(QUrl(QString("http://127.0.0.1:%1/").arg(raw.port())));
    r->setShouldWaitToInflateCompressedResponses(!onTheFly);
    r->setMaxResponseDataSize(1024 * 1024);
    run(owner, r);
    // Both modes fail with EFBIG as the underlying error, and what stays in memory is within the
    // limit.
    ASSERT_EQ(owner.failed, 1) << onTheFly;
    EXPECT_EQ(owner.lastError->code(), HRResponseTooLargeErrorType);
    ASSERT_TRUE(owner.lastError->underlyingError());
    EXPECT_EQ(owner.lastError->underlyingError()->code(), EFBIG);
    EXPECT_LE(r->rawResponseData().size(), 1024 * 1024);
  }
  // A download file is bounded once inflated too, both when inflated as it
  // comes and when the finished file is inflated: the request fails with
  // the same code and leaves no file behind, nor loses one already there.
  const QString folder = freshDir("bomb-download");
  const QString path = folder + "/answer.bin";
  for (bool onTheFly : {false, true}) {
    for (bool resumable : {false, true}) {
      SCOPED_TRACE(std::string(onTheFly ? "inflated as it came" : "inflated when finished") +
                   (resumable ? ", resumable" : ""));
      // An existing file at the destination must survive a failed download unchanged.
      QFile earlier(path);
      ASSERT_TRUE(earlier.open(QIODevice::WriteOnly | QIODevice::Truncate));
      earlier.write("earlier download");
      earlier.close();
      // The temporary files before the request, compared afterwards to show that no partial file
      // was left behind.
      const QStringList temporaries = QDir(TemporaryDirectory()).entryList(QDir::Files);
      RecordingOwner owner;
      auto r = HRHTTPRequest::requestWithURL(QUrl(QString("http://127.0.0.1:%1/").arg(raw.port())));
      r->setShouldWaitToInflateCompressedResponses(!onTheFly);
      r->setAllowResumeForFileDownloads(resumable);
      r->setDownloadDestinationPath(path);
      // The default bound is kHttpMaxInflatedDownload before it is lowered to 1 MiB.
      EXPECT_EQ(r->maxInflatedDownloadSize(), kHttpMaxInflatedDownload);
      r->setMaxInflatedDownloadSize(1024 * 1024);
      run(owner, r);
      ASSERT_EQ(owner.failed, 1);
      EXPECT_EQ(owner.lastError->code(), HRResponseTooLargeErrorType)
          << owner.lastError->localizedDescription().toStdString();
      ASSERT_TRUE(owner.lastError->underlyingError());
      EXPECT_EQ(owner.lastError->underlyingError()->code(), EFBIG);
      EXPECT_EQ(QDir(TemporaryDirectory()).entryList(QDir::Files), temporaries) << "partial files stayed";
      // answer.bin alone is in the folder, with no partial or resume file beside it.
      EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{"answer.bin"});
      QFile kept(path);
      ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
      EXPECT_EQ(kept.readAll(), "earlier download");
    }
  }
  // Within the bound the same answer is written whole.
  {
    RecordingOwner owner;
    auto r = HRHTTPRequest::requestWithURL(QUrl(QString("http://127.0.0.1:%1/").arg(raw.port())));
    r->setDownloadDestinationPath(path);
    // With the bound at exactly 8 MiB, the bomb's 8388608 inflated bytes pass and are written
    // whole.
    r->setMaxInflatedDownloadSize(8 * 1024 * 1024);
    run(owner, r);
    ASSERT_EQ(owner.finished, 1);
    EXPECT_EQ(QFileInfo(path).size(), 8 * 1024 * 1024);
  }

  // The inflated body may not pass the limit either when asked for later.
  EXPECT_TRUE(HRDataDecompressor::uncompressData(bomb, &error, 1024 * 1024).isNull());
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), HRCompressionError);

  // An answer announced larger than the default limit fails at its head.
  EXPECT_EQ(HRHTTPRequest::requestWithURL(QUrl("http://127.0.0.1/"))->maxResponseDataSize(), kHttpMaxBodyInMemory);
  // The announced 3221225472 bytes are checked against the default limit from the head alone, even
  // though only "hello" follows.
  RawServer huge(answering("HTTP/1.1 200 OK\r\nContent-Length: 3221225472\r\n\r\nhello"));
  RecordingOwner owner;
  run(owner, HRHTTPRequest::requestWithURL(QUrl(QString("http://127.0.0.1:%1/").arg(huge.port()))));
  ASSERT_EQ(owner.failed, 1);
  ASSERT_TRUE(owner.lastError->underlyingError());
  EXPECT_EQ(owner.lastError->underlyingError()->code(), EFBIG);
}

TEST_F(HRHTTPRequestTest, TricklingAnswersTimeOut) {
  RawServer drip([](RawConnection& c) {
    std::string head;
    // The server sends a chunked head, then a one-byte chunk every 50 ms for up to a minute. It
    // stops once a write fails.
    if (!c.readHead(head) || !c.write("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n")) return;
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < end && c.write("1\r\nx\r\n"))
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  });
  RecordingOwner owner;
  auto r = HRHTTPRequest::requestWithURL(QUrl(QString("http://127.0.0.1:%1/").arg(drip.port())));
  // Bytes arrive far more often than the 0.5 s time-out, yet the request must end as timed out.
  // The 30 s guard gives it room to do so.
  r->setTimeOutSeconds(0.5);
  run(owner, r, 30000);
  ASSERT_EQ(owner.failed, 1);
  EXPECT_EQ(owner.lastError->code(), HRRequestTimedOutErrorType);
}

TEST_F(HRHTTPRequestTest, A307RedirectSendsAStreamedFormWhole) {
  const QString path = freshDir("redirect-form") + "/movie.bin";
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // A 300000-byte file is sent as the form's file part.
  f.write(QByteArray(300000, 'm'));
  f.close();
  // The first request is sent on with 307, the second is answered; each
  // body as the server read it is kept.
  std::mutex mutex;
  std::vector<std::string> bodies;
  RawServer raw([&](RawConnection& c) {
    std::string head;
    // Reads requests one after another on the same connection, each body by its Content-Length;
    // with no length the body is empty.
    while (c.readHead(head)) {
      const std::string lengthText = RawConnection::header(head, "Content-Length");
      std::string body;
      if (!c.readBody(lengthText.empty() ? 0 : std::stoull(lengthText),
                      [&](const char* data, size_t n) { body.append(data, n); }))
        return;
      bool first = false;
      {
        // The lock guards bodies, which the test thread reads once the request is done.
        std::lock_guard lock(mutex);
        bodies.push_back(body);
        first = bodies.size() == 1;
      }
      const std::string answer = first ? "HTTP/1.1 307 Temporary Redirect\r\nLocation: /landing\r\nContent-Length: 0\r\n\r\n"
                                       : "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
      if (!c.write(answer)) return;
    }
  });
  RecordingOwner owner;
  auto r = HRFormDataRequest::requestWithURL(QUrl(QString("http://127.0.0.1:%1/form").arg(raw.port())));
  r->addPostValue("title", "a movie");
  r->addFile(path, "file");
  run(owner, r);
  ASSERT_EQ(owner.finished, 1);
  EXPECT_EQ(r->responseString(), "ok");
  std::lock_guard lock(mutex);
  ASSERT_EQ(bodies.size(), 2u);
  // The body is larger than the file because the form adds its boundaries and the title field.
  EXPECT_GT(bodies[0].size(), 300000u);
  // The body sent after the 307 must match the first one byte for byte, file part included.
  EXPECT_EQ(bodies[1], bodies[0]);
}

TEST_F(HRHTTPRequestTest, SynchronousRequestsBlockUntilDone) {
  auto r = HRHTTPRequest::requestWithURL(QUrl(server().url("/echo")));
  // No delegate is set. startSynchronous returns only when the request is done, so the status can
  // be read at once.
  r->startSynchronous();
  EXPECT_TRUE(r->isFinished());
  EXPECT_EQ(r->responseStatusCode(), 200);
  EXPECT_FALSE(r->isExecuting());
}

// A plain test without the fixture, since parseMimeType needs no server.
TEST(HRHTTPRequestText, ReadsMimeTypesAndCharsets) {
  struct Case {
    QString contentType, mime, encoding;
  };
  // The charset parameter is optional and spaces around the type are trimmed. Quotes around the
  // charset are stripped, and later parameters are ignored. A charset it does not know gives an
  // empty encoding.
  const Case cases[] = {
      {"text/html; charset=utf-8", "text/html", "utf-8"},
      {"  text/plain  ", "text/plain", ""},
      {"text/plain; charset=\"ISO-8859-2\"; format=flowed", "text/plain", "ISO-8859-2"},
      {"application/json;charset=no-such-encoding", "application/json", ""},
  };
  for (const auto& c : cases) {
    QString mime, encoding;
    HRHTTPRequest::parseMimeType(c.contentType, &mime, &encoding);
    EXPECT_EQ(mime, c.mime) << c.contentType.toStdString();
    EXPECT_EQ(encoding, c.encoding) << c.contentType.toStdString();
  }
}

}  // namespace
