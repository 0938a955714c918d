#pragma once
// What a client remembers between fetches, in memory only: the ETags of GET
// answers (and, when asked, their bodies) so a repeated GET carries
// "If-None-Match" and a 304 can be answered from memory, and the client's
// cookies.
//
// HFURLCache is the size-bounded cache behind the ETag history: entries are
// dropped least recently used first, except those whose ETag was handed out
// to a request in the last reservationInterval seconds (their 304 may still
// be on its way). Any thread may use these classes; each guards itself.

#include "gdata/httpfetcher/HFCookieStorage.h"
#include "gdata/httpfetcher/HFFetcherProtocols.h"
#include "gdata/httpfetcher/HFURLRequest.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>

#include <memory>
#include <mutex>

namespace tessaly {

class HFCachedURLResponse {
 public:
  using Ptr = std::shared_ptr<HFCachedURLResponse>;
  HFCachedURLResponse(std::shared_ptr<const HFURLResponse> response, QByteArray data)
      : response_(std::move(response)), data_(std::move(data)), useDate_(QDateTime::currentDateTimeUtc()) {}

  const std::shared_ptr<const HFURLResponse>& response() const { return response_; }
  const QByteArray& data() const { return data_; }  // null when only the ETag is kept
  QDateTime useDate() const { return useDate_; }
  void setUseDate(const QDateTime& d) { useDate_ = d; }
  QDateTime reservationDate() const { return reservationDate_; }
  void setReservationDate(const QDateTime& d) { reservationDate_ = d; }
  bool compareUseDate(const HFCachedURLResponse& other) const { return useDate_ < other.useDate_; }
  QString description() const;

 private:
  std::shared_ptr<const HFURLResponse> response_;
  QByteArray data_;
  QDateTime useDate_;
  QDateTime reservationDate_;
};

class HFURLCache {
 public:
  static constexpr quint64 kDefaultMemoryCapacity = 15728640;  // 15 MiB
  explicit HFURLCache(quint64 memoryCapacity = kDefaultMemoryCapacity) : memoryCapacity_(memoryCapacity) {}

  void storeCachedResponse(const HFCachedURLResponse::Ptr& response, const HFURLRequest& request);
  // Marks the entry as used now.
  HFCachedURLResponse::Ptr cachedResponseForRequest(const HFURLRequest& request);
  void removeCachedResponseForRequest(const HFURLRequest& request);
  void removeAllCachedResponses();
  quint64 memoryCapacity() const;
  void setMemoryCapacity(quint64 bytes);  // prunes when it shrinks
  quint64 totalDataSize() const;
  double reservationInterval() const { return reservationInterval_; }
  void setReservationInterval(double seconds) { reservationInterval_ = seconds; }
  QString description() const;

 private:
  void pruneLocked();
  mutable std::mutex mutex_;
  QHash<QString, HFCachedURLResponse::Ptr> responses_;
  quint64 memoryCapacity_;
  quint64 totalDataSize_ = 0;
  double reservationInterval_ = 60.0;
};

class HFHTTPFetchHistory : public HFHTTPFetchHistoryProtocol {
 public:
  HFHTTPFetchHistory() : HFHTTPFetchHistory(HFURLCache::kDefaultMemoryCapacity, false) {}
  HFHTTPFetchHistory(quint64 memoryCapacity, bool shouldCacheETaggedData);

  void updateRequest(HFURLRequest& request, bool isHTTPGet) override;
  void updateFetchHistoryWithRequest(const HFURLRequest& request, const HFURLResponse& response,
                                     const QByteArray& downloadedData) override;
  QString cachedETagForRequest(const HFURLRequest& request);
  // The stored body (null when none); clears the entry's reservation.
  QByteArray cachedDataForRequest(const HFURLRequest& request) override;
  void removeCachedDataForRequest(const HFURLRequest& request) override;
  void clearETaggedDataCache();
  void clearHistory();  // the cache and the cookies
  void removeAllCookies();

  bool shouldRememberETags() const { return shouldRememberETags_; }
  void setShouldRememberETags(bool on);     // off clears the cache
  bool shouldCacheETaggedData() const override { return shouldCacheETaggedData_; }
  void setShouldCacheETaggedData(bool on);  // on also remembers ETags; off clears the cache
  quint64 memoryCapacity() const { return etaggedDataCache_.memoryCapacity(); }
  void setMemoryCapacity(quint64 bytes) { etaggedDataCache_.setMemoryCapacity(bytes); }
  HFURLCache& etaggedDataCache() { return etaggedDataCache_; }
  std::shared_ptr<HFCookieStorageProtocol> cookieStorage() const override { return cookieStorage_; }
  const std::shared_ptr<HFCookieStorage>& cookieJar() const { return cookieStorage_; }

 private:
  HFURLCache etaggedDataCache_;
  bool shouldRememberETags_ = false;
  bool shouldCacheETaggedData_ = false;
  std::shared_ptr<HFCookieStorage> cookieStorage_ = std::make_shared<HFCookieStorage>();
};

}  // namespace tessaly
