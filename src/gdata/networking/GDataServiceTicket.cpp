/*
 * Implements the handle for one operation of a service. The constructor reads the service's
 * current settings into the ticket: user data, properties, surrogates, progress and retry
 * callbacks, paging and parsing flags, and the authorizer. After that, the ticket's setters change
 * only the ticket. The Google subclass also reads the service's sign-in token and credential date.
 * cancelTicket cuts every link to further work: the parse operation's flag, the fetchers, the
 * callbacks and the service. The Google override first asks the service to stop sign-in for this
 * ticket.
 */
#include "gdata/networking/GDataServiceTicket.h"

#include "gdata/httpfetcher/HFHTTPUploadFetcher.h"
#include "gdata/networking/GDataServiceBase.h"
#include "gdata/networking/GDataServiceGoogle.h"

namespace tessaly {

GDataServiceTicketBase::GDataServiceTicketBase(const std::shared_ptr<GDataServiceBase>& service) : service_(service) {
  // A null service leaves every field at its default, so such a ticket has no authorizer and no
  // callbacks.
  if (!service) return;
  userData_ = service->serviceUserData();
  properties_ = service->serviceProperties();
  surrogates_ = service->serviceSurrogates();
  uploadProgressSelector_ = service->serviceUploadProgressSelector();
  isRetryEnabled_ = service->isServiceRetryEnabled();
  retrySelector_ = service->serviceRetrySelector();
  maxRetryInterval_ = service->serviceMaxRetryInterval();
  shouldFollowNextLinks_ = service->serviceShouldFollowNextLinks();
  shouldFeedsIgnoreUnknowns_ = service->shouldServiceFeedsIgnoreUnknowns();
  uploadProgressHandler_ = service->serviceUploadProgressHandler();
  authorizer_ = service->authorizer();
}

GDataServiceTicketBase::Ptr GDataServiceTicketBase::ticketForService(const std::shared_ptr<GDataServiceBase>& service) {
  // The ticket is held in a shared_ptr from the start, which the shared_from_this calls in
  // cancelTicket and installProgressOnFetcher need.
  return Ptr(new GDataServiceTicketBase(service));
}

void GDataServiceTicketBase::setProperty(const QString& key, const QVariant& value) {
  // An invalid QVariant removes the key instead of storing an empty entry.
  if (value.isValid())
    properties_.insert(key, value);
  else
    properties_.remove(key);
}

void GDataServiceTicketBase::setUploadProgressSelector(GDataUploadProgressCallback cb) {
  uploadProgressSelector_ = std::move(cb);
  // An empty callback does not remove a hook already installed on the fetcher. A non-empty one is
  // installed at once if a fetcher is attached.
  if (uploadProgressSelector_) installProgressOnFetcher();
}

void GDataServiceTicketBase::setUploadProgressHandler(GDataUploadProgressCallback cb) {
  uploadProgressHandler_ = std::move(cb);
  if (uploadProgressHandler_) installProgressOnFetcher();
}

void GDataServiceTicketBase::installProgressOnFetcher() {
  // Does nothing until both an object fetcher and a service are set, and nothing once cancelTicket
  // has cleared them.
  if (objectFetcher_ && service_) service_->installProgressCallback(objectFetcher_, shared_from_this());
}

void GDataServiceTicketBase::cancelTicket() {
  // Holds a strong reference so the ticket outlives this call, even if stopping the fetcher
  // releases the last outside owner.
  auto self = shared_from_this();
  if (parseOperation_) {
    // The atomic flag is what a parse already running on the parse queue can read. Dropping the
    // pointer alone would not tell it to stop.
    parseOperation_->cancelled = true;
    parseOperation_.reset();
  }
  if (objectFetcher_) {
    objectFetcher_->stopFetching();
    objectFetcher_->setProperties({});
  }
  objectFetcher_.reset();
  currentFetcher_.reset();
  userData_.clear();
  properties_.clear();
  uploadProgressSelector_ = nullptr;
  uploadProgressHandler_ = nullptr;
  // service_ is dropped last. installProgressOnFetcher and the Google cancel path both test it, so
  // they do nothing afterwards.
  service_.reset();
}

void GDataServiceTicketBase::pauseUpload() {
  if (auto upload = std::dynamic_pointer_cast<HFHTTPUploadFetcher>(objectFetcher_)) upload->pauseFetching();
}

void GDataServiceTicketBase::resumeUpload() {
  if (auto upload = std::dynamic_pointer_cast<HFHTTPUploadFetcher>(objectFetcher_)) upload->resumeFetching();
}

bool GDataServiceTicketBase::isUploadPaused() const {
  auto upload = std::dynamic_pointer_cast<HFHTTPUploadFetcher>(objectFetcher_);
  // A plain fetch, or no fetcher at all, reads as not paused.
  return upload && upload->isPaused();
}

// 0 means there is no object fetcher, as before a fetch is attached or after cancelTicket.
int GDataServiceTicketBase::statusCode() const { return objectFetcher_ ? objectFetcher_->statusCode() : 0; }

void GDataServiceTicketBase::accumulateFeed(const GDataFeedBase::Ptr& feed) {
  if (!feed) return;
  // The first feed becomes the accumulator itself; later feeds only contribute their entries.
  if (!accumulatedFeed_) {
    accumulatedFeed_ = feed;
    return;
  }
  for (const GDataEntryBase::Ptr& entry : feed->entries()) {
    // Each entry is detached from its old feed before joining the accumulated one, so no entry
    // keeps two parents.
    entry->setParent(nullptr);
    accumulatedFeed_->addEntry(entry);
  }
}

QString GDataServiceTicketBase::description() const {
  return QStringLiteral("GDataServiceTicketBase 0x%1: {service:0x%2 currentFetcher:%3 userData:%4}")
      .arg(reinterpret_cast<quintptr>(this), 0, 16)
      .arg(reinterpret_cast<quintptr>(service_.get()), 0, 16)
      .arg(currentFetcher_ ? currentFetcher_->description() : QStringLiteral("(null)"), userData_.toString());
}

// ---- GDataServiceTicket

GDataServiceTicket::GDataServiceTicket(const std::shared_ptr<GDataServiceBase>& service)
    : GDataServiceTicketBase(service) {
  // Only a Google service supplies a token and credential date; for any other service both stay
  // empty.
  if (auto google = std::dynamic_pointer_cast<GDataServiceGoogle>(service)) {
    authToken_ = google->authToken();
    credentialDate_ = google->credentialDate();
  }
}

GDataServiceTicket::Ptr GDataServiceTicket::ticketForService(const std::shared_ptr<GDataServiceBase>& service) {
  return Ptr(new GDataServiceTicket(service));
}

void GDataServiceTicket::cancelTicket() {
  auto self = shared_from_this();
  // Sign-in is stopped before the base call clears service_, which this cast depends on.
  if (auto google = std::dynamic_pointer_cast<GDataServiceGoogle>(service_))
    google->stopAuthenticationForTicket(std::static_pointer_cast<GDataServiceTicket>(self));
  GDataServiceTicketBase::cancelTicket();
}

QString GDataServiceTicket::description() const {
  const QString fetcher = objectFetcher_ ? objectFetcher_->description() : QStringLiteral("(null)");
  // With an authorizer, the description shows it in place of the ClientLogin auth fetcher.
  if (authorizer_)
    return QStringLiteral("GDataServiceTicket 0x%1: {service:0x%2 objectFetcher:%3 authorizer:0x%4}")
        .arg(reinterpret_cast<quintptr>(this), 0, 16)
        .arg(reinterpret_cast<quintptr>(service_.get()), 0, 16)
        .arg(fetcher)
        .arg(reinterpret_cast<quintptr>(authorizer_.get()), 0, 16);
  return QStringLiteral("GDataServiceTicket 0x%1: {service:0x%2 objectFetcher:%3 authFetcher:%4}")
      .arg(reinterpret_cast<quintptr>(this), 0, 16)
      .arg(reinterpret_cast<quintptr>(service_.get()), 0, 16)
      .arg(fetcher, authFetcher_ ? authFetcher_->description() : QStringLiteral("(null)"));
}

}  // namespace tessaly
