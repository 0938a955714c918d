#pragma once
// The collaborators of an HTTP fetcher, as abstract classes: the authorizer
// that signs requests, the fetcher service that limits fetches per host, the
// fetch history that remembers ETags, and the cookie storage.

#include "gdata/httpfetcher/HFURLRequest.h"
#include "platform/Error.h"
#include "platform/http/HttpCookie.h"

#include <QList>
#include <QUrl>

#include <functional>
#include <memory>

namespace tessaly {

class HFHTTPFetcher;
class HFHTTPFetcherService;
class HFCookieStorageProtocol;

// Signs requests before they go out. Any thread may ask; the answer comes on
// the thread that asked.
class HFFetcherAuthorizationProtocol {
 public:
  using Completion = std::function<void(const ErrorPtr& error)>;
  virtual ~HFFetcherAuthorizationProtocol() = default;

  // Signs the request (now or after a token refresh) and then calls done on
  // the calling thread, with nil or the error that kept it from being signed.
  virtual void authorizeRequest(const HFURLRequest::Ptr& request, Completion done) = 0;
  virtual bool isAuthorizedRequest(const HFURLRequest& request) const = 0;
  // Whether this very request object waits for authorization.
  virtual bool isAuthorizingRequest(const HFURLRequest* request) const = 0;
  // Drops every waiting request without a callback.
  virtual void stopAuthorization() = 0;
  // Drops the waiting entries of this one request without a callback.
  virtual void stopAuthorizationForRequest(const HFURLRequest* request) = 0;
  // Before a fetch answered 401 is retried: forget the access token so the
  // next authorization gets a new one. False when no refresh is possible.
  virtual bool primeForRefresh() { return false; }
  // The fetcher service the authorizer makes its own fetches through, when
  // it uses one (held weakly: the service owns the authorizer).
  virtual void setFetcherService(const std::weak_ptr<HFHTTPFetcherService>& service) { (void)service; }
  virtual std::shared_ptr<HFHTTPFetcherService> fetcherService() const { return nullptr; }
};

class HFHTTPFetcherServiceProtocol {
 public:
  virtual ~HFHTTPFetcherServiceProtocol() = default;
  // False when the fetcher has to wait (the service begins it later).
  virtual bool fetcherShouldBeginFetching(const std::shared_ptr<HFHTTPFetcher>& fetcher) = 0;
  virtual void fetcherDidStop(const std::shared_ptr<HFHTTPFetcher>& fetcher) = 0;
  virtual bool isDelayingFetcher(const std::shared_ptr<HFHTTPFetcher>& fetcher) const = 0;
};

class HFHTTPFetchHistoryProtocol {
 public:
  virtual ~HFHTTPFetchHistoryProtocol() = default;
  virtual void updateRequest(HFURLRequest& request, bool isHTTPGet) = 0;
  virtual void updateFetchHistoryWithRequest(const HFURLRequest& request, const HFURLResponse& response,
                                             const QByteArray& downloadedData) = 0;
  virtual void removeCachedDataForRequest(const HFURLRequest& request) = 0;
  virtual bool shouldCacheETaggedData() const = 0;
  // The cached body for the request; null when none.
  virtual QByteArray cachedDataForRequest(const HFURLRequest& request) = 0;
  virtual std::shared_ptr<HFCookieStorageProtocol> cookieStorage() const = 0;
};

class HFCookieStorageProtocol {
 public:
  virtual ~HFCookieStorageProtocol() = default;
  virtual QList<HttpCookie> cookiesForURL(const QUrl& url) = 0;
  virtual void setCookies(const QList<HttpCookie>& cookies) = 0;
};

}  // namespace tessaly
