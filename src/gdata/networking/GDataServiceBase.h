#pragma once
// The base of every GData service. It turns a fetch of a URL, a post of an
// object or an upload into an HTTP request with the GData headers, runs it on
// a fetcher (a resumable upload fetcher for chunked uploads) made by its
// fetcher service, tracks the work with a ticket, parses the XML answer into
// a GData object on a worker thread, and calls back on the thread that
// started the fetch.
//
// Threads: operations are started on a thread with a Qt event loop (the main
// thread); every callback, progress call and notification arrives there, also
// while a modal window runs its own loop. Parsing runs on the shared thread
// pool unless usesParseQueue is off (then it runs on the callback thread).
//
// Ownership: services and tickets are shared by pointer. A running operation
// keeps its ticket and the service alive until it has called back or the
// ticket was cancelled.

#include "gdata/httpfetcher/HFHTTPFetcherService.h"
#include "gdata/networking/GDataServerError.h"
#include "gdata/networking/GDataServiceTicket.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QMetaType>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

Q_DECLARE_METATYPE(tessaly::GDataServerErrorGroup::Ptr)

namespace tessaly {

inline const QString kGDataServiceErrorDomain = QStringLiteral("org.tessaly.GDataServiceDomain");
inline const QString kGDataServiceTicketParsingStartedNotification =
    QStringLiteral("kGDataServiceTicketParsingStartedNotification");
inline const QString kGDataServiceTicketParsingStoppedNotification =
    QStringLiteral("kGDataServiceTicketParsingStoppedNotification");
// User-information keys of a failed operation's error.
inline const QString kGDataServerErrorsKey = QStringLiteral("serverErrors");
inline const QString kGDataErrorMessageKey = QStringLiteral("error");
enum { kGDataServiceErrorCannotParse = -100 };

// (ticket, fetched object or null, nil or the error)
using GDataServiceCallback =
    std::function<void(const GDataServiceTicketPtr& ticket, const GDataObjectPtr& object, const ErrorPtr& error)>;

class GDataServiceBase : public std::enable_shared_from_this<GDataServiceBase> {
 public:
  using Ptr = std::shared_ptr<GDataServiceBase>;
  // Repeats an operation (the token sign-in road of the Google service).
  using RetryInvocation = std::function<GDataServiceTicketPtr()>;
  // Asks for the standard chunk size (26,214,400 bytes).
  static constexpr quint64 kGDataStandardUploadChunkSize = ~0ULL;
  static constexpr quint64 kGDataMinimumUploadChunkSize = 50000;

  template <typename T = GDataServiceBase>
  static std::shared_ptr<T> service() {
    std::shared_ptr<T> s(new T);
    s->initService();
    return s;
  }
  virtual ~GDataServiceBase();

  // ---- settings
  QString serviceVersion() const { return serviceVersion_.isEmpty() ? defaultServiceVersion() : serviceVersion_; }
  void setServiceVersion(const QString& v) { serviceVersion_ = v; }
  virtual QString defaultServiceVersion() const { return {}; }
  QString userAgent() const { return userAgent_; }
  // Blanks become "_"; other white space and HTTP separators are removed.
  void setUserAgent(const QString& agent);
  void setExactUserAgent(const QString& agent) { userAgent_ = agent; }
  const HFHTTPFetcherService::Ptr& fetcherService() const { return fetcherService_; }

  QString username() const { return username_; }
  // The password is kept masked in memory.
  QString password() const;
  virtual void setUserCredentialsWithUsername(const QString& username, const QString& password);

