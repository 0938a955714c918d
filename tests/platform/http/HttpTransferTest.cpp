// The network layer against a loopback server: what goes on the wire, what
// comes back, and what the layer refuses to do on its own.

#include "LoopbackServer.h"
#include "RawServer.h"
#include "TestSupport.h"

#include "platform/http/HttpTransfer.h"
#include "platform/http/NetworkThread.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QThread>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

using namespace tessaly;
using tessaly::test::LoopbackServer;
using tessaly::test::RawConnection;
using tessaly::test::RawServer;

namespace {

// Collects one transfer's reports; they arrive on the main thread (context).
struct Recorder : QObject {
  QList<HttpResponseHead> heads;
  QByteArray body;
  QList<qint64> progress;
  int finishedCount = 0;
  HttpTransferResult result;
  bool wrongThread = false;
  QThread* expected = nullptr;

  HttpTransferCallbacks callbacks() {
    auto check = [this] {
      if (expected && QThread::currentThread() != expected) wrongThread = true;
    };
    HttpTransferCallbacks cb;
    cb.onResponse = [this, check](const HttpResponseHead& h) { check(); heads.append(h); body.clear(); };
    cb.onData = [this, check](const QByteArray& d) { check(); body += d; };
    cb.onBodyProgress = [this, check](qint64 sent, qint64) { check(); progress.append(sent); };
    cb.onFinished = [this, check](const HttpTransferResult& r) { check(); ++finishedCount; result = r; };
    return cb;
  }
  bool waitFinished(int ms = test::kHangGuardMs) { return test::waitUntil([&] { return finishedCount > 0; }, ms); }
};

std::shared_ptr<HttpTransfer> run(Recorder& rec, HttpTransferRequest req) {
  rec.expected = QThread::currentThread();
  auto t = HttpTransfer::start(std::move(req), rec.callbacks(), &rec);
  EXPECT_TRUE(rec.waitFinished());
  EXPECT_FALSE(rec.wrongThread);
  return t;
}

class HttpTransferTest : public ::testing::Test {
 protected:
  // One server for the whole suite: stopping a cpp-httplib server waits for
  // its kept-alive connections to time out.
  static void SetUpTestSuite() {
    // The layer must ignore the environment's proxies: point them at nothing.
    setenv("http_proxy", "http://127.0.0.1:9", 1);
    setenv("HTTPS_PROXY", "http://127.0.0.1:9", 1);
    setenv("no_proxy", "", 1);
    server_ = new LoopbackServer;
    auto& s = server_->server();
    s.Get("/echo", [](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex);
      lastHeaders = req.headers;
      lastMethod = req.method;
      lastRemotePort = req.remote_port;
      res.set_header("Set-Cookie", "a=1");
      res.set_header("Set-Cookie", "b=2");
      res.set_header("X-Folded", "x");
      res.set_content("hello", "text/plain");
    });
    s.Get("/moved", [](const httplib::Request&, httplib::Response& res) {
      res.status = 302;
      res.set_header("Location", "/echo");
    });
    s.Put("/resume", [](const httplib::Request&, httplib::Response& res) {
      res.status = 308;
      res.set_header("Range", "bytes=0-99");
    });
    s.Get("/gzip", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("Content-Encoding", "gzip");
      res.set_content(std::string("\x1f\x8b\x08\x00rawbytes", 12), "application/octet-stream");
    });
    s.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
      std::this_thread::sleep_for(std::chrono::milliseconds(400));
      res.set_content("late", "text/plain");
    });
    auto upload = [](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
      QCryptographicHash hash(QCryptographicHash::Sha256);
      qint64 total = 0;
      reader([&](const char* data, size_t len) {
        hash.addData(QByteArrayView(data, static_cast<qsizetype>(len)));
        total += static_cast<qint64>(len);
        return true;
      });
      std::lock_guard lock(mutex);
      lastHeaders = req.headers;
      lastMethod = req.method;
      res.set_content(QString("%1 %2").arg(total).arg(QString(hash.result().toHex())).toStdString(), "text/plain");
    };
    s.Post("/upload", upload);
    s.Put("/upload", upload);
    server_->start();
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  static std::string header(const std::string& name) {
    std::lock_guard lock(mutex);
    auto it = lastHeaders.find(name);
    return it == lastHeaders.end() ? std::string("<none>") : it->second;
  }

  static inline LoopbackServer* server_ = nullptr;
  LoopbackServer& server = *server_;
  static inline std::mutex mutex;
  static inline httplib::Headers lastHeaders;
  static inline std::string lastMethod;
  static inline int lastRemotePort = 0;
};

