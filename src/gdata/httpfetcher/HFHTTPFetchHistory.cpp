/*
 * Stores GET answers in HFURLCache, keyed by full URL, with a size limit and least-recently-used
 * pruning. HFHTTPFetchHistory uses that cache in two steps around a fetch. Before the fetch,
 * updateRequest adds a cached ETag as If-None-Match and reserves the entry. After it,
 * updateFetchHistoryWithRequest stores or drops the entry according to the status. On a 304,
 * cachedDataForRequest hands back the stored body and releases the reservation. Each cache method
 * locks the cache's mutex, and pruneLocked runs with it held.
 */
#include "gdata/httpfetcher/HFHTTPFetchHistory.h"

#include <algorithm>
#include <vector>

namespace tessaly {

namespace {

// The key is only the fully encoded URL, so requests to the same URL share one entry whatever
// their other headers.
QString keyFor(const HFURLRequest& request) { return request.URL().toString(QUrl::FullyEncoded); }
const QString kETagHeader = QStringLiteral("Etag");
const QString kIfNoneMatch = QStringLiteral("If-None-Match");

}  // namespace

QString HFCachedURLResponse::description() const {
  QString out = QStringLiteral("HFCachedURLResponse 0x%1: {bytes:%2 useDate:%3")
                    .arg(reinterpret_cast<quintptr>(this), 0, 16)
                    .arg(data_.size())
                    .arg(useDate_.toString(Qt::ISODate));
  if (reservationDate_.isValid()) out += QStringLiteral(" resDate:%1").arg(reservationDate_.toString(Qt::ISODate));
  return out + QLatin1Char('}');
}

// ---- cache

void HFURLCache::storeCachedResponse(const HFCachedURLResponse::Ptr& response, const HFURLRequest& request) {
  std::lock_guard lock(mutex_);
  const QString key = keyFor(request);
  // The old entry's size is subtracted first, so totalDataSize_ stays the sum of the stored
  // bodies.
  if (auto old = responses_.take(key)) totalDataSize_ -= static_cast<quint64>(old->data().size());
  const auto length = static_cast<quint64>(response->data().size());
  // A body at or over capacity is not stored, and its predecessor is already gone: with capacity
  // 100, a 100-byte body leaves no entry.
  if (length >= memoryCapacity_) return;
  responses_.insert(key, response);
  totalDataSize_ += length;
  pruneLocked();
}

HFCachedURLResponse::Ptr HFURLCache::cachedResponseForRequest(const HFURLRequest& request) {
  std::lock_guard lock(mutex_);
  auto entry = responses_.value(keyFor(request));
  // Refreshing the use date on each lookup is what makes pruning least-recently-used.
  if (entry) entry->setUseDate(QDateTime::currentDateTimeUtc());
  return entry;
}

void HFURLCache::removeCachedResponseForRequest(const HFURLRequest& request) {
  std::lock_guard lock(mutex_);
  if (auto old = responses_.take(keyFor(request))) totalDataSize_ -= static_cast<quint64>(old->data().size());
}

void HFURLCache::removeAllCachedResponses() {
  std::lock_guard lock(mutex_);
  responses_.clear();
  totalDataSize_ = 0;
}

quint64 HFURLCache::memoryCapacity() const {
  std::lock_guard lock(mutex_);
  return memoryCapacity_;
}

void HFURLCache::setMemoryCapacity(quint64 bytes) {
  std::lock_guard lock(mutex_);
  // Growing the capacity never needs pruning; only a smaller limit can put the total over it.
  const bool shrinks = bytes < memoryCapacity_;
  memoryCapacity_ = bytes;
  if (shrinks) pruneLocked();
}

quint64 HFURLCache::totalDataSize() const {
  std::lock_guard lock(mutex_);
  return totalDataSize_;
}

void HFURLCache::pruneLocked() {
  if (totalDataSize_ <= memoryCapacity_) return;
  std::vector<std::pair<QString, HFCachedURLResponse::Ptr>> byAge;
  for (auto it = responses_.cbegin(); it != responses_.cend(); ++it) byAge.emplace_back(it.key(), it.value());
  // Sorted oldest use date first, so eviction starts with the least recently used entries.
  std::sort(byAge.begin(), byAge.end(),
            [](const auto& a, const auto& b) { return a.second->compareUseDate(*b.second); });
  const QDateTime now = QDateTime::currentDateTimeUtc();
  for (const auto& [key, entry] : byAge) {
    if (totalDataSize_ <= memoryCapacity_) break;
    const QDateTime reserved = entry->reservationDate();
    // An entry reserved fewer than reservationInterval_ seconds ago is skipped; with the default
    // 60 s, one reserved 30 s ago stays. If only reserved entries remain, the total can stay above
    // capacity.
    if (reserved.isValid() && reserved.msecsTo(now) < static_cast<qint64>(reservationInterval_ * 1000.0)) continue;
    totalDataSize_ -= static_cast<quint64>(entry->data().size());
    responses_.remove(key);
  }
}

QString HFURLCache::description() const {
  std::lock_guard lock(mutex_);
  QStringList parts;
  for (auto it = responses_.cbegin(); it != responses_.cend(); ++it)
    parts << it.key() + QStringLiteral(" = ") + it.value()->description();
  return QStringLiteral("HFURLCache 0x%1: {responses:(%2)}")
      .arg(reinterpret_cast<quintptr>(this), 0, 16)
      .arg(parts.join(QStringLiteral(", ")));
}

// ---- history

HFHTTPFetchHistory::HFHTTPFetchHistory(quint64 memoryCapacity, bool shouldCacheETaggedData)
    : etaggedDataCache_(memoryCapacity), shouldCacheETaggedData_(shouldCacheETaggedData) {
  // Caching bodies needs ETags, so it switches ETag remembering on as well.
  if (shouldCacheETaggedData) shouldRememberETags_ = true;
}

void HFHTTPFetchHistory::updateRequest(HFURLRequest& request, bool isHTTPGet) {
  // With ETag remembering off, the request is left wholly untouched.
  if (!shouldRememberETags_) return;
  // Our own history decides; no other cache may answer for us.
  request.setCachePolicy(HFURLRequest::CachePolicy::ReloadIgnoringLocalCacheData);
  // Non-GET requests get only the cache policy and never a conditional header.
  if (!isHTTPGet) return;
  if (request.allHTTPHeaderFields().contains(kIfNoneMatch)) {
    // The caller asks with an ETag of its own: our copy is not what it wants.
    removeCachedDataForRequest(request);
    return;
  }
  // Looking up the ETag also reserves the entry until the answer arrives.
  const QString etag = cachedETagForRequest(request);
  if (!etag.isEmpty()) request.setValue(etag, kIfNoneMatch);
}

void HFHTTPFetchHistory::updateFetchHistoryWithRequest(const HFURLRequest& request, const HFURLResponse& response,
                                                       const QByteArray& downloadedData) {
  // An answer with no header fields leaves the history unchanged.
  if (!shouldRememberETags_ || response.allHeaderFields().isEmpty()) return;
  const int status = response.statusCode();
  // A 304 keeps the stored entry, because its body is what answers the request.
  if (status == 304) return;
  const QString etag = response.valueForHeaderField(kETagHeader);
  if (status < 300 && !etag.isEmpty()) {
    // A null download becomes an empty non-null array, so a stored empty body differs from the
    // null of "ETag only".
    const QByteArray data = shouldCacheETaggedData_ ? (downloadedData.isNull() ? QByteArray("") : downloadedData)
                                                    : QByteArray();
    etaggedDataCache_.storeCachedResponse(
        std::make_shared<HFCachedURLResponse>(std::make_shared<const HFURLResponse>(response), data), request);
  } else {
    // A failure, or a success without an ETag, drops the stale entry so its old ETag is not sent
    // again.
    etaggedDataCache_.removeCachedResponseForRequest(request);
  }
}

QString HFHTTPFetchHistory::cachedETagForRequest(const HFURLRequest& request) {
  auto entry = etaggedDataCache_.cachedResponseForRequest(request);
  if (!entry) return {};
  const QString etag = entry->response()->valueForHeaderField(kETagHeader);
  // The reservation date keeps pruneLocked from evicting the entry while its 304 may still be on
  // the way.
  if (!etag.isEmpty()) entry->setReservationDate(QDateTime::currentDateTimeUtc());
  return etag;
}

QByteArray HFHTTPFetchHistory::cachedDataForRequest(const HFURLRequest& request) {
  auto entry = etaggedDataCache_.cachedResponseForRequest(request);
  if (!entry) return {};
  // The body has been handed out, so the reservation is cleared and the entry can be pruned again.
  entry->setReservationDate({});
  return entry->data();
}

void HFHTTPFetchHistory::removeCachedDataForRequest(const HFURLRequest& request) {
  etaggedDataCache_.removeCachedResponseForRequest(request);
}

void HFHTTPFetchHistory::clearETaggedDataCache() { etaggedDataCache_.removeAllCachedResponses(); }

void HFHTTPFetchHistory::clearHistory() {
  clearETaggedDataCache();
  removeAllCookies();
}

// Clears the shared jar, so the change is seen by every holder of cookieStorage().
void HFHTTPFetchHistory::removeAllCookies() { cookieStorage_->removeAllCookies(); }

void HFHTTPFetchHistory::setShouldRememberETags(bool on) {
  const bool wasOn = shouldRememberETags_;
  shouldRememberETags_ = on;
  // Only switching from on to off clears the cache; switching on starts with whatever is cached.
  if (wasOn && !on) clearETaggedDataCache();
}

void HFHTTPFetchHistory::setShouldCacheETaggedData(bool on) {
  const bool wasOn = shouldCacheETaggedData_;
  shouldCacheETaggedData_ = on;
  if (on) shouldRememberETags_ = true;
  // Turning body caching off clears the cache but leaves ETag remembering on.
  if (wasOn && !on) clearETaggedDataCache();
}

}  // namespace tessaly
