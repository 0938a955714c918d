// Form bodies byte by byte, the network queue and its summed progress, and a
// large file streamed from disk.

#include "NetworkQuiet.h"
#include "SharingTestSupport.h"

#include "sharing/HRException.h"
#include "sharing/HRFormDataRequest.h"
#include "sharing/SharingConstants.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>

using namespace tessaly;
using namespace tessaly::test;

namespace {

// Every test starts with a cleared server record, so last("/upload") and hit counts refer only to
// this test.
class HRFormDataRequestTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    clearProxyEnvironment();
    SharingServer::shared();
  }
  void SetUp() override { SharingServer::shared().clear(); }
  static QString url(const QString& path) { return SharingServer::shared().url(path); }

  static void run(RecordingOwner& owner, const HRHTTPRequest::Ptr& request) {
    request->setDelegate(&owner);
    request->startAsynchronous();
    ASSERT_TRUE(owner.waitForEnd());
  }
  // Captures everything after "boundary=" to the end of the header; gives an empty string when
  // there is no match.
  static QString boundaryOf(const std::string& contentType) {
    return QRegularExpression("boundary=(.*)$").match(QString::fromStdString(contentType)).captured(1);
  }
};

// Each name gets its own fresh directory. The QFile closes when it goes out of scope, so the bytes
// are on disk before the path is returned.
QString writeFile(const QString& name, const QByteArray& content) {
  const QString path = freshDir("form-" + name) + "/" + name;
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  f.write(content);
  return path;
}

TEST_F(HRFormDataRequestTest, URLEncodesValuesInOrder) {
  struct Case {
    QList<std::pair<QVariant, QString>> values;
    std::string body;
  };
  // Pairs are (value, key). Space, ~ and the other marks are percent-encoded, UTF-8 is encoded
  // byte by byte, a null value is dropped and an int is written as its number.
  const Case cases[] = {
      {{{"1", "a"}, {"2", "b"}}, "a=1&b=2"},
      {{{"x y&z=1", "q"}}, "q=x%20y%26z%3D1"},
      {{{"~*'()!", "k"}}, "k=%7E%2A%27%28%29%21"},
      {{{"caf\u00e9", "w"}}, "w=caf%C3%A9"},
      {{{QVariant(), "skipped"}, {42, "n"}}, "n=42"},
  };
  for (const auto& c : cases) {
    RecordingOwner owner;
    auto form = HRFormDataRequest::requestWithURL(QUrl(SharingServer::shared().uploadURL()));
    for (const auto& [value, key] : c.values) form->addPostValue(value, key);
    run(owner, form);
    const auto seen = SharingServer::shared().last("/upload");
    EXPECT_EQ(seen.body, c.body);
    EXPECT_EQ(seen.header("Content-Type"), "application/x-www-form-urlencoded; charset=utf-8");
    EXPECT_EQ(seen.method, "POST");
  }
}

TEST_F(HRFormDataRequestTest, SetReplacesAndAddAppends) {
  auto form = HRFormDataRequest::requestWithURL(QUrl(SharingServer::shared().uploadURL()));
  form->setPostValue("1", "k");
  form->setPostValue("2", "k");
  // A second set on the same key replaces the first, leaving one entry.
  EXPECT_EQ(form->postData().size(), 1);
  form->addPostValue("3", "k");
  EXPECT_EQ(form->postData().size(), 2);
  RecordingOwner owner;
  run(owner, form);
  // Values go out in the order they were added: the replaced 2, then the appended 3.
  EXPECT_EQ(SharingServer::shared().last("/upload").body, "k=2&k=3");
}

