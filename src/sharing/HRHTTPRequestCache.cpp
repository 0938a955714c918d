// The request's side of the download cache: answering from it, asking the
// server whether a stored answer is still good, storing answers, and falling
// back to a stored answer when a load fails.

#include "sharing/HRHTTPRequest.h"

#include "platform/http/HttpCookie.h"
#include "sharing/HRDownloadCache.h"
#include "sharing/HRHTTPRequestPrivate.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimeZone>

namespace tessaly {

namespace {
// Both the lock and the slot are allocated once and never deleted, so they stay usable during
// static destruction.
std::mutex& defaultCacheLock() {
  static std::mutex* m = new std::mutex;
  return *m;
}
std::shared_ptr<HRCacheDelegate>& defaultCacheSlot() {
  static auto* slot = new std::shared_ptr<HRCacheDelegate>;
  return *slot;
}
}  // namespace

namespace hrdetail {
void clearDefaultCacheSessionStore() {
  // Does nothing when no default cache is set.
  if (auto cache = HRHTTPRequest::defaultCache())
    cache->clearCachedResponsesForStoragePolicy(HRCacheForSessionDurationCacheStoragePolicy);
}
}  // namespace hrdetail

std::shared_ptr<HRCacheDelegate> HRHTTPRequest::defaultCache() {
  std::lock_guard lock(defaultCacheLock());
  return defaultCacheSlot();
}

void HRHTTPRequest::setDefaultCache(const std::shared_ptr<HRCacheDelegate>& cache) {
  std::lock_guard lock(defaultCacheLock());
  defaultCacheSlot() = cache;
}

bool HRHTTPRequest::answerFromCacheIfPossible() {
  if (!downloadCache_) return false;
  // A request left on the default policy takes the cache's policy the first time it is checked.
  if (cachePolicy_ == HRUseDefaultCachePolicy) cachePolicy_ = downloadCache_->defaultCachePolicy();
  if (downloadCache_->canUseCachedDataForRequest(*this)) {
    useDataFromCache();
    return true;
  }
  // The cached entry cannot be used yet, so the validators it stored are sent. A 304 answer then
  // lets answerFromCacheAfterHeaders serve the cached copy.
  if (cachePolicy_ & (HRAskServerIfModifiedWhenStaleCachePolicy | HRAskServerIfModifiedCachePolicy)) {
    const HttpHeaders cached = downloadCache_->cachedResponseHeadersForURL(url_);
    const QString etag = cached.value(QStringLiteral("Etag"));
    const QString modified = cached.value(QStringLiteral("Last-Modified"));
    if (!etag.isEmpty()) addRequestHeader(QStringLiteral("If-None-Match"), etag);
    if (!modified.isEmpty()) addRequestHeader(QStringLiteral("If-Modified-Since"), modified);
  }
  return false;
}

bool HRHTTPRequest::answerFromCacheAfterHeaders() {
  // Runs after real response headers arrive and asks the cache again, for example after the server
  // confirmed the entry. The expiry is refreshed and the network stream dropped before the stored
  // data is used.
  if (!downloadCache_ || !downloadCache_->canUseCachedDataForRequest(*this)) return false;
  downloadCache_->updateExpiryForRequest(*this, secondsToCache_);
  destroyReadStream();
  useDataFromCache();
  return true;
}

// Rebuilds a complete response from the cache and finishes the request through the same steps as a
// network load, including following a cached redirect.
void HRHTTPRequest::useDataFromCache() {
  const HttpHeaders headers = downloadCache_->cachedResponseHeadersForURL(url_);
  const QString dataPath = downloadCache_->pathToCachedResponseDataForURL(url_);
  HttpHeaders answer;
  int status = 200;
  for (const auto& [name, value] : headers.fields()) {
    // The stored status travels as an internal header; it is restored here and, like the internal
    // expiry header, kept out of the visible headers. Status is 200 when none was stored.
    if (name == QLatin1String("X-HRHTTPRequest-Response-Status-Code"))
      status = value.toInt();
    else if (name != QLatin1String("X-HRHTTPRequest-Expires"))
      answer.append(name, value);
  }
  responseHeaders_ = answer;
  haveReadResponseHeaders_ = true;
  responseStatusCode_ = status;
  responseStatusMessage_ = QStringLiteral("HTTP/1.1 %1").arg(status);
  parseStringEncodingFromHeaders();
  responseCookies_ = HttpCookie::cookiesFromHeaders(answer, url_);
  if (!downloadDestinationPath_.isEmpty()) {
    // Any existing destination file is replaced by a copy of the cached data.
    QFile::remove(downloadDestinationPath_);
    QFile::copy(dataPath, downloadDestinationPath_);
    contentLength_ = static_cast<unsigned long long>(QFileInfo(dataPath).size());
  } else {
    QFile f(dataPath);
    rawResponseData_ = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    contentLength_ = static_cast<unsigned long long>(rawResponseData_.size());
  }
  totalBytesRead_ = contentLength_;
  didUseCachedResponse_ = true;
  complete_ = true;
  if (willRedirect()) {
    performRedirect();
    return;
  }
  updateProgressIndicators();
  requestFinished();
  markAsFinished();
}

void HRHTTPRequest::storeInCache() {
  // An answer that came from the cache is not stored again.
  if (downloadCache_ && !didUseCachedResponse_) downloadCache_->storeResponseForRequest(*this, secondsToCache_);
}

bool HRHTTPRequest::fallBackToCache() {
  if (!downloadCache_ || !(cachePolicy_ & HRFallbackToCacheIfLoadFailsCachePolicy) ||
      !downloadCache_->canUseCachedDataForRequest(*this))
    return false;
  useDataFromCache();
  return true;
}

QDateTime HRHTTPRequest::dateFromRFC1123String(const QString& text) {
  // "[EEE, ]dd MMM yyyy HH:mm[:ss] zone", the zone a name (GMT, UTC) or +hhmm.
  static const QRegularExpression form(QStringLiteral(
      "^(?:[A-Za-z]{3},\\s*)?(\\d{1,2})\\s+([A-Za-z]{3})\\s+(\\d{4})\\s+(\\d{2}):(\\d{2})(?::(\\d{2}))?\\s+(\\S+)$"));
  static const QStringList months = {"jan", "feb", "mar", "apr", "may", "jun",
                                     "jul", "aug", "sep", "oct", "nov", "dec"};
  const QRegularExpressionMatch m = form.match(text.trimmed());
  // Text not in this form is handed to the cookie date parser.
  if (!m.hasMatch()) return HttpCookie::parseCookieDate(text);
  const int month = static_cast<int>(months.indexOf(m.captured(2).toLower())) + 1;
  const QDate date(m.captured(3).toInt(), month, m.captured(1).toInt());
  const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
  // An unknown month name gives index -1, so month 0, and the result is an invalid date.
  if (month == 0 || !date.isValid() || !time.isValid()) return {};
  QDateTime when(date, time, QTimeZone::utc());
  const QString zone = m.captured(7);
  static const QRegularExpression offset(QStringLiteral("^([+-])(\\d{2})(\\d{2})$"));
  // Only a numeric offset shifts the time. A zone name such as GMT is taken as UTC. Example: 08:12
  // +0200 gives 7200 seconds, so 06:12 UTC.
  if (const auto o = offset.match(zone); o.hasMatch()) {
    const int seconds = (o.captured(2).toInt() * 3600 + o.captured(3).toInt() * 60) * (o.captured(1) == "-" ? -1 : 1);
    when = when.addSecs(-seconds);
  }
  return when;
}

// Precedence: a non-zero maxAge in seconds (1.5 gives 1500 ms from now), then Cache-Control
// max-age, then Expires. Otherwise it returns an invalid date.
QDateTime HRHTTPRequest::expiryDateForRequest(const HRHTTPRequest& request, double maxAge) {
  const QDateTime now = QDateTime::currentDateTimeUtc();
  if (maxAge != 0) return now.addMSecs(static_cast<qint64>(maxAge * 1000));
  const HttpHeaders h = request.responseHeaders();
  static const QRegularExpression maxAgeRe(QStringLiteral("max-age\\s*=\\s*(\\d+)"));
  // The header is lowercased first, so "Max-Age=60" also matches.
  const QRegularExpressionMatch m = maxAgeRe.match(h.value(QStringLiteral("Cache-Control")).toLower());
  if (m.hasMatch()) return now.addSecs(m.captured(1).toLongLong());
  const QString expires = h.value(QStringLiteral("Expires"));
  if (!expires.isEmpty()) return dateFromRFC1123String(expires);
  return {};
}

}  // namespace tessaly
