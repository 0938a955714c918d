#pragma once
// A cache of GET answers (headers and body) on disk, so that a request can
// be answered from it or ask the server whether its copy is still good
// ("If-None-Match", "If-Modified-Since").
//
// Entries live under the storage path in "SessionStore" (forgotten by
// clearSession()) or "PermanentStore", two files per URL named by the MD5 of
// the URL. The folders are private to the user (0700). Answers that set
// cookies or carry credentials keep them out of the cache: "Set-Cookie",
// "Set-Cookie2", "Authorization" and "Proxy-Authorization" are never stored.
// All operations may be called from any thread.

#include "platform/http/HttpHeaders.h"

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <memory>
#include <mutex>

namespace tessaly {

class HRHTTPRequest;

// Cache policy bits (a request's cachePolicy(); 0 takes the cache's default).
enum HRCachePolicy {
  HRUseDefaultCachePolicy = 0,
  HRDoNotReadFromCacheCachePolicy = 1,
  HRDoNotWriteToCacheCachePolicy = 2,
  HRAskServerIfModifiedWhenStaleCachePolicy = 4,
  HRAskServerIfModifiedCachePolicy = 8,
  HROnlyLoadIfNotCachedCachePolicy = 16,
  HRDontLoadCachePolicy = 32,
  HRFallbackToCacheIfLoadFailsCachePolicy = 64,
};
enum HRCacheStoragePolicy { HRCacheForSessionDurationCacheStoragePolicy = 0, HRCachePermanentlyCacheStoragePolicy = 1 };

// What a request asks of its cache.
class HRCacheDelegate {
 public:
  virtual ~HRCacheDelegate() = default;
  virtual int defaultCachePolicy() const = 0;
  virtual void removeCachedDataForRequest(const HRHTTPRequest& request) = 0;
  virtual void updateExpiryForRequest(const HRHTTPRequest& request, double maxAge) = 0;
  virtual bool canUseCachedDataForRequest(const HRHTTPRequest& request) = 0;
  // Empty when nothing is stored for url.
  virtual HttpHeaders cachedResponseHeadersForURL(const QUrl& url) = 0;
  virtual QByteArray cachedResponseDataForURL(const QUrl& url) = 0;
  virtual QString pathToCachedResponseDataForURL(const QUrl& url) = 0;
  virtual QString pathToCachedResponseHeadersForURL(const QUrl& url) = 0;
  virtual void storeResponseForRequest(const HRHTTPRequest& request, double maxAge) = 0;
  virtual void clearCachedResponsesForStoragePolicy(int storagePolicy) = 0;
};

class HRDownloadCache : public HRCacheDelegate {
 public:
  HRDownloadCache() = default;
  // One cache in "HRHTTPRequestCache" inside the user's cache folder.
  static std::shared_ptr<HRDownloadCache> sharedCache();

  QString storagePath() const;
  // Forgets the session store, then makes the folders. Throws HRException
  // "FileExistsAtCachePath" or "FailedToCreateCacheDirectory".
  void setStoragePath(const QString& path);
  int defaultCachePolicy() const override;
  void setDefaultCachePolicy(int policy);  // 0 stores 4
  bool shouldRespectCacheControlHeaders() const;
  void setShouldRespectCacheControlHeaders(bool on);

  void removeCachedDataForRequest(const HRHTTPRequest& request) override;
  void removeCachedDataForURL(const QUrl& url);
  void updateExpiryForRequest(const HRHTTPRequest& request, double maxAge) override;
  bool canUseCachedDataForRequest(const HRHTTPRequest& request) override;
  bool isCachedDataCurrentForRequest(const HRHTTPRequest& request);
  HttpHeaders cachedResponseHeadersForURL(const QUrl& url) override;
  QByteArray cachedResponseDataForURL(const QUrl& url) override;
  QString pathToCachedResponseDataForURL(const QUrl& url) override;
  QString pathToCachedResponseHeadersForURL(const QUrl& url) override;
  void storeResponseForRequest(const HRHTTPRequest& request, double maxAge) override;
  // Deletes every file of the session (0) or permanent (1) store. Throws
  // HRException "FailedToTraverseCacheDirectory" or "FailedToRemoveCacheFile".
  void clearCachedResponsesForStoragePolicy(int storagePolicy) override;

  static bool serverAllowsResponseCachingForRequest(const HRHTTPRequest& request);
  // 32 upper-case hexadecimal digits of the MD5 of the URL (no trailing "/").
  static QString keyForURL(const QUrl& url);
  // The body file's extension: the URL path's, or "html" for none and for
  // server pages ("php", "asp", ...).
  static QString fileExtensionForURL(const QUrl& url);

 private:
  QString pathIn(int storagePolicy, const QString& fileName) const;
  QString findFile(const QString& fileName) const;
  static HttpHeaders readHeaders(const QString& path);
  static bool writeHeaders(const QString& path, const HttpHeaders& headers);

  mutable std::recursive_mutex accessLock_;
  QString storagePath_;
  int defaultCachePolicy_ = HRAskServerIfModifiedWhenStaleCachePolicy;
  bool shouldRespectCacheControlHeaders_ = true;
};

}  // namespace tessaly
