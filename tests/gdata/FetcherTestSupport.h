#pragma once
// Helpers of the fetcher, upload, OAuth and service tests: the outcome of one
// fetch, a scripted authorizer, and a loopback server that speaks the
// resumable upload protocol.

#include "LoopbackServer.h"

#include "gdata/httpfetcher/HFHTTPFetcher.h"

#include <QByteArray>

#include <mutex>
#include <string>
#include <vector>

namespace tessaly::test {

struct FetchResult {
  bool done = false;
  int calls = 0;
  QByteArray data;
  ErrorPtr error;
};

inline HFHTTPFetcher::CompletionBlock collect(FetchResult& r) {
  return [&r](const QByteArray& data, const ErrorPtr& error) {
    ++r.calls;
    r.done = true;
    r.data = data;
    r.error = error;
  };
}

// Signs with "Bearer token<N>" and moves to the next token when primed for a
// refresh; the answer comes later on the asking thread.
class CountingAuthorizer : public HFFetcherAuthorizationProtocol {
 public:
  int generation = 1;
  int primes = 0;
  void authorizeRequest(const HFURLRequest::Ptr& request, Completion done) override;
  bool isAuthorizedRequest(const HFURLRequest& request) const override;
  bool isAuthorizingRequest(const HFURLRequest*) const override { return false; }
  void stopAuthorization() override {}
  void stopAuthorizationForRequest(const HFURLRequest*) override {}
  bool primeForRefresh() override;
};

// One request as the server saw it.
struct SeenRequest {
  std::string method;
  std::string path;
  httplib::Headers headers;
  size_t bodySize = 0;
  std::string header(const char* name) const;
};

// The server side of a resumable upload. The initial request (POST to
// `initialPath`) is answered with "Location: <server>/session"; PUTs to
// "/session" store their range when it continues what the server holds and
// are answered "308" with "Range: bytes=0-<last>" until the upload is
// complete, then with `finalStatus` and `finalBody`.
class ResumableUploadServer {
 public:
  explicit ResumableUploadServer(LoopbackServer& server, std::string initialPath = "/upload");

  // Script (set before the upload).
  int failInitialTimes = 0;          // answer the first N initial requests with 503
  bool omitLocation = false;         // answer the initial request without "Location"
  int dropOnPut = 0;                 // close the connection on this PUT (1-based), once
  int errorOnPut = 0;                // answer this PUT (1-based) with errorStatus
  int errorStatus = 500;
  bool stall = false;                // answer every PUT "308" without taking anything
  int finalStatus = 201;
  std::string finalBody = "<entry/>";
  std::string finalContentType = "application/atom+xml";
  std::string initialBody;           // body of the initial answer

  void reset();
  // Pretends an earlier upload left `bytes` of `total` on the server.
  void preload(const std::string& bytes);
  std::vector<SeenRequest> requests() const;
  std::vector<SeenRequest> puts() const;
  std::string received() const;

 private:
  void handleInitial(const httplib::Request& req, httplib::Response& res);
  void handlePut(const httplib::Request& req, httplib::Response& res);
  LoopbackServer& server_;
  mutable std::mutex mutex_;
  std::vector<SeenRequest> seen_;
  std::string data_;
  int initialCount_ = 0;
  int putCount_ = 0;
  bool dropped_ = false;
};

}  // namespace tessaly::test
