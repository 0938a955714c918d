/*
 * Implements the helpers the header declares. CountingAuthorizer signs each request with its
 * current token generation, and a refresh moves it to the next token. ResumableUploadServer puts a
 * POST handler at the initial path and a PUT handler at "/session" on a shared loopback server.
 * Both handlers log each request and use the scripted fields and the held bytes under one mutex,
 * because httplib calls them on its own threads while the test reads them on another. reset puts
 * every scripted field back to its default, so a test that reuses the server calls it between
 * uploads.
 */
#include "FetcherTestSupport.h"

#include "gdata/httpfetcher/HFThreadContext.h"

#include <QRegularExpression>
#include <QString>

namespace tessaly::test {

void CountingAuthorizer::authorizeRequest(const HFURLRequest::Ptr& request, Completion done) {
  request->setValue(QStringLiteral("Bearer token%1").arg(generation), QStringLiteral("Authorization"));
  // The completion goes through HFThreadContext::post on the current context instead of being
  // called here, so the fetcher hears it only after authorizeRequest has returned.
  HFThreadContext::post(HFThreadContext::current(), [done] { done(nullptr); });
}

bool CountingAuthorizer::isAuthorizedRequest(const HFURLRequest& request) const {
  return !request.valueForHTTPHeaderField(QStringLiteral("Authorization")).isEmpty();
}

// Always allows a refresh. Bumping the generation makes the next signing "Bearer token2" after a
// first "Bearer token1".
bool CountingAuthorizer::primeForRefresh() {
  ++primes;
  ++generation;
  return true;
}

std::string SeenRequest::header(const char* name) const {
  auto it = headers.find(name);
  return it == headers.end() ? std::string() : it->second;
}

// Both handlers capture this, so this object must outlive the server's serving of those paths.
ResumableUploadServer::ResumableUploadServer(LoopbackServer& server, std::string initialPath) : server_(server) {
  server.server().Post(initialPath, [this](const httplib::Request& req, httplib::Response& res) { handleInitial(req, res); });
  server.server().Put("/session", [this](const httplib::Request& req, httplib::Response& res) { handlePut(req, res); });
}

void ResumableUploadServer::reset() {
  std::lock_guard lock(mutex_);
  seen_.clear();
  data_.clear();
  initialCount_ = putCount_ = 0;
  dropped_ = false;
  failInitialTimes = dropOnPut = errorOnPut = 0;
  omitLocation = stall = false;
  errorStatus = 500;
  finalStatus = 201;
  finalBody = "<entry/>";
  finalContentType = "application/atom+xml";
  initialBody.clear();
}

void ResumableUploadServer::preload(const std::string& bytes) {
  std::lock_guard lock(mutex_);
  data_ = bytes;
}

std::vector<SeenRequest> ResumableUploadServer::requests() const {
  std::lock_guard lock(mutex_);
  return seen_;
}

std::vector<SeenRequest> ResumableUploadServer::puts() const {
  std::vector<SeenRequest> out;
  for (const auto& r : requests())
    if (r.method == "PUT") out.push_back(r);
  return out;
}

std::string ResumableUploadServer::received() const {
  std::lock_guard lock(mutex_);
  return data_;
}

void ResumableUploadServer::handleInitial(const httplib::Request& req, httplib::Response& res) {
  std::lock_guard lock(mutex_);
  seen_.push_back({req.method, req.path, req.headers, req.body.size()});
  // initialCount_ counts every initial request. With failInitialTimes = 2, the first two get 503
  // and the third gets the Location.
  if (++initialCount_ <= failInitialTimes) {
    res.status = 503;
    return;
  }
  if (!omitLocation) res.set_header("Location", server_.url("/session").toStdString());
  res.status = 200;
  if (!initialBody.empty()) res.set_content(initialBody, "text/plain");
}

void ResumableUploadServer::handlePut(const httplib::Request& req, httplib::Response& res) {
  std::lock_guard lock(mutex_);
  seen_.push_back({req.method, req.path, req.headers, req.body.size()});
  // After the increment the count is 1-based, matching the numbering of dropOnPut and errorOnPut.
  const int index = ++putCount_;
  auto rangeOf = [this](httplib::Response& r) {
    // With nothing held, the 308 has no Range header. With 10 bytes held it says "bytes=0-9".
    if (!data_.empty()) r.set_header("Range", "bytes=0-" + std::to_string(data_.size() - 1));
    r.status = 308;
  };
  // Checked first, so a stall wins over dropOnPut and errorOnPut. "bytes=0-0" claims one byte
  // whatever is held.
  if (stall) {
    res.set_header("Range", "bytes=0-0");
    res.status = 308;
    return;
  }
  if (index == dropOnPut && !dropped_) {
    // Headers go out, then the connection breaks before the promised body.
    dropped_ = true;
    res.status = 308;
    // A content provider that returns false ends the connection after headers that promised 100
    // bytes.
    res.set_content_provider(100, "text/plain", [](size_t, size_t, httplib::DataSink&) { return false; });
    return;
  }
  if (index == errorOnPut) {
    res.status = errorStatus;
    res.set_content("server trouble", "text/plain");
    return;
  }
  static const QRegularExpression query(QStringLiteral("^bytes \\*/(\\d+)$"));
  static const QRegularExpression range(QStringLiteral("^bytes (\\d+)-(\\d+)/(\\d+)$"));
  const QString contentRange = QString::fromStdString(req.get_header_value("Content-Range"));
  size_t total = 0;
  if (const auto m = query.match(contentRange); m.hasMatch()) {
    total = m.captured(1).toULongLong();
  } else if (const auto r = range.match(contentRange); r.hasMatch()) {
    const size_t first = r.captured(1).toULongLong(), last = r.captured(2).toULongLong();
    total = r.captured(3).toULongLong();
    // Appends only a range that starts exactly at the held size and whose length equals the body.
    // With 5 bytes held, "bytes 5-9/20" and a 5-byte body append; a resent "bytes 0-4/20" is
    // ignored but still answered with the current Range.
    if (first == data_.size() && last + 1 - first == req.body.size()) data_ += req.body;
  } else {
    // A missing or other Content-Range is a 400.
    res.status = 400;
    return;
  }
  if (data_.size() == total) {
    res.status = finalStatus;
    res.set_content(finalBody, finalContentType);
  } else {
    rangeOf(res);
  }
}

}  // namespace tessaly::test