TEST_F(HttpTransferTest, SendsExactlyTheGivenHeadersAndReportsTheResponse) {
  Recorder rec;
  HttpTransferRequest req;
  req.url = QUrl(server.url("/echo"));
  req.headers.append("User-Agent", "Tester 1.0");
  req.headers.append("Content-Length", "999");  // the body decides, not the caller
  run(rec, req);
  ASSERT_TRUE(rec.result.ok()) << rec.result.message.toStdString();
  ASSERT_EQ(rec.heads.size(), 1);
  EXPECT_EQ(rec.heads[0].statusCode, 200);
  EXPECT_EQ(rec.heads[0].statusLine, "HTTP/1.1 200 OK");
  EXPECT_EQ(rec.heads[0].headers.values("set-cookie"), QStringList({"a=1", "b=2"}));
  EXPECT_EQ(rec.body, "hello");
  EXPECT_EQ(header("User-Agent"), "Tester 1.0");
  EXPECT_EQ(header("Content-Length"), "<none>");
  EXPECT_EQ(header("Accept-Encoding"), "<none>");
  EXPECT_EQ(header("Cookie"), "<none>");
  EXPECT_EQ(header("Authorization"), "<none>");
}

TEST_F(HttpTransferTest, PassesRedirectsAndEncodedBodiesThroughUntouched) {
  {
    Recorder rec;
    HttpTransferRequest req;
    req.url = QUrl(server.url("/moved"));
    run(rec, req);
    ASSERT_EQ(rec.heads.size(), 1);
    EXPECT_EQ(rec.heads[0].statusCode, 302);
    EXPECT_EQ(rec.heads[0].headers.value("Location"), "/echo");
  }
  {
    Recorder rec;
    HttpTransferRequest req;
    req.method = "PUT";
    req.url = QUrl(server.url("/resume"));
    req.body = HttpBodySource::fromData("chunk");
    run(rec, req);
    ASSERT_EQ(rec.heads.size(), 1);
    EXPECT_EQ(rec.heads[0].statusCode, 308);
    EXPECT_EQ(rec.heads[0].headers.value("Range"), "bytes=0-99");
  }
  {
    Recorder rec;
    HttpTransferRequest req;
    req.url = QUrl(server.url("/gzip"));
    run(rec, req);
    // Handed on as received, marked with its coding for the owner to decode.
    EXPECT_EQ(rec.body, QByteArray("\x1f\x8b\x08\x00rawbytes", 12));
    ASSERT_EQ(rec.heads.size(), 1);
    EXPECT_EQ(rec.heads.first().contentCodings(), QStringList{"gzip"});
  }
  HttpHeaders headers;
  EXPECT_TRUE(httpContentCodings(headers).isEmpty());
  headers.append("Content-Encoding", "Identity");
  EXPECT_TRUE(httpContentCodings(headers).isEmpty());
  headers.append("content-encoding", " GZIP , br");
  EXPECT_EQ(httpContentCodings(headers), QStringList({"gzip", "br"}));
}

TEST_F(HttpTransferTest, StreamsAFileBodyWithoutExpectContinue) {
  const QString path = test::freshDir("body") + "/body.bin";
  QByteArray content(3 * 1024 * 1024 + 17, '\0');
  for (int i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7 + (i >> 9));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(content);
  f.close();

  Recorder rec;
  HttpTransferRequest req;
  req.method = "POST";
  req.url = QUrl(server.url("/upload"));
  req.body = HttpBodySource::fromFile(path);
  ASSERT_TRUE(req.body);
  auto t = run(rec, req);
  ASSERT_TRUE(rec.result.ok()) << rec.result.message.toStdString();
  const QString expected = QString("%1 %2").arg(content.size()).arg(
      QString(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex()));
  EXPECT_EQ(QString(rec.body), expected);
  EXPECT_EQ(header("Expect"), "<none>");
  EXPECT_EQ(header("Content-Length"), std::to_string(content.size()));
  EXPECT_EQ(rec.result.bytesSent, content.size());
  EXPECT_EQ(t->bytesSent(), content.size());
  ASSERT_FALSE(rec.progress.isEmpty());
  EXPECT_EQ(rec.progress.last(), content.size());
}