  const QVariant& serviceUserData() const { return serviceUserData_; }
  void setServiceUserData(const QVariant& v) { serviceUserData_ = v; }
  const QVariantMap& serviceProperties() const { return serviceProperties_; }
  void setServiceProperties(const QVariantMap& p) { serviceProperties_ = p; }
  void setServiceProperty(const QString& key, const QVariant& value);
  const QHash<GDataClassId, GDataClassId>& serviceSurrogates() const { return serviceSurrogates_; }
  void setServiceSurrogates(const QHash<GDataClassId, GDataClassId>& s) { serviceSurrogates_ = s; }
  bool shouldServiceFeedsIgnoreUnknowns() const { return shouldServiceFeedsIgnoreUnknowns_; }
  void setShouldServiceFeedsIgnoreUnknowns(bool on) { shouldServiceFeedsIgnoreUnknowns_ = on; }
  const GDataUploadProgressCallback& serviceUploadProgressSelector() const { return serviceUploadProgressSelector_; }
  void setServiceUploadProgressSelector(GDataUploadProgressCallback cb) { serviceUploadProgressSelector_ = std::move(cb); }
  const GDataUploadProgressCallback& serviceUploadProgressHandler() const { return serviceUploadProgressHandler_; }
  void setServiceUploadProgressHandler(GDataUploadProgressCallback cb) { serviceUploadProgressHandler_ = std::move(cb); }
  quint64 serviceUploadChunkSize() const { return uploadChunkSize_; }
  void setServiceUploadChunkSize(quint64 bytes);
  virtual quint64 defaultServiceUploadChunkSize() const { return 0; }
  bool isServiceRetryEnabled() const { return isServiceRetryEnabled_; }
  void setIsServiceRetryEnabled(bool on) { isServiceRetryEnabled_ = on; }
  const GDataRetryCallback& serviceRetrySelector() const { return serviceRetrySelector_; }
  void setServiceRetrySelector(GDataRetryCallback cb) { serviceRetrySelector_ = std::move(cb); }
  double serviceMaxRetryInterval() const { return serviceMaxRetryInterval_; }
  void setServiceMaxRetryInterval(double s) { serviceMaxRetryInterval_ = s; }
  qint64 cookieStorageMethod() const { return cookieStorageMethod_; }
  void setCookieStorageMethod(qint64 m) { cookieStorageMethod_ = m; }
  bool serviceShouldFollowNextLinks() const { return serviceShouldFollowNextLinks_; }
  void setServiceShouldFollowNextLinks(bool on) { serviceShouldFollowNextLinks_ = on; }
  // Parsing on the shared thread pool (on) or on the callback thread (off).
  bool usesParseQueue() const { return usesParseQueue_; }
  void setUsesParseQueue(bool on) { usesParseQueue_ = on; }

  QStringList runLoopModes() const { return fetcherService_->runLoopModes(); }
  void setRunLoopModes(const QStringList& modes) { fetcherService_->setRunLoopModes(modes); }
  bool shouldFetchInBackground() const { return fetcherService_->shouldFetchInBackground(); }
  void setShouldFetchInBackground(bool on) { fetcherService_->setShouldFetchInBackground(on); }
  std::shared_ptr<HFFetcherAuthorizationProtocol> authorizer() const { return fetcherService_->authorizer(); }
  virtual void setAuthorizer(const std::shared_ptr<HFFetcherAuthorizationProtocol>& authorizer);
  bool shouldCacheResponseData() const { return fetcherService_->shouldCacheETaggedData(); }
  void setShouldCacheResponseData(bool on) { fetcherService_->setShouldCacheETaggedData(on); }
  quint64 responseDataCacheCapacity() const { return fetcherService_->ETaggedDataCacheCapacity(); }
  void setResponseDataCacheCapacity(quint64 b) { fetcherService_->setETaggedDataCacheCapacity(b); }
  void clearResponseDataCache() { fetcherService_->clearETaggedDataCache(); }

  // ---- requests
  virtual HFURLRequest::Ptr requestForURL(const QUrl& url, const QString& etag, const QString& httpMethod,
                                          const GDataServiceTicketPtr& ticket);
  HFURLRequest::Ptr objectRequestForURL(const QUrl& url, const GDataObjectPtr& object, const QString& etag,
                                        const QString& httpMethod, const GDataServiceTicketPtr& ticket);
  QString requestUserAgent() const;
  // "Linux/<major>.<minor>.<patch>" of the running kernel.
  static QString systemVersionString();
  static QString defaultApplicationIdentifier();

