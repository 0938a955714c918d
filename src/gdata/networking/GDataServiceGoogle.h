#pragma once
// The GData service for the provider's own APIs: fetch, insert, update,
// delete and batch operations; requests signed by the authorizer (OAuth 2.0,
// the application's road) or, for an account given by user name and
// password, by a ClientLogin token fetched first and renewed once when an
// operation is refused with 401 or 403.
//
// Threads and ownership as GDataServiceBase.

#include "gdata/networking/GDataServiceBase.h"

#include <QDateTime>
#include <QList>

namespace tessaly {

class GDataServiceGoogle : public GDataServiceBase {
 public:
  using Ptr = std::shared_ptr<GDataServiceGoogle>;
  using AuthenticateCallback = std::function<void(const GDataServiceTicketPtr& ticket, const ErrorPtr& error)>;

  // ---- operations (each answers the ticket, or null when it cannot start)
  GDataServiceTicketPtr fetchFeedWithURL(const QUrl& url, std::optional<GDataClassId> feedClass, const QString& etag,
                                         GDataServiceCallback callback);
  GDataServiceTicketPtr fetchEntryWithURL(const QUrl& url, std::optional<GDataClassId> entryClass, const QString& etag,
                                          GDataServiceCallback callback);
  GDataServiceTicketPtr fetchEntryByInsertingEntry(const GDataEntryBase::Ptr& entry, const QUrl& feedURL,
                                                   GDataServiceCallback callback);
  GDataServiceTicketPtr fetchEntryByUpdatingEntry(const GDataEntryBase::Ptr& entry, const QUrl& entryURL,
                                                  GDataServiceCallback callback);
  // At the entry's edit link.
  GDataServiceTicketPtr fetchEntryByUpdatingEntry(const GDataEntryBase::Ptr& entry, GDataServiceCallback callback);
  GDataServiceTicketPtr deleteEntry(const GDataEntryBase::Ptr& entry, GDataServiceCallback callback);
  GDataServiceTicketPtr deleteResourceURL(const QUrl& url, const QString& etag, GDataServiceCallback callback);
  GDataServiceTicketPtr fetchFeedWithBatchFeed(const GDataFeedBase::Ptr& batchFeed, const QUrl& batchURL,
                                               GDataServiceCallback callback);
  // Every operation ends here. `asCompletion` chooses which slot the callback fills.
  virtual GDataServiceTicketPtr fetchAuthenticatedObjectWithURL(const QUrl& url, std::optional<GDataClassId> objectClass,
                                                                const GDataObjectPtr& objectToPost, const QString& etag,
                                                                const QString& httpMethod, GDataServiceCallback callback,
                                                                bool asCompletion = true);

  // ---- token sign-in
  void setUserCredentialsWithUsername(const QString& username, const QString& password) override;
  void setCaptchaToken(const QString& token, const QString& answer) {
    captchaToken_ = token;
    captchaAnswer_ = answer;
  }
  const QString& authToken() const { return authToken_; }
  void setAuthToken(const QString& t) { authToken_ = t; }
  const QString& authSubToken() const { return authSubToken_; }
  void setAuthSubToken(const QString& t) { authSubToken_ = t; }
  QString accountType() const { return accountType_.isEmpty() ? QStringLiteral("HOSTED_OR_GOOGLE") : accountType_; }
  void setAccountType(const QString& t) { accountType_ = t; }
  const QString& signInDomain() const { return signInDomain_; }
  void setSignInDomain(const QString& d) { signInDomain_ = d; }
  QString serviceID() const { return serviceID_.isEmpty() ? defaultServiceID() : serviceID_; }
  void setServiceID(const QString& s) { serviceID_ = s; }
  virtual QString defaultServiceID() const { return {}; }
  const QDateTime& credentialDate() const { return credentialDate_; }
  bool shouldUseMethodOverrideHeader() const { return shouldUseMethodOverrideHeader_; }
  void setShouldUseMethodOverrideHeader(bool on) { shouldUseMethodOverrideHeader_ = on; }
  const HFHTTPFetcher::Ptr& pendingAuthFetcher() const { return pendingAuthFetcher_; }
  void setAuthorizer(const std::shared_ptr<HFFetcherAuthorizationProtocol>& authorizer) override;
  // A ClientLogin sign-in on its own.
  GDataServiceTicketPtr authenticateWithCallback(AuthenticateCallback callback);
  void stopAuthenticationForTicket(const std::shared_ptr<GDataServiceTicket>& ticket);

  // ---- class values
  virtual QString serviceRootURLString() const { return {}; }
  // The OAuth 2.0 scope: the service's root.
  QString authorizationScope() const { return serviceRootURLString(); }
  virtual GDataNamespaces standardServiceNamespaces() const;
  virtual HttpHeaders customAuthenticationRequestHeaders() const { return {}; }

  HFURLRequest::Ptr requestForURL(const QUrl& url, const QString& etag, const QString& httpMethod,
                                  const GDataServiceTicketPtr& ticket) override;
  GDataServiceTicketPtr makeTicket() override;

 protected:
  GDataServiceGoogle() = default;
  friend class GDataServiceBase;
  void objectFetcherFinished(const FetchCallPtr& call, HFHTTPFetcher& fetcher, const QByteArray& data,
                             const ErrorPtr& error) override;

 private:
  // An operation waiting for the ClientLogin answer.
  struct Waiting {
    std::shared_ptr<GDataServiceTicket> ticket;
    RetryInvocation invocation;
    GDataServiceCallback delegateCallback;
    GDataServiceCallback completionHandler;
  };
  GDataServiceTicketPtr deferUntilAuthentication(Waiting waiting);
  HFHTTPFetcher::Ptr authenticationFetcher();
  void authFetcherFinished(const HFHTTPFetcher::Ptr& fetcher, const QByteArray& data, ErrorPtr error);
  ErrorPtr errorForAuthFetcherStatus(int status, const QByteArray& data) const;
  void addNamespacesIfNoneToObject(const GDataObjectPtr& object) const;

  QString captchaToken_;
  QString captchaAnswer_;
  QString authToken_;
  QString authSubToken_;
  QString accountType_;
  QString signInDomain_;
  QString serviceID_;
  QDateTime credentialDate_;
  bool shouldUseMethodOverrideHeader_ = false;
  HFHTTPFetcher::Ptr pendingAuthFetcher_;
  QList<Waiting> waiting_;  // the operations of pendingAuthFetcher_
};

}  // namespace tessaly