TEST_F(HRFormDataRequestTest, WritesMultipartBodiesExactly) {
  const QString path = writeFile("clip.mov", "MOVIE-BYTES");
  {
    RecordingOwner owner;
    auto form = HRFormDataRequest::requestWithURL(QUrl(SharingServer::shared().uploadURL()));
    form->addPostValue("video/quicktime", "contentType");
    form->addPostValue("My title", "title");
    form->addFile(path, "video.mov", "video/quicktime", "source");
    form->addData("raw", "data");  // file name "file", octet-stream
    run(owner, form);
    // On failure this prints both the error and its underlying error, if there is one.
    ASSERT_EQ(owner.finished, 1) << owner.lastError->localizedDescription().toStdString() << " "
                                 << (owner.lastError->underlyingError() ? owner.lastError->underlyingError()->localizedDescription().toStdString() : "");
    ASSERT_EQ(form->responseStatusCode(), 200) << form->responseString().toStdString();
    const auto seen = SharingServer::shared().last("/upload");
    const QString boundary = boundaryOf(seen.header("Content-Type"));
    EXPECT_TRUE(boundary.startsWith("0xKhTmLbOuNdArY-")) << boundary.toStdString();
    EXPECT_EQ(seen.header("Content-Type"), ("multipart/form-data; charset=utf-8; boundary=" + boundary).toStdString());
    // Each part follows "--boundary" CRLF and its headers; a CRLF ends each part's content, and
    // "--boundary--" CRLF closes the body.
    const QString expected = QString(
                                 "--%1\r\n"
                                 "Content-Disposition: form-data; name=\"contentType\"\r\n\r\n"
                                 "video/quicktime"
                                 "\r\n--%1\r\n"
                                 "Content-Disposition: form-data; name=\"title\"\r\n\r\n"
                                 "My title"
                                 "\r\n--%1\r\n"
                                 "Content-Disposition: form-data; name=\"source\"; filename=\"video.mov\"\r\n"
                                 "Content-Type: video/quicktime\r\n\r\n"
                                 "MOVIE-BYTES"
                                 "\r\n--%1\r\n"
                                 "Content-Disposition: form-data; name=\"data\"; filename=\"file\"\r\n"
                                 "Content-Type: application/octet-stream\r\n\r\n"
                                 "raw"
                                 "\r\n--%1--\r\n")
                                 .arg(boundary);
    EXPECT_EQ(QString::fromStdString(seen.body), expected);
    // Content-Length counts the UTF-8 bytes of the whole body.
    EXPECT_EQ(seen.header("Content-Length"), std::to_string(expected.toUtf8().size()));
  }
  {
    // Files only, and a URL-encoded form that holds a file: still multipart.
    RecordingOwner owner;
    auto form = HRFormDataRequest::requestWithURL(QUrl(SharingServer::shared().uploadURL()));
    // URL-encoding is requested, but the file forces a multipart body.
    form->setPostFormat(HRURLEncodedPostFormat);
    // With two arguments, the expected body shows the file name taken from the path and the
    // Content-Type video/quicktime.
    form->addFile(path, "f");
    run(owner, form);
    const auto seen = SharingServer::shared().last("/upload");
    const QString boundary = boundaryOf(seen.header("Content-Type"));
    EXPECT_EQ(QString::fromStdString(seen.body),
              QString("--%1\r\nContent-Disposition: form-data; name=\"f\"; filename=\"clip.mov\"\r\n"
                      "Content-Type: video/quicktime\r\n\r\nMOVIE-BYTES\r\n--%1--\r\n")
                  .arg(boundary));
  }
}

TEST_F(HRFormDataRequestTest, AMissingFileFailsWhenAddedAndNeverConnects) {
  RecordingOwner owner;
  auto form = HRFormDataRequest::requestWithURL(QUrl(SharingServer::shared().uploadURL()));
  form->setDelegate(&owner);
  // The failure is reported to the delegate within addFile, before the request is started.
  form->addFile("/no/such/movie.mov", "source");
  // Reported at once: this is the main thread.
  ASSERT_EQ(owner.failed, 1);
  EXPECT_EQ(owner.lastError->code(), HRInternalErrorWhileBuildingRequestType);
  EXPECT_EQ(owner.lastError->localizedDescription(), "No file exists at /no/such/movie.mov");
  // Starting anyway must finish without a second failure and without a connection.
  form->startAsynchronous();
  ASSERT_TRUE(waitUntil([&] { return form->isFinished(); }));
  // Waiting for the network to go quiet makes sure no late upload reaches the server before the
  // counts are read.
  ASSERT_TRUE(waitForNetworkQuiet());
  EXPECT_EQ(owner.failed, 1);
  EXPECT_EQ(SharingServer::shared().hits("/upload"), 0);
}

TEST_F(HRFormDataRequestTest, GetWithBodyGoesOutAsPostAndEmptyBodiesHaveNoLength) {
  // appendPostData on a request that starts as a GET.
  auto r = HRHTTPRequest::requestWithURL(QUrl(SharingServer::shared().uploadURL()));
  r->appendPostData("x");
  r->buildPostBody();
  EXPECT_EQ(r->requestMethod(), "POST");
  EXPECT_EQ(r->requestHeaders().value("Content-Length"), "1");
  auto empty = HRHTTPRequest::requestWithURL(QUrl(SharingServer::shared().uploadURL()));
  empty->buildPostBody();
  EXPECT_EQ(empty->requestMethod(), "GET");
  // With no body, the method stays GET and no Content-Length is set.
  EXPECT_FALSE(empty->requestHeaders().contains("Content-Length"));
}

