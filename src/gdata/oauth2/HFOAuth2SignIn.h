#pragma once
// The OAuth 2.0 authorization-code sign-in of an installed application, in
// the form current practice asks for (RFC 8252): the provider's page opens in
// the user's own browser, never inside the application, so the application
// never sees the password; the browser comes back to a loopback redirect
// (http://127.0.0.1:<port>/) with the code; a random "state" ties the answer
// to this sign-in and PKCE (S256) ties the code to this process. The code is
// then exchanged for tokens, the account's e-mail fetched, and the result
// reported exactly once.
//
// The display side (HFOAuth2WindowController) receives the page to open and
// an empty URL when the window should close; it reports a closed window or a
// page that could not be opened. It may also hear, once, that the listener
// is crowded by another program (the browser's answer may not get through).
//
// Everything runs on the thread that started the sign-in (the main thread).

#include "gdata/oauth2/HFOAuth2Authentication.h"

#include <QPointer>
#include <QUrl>
#include <QUrlQuery>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace tessaly {

class HFOAuth2LoopbackRedirect;

class HFOAuth2SignIn : public std::enable_shared_from_this<HFOAuth2SignIn> {
 public:
  using Ptr = std::shared_ptr<HFOAuth2SignIn>;
  // (sign-in, the page to open; empty: close the window)
  using WebRequestSelector = std::function<void(HFOAuth2SignIn& signIn, const QUrl& request)>;
  using FinishedSelector =
      std::function<void(HFOAuth2SignIn& signIn, const HFOAuth2Authentication::Ptr& auth, const ErrorPtr& error)>;
  using CrowdedSelector = std::function<void(HFOAuth2SignIn& signIn)>;

  // The configured endpoints (GDataServiceSettings).
  static QUrl googleAuthorizationURL();
  static QUrl googleTokenURL();
  static QUrl googleRevokeURL();
  static QUrl googleUserInfoURL();
  static QString googleEmailScope();
  static QString googleProfileScope();
  // An authentication for the provider "Google" with the token endpoint, the
  // client identifier and secret and the scope. Its redirect URI is set when
  // a sign-in starts listening.
  static HFOAuth2Authentication::Ptr standardGoogleAuthenticationForScope(const QString& scope, const QString& clientID,
                                                                          const QString& clientSecret);

  static Ptr create(const HFOAuth2Authentication::Ptr& auth, const QUrl& authorizationURL,
                    WebRequestSelector webRequest, FinishedSelector finished);
  ~HFOAuth2SignIn();

  // Listens for the redirect, builds the authorization request and hands it
  // to the display side. False (and the error reported) when it cannot listen.
  bool startSigningIn();
  // Ends without a callback: stops the fetch in progress and the listener.
  void cancelSigningIn();
  // Called at most once, while the answer is awaited, when the loopback
  // redirect has turned a connection away for want of room: another
  // program holds its places, and the browser's answer may have been
  // refused. The sign-in goes on. Set before startSigningIn().
  void setListenerCrowdedSelector(CrowdedSelector crowded) { crowdedSelector_ = std::move(crowded); }
  // From the display side.
  void windowWasClosed();
  void loadFailedWithError(const ErrorPtr& error);

  // Revokes the refresh token at the provider (answer ignored), then resets.
  static void revokeTokenForGoogleAuthentication(const HFOAuth2Authentication::Ptr& auth);

  const HFOAuth2Authentication::Ptr& authentication() const { return auth_; }
  const QUrl& authorizationURL() const { return authorizationURL_; }
  QVariantMap additionalAuthorizationParameters() const { return additionalAuthorizationParameters_; }
  void setAdditionalAuthorizationParameters(const QVariantMap& p) { additionalAuthorizationParameters_ = p; }
  bool shouldFetchGoogleUserEmail() const { return shouldFetchGoogleUserEmail_; }
  void setShouldFetchGoogleUserEmail(bool on) { shouldFetchGoogleUserEmail_ = on; }
  bool shouldFetchGoogleUserProfile() const { return shouldFetchGoogleUserProfile_; }
  void setShouldFetchGoogleUserProfile(bool on) { shouldFetchGoogleUserProfile_ = on; }
  const QVariantMap& userProfile() const { return userProfile_; }
  bool hasHandledCallback() const { return hasHandledCallback_; }
  const HFHTTPFetcher::Ptr& pendingFetcher() const { return pendingFetcher_; }
  // The address the browser comes back to, while listening.
  QString redirectURI() const;
  QVariant userData() const { return userData_; }
  void setUserData(const QVariant& v) { userData_ = v; }

  // The page the browser shows after the redirect: the answer was taken
  // (the application goes on with it), the provider refused (with its error
  // code, when given), or the answer was not one this sign-in waits for.
  enum class RedirectPage { Received, Refused, Unexpected };
  static QString pageForResult(RedirectPage page, const QString& reason = QString());

  // The answer a redirect's query brings to the sign-in waiting with
  // `state`: every value but the state, when the state matches and a code or
  // an error is there; else empty.
  static QVariantMap redirectAnswer(const QUrlQuery& query, const QString& state);

 private:
  HFOAuth2SignIn(HFOAuth2Authentication::Ptr auth, QUrl authorizationURL, WebRequestSelector webRequest,
                 FinishedSelector finished);
  QUrl authorizationRequestURL() const;
  HFOAuth2LoopbackRedirect* redirect();
  bool handleRedirectQuery(const QUrlQuery& query, QString* page);
  void handleCallbackReached();
  void tokenFetchFinished(const ErrorPtr& error);
  void fetchGoogleUserInfo();
  void invokeFinalCallbackWithError(const ErrorPtr& error);
  void closeListener();
  void listenerTurnedAway();

  HFOAuth2Authentication::Ptr auth_;
  QUrl authorizationURL_;
  QVariantMap additionalAuthorizationParameters_;
  WebRequestSelector webRequestSelector_;
  FinishedSelector finishedSelector_;
  CrowdedSelector crowdedSelector_;
  bool hasHandledCallback_ = false;
  bool hasFinished_ = false;
  HFHTTPFetcher::Ptr pendingFetcher_;
  bool shouldFetchGoogleUserEmail_ = false;
  bool shouldFetchGoogleUserProfile_ = false;
  QVariantMap userProfile_;
  QVariant userData_;
  QString state_;
  QString codeVerifier_;
  QPointer<HFOAuth2LoopbackRedirect> redirect_;
  std::shared_ptr<HFOAuth2SignIn> selfHold_;  // alive until the one final callback
};

}  // namespace tessaly
