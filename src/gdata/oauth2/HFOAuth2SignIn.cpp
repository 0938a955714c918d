/*
 * Runs one browser sign-in with an authorization code and a PKCE verifier. startSigningIn keeps
 * the object alive through selfHold_ and starts a loopback listener whose address becomes the
 * redirect URI. It then makes a fresh state and verifier and passes the authorization URL to the
 * web-request selector. The listener hands each query to handleRedirectQuery, which accepts only
 * the answer carrying this state, stores it in the authentication and posts handleCallbackReached.
 * That step exchanges the code for tokens, may fetch Google's user info, and ends in
 * invokeFinalCallbackWithError. The hasHandledCallback_ and hasFinished_ flags stop late answers,
 * window closings and load failures from acting twice.
 */
#include "gdata/oauth2/HFOAuth2SignIn.h"

#include "gdata/httpfetcher/HFHTTPFetcherService.h"
#include "gdata/networking/GDataServiceSettings.h"
#include "gdata/oauth2/HFOAuth2LoopbackRedirect.h"
#include "platform/Bundle.h"
#include "platform/NotificationCenter.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QRandomGenerator>
#include <QUrlQuery>

namespace tessaly {

namespace {

// A secret of `bytes` random bytes from the system's secure source, written
// in the base64url alphabet without padding.
QString randomToken(int bytes) {
  QByteArray data(bytes, Qt::Uninitialized);
  // The buffer is filled as bytes / 4 32-bit words, so the 16 bytes used for the state are four
  // words.
  QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(data.data()), bytes / 4);
  // Without padding, 16 bytes become 22 characters and 32 bytes become 43.
  return QString::fromLatin1(data.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString codeChallengeFor(const QString& verifier) {
  // The S256 challenge is the SHA-256 of the verifier, written in base64url, which gives 43
  // characters for the 32-byte digest.
  const QByteArray digest = QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256);
  return QString::fromLatin1(digest.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Compares without stopping at the first difference.
bool sameSecret(const QString& a, const QString& b) {
  if (a.size() != b.size()) return false;
  ushort diff = 0;
  // Each character pair's XOR is OR-ed in, so a difference at any position leaves diff non-zero,
  // and the loop always runs to the end.
  for (qsizetype i = 0; i < a.size(); ++i) diff |= a[i].unicode() ^ b[i].unicode();
  return diff == 0;
}

QString withScope(const QString& scope, const QString& extra) {
  // The scope is split on single spaces: "a b" with "b" stays "a b", and an empty scope with "c"
  // becomes "c".
  if (extra.isEmpty() || scope.split(QLatin1Char(' ')).contains(extra)) return scope;
  return scope.isEmpty() ? extra : HFOAuth2Authentication::scopeWithStrings({scope, extra});
}

}  // namespace

QUrl HFOAuth2SignIn::googleAuthorizationURL() { return GDataServiceSettings::shared().authorizationURL; }
QUrl HFOAuth2SignIn::googleTokenURL() { return GDataServiceSettings::shared().tokenURL; }
QUrl HFOAuth2SignIn::googleRevokeURL() { return GDataServiceSettings::shared().revokeURL; }
QUrl HFOAuth2SignIn::googleUserInfoURL() { return GDataServiceSettings::shared().userInfoURL; }
QString HFOAuth2SignIn::googleEmailScope() { return GDataServiceSettings::shared().emailScope; }
QString HFOAuth2SignIn::googleProfileScope() { return GDataServiceSettings::shared().profileScope; }

HFOAuth2Authentication::Ptr HFOAuth2SignIn::standardGoogleAuthenticationForScope(const QString& scope,
                                                                                const QString& clientID,
                                                                                const QString& clientSecret) {
  // The redirect URI is left empty because startSigningIn sets it from the listener's port.
  auto auth = HFOAuth2Authentication::authenticationWithServiceProvider(kHFOAuth2ServiceProviderGoogle, googleTokenURL(),
                                                                       QString(), clientID, clientSecret);
  auth->setScope(scope);
  return auth;
}

HFOAuth2SignIn::HFOAuth2SignIn(HFOAuth2Authentication::Ptr auth, QUrl authorizationURL, WebRequestSelector webRequest,
                               FinishedSelector finished)
    : auth_(std::move(auth)),
      authorizationURL_(std::move(authorizationURL)),
      webRequestSelector_(std::move(webRequest)),
      finishedSelector_(std::move(finished)) {
  // The user's e-mail is fetched only when the authorization host matches Google's, with case
  // ignored.
  shouldFetchGoogleUserEmail_ =
      authorizationURL_.host().compare(googleAuthorizationURL().host(), Qt::CaseInsensitive) == 0;
}

HFOAuth2SignIn::Ptr HFOAuth2SignIn::create(const HFOAuth2Authentication::Ptr& auth, const QUrl& authorizationURL,
                                           WebRequestSelector webRequest, FinishedSelector finished) {
  return Ptr(new HFOAuth2SignIn(auth, authorizationURL, std::move(webRequest), std::move(finished)));
}

HFOAuth2SignIn::~HFOAuth2SignIn() {
  if (redirect_) {
    redirect_->close();
    redirect_->deleteLater();
  }
}

QString HFOAuth2SignIn::redirectURI() const { return redirect_ && redirect_->isListening() ? redirect_->redirectURI() : QString(); }

HFOAuth2LoopbackRedirect* HFOAuth2SignIn::redirect() {
  if (!redirect_) {
    // The handler and the signal hold only a weak pointer, so the listener never keeps the sign-in
    // alive. A query that arrives after the sign-in is gone gets the 400 "unexpected" page.
    std::weak_ptr<HFOAuth2SignIn> weak = shared_from_this();
    redirect_ = new HFOAuth2LoopbackRedirect([weak](const QUrlQuery& query) {
      HFOAuth2LoopbackRedirect::Reply reply{400, pageForResult(RedirectPage::Unexpected)};
      if (auto self = weak.lock()) {
        QString page;
        if (self->handleRedirectQuery(query, &page)) reply = {200, page};
      }
      return reply;
    });
    QObject::connect(redirect_, &HFOAuth2LoopbackRedirect::connectionTurnedAway, redirect_, [weak] {
      if (auto self = weak.lock()) self->listenerTurnedAway();
    });
  }
  return redirect_;
}

void HFOAuth2SignIn::listenerTurnedAway() {
  // Told once: the display side's words do not change with every refusal.
  if (hasHandledCallback_ || hasFinished_ || !crowdedSelector_) return;
  // The selector is moved out and cleared before it is called, so it runs at most once even if it
  // ends the sign-in.
  CrowdedSelector crowded = std::move(crowdedSelector_);
  crowdedSelector_ = nullptr;
  crowded(*this);
}

bool HFOAuth2SignIn::startSigningIn() {
  auto self = shared_from_this();
  // This keeps the sign-in alive while the browser is out. invokeFinalCallbackWithError or
  // cancelSigningIn releases it.
  selfHold_ = self;
  hasHandledCallback_ = false;
  hasFinished_ = false;
  if (shouldFetchGoogleUserEmail_) auth_->setScope(withScope(auth_->scope(), googleEmailScope()));
  if (shouldFetchGoogleUserProfile_) auth_->setScope(withScope(auth_->scope(), googleProfileScope()));

  // If no port can be had, the sign-in finishes with kHFOAuth2ErrorBrowserUnavailable and the
  // web-request selector is never called.
  if (!redirect()->listen()) {
    invokeFinalCallbackWithError(Error::make(kHFOAuth2ErrorDomain, kHFOAuth2ErrorBrowserUnavailable,
                                             QStringLiteral("The sign-in could not listen for the browser's answer")));
    return false;
  }
  // This must come before the URL is built, because authorizationRequestURL adds the standard
  // parameters only when both the client ID and the redirect URI are set.
  auth_->setRedirectURI(redirect_->redirectURI());
  // A new state is made on each start, so an answer to an earlier start fails the state check.
  state_ = randomToken(16);
  codeVerifier_ = randomToken(32);
  if (auto show = webRequestSelector_) show(*this, authorizationRequestURL());
  return true;
}

QUrl HFOAuth2SignIn::authorizationRequestURL() const {
  QVariantMap params;
  if (!auth_->clientID().isEmpty() && !auth_->redirectURI().isEmpty()) {
    params.insert(QStringLiteral("response_type"), QStringLiteral("code"));
    params.insert(QStringLiteral("client_id"), auth_->clientID());
    if (!auth_->scope().isEmpty()) params.insert(QStringLiteral("scope"), auth_->scope());
    params.insert(QStringLiteral("redirect_uri"), auth_->redirectURI());
    params.insert(QStringLiteral("state"), state_);
    params.insert(QStringLiteral("code_challenge"), codeChallengeFor(codeVerifier_));
    params.insert(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
  }
  // Additional parameters are inserted after the standard ones, so one of the same name, such as
  // "scope", replaces it.
  for (auto it = additionalAuthorizationParameters_.cbegin(); it != additionalAuthorizationParameters_.cend(); ++it)
    params.insert(it.key(), it.value());
  const QString encoded = HFOAuth2Authentication::encodedQueryParametersForDictionary(params);
  QUrl url = authorizationURL_;
  const QString existing = url.query(QUrl::FullyEncoded);
  // Any query already on the authorization URL comes first, so "?hl=en" becomes
  // "?hl=en&client_id=...". Both parts are already percent-encoded.
  url.setQuery(existing.isEmpty() ? encoded : (encoded.isEmpty() ? existing : existing + QLatin1Char('&') + encoded),
               QUrl::StrictMode);
  return url;
}

QVariantMap HFOAuth2SignIn::redirectAnswer(const QUrlQuery& query, const QString& state) {
  // A page that lacks our state came from somewhere else.
  if (state.isEmpty() || !sameSecret(query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded), state)) return {};
  const QString code = query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
  const QString error = query.queryItemValue(QStringLiteral("error"), QUrl::FullyDecoded);
  // A matching state alone, with neither a code nor an error, is not an answer.
  if (code.isEmpty() && error.isEmpty()) return {};
  QVariantMap dict;
  for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded))
    if (key != QLatin1String("state")) dict.insert(key, value);
  return dict;
}

bool HFOAuth2SignIn::handleRedirectQuery(const QUrlQuery& query, QString* page) {
  // Only the answer to this very sign-in counts, and only once.
  if (hasHandledCallback_ || hasFinished_) return false;
  const QVariantMap dict = redirectAnswer(query, state_);
  // An empty result makes the listener's handler send the 400 "unexpected" page.
  if (dict.isEmpty()) return false;
  // The code or error goes into the authentication's parameters, where handleCallbackReached reads
  // it.
  auth_->setKeysForResponseDictionary(dict);
  hasHandledCallback_ = true;
  const QString error = query.queryItemValue(QStringLiteral("error"), QUrl::FullyDecoded);
  *page = error.isEmpty() ? pageForResult(RedirectPage::Received) : pageForResult(RedirectPage::Refused, error);
  // The browser gets its page first; the exchange starts right after.
  std::weak_ptr<HFOAuth2SignIn> weak = shared_from_this();
  // The exchange is posted rather than called, so the handler returns and the browser's page is
  // written first.
  HFThreadContext::post(HFThreadContext::current(), [weak] {
    if (auto self = weak.lock()) self->handleCallbackReached();
  });
  return true;
}

void HFOAuth2SignIn::handleCallbackReached() {
  if (hasFinished_) return;
  auto self = shared_from_this();
  closeListener();
  // An empty URL tells the display side to stop showing the sign-in page.
  if (auto show = webRequestSelector_) show(*this, QUrl());
  if (!auth_->code().isEmpty()) {
    QVariantMap extra = auth_->additionalTokenRequestParameters();
    // The verifier goes with the code so the provider can match it against the challenge sent
    // earlier.
    extra.insert(QStringLiteral("code_verifier"), codeVerifier_);
    auth_->setAdditionalTokenRequestParameters(extra);
    std::weak_ptr<HFOAuth2SignIn> weak = self;
    // This records whether beginTokenFetch already called back during the call, which it does when
    // the fetch cannot begin, so that failure is reported once.
    auto reported = std::make_shared<bool>(false);
    pendingFetcher_ = auth_->beginTokenFetch([weak, reported](HFOAuth2Authentication&, HFHTTPFetcher*, const ErrorPtr& error) {
      *reported = true;
      if (auto signIn = weak.lock()) signIn->tokenFetchFinished(error);
    });
    NotificationCenter::defaultCenter().post(kHFOAuth2UserSignedIn, {}, {}, this);
    // A null fetcher with no callback made still finishes the sign-in, with a status-domain -1
    // error.
    if (!pendingFetcher_ && !*reported) {
      invokeFinalCallbackWithError(Error::make(kHFHTTPFetcherStatusDomain, -1, QStringLiteral("The token request could not begin")));
    }
    return;
  }
  QVariantMap info;
  // The provider's code goes under kHFOAuth2ErrorMessageKey, where signInFailureText finds it.
  if (!auth_->errorString().isEmpty()) info.insert(kHFOAuth2ErrorMessageKey, auth_->errorString());
  info.insert(kLocalizedDescriptionKey, QStringLiteral("The sign-in was refused"));
  invokeFinalCallbackWithError(std::make_shared<const Error>(kHFOAuth2ErrorDomain, kHFOAuth2ErrorAuthorizationFailed, info));
}

void HFOAuth2SignIn::tokenFetchFinished(const ErrorPtr& error) {
  pendingFetcher_.reset();
  // The verifier belongs to this one exchange.
  QVariantMap extra = auth_->additionalTokenRequestParameters();
  // The verifier is removed so later token requests, such as refreshes, do not send it.
  extra.remove(QStringLiteral("code_verifier"));
  auth_->setAdditionalTokenRequestParameters(extra);
  // User info is fetched only after a successful exchange with a Google provider. Otherwise the
  // sign-in finishes with the exchange's result.
  if (!error && (shouldFetchGoogleUserEmail_ || shouldFetchGoogleUserProfile_) &&
      auth_->serviceProvider() == kHFOAuth2ServiceProviderGoogle) {
    fetchGoogleUserInfo();
    return;
  }
  invokeFinalCallbackWithError(error);
}

void HFOAuth2SignIn::fetchGoogleUserInfo() {
  auto request = HFURLRequest::requestWithURL(googleUserInfoURL());
  request->setValue(HFOAuth2Authentication::userAgent(), QStringLiteral("User-Agent"));
  // The request is signed here at once, so the service's fetcher has its own authorizer cleared.
  auth_->authorizeRequest(request);
  HFHTTPFetcher::Ptr fetcher;
  if (auto service = auth_->fetcherService()) {
    fetcher = service->fetcherWithRequest(request);
    fetcher->setAuthorizer(nullptr);
  } else {
    fetcher = HFHTTPFetcher::fetcherWithRequest(request);
  }
  fetcher->setRetryEnabled(true);
  fetcher->setMaxRetryInterval(15.0);
  fetcher->setComment(QStringLiteral("user info"));
  QVariantMap started;
  // The fetcher's address is sent as a number, which matches it with the stopped notification.
  started.insert(kHFOAuth2FetcherKey, QVariant::fromValue(reinterpret_cast<quintptr>(fetcher.get())));
  started.insert(kHFOAuth2FetchTypeKey, kHFOAuth2FetchTypeUserInfo);
  NotificationCenter::defaultCenter().post(kHFOAuth2FetchStarted, {}, started, this);
  pendingFetcher_ = fetcher;
  std::weak_ptr<HFOAuth2SignIn> weak = shared_from_this();
  fetcher->beginFetchWithDelegate([weak](HFHTTPFetcher& f, const QByteArray& data, const ErrorPtr& error) {
    auto self = weak.lock();
    if (!self) return;
    QVariantMap stopped;
    stopped.insert(kHFOAuth2FetcherKey, QVariant::fromValue(reinterpret_cast<quintptr>(&f)));
    NotificationCenter::defaultCenter().post(kHFOAuth2FetchStopped, {}, stopped, self.get());
    self->pendingFetcher_.reset();
    // Only a non-empty, error-free answer updates the e-mail.
    if (!data.isEmpty() && !error) {
      self->userProfile_ = HFOAuth2Authentication::dictionaryWithJSONData(data);
      self->auth_->setUserEmail(self->userProfile_.value(QStringLiteral("email")).toString());
      const QVariant verified = self->userProfile_.value(QStringLiteral("verified_email"));
      if (verified.isValid())
        self->auth_->setUserEmailIsVerified(verified.typeId() == QMetaType::Bool ? (verified.toBool() ? "1" : "0")
                                                                                  : verified.toString());
    }
    // A user-info error ends the sign-in even though the tokens were obtained.
    self->invokeFinalCallbackWithError(error);
  });
}

void HFOAuth2SignIn::invokeFinalCallbackWithError(const ErrorPtr& error) {
  if (hasFinished_) return;
  // The flag is set first, so a finished selector that closes the window or cancels finds the
  // sign-in already over.
  hasFinished_ = true;
  auto self = shared_from_this();
  closeListener();
  FinishedSelector finished = std::move(finishedSelector_);
  finishedSelector_ = nullptr;
  if (finished) finished(*this, auth_, error);
  // selfHold_ is released last, and the local self keeps the object alive until this returns.
  selfHold_.reset();
}

void HFOAuth2SignIn::cancelSigningIn() {
  auto self = shared_from_this();
  if (pendingFetcher_) pendingFetcher_->stopFetching();
  pendingFetcher_.reset();
  auth_->stopAuthorization();
  closeListener();
  hasFinished_ = true;
  // A cancelled sign-in never calls the finished selector, because it is dropped unused.
  finishedSelector_ = nullptr;
  if (auto show = webRequestSelector_) show(*this, QUrl());
  webRequestSelector_ = nullptr;
  selfHold_.reset();
}

void HFOAuth2SignIn::windowWasClosed() {
  // After the answer has arrived, closing the window no longer matters and the exchange carries
  // on.
  if (hasHandledCallback_) return;
  closeListener();
  invokeFinalCallbackWithError(Error::make(kHFOAuth2ErrorDomain, kHFOAuth2ErrorWindowClosed,
                                           QStringLiteral("The sign-in window was closed")));
}

void HFOAuth2SignIn::loadFailedWithError(const ErrorPtr& error) {
  if (!error) return;
  const QUrl failing = error->userInfo().value(QStringLiteral("NSErrorFailingURLKey")).toUrl();
  // Only a failure to load the authorization page itself, on the same host and path, ends the
  // sign-in. Other failed loads are ignored.
  if (failing.host() != authorizationURL_.host() || failing.path() != authorizationURL_.path()) return;
  if (auto show = webRequestSelector_) show(*this, QUrl());
  invokeFinalCallbackWithError(error);
}

void HFOAuth2SignIn::closeListener() {
  if (redirect_) {
    redirect_->close();
    redirect_->deleteLater();
    redirect_.clear();
  }
}

void HFOAuth2SignIn::revokeTokenForGoogleAuthentication(const HFOAuth2Authentication::Ptr& auth) {
  // Revocation is only requested for a Google authentication that can authorize, and its answer is
  // ignored.
  if (auth->canAuthorize() && auth->serviceProvider() == kHFOAuth2ServiceProviderGoogle) {
    auto request = HFURLRequest::requestWithURL(googleRevokeURL());
    request->setValue(QStringLiteral("application/x-www-form-urlencoded"), QStringLiteral("Content-Type"));
    request->setValue(HFOAuth2Authentication::userAgent(), QStringLiteral("User-Agent"));
    auto fetcher = HFHTTPFetcher::fetcherWithRequest(request);
    fetcher->setPostData(
        (QStringLiteral("token=") + HFOAuth2Authentication::encodedOAuthValueForString(auth->refreshToken())).toUtf8());
    fetcher->beginFetchWithCompletionHandler([](const QByteArray&, const ErrorPtr&) {});
  }
  // The authentication is reset in every case, including the ones that send no revoke request.
  auth->reset();
}

QString HFOAuth2SignIn::pageForResult(RedirectPage page, const QString& reason) {
  QString text;
  switch (page) {
    case RedirectPage::Received:
      text = localized(kHFOAuth2TextPageReceived).toHtmlEscaped();
      break;
    case RedirectPage::Refused:
      text = localized(kHFOAuth2TextPageRefused).toHtmlEscaped();
      // The provider's error code (from the address: escaped, and kept short).
      if (!reason.isEmpty())
        text += QStringLiteral("</p><p>") + localized(kHFOAuth2TextPageRefusedReason).arg(reason.left(200)).toHtmlEscaped();
      break;
    case RedirectPage::Unexpected:
      text = localized(kHFOAuth2TextPageUnexpected).toHtmlEscaped();
      break;
  }
  return QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%1</title></head>"
                        "<body style=\"font-family:sans-serif;text-align:center;margin-top:4em\"><p>%2</p></body></html>")
      .arg(localized(kHFOAuth2TextWindowTitle).toHtmlEscaped(), text);
}

}  // namespace tessaly