  // ---- fetching
  // The one road of every fetch. Null when nothing was started (no URL and
  // no saved upload location, a fetcher that could not begin, or a fetch
  // that already called back).
  GDataServiceTicketPtr fetchObjectWithURL(const QUrl& url, std::optional<GDataClassId> objectClass,
                                           const GDataObjectPtr& objectToPost, const QString& etag,
                                           const QString& httpMethod, GDataServiceCallback delegateCallback,
                                           GDataServiceCallback completionHandler, RetryInvocation retryInvocation,
                                           GDataServiceTicketPtr ticket);
  GDataServiceTicketPtr fetchPublicFeedWithURL(const QUrl& url, std::optional<GDataClassId> feedClass,
                                               GDataServiceCallback completion);
  GDataServiceTicketPtr fetchPublicEntryWithURL(const QUrl& url, std::optional<GDataClassId> entryClass,
                                                GDataServiceCallback completion);
  // Runs the event loop until the ticket called back or the timeout passed.
  bool waitForTicket(const GDataServiceTicketPtr& ticket, double seconds, GDataObjectPtr* object, ErrorPtr* error);

  virtual GDataServiceTicketPtr makeTicket();
  // The progress callback of a ticket's object fetcher.
  void installProgressCallback(const HFHTTPFetcher::Ptr& fetcher, const GDataServiceTicketPtr& ticket);

 protected:
  GDataServiceBase();
  virtual void initService();

  // The state of one fetch, carried by its fetcher's callbacks.
  struct FetchCall {
    std::optional<GDataClassId> objectClass;
    GDataServiceCallback delegateCallback;
    GDataServiceCallback completionHandler;
    GDataServiceTicketPtr ticket;
    RetryInvocation retryInvocation;
    QPointer<QObject> callbackThread;
    void clear() {
      delegateCallback = nullptr;
      completionHandler = nullptr;
      retryInvocation = nullptr;
      ticket.reset();
    }
  };
  using FetchCallPtr = std::shared_ptr<FetchCall>;

  // The answer of an object fetcher; the Google service looks at refusals first.
  virtual void objectFetcherFinished(const FetchCallPtr& call, HFHTTPFetcher& fetcher, const QByteArray& data,
                                     const ErrorPtr& error);
  void objectFetcherFailed(const FetchCallPtr& call, HFHTTPFetcher& fetcher, const QByteArray& data,
                           const ErrorPtr& error);
  void invokeCallbacks(const FetchCallPtr& call, const GDataObjectPtr& object, const ErrorPtr& error);
  static QVariantMap userInfoForErrorResponseData(const QByteArray& data, const QString& contentType,
                                                  const QVariantMap& previousUserInfo);
  static bool invokeRetrySelector(const GDataServiceTicketPtr& ticket, bool willRetry, const ErrorPtr& error);

 private:
  void parseObjectFromData(const FetchCallPtr& call, const QByteArray& data, const QString& serviceVersion);
  void handleParsedObject(const FetchCallPtr& call, const std::shared_ptr<GDataParseOperation>& operation,
                          GDataObjectPtr object, const ErrorPtr& parseError, bool dataWasEmpty);
  bool fetchNextFeedWithURL(const QUrl& url, const FetchCallPtr& call);

  QString serviceVersion_;
  QString userAgent_;
  HFHTTPFetcherService::Ptr fetcherService_;
  QString username_;
  QByteArray maskedPassword_;
  QVariant serviceUserData_;
  QVariantMap serviceProperties_;
  QHash<GDataClassId, GDataClassId> serviceSurrogates_;
  bool shouldServiceFeedsIgnoreUnknowns_ = false;
  GDataUploadProgressCallback serviceUploadProgressSelector_;
  GDataUploadProgressCallback serviceUploadProgressHandler_;
  quint64 uploadChunkSize_ = 0;
  bool isServiceRetryEnabled_ = false;
  GDataRetryCallback serviceRetrySelector_;
  double serviceMaxRetryInterval_ = 0.0;
  qint64 cookieStorageMethod_ = -1;
  bool serviceShouldFollowNextLinks_ = false;
  bool usesParseQueue_ = true;
};

}  // namespace tessaly