TEST_F(HttpTransferTest, PostWithoutBodySendsZeroLength) {
  Recorder rec;
  HttpTransferRequest req;
  req.method = "POST";
  req.url = QUrl(server.url("/upload"));
  run(rec, req);
  EXPECT_EQ(QString(rec.body), QString("0 %1").arg(QString(QCryptographicHash::hash({}, QCryptographicHash::Sha256).toHex())));
  EXPECT_EQ(header("Content-Length"), "0");
  EXPECT_EQ(header("Content-Type"), "<none>");
}

TEST_F(HttpTransferTest, RefusesWhatItMustNotSend) {
  struct Case {
    const char* what;
    QString url;
    QString headerName, headerValue;
    QByteArray method;
  };
  const QList<Case> cases = {
      {"file scheme", "file:///etc/passwd", {}, {}, "GET"},
      {"ftp scheme", "ftp://127.0.0.1/x", {}, {}, "GET"},
      {"no host", "http:///path", {}, {}, "GET"},
      {"header with a line break", server.url("/echo"), "X-A", "1\r\nX-Injected: 2", "GET"},
      {"bad header name", server.url("/echo"), "Bad Name", "1", "GET"},
      {"bad method", server.url("/echo"), {}, {}, "GET /x HTTP/1.1\r\n"},
  };
  for (const auto& c : cases) {
    Recorder rec;
    HttpTransferRequest req;
    req.url = QUrl(c.url);
    req.method = c.method;
    if (!c.headerName.isEmpty()) req.headers.append(c.headerName, c.headerValue);
    run(rec, req);
    EXPECT_EQ(rec.result.failure, HttpTransferResult::Failure::InvalidRequest) << c.what;
    EXPECT_TRUE(rec.heads.isEmpty()) << c.what;
  }
}

TEST_F(HttpTransferTest, CancelStopsEveryReport) {
  Recorder rec;
  HttpTransferRequest req;
  req.url = QUrl(server.url("/slow"));
  auto t = HttpTransfer::start(req, rec.callbacks(), &rec);
  // Cancelled while it runs: the server answers only later.
  ASSERT_TRUE(test::waitUntil([] { return NetworkThread::shared().activeTransferCount() > 0; }, 30000));
  t->cancel();
  // The transfer has left the network thread, and what it posted is delivered.
  EXPECT_TRUE(test::waitUntil([] { return NetworkThread::shared().activeTransferCount() == 0; }, 60000));
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(rec.finishedCount, 0);
  EXPECT_TRUE(rec.heads.isEmpty());
}

TEST_F(HttpTransferTest, ReusesKeptAliveConnectionsUnlessToldNot) {
  HttpTransferRequest req;
  req.url = QUrl(server.url("/echo"));
  Recorder first, second, third;
  run(first, req);
  const int port1 = lastRemotePort;
  run(second, req);
  EXPECT_TRUE(second.result.connectionReused);
  EXPECT_EQ(lastRemotePort, port1);
  req.freshConnection = true;
  run(third, req);
  EXPECT_FALSE(third.result.connectionReused);
  EXPECT_NE(lastRemotePort, port1);
}

TEST_F(HttpTransferTest, ReportsOnTheNetworkThreadWithoutContext) {
  std::atomic<bool> done{false}, onNetwork{true};
  QByteArray body;
  HttpTransferRequest req;
  req.url = QUrl(server.url("/echo"));
  HttpTransferCallbacks cb;
  cb.onData = [&](const QByteArray& d) {
    body += d;
    onNetwork = onNetwork && NetworkThread::shared().isCurrent();
  };
  cb.onFinished = [&](const HttpTransferResult&) {
    onNetwork = onNetwork && NetworkThread::shared().isCurrent();
    done = true;
  };
  HttpTransfer::start(req, cb);
  ASSERT_TRUE(test::waitUntil([&] { return done.load(); }));
  EXPECT_TRUE(onNetwork);
  EXPECT_EQ(body, "hello");
}