// Records each finish or failure as a string; a failure carries its error code, or 0 when there is
// no error.
class Observer : public QObject, public HRHTTPRequestDelegate, public HRProgressDelegate {
 public:
  QStringList events;
  int queueFinished = 0;
  QList<float> progress;
  void done(HRHTTPRequest* r) { events.append("done " + r->url().path()); }
  void failed(HRHTTPRequest* r) {
    // The path and code together tell which request failed and how.
    events.append(QString("failed %1 %2").arg(r->url().path()).arg(r->error() ? r->error()->code() : 0));
  }
  void allDone(HRNetworkQueue*) { ++queueFinished; }
  void setProgress(float f) override { progress.append(f); }
};

TEST_F(HRFormDataRequestTest, QueueSumsUploadProgressFromZeroToOne) {
  // 3 MiB, so the upload reports progress more than once.
  const QString path = writeFile("big.bin", QByteArray(3 * 1024 * 1024, 'b'));
  Observer observer;
  auto queue = HRNetworkQueue::queue();
  queue->reset();
  queue->setShowAccurateProgress(true);
  queue->setUploadProgressDelegate(&observer);
  queue->setDelegate(&observer);
  queue->setRequestDidFinishSelector(&Observer::done);
  queue->setRequestDidFailSelector(&Observer::failed);
  queue->setQueueDidFinishSelector(&Observer::allDone);
  auto form = HRFormDataRequest::requestWithURL(QUrl(SharingServer::shared().uploadURL()));
  form->addPostValue("t", "title");
  form->addFile(path, "video.mov", "video/quicktime", "source");
  queue->addOperation(form);
  // With accurate progress, the queue's total is the form's full body length, which is larger than
  // the file because of the part headers and boundaries.
  EXPECT_EQ(queue->totalBytesToUpload(), form->postLength());
  EXPECT_GT(form->postLength(), 3u * 1024 * 1024);
  queue->go();
  ASSERT_TRUE(waitUntil([&] { return observer.queueFinished == 1; }, kHangGuardMs));
  ASSERT_TRUE(waitForNetworkQuiet());
  EXPECT_EQ(observer.events, QStringList({"done /upload"}));
  ASSERT_GE(observer.progress.size(), 2);
  // Progress starts at 0, ends at 1 and never goes down in between.
  EXPECT_EQ(observer.progress.first(), 0.0f);
  EXPECT_FLOAT_EQ(observer.progress.last(), 1.0f);
  for (qsizetype i = 1; i < observer.progress.size(); ++i) EXPECT_GE(observer.progress[i], observer.progress[i - 1]);
  // No HEAD request for a POST.
  EXPECT_EQ(SharingServer::shared().hits("/upload"), 1);
}

TEST_F(HRFormDataRequestTest, AQueuedGetLearnsItsSizeFromAHeadRequestFirst) {
  Observer observer;
  auto queue = HRNetworkQueue::queue();
  // Accurate progress on a GET needs its size first, hence the HEAD request checked below.
  queue->setShowAccurateProgress(true);
  queue->setDownloadProgressDelegate(&observer);
  queue->setDelegate(&observer);
  queue->setRequestDidFinishSelector(&Observer::done);
  queue->addOperation(HRHTTPRequest::requestWithURL(QUrl(SharingServer::shared().url("/cookies/size"))));
  queue->go();
  ASSERT_TRUE(waitUntil([&] { return !observer.events.isEmpty(); }));
  ASSERT_TRUE(waitForNetworkQuiet());
  EXPECT_EQ(SharingServer::shared().hits("/cookies/size"), 2);  // HEAD, then GET
  EXPECT_EQ(SharingServer::shared().last("/cookies/size").method, "GET");
  EXPECT_EQ(observer.events, QStringList({"done /cookies/size"}));
  ASSERT_FALSE(observer.progress.isEmpty());
  EXPECT_FLOAT_EQ(observer.progress.last(), 1.0f);

  // Added to a queue that is already running: no HEAD request.
  SharingServer::shared().clear();
  observer.events.clear();
  queue->addOperation(HRHTTPRequest::requestWithURL(QUrl(SharingServer::shared().url("/cookies/size"))));
  ASSERT_TRUE(waitUntil([&] { return !observer.events.isEmpty(); }));
  // A single hit: only the GET was sent.
  EXPECT_EQ(SharingServer::shared().hits("/cookies/size"), 1);
}

