#pragma once
// The caller's handle on one operation of a GData service: a snapshot of the
// service's settings taken when the operation starts, the fetcher doing the
// work, the posted and fetched objects, the error and the callback
// bookkeeping. The caller can cancel the operation (no callback runs after
// that), pause and resume an upload, and read the HTTP status.
//
// GDataServiceTicket adds what the Google service needs for token sign-in.
//
// Used on the thread of the service's caller; the parse operation it refers
// to runs on the service's parse queue and is cancelled from the caller's thread.

#include "gdata/base/GDataFeedBase.h"
#include "gdata/httpfetcher/HFHTTPFetcher.h"

#include <QDateTime>
#include <QHash>
#include <QVariant>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>

namespace tessaly {

class GDataServiceBase;
class GDataServiceTicketBase;
using GDataServiceTicketPtr = std::shared_ptr<GDataServiceTicketBase>;

// Delivered bytes and total bytes of a post or upload.
using GDataUploadProgressCallback =
    std::function<void(const GDataServiceTicketPtr& ticket, qint64 delivered, qint64 total)>;
// Asked before each retry; answers the final will-retry flag.
using GDataRetryCallback = std::function<bool(const GDataServiceTicketPtr& ticket, bool willRetry, const ErrorPtr& error)>;

// A parse of an answer running on the service's parse queue.
struct GDataParseOperation {
  std::atomic<bool> cancelled{false};
};

class GDataServiceTicketBase : public std::enable_shared_from_this<GDataServiceTicketBase> {
 public:
  using Ptr = GDataServiceTicketPtr;
  static Ptr ticketForService(const std::shared_ptr<GDataServiceBase>& service);
  virtual ~GDataServiceTicketBase() = default;

  // Stops the operation: no callback of it runs afterwards.
  virtual void cancelTicket();
  // Passed to an upload fetcher; nothing for a plain fetch.
  void pauseUpload();
  void resumeUpload();
  bool isUploadPaused() const;
  int statusCode() const;
  void accumulateFeed(const GDataFeedBase::Ptr& feed);

  std::shared_ptr<GDataServiceBase> service() const { return service_; }
  const QVariant& userData() const { return userData_; }
  void setUserData(const QVariant& v) { userData_ = v; }
  const QVariantMap& properties() const { return properties_; }
  void setProperties(const QVariantMap& p) { properties_ = p; }
  void setProperty(const QString& key, const QVariant& value);
  QVariant propertyForKey(const QString& key) const { return properties_.value(key); }
  const QHash<GDataClassId, GDataClassId>& surrogates() const { return surrogates_; }
  void setSurrogates(const QHash<GDataClassId, GDataClassId>& s) { surrogates_ = s; }

  const HFHTTPFetcher::Ptr& currentFetcher() const { return currentFetcher_; }
  void setCurrentFetcher(const HFHTTPFetcher::Ptr& f) { currentFetcher_ = f; }
  const HFHTTPFetcher::Ptr& objectFetcher() const { return objectFetcher_; }
  void setObjectFetcher(const HFHTTPFetcher::Ptr& f) { objectFetcher_ = f; }

  const GDataUploadProgressCallback& uploadProgressSelector() const { return uploadProgressSelector_; }
  void setUploadProgressSelector(GDataUploadProgressCallback cb);
  const GDataUploadProgressCallback& uploadProgressHandler() const { return uploadProgressHandler_; }
  void setUploadProgressHandler(GDataUploadProgressCallback cb);
  bool wantsUploadProgress() const { return uploadProgressSelector_ || uploadProgressHandler_; }

  bool shouldFollowNextLinks() const { return shouldFollowNextLinks_; }
  void setShouldFollowNextLinks(bool on) { shouldFollowNextLinks_ = on; }
  bool shouldFeedsIgnoreUnknowns() const { return shouldFeedsIgnoreUnknowns_; }
  void setShouldFeedsIgnoreUnknowns(bool on) { shouldFeedsIgnoreUnknowns_ = on; }
  bool isRetryEnabled() const { return isRetryEnabled_; }
  void setIsRetryEnabled(bool on) { isRetryEnabled_ = on; }
  const GDataRetryCallback& retrySelector() const { return retrySelector_; }
  void setRetrySelector(GDataRetryCallback cb) { retrySelector_ = std::move(cb); }
  double maxRetryInterval() const { return maxRetryInterval_; }
  void setMaxRetryInterval(double seconds) { maxRetryInterval_ = seconds; }