TEST(HttpTransferTls, CertificateChecksAreSkippedOnlyWhenAskedForLoopback) {
  LoopbackServer tls(true);
  tls.server().Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_content("secure", "text/plain"); });
  tls.start();
  HttpTransferRequest req;
  req.url = QUrl(tls.url("/"));
  {
    Recorder rec;
    run(rec, req);
    EXPECT_EQ(rec.result.failure, HttpTransferResult::Failure::UntrustedCertificate);
    EXPECT_TRUE(rec.result.message.contains("self-signed")) << rec.result.message.toStdString();
  }
  {
    Recorder rec;
    req.validatesCertificate = false;
    run(rec, req);
    EXPECT_TRUE(rec.result.ok()) << rec.result.message.toStdString();
    EXPECT_EQ(rec.body, "secure");
  }
}

// ---- answers from a server that does not play by the rules

// Reads the request, writes `answer`, and closes.
RawServer::Handler answering(std::string answer) {
  return [answer](RawConnection& c) {
    std::string head;
    if (c.readHead(head)) c.write(answer);
  };
}

// Reads the request and writes `piece` every `ms` milliseconds after `head`,
// until the client goes away (or a minute passes).
RawServer::Handler dripping(std::string head, std::string piece, int ms) {
  return [head, piece, ms](RawConnection& c) {
    std::string request;
    if (!c.readHead(request) || !c.write(head)) return;
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < end && c.write(piece))
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  };
}

// Takes whatever comes and never answers.
void silent(RawConnection& c) {
  char buffer[4096];
  while (c.readSome(buffer, sizeof buffer) > 0) {
  }
}

HttpTransferRequest rawRequest(const RawServer& server, const char* scheme = "http") {
  HttpTransferRequest req;
  req.url = QUrl(QString("%1://127.0.0.1:%2/x").arg(scheme).arg(server.port()));
  req.validatesCertificate = false;
  return req;
}

