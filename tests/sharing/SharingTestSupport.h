#pragma once
// Shared pieces of the request-library tests: one loopback server for the
// whole program with the endpoints the tests use, and a recording owner.

#include "ForwardProxy.h"
#include "LoopbackServer.h"
#include "RawServer.h"
#include "TestSupport.h"

#include "sharing/HRHTTPRequest.h"
#include "sharing/HRNetworkQueue.h"

#include <QObject>
#include <QThread>

#include <atomic>
#include <map>
#include <mutex>
#include <string>

namespace tessaly::test {

// What the server saw of the last request to an endpoint that records.
struct SeenRequest {
  std::string method;
  std::string path;
  httplib::Headers headers;
  std::string body;
  int remotePort = 0;
  std::string header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? std::string("<none>") : it->second;
  }
};

class SharingServer {
 public:
  static SharingServer& shared();
  QString url(const QString& path) const { return server_.url(path); }
  // The same server under the name "localhost": another host for cookies
  // and redirects.
  QString otherHostURL(const QString& path) const {
    return QStringLiteral("http://localhost:%1%2").arg(server_.port()).arg(path);
  }
  int port() const { return server_.port(); }
  // An upload endpoint that sees the exact bytes of each request (any path);
  // it answers "<length> <sha-256>" and records the request under "/upload".
  QString uploadURL(const QString& path = "/upload") const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(uploads_->port()).arg(path);
  }
  SeenRequest last(const std::string& path);
  int hits(const std::string& path);
  // "/slow" answers still sleeping (each holds one of the server's workers).
  int slowAnswersRunning() const { return slowRunning_.load(); }
  void clear();
  httplib::Server& raw() { return server_.server(); }

  void record(const httplib::Request& req, std::string body = {});
  // What "/proxy.pac" serves.
  void setPacScript(const std::string& script);

 private:
  SharingServer();
  void serveUploads(RawConnection& connection);
  static bool digestAccepted(const std::string& method, const std::string& header);
  std::string pacScript_;
  LoopbackServer server_;
  std::unique_ptr<RawServer> uploads_;
  std::mutex mutex_;
  std::map<std::string, SeenRequest> seen_;
  std::map<std::string, int> hits_;
  std::atomic<int> slowRunning_{0};
};

// An owner of requests that records every report it gets and on which thread.
class RecordingOwner : public QObject, public HRHTTPRequestDelegate, public HRProgressDelegate {
 public:
  QStringList events;
  int finished = 0;
  int failed = 0;
  ErrorPtr lastError;
  bool offMainThread = false;
  QList<float> progress;
  long long sentTotal = 0;

  void requestStarted(HRHTTPRequest*) override { note("started"); }
  void requestDidReceiveResponseHeaders(HRHTTPRequest*, const HttpHeaders&) override { note("headers"); }
  void requestRedirected(HRHTTPRequest*) override { note("redirected"); }
  void requestFinished(HRHTTPRequest*) override {
    note("finished");
    ++finished;
  }
  void requestFailed(HRHTTPRequest* r) override {
    note("failed");
    ++failed;
    lastError = r->error();
  }
  void setProgress(float f) override {
    check();
    progress.append(f);
  }
  void requestDidSendBytes(HRHTTPRequest*, long long bytes) override { sentTotal += bytes; }

  bool waitForEnd(int ms = kHangGuardMs) { return waitUntil([this] { return finished + failed > 0; }, ms); }

 private:
  void check() {
    if (QThread::currentThread() != thread()) offMainThread = true;
  }
  void note(const QString& e) {
    check();
    events.append(e);
  }
};

// Peak resident memory while pred() is false, less the level at the start (bytes).
long long residentGrowthWhileWaiting(const std::function<bool()>& done, int timeoutMs);

}  // namespace tessaly::test
