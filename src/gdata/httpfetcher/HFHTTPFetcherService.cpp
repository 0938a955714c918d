/*
 * Holds fetchers to a per-host limit. A fetcher calls fetcherShouldBeginFetching before it starts;
 * once its host already has maxRunningFetchersPerHost_ running, it is queued in delayedHosts_
 * instead. When a fetcher stops, fetcherDidStop moves queued fetchers into the running list and
 * begins each on its own thread. configureFetcher hands the service's settings, authorizer and a
 * link back to the service to each fetcher. Both maps are guarded by mutex_, and fetchers are
 * begun or stopped outside it.
 */
#include "gdata/httpfetcher/HFHTTPFetcherService.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

namespace tessaly {

HFHTTPFetcherService::HFHTTPFetcherService() = default;

// The authorizer's back-link is cleared only when it still names this service.
HFHTTPFetcherService::~HFHTTPFetcherService() {
  if (authorizer_ && authorizer_->fetcherService().get() == this) authorizer_->setFetcherService({});
}

HFHTTPFetcher::Ptr HFHTTPFetcherService::fetcherWithURL(const QUrl& url) {
  return fetcherWithRequest(HFURLRequest::requestWithURL(url));
}

HFHTTPFetcher::Ptr HFHTTPFetcherService::fetcherWithURLString(const QString& string) {
  return fetcherWithURL(QUrl(string));
}

// shared_from_this() requires the service to be owned by a shared_ptr.
void HFHTTPFetcherService::configureFetcher(const HFHTTPFetcher::Ptr& fetcher) {
  fetcher->setFetchHistory(fetchHistory_);
  fetcher->setRunLoopModes(runLoopModes_);
  fetcher->setCookieStorageMethod(cookieStorageMethod_);
  fetcher->setCredential(credential_);
  fetcher->setProxyCredential(proxyCredential_);
  fetcher->setShouldFetchInBackground(shouldFetchInBackground_);
  fetcher->setAuthorizer(authorizer_);
  fetcher->setService(shared_from_this());
}

// Setting the same authorizer again does nothing. The authorizer gets only a weak link back, so
// the two do not keep each other alive.
void HFHTTPFetcherService::setAuthorizer(std::shared_ptr<HFFetcherAuthorizationProtocol> authorizer) {
  if (authorizer == authorizer_) return;
  if (authorizer_ && authorizer_->fetcherService().get() == this) authorizer_->setFetcherService({});
  authorizer_ = std::move(authorizer);
  if (authorizer_) authorizer_->setFetcherService(weak_from_this());
}

// A URL with no host is never counted or queued. A fetcher already in its host's running list
// passes without being added twice. The host and the calling thread's context are recorded so that
// fetcherDidStop and startFetcher can find them later. A limit of 0 means no limit, and false
// means the fetcher was queued.
bool HFHTTPFetcherService::fetcherShouldBeginFetching(const HFHTTPFetcher::Ptr& fetcher) {
  std::lock_guard lock(mutex_);
  const QString host = fetcher->mutableRequest() ? fetcher->mutableRequest()->URL().host() : QString();
  if (host.isEmpty()) return true;
  QList<HFHTTPFetcher::Ptr>& running = runningHosts_[host];
  if (running.contains(fetcher)) return true;
  fetcher->setServiceHost(host);
  fetcher->setThreadContext(HFThreadContext::current());
  if (maxRunningFetchersPerHost_ > 0 && static_cast<unsigned>(running.size()) >= maxRunningFetchersPerHost_) {
    delayedHosts_[host].append(fetcher);
    return false;
  }
  running.append(fetcher);
  return true;
}

// Take a limit of 2, with A and B running and C (priority 5) then D (priority 1) queued. When A
// stops, D starts, because the lowest number wins; on a tie, the earliest queued wins. Empty lists
// are dropped from the maps.
void HFHTTPFetcherService::fetcherDidStop(const HFHTTPFetcher::Ptr& fetcher) {
  QList<HFHTTPFetcher::Ptr> toStart;
  {
    std::lock_guard lock(mutex_);
    const QString host = fetcher->serviceHost();
    if (host.isEmpty()) return;
    QList<HFHTTPFetcher::Ptr>& running = runningHosts_[host];
    QList<HFHTTPFetcher::Ptr>& delayed = delayedHosts_[host];
    running.removeAll(fetcher);
    delayed.removeAll(fetcher);
    while (!delayed.isEmpty() &&
           (maxRunningFetchersPerHost_ == 0 || static_cast<unsigned>(running.size()) < maxRunningFetchersPerHost_)) {
      qsizetype best = 0;
      for (qsizetype i = 1; i < delayed.size(); ++i)
        if (delayed[i]->servicePriority() < delayed[best]->servicePriority()) best = i;
      HFHTTPFetcher::Ptr next = delayed.takeAt(best);
      running.append(next);
      toStart.append(next);
    }
    if (running.isEmpty()) runningHosts_.remove(host);
    if (delayed.isEmpty()) delayedHosts_.remove(host);
    // With the host cleared, a second call for the same fetcher returns at once.
    fetcher->setServiceHost(QString());
  }
  // Begun outside the lock: a fetcher that fails at once calls its owner back.
  for (const auto& next : toStart) startFetcher(next);
}

bool HFHTTPFetcherService::isDelayingFetcher(const HFHTTPFetcher::Ptr& fetcher) const {
  std::lock_guard lock(mutex_);
  const QString host = fetcher->mutableRequest() ? fetcher->mutableRequest()->URL().host() : QString();
  auto it = delayedHosts_.constFind(host);
  return it != delayedHosts_.cend() && it->contains(fetcher);
}

void HFHTTPFetcherService::startFetcher(const HFHTTPFetcher::Ptr& fetcher) {
  // mayDelay is false because the fetcher is already in its host's running list.
  HFThreadContext::perform(fetcher->threadContext(), [fetcher] { fetcher->beginFetchMayDelay(false, true); });
}

void HFHTTPFetcherService::stopFetcher(const HFHTTPFetcher::Ptr& fetcher) {
  HFThreadContext::perform(fetcher->threadContext(), [fetcher] { fetcher->stopFetching(); });
}

int HFHTTPFetcherService::numberOfFetchers() const { return numberOfRunningFetchers() + numberOfDelayedFetchers(); }

int HFHTTPFetcherService::numberOfRunningFetchers() const {
  std::lock_guard lock(mutex_);
  int n = 0;
  for (const auto& list : runningHosts_) n += static_cast<int>(list.size());
  return n;
}

int HFHTTPFetcherService::numberOfDelayedFetchers() const {
  std::lock_guard lock(mutex_);
  int n = 0;
  for (const auto& list : delayedHosts_) n += static_cast<int>(list.size());
  return n;
}

// The queue is emptied first, so no delayed fetcher can be promoted while the running ones are
// being stopped.
void HFHTTPFetcherService::stopAllFetchers() {
  QList<HFHTTPFetcher::Ptr> delayed, running;
  {
    std::lock_guard lock(mutex_);
    for (const auto& list : delayedHosts_) delayed += list;
    delayedHosts_.clear();
  }
  for (const auto& f : delayed) stopFetcher(f);
  {
    std::lock_guard lock(mutex_);
    for (const auto& list : runningHosts_) running += list;
    runningHosts_.clear();
  }
  for (const auto& f : running) stopFetcher(f);
}

// The thread's events run in 1 ms slices until no fetcher is running or queued, or the timeout
// passes. For example, 2.5 seconds gives a 2500 ms deadline. The result is true only when none
// remain.
bool HFHTTPFetcherService::waitForCompletionOfAllFetchersWithTimeout(double seconds) {
  QDeadlineTimer deadline(static_cast<qint64>(seconds * 1000.0));
  while (numberOfFetchers() > 0 && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    QThread::msleep(1);
  }
  return numberOfFetchers() == 0;
}

}  // namespace tessaly
