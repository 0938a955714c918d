#pragma once
// The factory and traffic control for the fetchers of one client. Every
// fetcher it makes shares its settings (run-loop modes, cookie method,
// credentials, authorizer) and one fetch history; at most
// maxRunningFetchersPerHost of them run against one host at a time (0: no
// limit) and the rest wait, starting lowest priority value first (the earliest
// of equals) when a running one stops.
//
// Threads: the host lists are guarded by one lock; a queued fetcher is begun
// on the thread that began it, directly when that is the calling thread and
// queued otherwise.

#include "gdata/httpfetcher/HFHTTPFetchHistory.h"
#include "gdata/httpfetcher/HFHTTPFetcher.h"

#include <QHash>
#include <QList>
#include <QStringList>

#include <memory>
#include <mutex>

namespace tessaly {

class HFHTTPFetcherService : public HFHTTPFetcherServiceProtocol,
                             public std::enable_shared_from_this<HFHTTPFetcherService> {
 public:
  using Ptr = std::shared_ptr<HFHTTPFetcherService>;
  static Ptr create() { return Ptr(new HFHTTPFetcherService); }
  ~HFHTTPFetcherService() override;

  // A fetcher of class T (HFHTTPFetcher or a subclass with the same factory)
  // with this service's settings.
  template <typename T = HFHTTPFetcher>
  std::shared_ptr<T> fetcherWithRequest(const HFURLRequest::Ptr& request) {
    auto fetcher = T::fetcherWithRequest(request);
    configureFetcher(fetcher);
    return fetcher;
  }
  HFHTTPFetcher::Ptr fetcherWithURL(const QUrl& url);
  HFHTTPFetcher::Ptr fetcherWithURLString(const QString& string);
  // Gives a fetcher made elsewhere this service's settings.
  void configureFetcher(const HFHTTPFetcher::Ptr& fetcher);

  bool fetcherShouldBeginFetching(const HFHTTPFetcher::Ptr& fetcher) override;
  void fetcherDidStop(const HFHTTPFetcher::Ptr& fetcher) override;
  bool isDelayingFetcher(const HFHTTPFetcher::Ptr& fetcher) const override;
  void startFetcher(const HFHTTPFetcher::Ptr& fetcher);
  void stopFetcher(const HFHTTPFetcher::Ptr& fetcher);

  int numberOfFetchers() const;
  int numberOfRunningFetchers() const;
  int numberOfDelayedFetchers() const;
  void stopAllFetchers();
  // Runs the calling thread's event loop while fetchers remain. True when none is left.
  bool waitForCompletionOfAllFetchersWithTimeout(double seconds);

  unsigned maxRunningFetchersPerHost() const { return maxRunningFetchersPerHost_; }
  void setMaxRunningFetchersPerHost(unsigned n) { maxRunningFetchersPerHost_ = n; }

  const std::shared_ptr<HFHTTPFetchHistory>& fetchHistory() const { return fetchHistory_; }
  void setFetchHistory(std::shared_ptr<HFHTTPFetchHistory> h) { fetchHistory_ = std::move(h); }
  bool shouldCacheETaggedData() const { return fetchHistory_->shouldCacheETaggedData(); }
  void setShouldCacheETaggedData(bool on) { fetchHistory_->setShouldCacheETaggedData(on); }
  quint64 ETaggedDataCacheCapacity() const { return fetchHistory_->memoryCapacity(); }
  void setETaggedDataCacheCapacity(quint64 bytes) { fetchHistory_->setMemoryCapacity(bytes); }
  bool shouldRememberETags() const { return fetchHistory_->shouldRememberETags(); }
  void setShouldRememberETags(bool on) { fetchHistory_->setShouldRememberETags(on); }
  void clearETaggedDataCache() { fetchHistory_->clearETaggedDataCache(); }
  void clearHistory() { fetchHistory_->clearHistory(); }

  const QStringList& runLoopModes() const { return runLoopModes_; }
  void setRunLoopModes(const QStringList& modes) { runLoopModes_ = modes; }
  const HFURLCredential& credential() const { return credential_; }
  void setCredential(const HFURLCredential& c) { credential_ = c; }
  const HFURLCredential& proxyCredential() const { return proxyCredential_; }
  void setProxyCredential(const HFURLCredential& c) { proxyCredential_ = c; }
  int cookieStorageMethod() const { return cookieStorageMethod_; }
  void setCookieStorageMethod(int m) { cookieStorageMethod_ = m; }
  bool shouldFetchInBackground() const { return shouldFetchInBackground_; }
  void setShouldFetchInBackground(bool on) { shouldFetchInBackground_ = on; }
  const std::shared_ptr<HFFetcherAuthorizationProtocol>& authorizer() const { return authorizer_; }
  // Detaches the old authorizer (when it pointed back here) and introduces
  // this service to the new one.
  void setAuthorizer(std::shared_ptr<HFFetcherAuthorizationProtocol> authorizer);

 private:
  HFHTTPFetcherService();
  mutable std::recursive_mutex mutex_;
  QHash<QString, QList<HFHTTPFetcher::Ptr>> runningHosts_;
  QHash<QString, QList<HFHTTPFetcher::Ptr>> delayedHosts_;
  unsigned maxRunningFetchersPerHost_ = 10;
  std::shared_ptr<HFHTTPFetchHistory> fetchHistory_ = std::make_shared<HFHTTPFetchHistory>();
  QStringList runLoopModes_;
  HFURLCredential credential_;
  HFURLCredential proxyCredential_;
  int cookieStorageMethod_ = kHFHTTPFetcherCookieStorageMethodFetchHistory;
  bool shouldFetchInBackground_ = false;
  std::shared_ptr<HFFetcherAuthorizationProtocol> authorizer_;
};

}  // namespace tessaly