TEST(HttpTransferBrokenAnswers, CutOrUnreadableAnswersAreFailuresNotShortSuccesses) {
  using F = HttpTransferResult::Failure;
  struct Case {
    const char* what;
    std::string answer;
    F failure;
    bool headRead = false;  // the fault lies in the body
  };
  const Case cases[] = {
      {"cut after the status line", "HTTP/1.1 200 OK\r\n", F::ConnectionLost},
      {"cut inside the head", "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Le", F::ConnectionLost},
      {"body shorter than its length", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhello", F::ConnectionLost},
      {"chunked body without its last chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n",
       F::ConnectionLost},
      {"length too large to be one", "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\nhello",
       F::BadResponse},
      {"negative length", "HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\nhello", F::BadResponse},
      {"negative chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n-5\r\nhello\r\n0\r\n\r\n",
       F::BadResponse, true},
      {"chunk size too large to be one",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nffffffffffffffffff\r\nhello\r\n0\r\n\r\n", F::BadResponse, true},
      {"chunk size that overflows", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nffffffffffffffff\r\nhello\r\n",
       F::BadResponse, true},
      {"chunk size that is no number", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nhello\r\n",
       F::BadResponse, true},
      {"a whole chunked answer", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n", F::None},
      {"two different lengths", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 3\r\n\r\nhello", F::BadResponse},
      {"length that is no number", "HTTP/1.1 200 OK\r\nContent-Length: 5x\r\n\r\nhello", F::BadResponse},
      {"not HTTP at all", "hello there\r\n\r\n", F::BadResponse},
      {"a whole answer", "HTTP/1.1 200 OK\r\nContent-Length: 005\r\n\r\nhello", F::None},
      {"the same length twice", "HTTP/1.1 200 OK\r\nContent-Length: 5, 5\r\n\r\nhello", F::None},
      {"no length: the body ends with the connection", "HTTP/1.1 200 OK\r\n\r\nhello", F::None},
  };
  for (const auto& c : cases) {
    RawServer server(answering(c.answer));
    Recorder rec;
    run(rec, rawRequest(server));
    EXPECT_EQ(rec.result.failure, c.failure) << c.what << ": " << rec.result.message.toStdString();
    if (c.failure == F::None) {
      EXPECT_EQ(rec.body, "hello") << c.what;
    } else {
      EXPECT_FALSE(rec.result.message.isEmpty()) << c.what;
    }
    if (c.failure == F::BadResponse) {
      EXPECT_EQ(rec.heads.isEmpty(), !c.headRead) << c.what;
    }
  }
}

// curl keeps each line of a head in a buffer of 100 KiB (and a proxy's
// answer to CONNECT in 16 KiB) and calls a longer one "out of memory": it is
// an answer whose head is too long, whoever sent it, and a line within the
// bound still reads.
TEST(HttpTransferBrokenAnswers, AHeadLinePastTheBoundIsAHeadTooLongFromAServerOrAProxy) {
  using F = HttpTransferResult::Failure;
  const auto answerWithLine = [](size_t length) {
    return "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nX-Long: " + std::string(length, 'a') + "\r\n\r\nhello";
  };
  struct Case {
    const char* what;
    std::string answer;
    bool throughProxy;  // the server is a proxy answering every request itself, a tunnel's too
    const char* scheme;
    F failure;
    const char* words;  // in the transfer's message
  };
  const Case cases[] = {
      {"server, a line of 110,000 bytes", answerWithLine(110'000), false, "http", F::HeadTooLong, "102400 bytes"},
      {"server, a line of 100,000 bytes", answerWithLine(100'000), false, "http", F::None, ""},
      {"proxy, a line of 110,000 bytes", answerWithLine(110'000), true, "http", F::HeadTooLong, "102400 bytes"},
      {"proxy's tunnel answer, a line of 110,000 bytes",
       "HTTP/1.1 200 Connection established\r\nX-Long: " + std::string(110'000, 'a') + "\r\n\r\n", true, "https",
       F::HeadTooLong, "CONNECT"},
      // Not a refusal to hand on as the proxy's answer: its head was never read whole.
      {"proxy's tunnel refusal, a line of 110,000 bytes",
       "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"x\"\r\nX-Long: " +
           std::string(110'000, 'a') + "\r\n\r\n",
       true, "https", F::HeadTooLong, "CONNECT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RawServer server(answering(c.answer));
    HttpTransferRequest req = rawRequest(server, c.scheme);
    if (c.throughProxy) {
      req.url = QUrl(QString("%1://only-the-proxy.invalid/x").arg(c.scheme));
      req.proxy = {HttpProxy::Type::Http, "127.0.0.1", quint16(server.port())};
    }
    Recorder rec;
    run(rec, req);
    EXPECT_EQ(rec.result.failure, c.failure) << rec.result.message.toStdString();
    if (c.failure == F::None) {
      EXPECT_EQ(rec.body, "hello");
      continue;
    }
    EXPECT_TRUE(rec.result.message.contains(c.words)) << rec.result.message.toStdString();
    EXPECT_TRUE(rec.heads.isEmpty());
    const ErrorPtr error = httpTransferError(rec.result);
    EXPECT_EQ(error->domain(), kHttpTransferErrorDomain);
    EXPECT_EQ(error->code(), int(F::HeadTooLong));
    EXPECT_EQ(error->localizedDescription(), rec.result.message);
  }
}

TEST(HttpTransferStall, TricklingOrSilentPeersFailAfterTheIdleTimeOut) {
  struct Case {
    const char* what;
    RawServer::Handler handler;
    const char* scheme;
  };
  const std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  const Case cases[] = {
      {"a byte at a time", dripping(chunked, "1\r\nx\r\n", 50), "http"},
      {"slow chunks", dripping(chunked, "28\r\n" + std::string(40, 'y') + "\r\n", 100), "http"},
      {"a head that never ends", dripping("HTTP/1.1 200 OK\r\n", "X-Drip: 1\r\n", 50), "http"},
      {"no answer at all", silent, "http"},
      {"no TLS handshake", silent, "https"},
  };
  for (const auto& c : cases) {
    RawServer server(c.handler);
    HttpTransferRequest req = rawRequest(server, c.scheme);
    req.stallTimeoutSeconds = 0.5;
    Recorder rec;
    rec.expected = QThread::currentThread();
    auto t = HttpTransfer::start(req, rec.callbacks(), &rec);
    ASSERT_TRUE(rec.waitFinished(30000)) << c.what;
    EXPECT_EQ(rec.result.failure, HttpTransferResult::Failure::Stalled) << c.what << ": " << rec.result.message.toStdString();
  }
}

TEST(HttpTransferStall, SteadyAnswersWithShortPausesAndPausedTransfersDoNotStall) {
  // Plenty of bytes, then a pause well under the time-out, then the rest.
  RawServer steady([](RawConnection& c) {
    std::string head;
    if (!c.readHead(head)) return;
    c.write("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
    const std::string chunk = "2000\r\n" + std::string(0x2000, 'z') + "\r\n";
    for (int i = 0; i < 60; ++i) {
      if (!c.write(chunk)) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(i == 40 ? 500 : 50));
    }
    c.write("0\r\n\r\n");
  });
  {
    HttpTransferRequest req = rawRequest(steady);
    req.stallTimeoutSeconds = 2;
    Recorder rec;
    run(rec, req);
    EXPECT_TRUE(rec.result.ok()) << rec.result.message.toStdString();
    EXPECT_EQ(rec.body.size(), 60 * 0x2000);
  }

  // Held still by its owner for longer than the time-out: not judged. The
  // time-out runs on a clock the test moves on, beside a transfer that is
  // not held and must stall on the same clock.
  std::atomic<bool> release{false};
  RawServer held([&](RawConnection& c) {
    std::string head;
    if (!c.readHead(head) || !c.write("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\n")) return;
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    c.write("done");
  });
  static std::atomic<int> clockReads{0};
  static std::atomic<int> secondsAhead{0};
  HttpTransfer::setStallClockForTesting([] {
    ++clockReads;
    return std::chrono::steady_clock::now() + std::chrono::seconds(secondsAhead.load());
  });
  struct Reset {
    std::atomic<bool>& release;
    ~Reset() {
      HttpTransfer::setStallClockForTesting(nullptr);
      secondsAhead = 0;
      release = true;  // the server's workers end, whatever failed
    }
  } reset{release};
  HttpTransferRequest req = rawRequest(held);
  req.stallTimeoutSeconds = 1;
  Recorder rec, unheld;
  auto t = HttpTransfer::start(req, rec.callbacks(), &rec);
  t->setPaused(true);
  auto other = HttpTransfer::start(req, unheld.callbacks(), &unheld);
  // Both have begun and the pause is in force before time moves on.
  std::atomic<bool> begun{false};
  NetworkThread::shared().post([&begun] { begun = true; });
  ASSERT_TRUE(test::waitUntil([&] { return begun.load(); }, 30000));
  secondsAhead = 10;
  ASSERT_TRUE(unheld.waitFinished(30000));
  EXPECT_EQ(unheld.result.failure, HttpTransferResult::Failure::Stalled) << unheld.result.message.toStdString();
  // Only the held transfer reads the clock now: two more reads mean it has
  // been judged at least once, whole, ten seconds on (a held transfer that
  // stalled reads it no more, but its end is reported).
  const int reads = clockReads.load();
  ASSERT_TRUE(test::waitUntil([&] { return clockReads.load() >= reads + 2 || rec.finishedCount > 0; }, 30000));
  ASSERT_TRUE(test::drainMainQueue());
  EXPECT_EQ(rec.finishedCount, 0) << rec.result.message.toStdString();
  release = true;
  t->setPaused(false);
  ASSERT_TRUE(rec.waitFinished());
  EXPECT_TRUE(rec.result.ok()) << rec.result.message.toStdString();
  EXPECT_EQ(rec.body, "done");
}

TEST(HttpTransferLoopback, RecognisesOnlyLoopbackNames) {
  for (const char* yes : {"localhost", "LOCALHOST", "127.0.0.1", "127.1.2.3", "::1", "[::1]", "::ffff:127.0.0.1"})
    EXPECT_TRUE(HttpTransfer::isLoopbackHost(yes)) << yes;
  for (const char* no : {"example.com", "localhost.example.com", "128.0.0.1", "10.0.0.1", "::2", "127.0.0.1.nip.io", ""})
    EXPECT_FALSE(HttpTransfer::isLoopbackHost(no)) << no;
}

}  // namespace