  const GDataObjectPtr& postedObject() const { return postedObject_; }
  void setPostedObject(const GDataObjectPtr& o) { postedObject_ = o; }
  const GDataObjectPtr& fetchedObject() const { return fetchedObject_; }
  void setFetchedObject(const GDataObjectPtr& o) { fetchedObject_ = o; }
  const GDataFeedBase::Ptr& accumulatedFeed() const { return accumulatedFeed_; }
  void setAccumulatedFeed(const GDataFeedBase::Ptr& f) { accumulatedFeed_ = f; }
  const ErrorPtr& fetchError() const { return fetchError_; }
  void setFetchError(const ErrorPtr& e) { fetchError_ = e; }
  bool hasCalledCallback() const { return hasCalledCallback_; }
  void setHasCalledCallback(bool on) { hasCalledCallback_ = on; }
  unsigned nextLinksFollowedCounter() const { return nextLinksFollowedCounter_; }
  void setNextLinksFollowedCounter(unsigned n) { nextLinksFollowedCounter_ = n; }
  const std::shared_ptr<GDataParseOperation>& parseOperation() const { return parseOperation_; }
  void setParseOperation(const std::shared_ptr<GDataParseOperation>& op) { parseOperation_ = op; }
  const std::shared_ptr<HFFetcherAuthorizationProtocol>& authorizer() const { return authorizer_; }
  void setAuthorizer(const std::shared_ptr<HFFetcherAuthorizationProtocol>& a) { authorizer_ = a; }

  virtual QString description() const;

 protected:
  explicit GDataServiceTicketBase(const std::shared_ptr<GDataServiceBase>& service);
  void installProgressOnFetcher();

  std::shared_ptr<GDataServiceBase> service_;
  QVariant userData_;
  QVariantMap properties_;
  QHash<GDataClassId, GDataClassId> surrogates_;
  HFHTTPFetcher::Ptr currentFetcher_;
  HFHTTPFetcher::Ptr objectFetcher_;
  GDataUploadProgressCallback uploadProgressSelector_;
  GDataUploadProgressCallback uploadProgressHandler_;
  bool shouldFollowNextLinks_ = false;
  bool shouldFeedsIgnoreUnknowns_ = false;
  bool isRetryEnabled_ = false;
  GDataRetryCallback retrySelector_;
  double maxRetryInterval_ = 0.0;
  GDataObjectPtr postedObject_;
  GDataObjectPtr fetchedObject_;
  GDataFeedBase::Ptr accumulatedFeed_;
  ErrorPtr fetchError_;
  bool hasCalledCallback_ = false;
  unsigned nextLinksFollowedCounter_ = 0;
  std::shared_ptr<GDataParseOperation> parseOperation_;
  std::shared_ptr<HFFetcherAuthorizationProtocol> authorizer_;
};

class GDataServiceTicket : public GDataServiceTicketBase {
 public:
  using Ptr = std::shared_ptr<GDataServiceTicket>;
  static Ptr ticketForService(const std::shared_ptr<GDataServiceBase>& service);

  void cancelTicket() override;
  const HFHTTPFetcher::Ptr& authFetcher() const { return authFetcher_; }
  void setAuthFetcher(const HFHTTPFetcher::Ptr& f) { authFetcher_ = f; }
  const QString& authToken() const { return authToken_; }
  void setAuthToken(const QString& t) { authToken_ = t; }
  const QDateTime& credentialDate() const { return credentialDate_; }
  void setCredentialDate(const QDateTime& d) { credentialDate_ = d; }
  QString description() const override;

 protected:
  explicit GDataServiceTicket(const std::shared_ptr<GDataServiceBase>& service);

 private:
  HFHTTPFetcher::Ptr authFetcher_;
  QString authToken_;
  QDateTime credentialDate_;
};

}  // namespace tessaly
