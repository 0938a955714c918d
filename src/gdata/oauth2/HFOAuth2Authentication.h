#pragma once
// The OAuth 2.0 tokens of one signed-in account: obtained from the
// provider's token endpoint (an authorization code exchanged, or a refresh
// token renewed) and used to sign outgoing requests with a Bearer
// "Authorization" header. It is the authorizer of every fetcher of the GData
// client.
//
// Every value the token endpoint answers lives in parameters(); the named
// accessors read and write single keys of it. Tokens never appear in
// description() or in the fetchers' logs.
//
// Threads: requests may be authorized from any thread (one lock guards the
// queue and the refresh fetch); each answer is delivered on the thread that
// asked, at once when that is the calling thread. A refresh fetch runs on
// the thread that started it. Only one refresh runs at a time; requests that
// arrive meanwhile wait for it, in order.

#include "gdata/httpfetcher/HFHTTPFetcher.h"
#include "gdata/oauth2/HFOAuth2Constants.h"

#include <QDateTime>
#include <QPointer>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <mutex>

namespace tessaly {

class HFHTTPFetcherService;

class HFOAuth2Authentication : public HFFetcherAuthorizationProtocol,
                               public std::enable_shared_from_this<HFOAuth2Authentication> {
 public:
  using Ptr = std::shared_ptr<HFOAuth2Authentication>;
  // (authentication, the token fetcher or null, nil or the error)
  using TokenFetchFinished = std::function<void(HFOAuth2Authentication& auth, HFHTTPFetcher* fetcher, const ErrorPtr& error)>;

  static Ptr create() { return Ptr(new HFOAuth2Authentication); }
  static Ptr authenticationWithServiceProvider(const QString& provider, const QUrl& tokenURL, const QString& redirectURI,
                                              const QString& clientID, const QString& clientSecret);

  // ---- authorizing requests
  void authorizeRequest(const HFURLRequest::Ptr& request, Completion done) override;
  // Signs at once, never refreshing; true when the header was set.
  bool authorizeRequest(const HFURLRequest::Ptr& request);
  bool canAuthorize() const;
  bool shouldRefreshAccessToken() const;
  bool isAuthorizedRequest(const HFURLRequest& request) const override;
  bool isAuthorizingRequest(const HFURLRequest* request) const override;
  void stopAuthorization() override;
  void stopAuthorizationForRequest(const HFURLRequest* request) override;
  bool primeForRefresh() override;
  void reset();
  bool waitForCompletionWithTimeout(double seconds);

  // ---- token requests
  // Starts a refresh (with a refresh token) or a code exchange (with a code);
  // null without either (nobody is called). A fetch that cannot begin calls
  // `finished` at once with a status-domain error, code -1, and answers null.
  HFHTTPFetcher::Ptr beginTokenFetch(TokenFetchFinished finished);
  const HFHTTPFetcher::Ptr& refreshFetcher() const { return refreshFetcher_; }

  // ---- applying answers
  void setKeysForResponseDictionary(const QVariantMap& dict);
  void setKeysForResponseString(const QString& string);
  void setKeysForResponseJSONData(const QByteArray& data);
  static QVariantMap dictionaryWithJSONData(const QByteArray& data);
  // The form kept in the keychain: the refresh token (or, without one, the
  // access token), the provider, the e-mail and its verified flag.
  QString persistenceResponseString() const;
  void setKeysForPersistenceResponseString(const QString& string);

  // ---- fields
  QString clientID() const { return clientID_; }
  void setClientID(const QString& v) { clientID_ = v; }
  QString clientSecret() const { return clientSecret_; }
  void setClientSecret(const QString& v) { clientSecret_ = v; }
  QString redirectURI() const { return redirectURI_; }
  void setRedirectURI(const QString& v) { redirectURI_ = v; }
  QUrl tokenURL() const { return tokenURL_; }
  void setTokenURL(const QUrl& v) { tokenURL_ = v; }
  QVariantMap parameters() const;
  QVariantMap additionalTokenRequestParameters() const { return additionalTokenRequestParameters_; }
  void setAdditionalTokenRequestParameters(const QVariantMap& p) { additionalTokenRequestParameters_ = p; }
  bool shouldAuthorizeAllRequests() const { return shouldAuthorizeAllRequests_; }
  void setShouldAuthorizeAllRequests(bool on) { shouldAuthorizeAllRequests_ = on; }
  void setFetcherService(const std::weak_ptr<HFHTTPFetcherService>& service) override { fetcherService_ = service; }
  std::shared_ptr<HFHTTPFetcherService> fetcherService() const override { return fetcherService_.lock(); }

  QString accessToken() const { return stringParameter("access_token"); }
  void setAccessToken(const QString& v) { setParameter("access_token", v); }
  QString refreshToken() const { return stringParameter("refresh_token"); }
  void setRefreshToken(const QString& v) { setParameter("refresh_token", v); }
  QString code() const { return stringParameter("code"); }
  void setCode(const QString& v) { setParameter("code", v); }
  QString errorString() const { return stringParameter("error"); }
  void setErrorString(const QString& v) { setParameter("error", v); }
  QString tokenType() const { return stringParameter("token_type"); }
  void setTokenType(const QString& v) { setParameter("token_type", v); }
  QString scope() const { return stringParameter("scope"); }
  void setScope(const QString& v) { setParameter("scope", v); }
  QVariant expiresIn() const;
  void setExpiresIn(const QVariant& seconds);  // invalid: removes
  QString serviceProvider() const { return stringParameter("serviceProvider"); }
  void setServiceProvider(const QString& v) { setParameter("serviceProvider", v); }
  QString userEmail() const { return stringParameter("email"); }
  void setUserEmail(const QString& v) { setParameter("email", v); }
  QString userEmailIsVerified() const { return stringParameter("isVerified"); }
  void setUserEmailIsVerified(const QString& v) { setParameter("isVerified", v); }
  QDateTime expirationDate() const;
  void setExpirationDate(const QDateTime& d);

  QVariant userData() const { return userData_; }
  void setUserData(const QVariant& v) { userData_ = v; }
  void setProperty(const QString& key, const QVariant& value);
  QVariant propertyForKey(const QString& key) const { return properties_.value(key); }

  // "hf-oauth2 <application identifier>/<version>".
  static QString userAgent();
  // Names which values are set; tokens and codes are shown as "_snip_".
  QString description() const;

  // ---- encoding
  static QString encodedOAuthValueForString(const QString& string);
  static QString encodedQueryParametersForDictionary(const QVariantMap& dict);
  static QString unencodedOAuthParameterForString(const QString& string);
  static QVariantMap dictionaryWithResponseString(const QString& string);
  static QVariantMap dictionaryWithResponseData(const QByteArray& data);
  static QString scopeWithStrings(const QStringList& strings);

 private:
  HFOAuth2Authentication() = default;
  struct AuthorizationArgs {
    HFURLRequest::Ptr request;
    Completion completion;
    QPointer<QObject> thread;
    ErrorPtr error;
  };
  bool authorizeRequestArgs(AuthorizationArgs args);
  bool authorizeRequestImmediateArgs(AuthorizationArgs& args);
  void finishedRefresh(const ErrorPtr& error);
  void tokenFetcherFinished(HFHTTPFetcher& fetcher, const QByteArray& data, ErrorPtr error,
                            const TokenFetchFinished& finished);
  QString stringParameter(const char* key) const;
  void setParameter(const char* key, const QString& value);
  void updateExpirationDateLocked();

  QString clientID_;
  QString clientSecret_;
  QString redirectURI_;
  QUrl tokenURL_;
  mutable std::recursive_mutex mutex_;  // guards everything below
  QVariantMap parameters_;
  QDateTime expirationDate_;
  QVariantMap additionalTokenRequestParameters_;
  HFHTTPFetcher::Ptr refreshFetcher_;
  QList<AuthorizationArgs> authorizationQueue_;
  std::weak_ptr<HFHTTPFetcherService> fetcherService_;
  bool shouldAuthorizeAllRequests_ = false;
  QVariant userData_;
  QVariantMap properties_;
};

}  // namespace tessaly
