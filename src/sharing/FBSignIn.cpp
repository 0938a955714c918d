/*
 * Gets a Facebook access token and sends Graph requests with it, reporting both outcomes to a
 * delegate. A token is sought first in a process-wide memory cache, then in the keychain, then
 * through an OAuth2 sign-in window. Any token found goes into that shared cache, which accessToken
 * reads when sendRequest adds its Authorization header. Settings come from user defaults with
 * built-in fallbacks, and the token, authorization and Graph addresses must pass isSafeForToken.
 * Results reach the delegate only through a zero-delay timer guarded by a QPointer, so they never
 * arrive inside the call that caused them.
 */
#include "sharing/FBSignIn.h"

#include "gdata/oauth2/HFOAuth2Authentication.h"
#include "gdata/oauth2/HFOAuth2WindowController.h"
#include "platform/UserDefaults.h"
#include "platform/http/HttpTransfer.h"
#include "sharing/HRFormDataRequest.h"
#include "sharing/SharingConstants.h"
#include "sharing/SignInAlert.h"

#include <QDateTime>
#include <QTimer>
#include <QUrlQuery>

namespace tessaly {

namespace {

// The token of this process, shared by every FBSignIn (the sign-in object's
// cache on the original platform was process-wide too).
std::shared_ptr<HFOAuth2Authentication>& memoryToken() {
  // A function-local static, so every FBSignIn in the process shares one token.
  static std::shared_ptr<HFOAuth2Authentication> token;
  return token;
}

QUrl urlSetting(const QString& key, const QString& fallback) {
  const QString value = UserDefaults::standard().stringForKey(key).trimmed();
  // Strict parsing rejects malformed values; a blank or invalid setting gives the built-in address
  // instead.
  const QUrl url(value, QUrl::StrictMode);
  return value.isEmpty() || !url.isValid() ? QUrl(fallback) : url;
}

bool hasExpired(const HFOAuth2Authentication& auth) {
  const QDateTime expiry = auth.expirationDate();
  // A token counts as expired within a minute of its expiry, and a token with no valid expiry date
  // never counts as expired here.
  return expiry.isValid() && QDateTime::currentDateTimeUtc().secsTo(expiry) < 60;
}

}  // namespace

FacebookSettings FacebookSettings::current() {
  FacebookSettings s;
  s.applicationID = UserDefaults::standard().stringForKey(facebook::kDefaultsAppID).trimmed();
  if (s.applicationID.isEmpty()) s.applicationID = facebook::kAppID;
  s.authorizationURL = urlSetting(facebook::kDefaultsAuthorizationURL, facebook::kAuthorizationURL);
  s.tokenURL = urlSetting(facebook::kDefaultsTokenURL, facebook::kTokenURL);
  s.graphURL = urlSetting(facebook::kDefaultsGraphURL, facebook::kGraphURL);
  s.graphVideoURL = urlSetting(facebook::kDefaultsGraphVideoURL, facebook::kGraphVideoURL);
  return s;
}

// Only HTTPS passes, or plain HTTP to a loopback host; a URL with no host always fails.
bool FacebookSettings::isSafeForToken(const QUrl& url) {
  if (!url.isValid() || url.host().isEmpty()) return false;
  const QString scheme = url.scheme().toLower();
  return scheme == QLatin1String("https") || (scheme == QLatin1String("http") && HttpTransfer::isLoopbackHost(url.host()));
}

FBSignIn::FBSignIn(const QString& applicationID, FBSignInDelegate* delegate, QObject* parent)
    : QObject(parent), applicationID_(applicationID), delegate_(delegate) {}

FBSignIn::~FBSignIn() {
  // An open sign-in window is cancelled when this object goes away.
  if (controller_) controller_->cancelSigningIn();
}

void FBSignIn::setParentWindow(QWidget* window) { parentWindow_ = window; }

std::shared_ptr<HFOAuth2Authentication> FBSignIn::newAuthentication(const FacebookSettings& settings) const {
  auto auth = HFOAuth2Authentication::authenticationWithServiceProvider(facebook::kServiceProvider, settings.tokenURL,
                                                                       QString(), applicationID_, QString());
  return auth;
}

std::shared_ptr<HFOAuth2Authentication> FBSignIn::memoryAuthentication() const {
  auto& memory = memoryToken();
  // Drops a cached token that is empty or near expiry, so callers fall through to the keychain or
  // a sign-in.
  if (memory && (memory->accessToken().isEmpty() || hasExpired(*memory))) memory.reset();
  return memory;
}

void FBSignIn::getAccessTokenForPermissions(const QStringList& permissions, bool cached) {
  // Only one lookup or sign-in runs at a time; a second call while one is pending is ignored and
  // gets no answer.
  if (controller_ || lookingUp_) return;
  const FacebookSettings settings = FacebookSettings::current();
  if (cached && memoryAuthentication()) {
    answerToken(true);
    return;
  }
  // cached false skips both the memory cache and the keychain and goes straight to the sign-in
  // window.
  if (!cached) {
    startSignIn(permissions, settings);
    return;
  }
  // The Secret Service is asked off the main thread.
  lookingUp_ = true;
  auto stored = newAuthentication(settings);
  QPointer<FBSignIn> self(this);
  // The lookup fills stored, which becomes the shared token on success. On a miss, the settings
  // are read again before sign-in rather than reusing the ones from before the wait.
  HFOAuth2WindowController::authorizeFromKeychainForNameAsync(
      facebook::kKeychainItemName, stored, [self, stored, permissions](bool found) {
        if (!self) return;
        self->lookingUp_ = false;
        if (found && !stored->accessToken().isEmpty()) {
          memoryToken() = stored;
          self->answerToken(true);
          return;
        }
        self->startSignIn(permissions, FacebookSettings::current());
      });
}

void FBSignIn::startSignIn(const QStringList& permissions, const FacebookSettings& settings) {
  if (controller_) return;
  // Both addresses must be secure before any window opens; otherwise the answer is an invalid
  // token with a message.
  if (!FacebookSettings::isSafeForToken(settings.tokenURL) || !FacebookSettings::isSafeForToken(settings.authorizationURL)) {
    answerToken(false, QStringLiteral("The sign-in addresses do not use a secure connection"));
    return;
  }
  auto auth = newAuthentication(settings);
  // Permissions are joined with commas into the scope, so {a, b} gives a,b.
  auth->setScope(permissions.join(QLatin1Char(',')));
  // The delegate is told before the window appears.
  if (delegate_) delegate_->willShowUINotification(this);
  controller_ = HFOAuth2WindowController::controllerWithAuthentication(auth, settings.authorizationURL,
                                                                       facebook::kKeychainItemName);
  if (browserOpener_) controller_->setBrowserOpener(browserOpener_);
  QPointer<FBSignIn> self(this);
  controller_->signInSheetModalForWindow(
      parentWindow_.data(), [self](const HFOAuth2Authentication::Ptr& result, const ErrorPtr& error) {
        if (!self) return;
        // The controller calls back from inside its own code: let it finish
        // before it is dropped.
        QTimer::singleShot(0, self, [self] {
          if (self) self->controller_.reset();
        });
        // An error, no result or an empty token all answer invalid. When signInFailureAlert
        // returns nothing, the answer carries no message or error text.
        if (error || !result || result->accessToken().isEmpty()) {
          // Closing the window is the person's own choice, not a failure to report.
          const auto alert = signInFailureAlert(error, facebook::kServiceProvider);
          self->answerToken(false, alert ? alert->message : QString(), alert ? alert->detail : QString());
          return;
        }
        // Success replaces the process-wide token for every FBSignIn.
        memoryToken() = result;
        self->answerToken(true);
      });
}

QString FBSignIn::accessToken() const {
  const auto& memory = memoryToken();
  return memory ? memory->accessToken() : QString();
}

void FBSignIn::invalidateCachedToken() {
  memoryToken().reset();
  HFOAuth2WindowController::removeAuthFromKeychainForNameAsync(facebook::kKeychainItemName);
}

void FBSignIn::signOut(std::function<void(bool removed, const QString& error)> done) {
  // The old token is kept so that, if the keychain removal fails, it is restored, unless another
  // token was stored meanwhile.
  const std::shared_ptr<HFOAuth2Authentication> held = memoryToken();
  memoryToken().reset();
  HFOAuth2WindowController::removeAuthFromKeychainForNameAsync(
      facebook::kKeychainItemName, [held, done = std::move(done)](bool removed, const QString& error) {
        if (!removed && !memoryToken()) memoryToken() = held;
        if (done) done(removed, error);
      });
}

void FBSignIn::sendRequest(const QString& path, const QVariantMap& params, bool usePostRequest) {
  const FacebookSettings settings = FacebookSettings::current();
  // A leading slash is dropped so the path resolves beneath graphURL's path rather than replacing
  // it: a base path ending in v/ with /me gives v/me.
  QUrl url = settings.graphURL.resolved(QUrl(path.startsWith(QLatin1Char('/')) ? path.mid(1) : path));
  const QString token = accessToken();
  // The resolved address is checked, so a path cannot carry the token to an insecure host.
  if (!FacebookSettings::isSafeForToken(url)) {
    answerRequest({{facebook::kKeyRequest, path},
                   {facebook::kKeyError, QStringLiteral("The Graph address does not use a secure connection")}});
    return;
  }
  HRHTTPRequest::Ptr request;
  if (usePostRequest) {
    auto form = HRFormDataRequest::requestWithURL(url);
    // POST sends each parameter as a form value, with addPostValue taking the value before the
    // key.
    for (auto it = params.cbegin(); it != params.cend(); ++it) form->addPostValue(it.value(), it.key());
    request = form;
  } else {
    QUrlQuery query(url);
    // GET appends each parameter as a query item, converting values with toString.
    for (auto it = params.cbegin(); it != params.cend(); ++it) query.addQueryItem(it.key(), it.value().toString());
    url.setQuery(query);
    request = HRHTTPRequest::requestWithURL(url);
  }
  // The token goes in a header, not the address, so it never shows up in
  // anything that records addresses.
  if (!token.isEmpty()) request->addRequestHeader(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + token);
  request->setUseCookiePersistence(false);
  QPointer<FBSignIn> self(this);
  // The blocks capture a raw pointer instead of the shared request, which avoids a shared-pointer
  // cycle between the request and its own blocks.
  HRHTTPRequest* raw = request.get();
  request->setCompletionBlock([self, raw, path] {
    if (!self) return;
    // Success reports the path, the response body and the HTTP status code.
    self->answerRequest({{facebook::kKeyRequest, path},
                         {facebook::kKeyResult, raw->responseString()},
                         {QStringLiteral("status"), raw->responseStatusCode()}});
  });
  request->setFailedBlock([self, raw, path] {
    if (!self) return;
    const ErrorPtr error = raw->error();
    // Failure reports the path, the error's description (empty when there is no error object) and
    // the failure words for the service.
    self->answerRequest({{facebook::kKeyRequest, path},
                         {facebook::kKeyError, error ? error->localizedDescription() : QString()},
                         {facebook::kKeyFailureWords, transferFailureWords(error, facebook::kServiceProvider)}});
  });
  request->startAsynchronous();
}

void FBSignIn::answerToken(bool valid, const QString& message, const QString& error) {
  // valid is always present; message and error are added only when non-empty.
  QVariantMap result{{facebook::kKeyValid, valid}};
  if (!message.isEmpty()) result.insert(facebook::kKeyMessage, message);
  if (!error.isEmpty()) result.insert(facebook::kKeyError, error);
  QPointer<FBSignIn> self(this);
  // Deferred even for a cached token, so tokenResult runs only after getAccessTokenForPermissions
  // has returned.
  QTimer::singleShot(0, this, [self, result] {
    if (self && self->delegate_) self->delegate_->tokenResult(result);
  });
}

void FBSignIn::answerRequest(QVariantMap result) {
  QPointer<FBSignIn> self(this);
  QTimer::singleShot(0, this, [self, result = std::move(result)] {
    if (self && self->delegate_) self->delegate_->requestResult(result);
  });
}

}  // namespace tessaly