TEST_F(HRFormDataRequestTest, OneFailureCancelsTheRestAndTheQueueFinishesOnce) {
  Observer observer;
  auto queue = HRNetworkQueue::queue();
  queue->setDelegate(&observer);
  queue->setRequestDidFinishSelector(&Observer::done);
  queue->setRequestDidFailSelector(&Observer::failed);
  queue->setQueueDidFinishSelector(&Observer::allDone);
  // One at a time, so the refused request fails before the slow one ends.
  queue->setMaxConcurrentOperationCount(1);
  queue->addOperation(HRHTTPRequest::requestWithURL(QUrl("http://127.0.0.1:1/refused")));
  queue->addOperation(HRHTTPRequest::requestWithURL(QUrl(url("/slow?ms=300"))));
  // Two requests, so the total is 2.
  EXPECT_EQ(queue->totalBytesToUpload(), 2u);  // without accurate progress each request counts 1
  queue->go();
  ASSERT_TRUE(waitUntil([&] { return observer.queueFinished == 1; }, kHangGuardMs));
  ASSERT_TRUE(waitForNetworkQuiet());
  // The slow request is reported as failed, not done, after the refused one, so one failure ended
  // the rest.
  EXPECT_EQ(observer.events, QStringList({"failed /refused 13", "failed /slow 4"}));
  EXPECT_EQ(observer.queueFinished, 1);
  // No requests are left in the queue once it has finished.
  EXPECT_EQ(queue->requestsCount(), 0);
}

TEST_F(HRFormDataRequestTest, QueuesAcceptOnlyRequests) {
  // An operation that is not an HRHTTPRequest; the queue must refuse it with an exception.
  struct Other : HROperation {
    void start() override {}
    void cancel() override {}
    bool isCancelled() const override { return false; }
    bool isExecuting() const override { return false; }
    bool isFinished() const override { return false; }
  };
  auto queue = HRNetworkQueue::queue();
  try {
    queue->addOperation(std::make_shared<Other>());
    FAIL() << "no exception";
  } catch (const HRException& e) {
    EXPECT_EQ(e.name(), "AttemptToAddInvalidRequest");
    EXPECT_EQ(e.reason(), "Attempted to add an object that was not an HRHTTPRequest to an HRNetworkQueue");
  }
}

TEST_F(HRFormDataRequestTest, StreamsALargeFileWithFlatMemory) {
  // 200 MiB of varied bytes, hashed as they are written.
  const qint64 size = 200LL * 1024 * 1024;
  const QString path = freshDir("large") + "/movie.mov";
  QCryptographicHash fileHash(QCryptographicHash::Sha256);
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    QByteArray block(1024 * 1024, '\0');
    // One 1 MiB block with a varied byte pattern, reused for every write.
    for (int i = 0; i < block.size(); ++i) block[i] = static_cast<char>((i * 31) ^ (i >> 8));
    for (qint64 written = 0; written < size; written += block.size()) {
      // written >> 20 is the block index, since each block is 1 MiB; 200 blocks stay under 256, so
      // each first byte differs.
      block[0] = static_cast<char>(written >> 20);  // no two blocks alike
      f.write(block);
      fileHash.addData(block);
    }
  }
  Observer observer;
  auto queue = HRNetworkQueue::queue();
  queue->setShowAccurateProgress(true);
  queue->setUploadProgressDelegate(&observer);
  queue->setDelegate(&observer);
  queue->setRequestDidFinishSelector(&Observer::done);
  queue->setRequestDidFailSelector(&Observer::failed);
  auto form = HRFormDataRequest::requestWithURL(QUrl(SharingServer::shared().uploadURL()));
  form->addFile(path, "video.mov", "video/quicktime", "source");
  queue->addOperation(form);
  queue->go();
  // Resident memory growth, measured while waiting up to 120000 ms for the queue to report the
  // upload.
  const long long growth = residentGrowthWhileWaiting([&] { return !observer.events.isEmpty(); }, 120000);
  ASSERT_EQ(observer.events, QStringList({"done /upload"}));
  EXPECT_LT(growth, 64LL * 1024 * 1024);

  // The server hashed the whole body: prefix, the file, suffix.
  const auto seen = SharingServer::shared().last("/upload");
  const QString boundary = boundaryOf(seen.header("Content-Type"));
  QCryptographicHash body(QCryptographicHash::Sha256);
  const QByteArray prefix = QString("--%1\r\nContent-Disposition: form-data; name=\"source\"; filename=\"video.mov\"\r\n"
                                    "Content-Type: video/quicktime\r\n\r\n")
                                .arg(boundary)
                                .toUtf8();
  const QByteArray suffix = QString("\r\n--%1--\r\n").arg(boundary).toUtf8();
  body.addData(prefix);
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  while (!f.atEnd()) body.addData(f.read(4 * 1024 * 1024));
  body.addData(suffix);
  // The server answers with the body's length and its SHA-256 in hex; both must match the prefix,
  // the file and the suffix.
  EXPECT_EQ(form->responseString(),
            QString("%1 %2").arg(prefix.size() + size + suffix.size()).arg(QString(body.result().toHex())));
  EXPECT_FLOAT_EQ(observer.progress.last(), 1.0f);
}

}  // namespace
