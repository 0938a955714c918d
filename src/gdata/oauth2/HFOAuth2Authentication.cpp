/*
 * Keeps the OAuth 2.0 state for one client and signs HTTP requests with it. Token values live in a
 * parameter map keyed by their wire names ("access_token", "refresh_token", "expires_in" and so
 * on), guarded by mutex_. The expiration date is recomputed from expires_in whenever that map
 * changes. authorizeRequest either adds a Bearer header at once or, when a refresh is due, starts
 * one token fetch and queues the request. tokenFetcherFinished merges the endpoint's reply into
 * the map, and finishedRefresh then drains the queue. Replies are read as JSON or form-encoded
 * text; the persisted form is form-encoded text.
 */
#include "gdata/oauth2/HFOAuth2Authentication.h"

#include "gdata/httpfetcher/HFApplicationIdentity.h"
#include "gdata/httpfetcher/HFHTTPFetcherService.h"
#include "gdata/json/JSJSON.h"
#include "platform/NotificationCenter.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <algorithm>

namespace tessaly {

namespace {

// Tokens get a minute of slack: one that runs out within it is renewed first.
constexpr qint64 kRefreshMarginSeconds = 60;

}  // namespace

HFOAuth2Authentication::Ptr HFOAuth2Authentication::authenticationWithServiceProvider(
    const QString& provider, const QUrl& tokenURL, const QString& redirectURI, const QString& clientID,
    const QString& clientSecret) {
  // Sets only the five given fields; nothing is fetched here.
  auto auth = create();
  auth->setServiceProvider(provider);
  auth->setTokenURL(tokenURL);
  auth->setRedirectURI(redirectURI);
  auth->setClientID(clientID);
  auth->setClientSecret(clientSecret);
  return auth;
}

// ---- parameters

QVariantMap HFOAuth2Authentication::parameters() const {
  std::lock_guard lock(mutex_);
  return parameters_;
}

QString HFOAuth2Authentication::stringParameter(const char* key) const {
  std::lock_guard lock(mutex_);
  return parameters_.value(QLatin1String(key)).toString();
}

void HFOAuth2Authentication::setParameter(const char* key, const QString& value) {
  std::lock_guard lock(mutex_);
  // A null QString removes the key, while an empty but non-null one is stored, so the two are
  // distinct here.
  if (value.isNull())
    parameters_.remove(QLatin1String(key));
  else
    parameters_.insert(QLatin1String(key), value);
}

QVariant HFOAuth2Authentication::expiresIn() const {
  std::lock_guard lock(mutex_);
  return parameters_.value(QStringLiteral("expires_in"));
}

void HFOAuth2Authentication::setExpiresIn(const QVariant& seconds) {
  std::lock_guard lock(mutex_);
  if (seconds.isValid())
    parameters_.insert(QStringLiteral("expires_in"), seconds);
  else
    parameters_.remove(QStringLiteral("expires_in"));
  // Keeps expirationDate_ in step with the map: any change to expires_in recomputes it, and
  // removing it invalidates the date.
  updateExpirationDateLocked();
}

QDateTime HFOAuth2Authentication::expirationDate() const {
  std::lock_guard lock(mutex_);
  return expirationDate_;
}

void HFOAuth2Authentication::setExpirationDate(const QDateTime& d) {
  std::lock_guard lock(mutex_);
  // Sets the date directly and leaves expires_in as it is; the next update of expires_in or of the
  // response keys recomputes it.
  expirationDate_ = d;
}

// The caller must hold mutex_. Example: an expires_in of 3600 gives now plus one hour in UTC.
// Zero, a negative number or a non-numeric value gives an invalid date, which
// shouldRefreshAccessToken treats as due.
void HFOAuth2Authentication::updateExpirationDateLocked() {
  const QVariant value = parameters_.value(QStringLiteral("expires_in"));
  bool ok = false;
  const qlonglong seconds = value.toLongLong(&ok);
  expirationDate_ = (ok && seconds > 0) ? QDateTime::currentDateTimeUtc().addSecs(seconds) : QDateTime();
}

void HFOAuth2Authentication::setProperty(const QString& key, const QVariant& value) {
  if (value.isValid())
    properties_.insert(key, value);
  else
    properties_.remove(key);
}

void HFOAuth2Authentication::setKeysForResponseDictionary(const QVariantMap& dict) {
  // An empty reply changes nothing, so the stored tokens survive a reply that parses to nothing.
  if (dict.isEmpty()) return;
  bool refreshTokenChanged = false;
  {
    std::lock_guard lock(mutex_);
    // A new code or access token makes the old lifetime stale. If the reply has no expires_in of
    // its own, the date ends up invalid rather than carried over.
    if (dict.contains(QStringLiteral("code")) || dict.contains(QStringLiteral("access_token")))
      parameters_.remove(QStringLiteral("expires_in"));
    if (dict.contains(QStringLiteral("refresh_token"))) {
      const QVariant stored = parameters_.value(QStringLiteral("refresh_token"));
      // Compared before the merge, because the merge overwrites the stored value.
      refreshTokenChanged = !stored.isValid() || stored != dict.value(QStringLiteral("refresh_token"));
    }
    for (auto it = dict.cbegin(); it != dict.cend(); ++it) parameters_.insert(it.key(), it.value());
    updateExpirationDateLocked();
  }
  // Posted after the lock is released, so observers that read this object's parameters do not wait
  // on mutex_.
  if (refreshTokenChanged) NotificationCenter::defaultCenter().post(kHFOAuth2RefreshTokenChanged, {}, {}, this);
}

void HFOAuth2Authentication::setKeysForResponseString(const QString& string) {
  setKeysForResponseDictionary(dictionaryWithResponseString(string));
}

void HFOAuth2Authentication::setKeysForResponseJSONData(const QByteArray& data) {
  setKeysForResponseDictionary(dictionaryWithJSONData(data));
}

QVariantMap HFOAuth2Authentication::dictionaryWithJSONData(const QByteArray& data) {
  return JSONValue(QString::fromUtf8(data)).toMap();
}

QString HFOAuth2Authentication::persistenceResponseString() const {
  QVariantMap dict;
  const QString refresh = refreshToken();
  // A refresh token is saved in preference to the access token; at most one of the two goes into
  // the string.
  if (!refresh.isEmpty())
    dict.insert(QStringLiteral("refresh_token"), refresh);
  else if (!accessToken().isEmpty())
    dict.insert(QStringLiteral("access_token"), accessToken());
  // Empty values are left out, so restoring the string writes no empty entries for these keys.
  for (const char* key : {"serviceProvider", "email", "isVerified"}) {
    const QString value = stringParameter(key);
    if (!value.isEmpty()) dict.insert(QLatin1String(key), value);
  }
  return encodedQueryParametersForDictionary(dict);
}

// Reads back what persistenceResponseString wrote, through the same form-encoded parser and merge.
void HFOAuth2Authentication::setKeysForPersistenceResponseString(const QString& string) { setKeysForResponseString(string); }

// ---- state

bool HFOAuth2Authentication::canAuthorize() const {
  // Either token is enough: a refresh token can obtain an access token when a request is signed.
  const QString token = refreshToken().isEmpty() ? accessToken() : refreshToken();
  return !token.isEmpty();
}

bool HFOAuth2Authentication::shouldRefreshAccessToken() const {
  if (refreshToken().isEmpty()) return false;
  if (accessToken().isEmpty()) return true;
  const QDateTime expiry = expirationDate();
  // Example: with the 60-second margin, a token expiring 45 seconds from now is refreshed and one
  // expiring in 90 seconds is not. Without a refresh token the answer is always false, whatever
  // the expiry.
  return !expiry.isValid() || QDateTime::currentDateTimeUtc().secsTo(expiry) < kRefreshMarginSeconds;
}

bool HFOAuth2Authentication::isAuthorizedRequest(const HFURLRequest& request) const {
  // Counts any request that already carries a non-empty Authorization header, whoever set it.
  return !request.valueForHTTPHeaderField(QStringLiteral("Authorization")).isEmpty();
}

bool HFOAuth2Authentication::isAuthorizingRequest(const HFURLRequest* request) const {
  std::lock_guard lock(mutex_);
  // Matches by request address, not URL, so two requests for the same URL are distinct.
  return std::any_of(authorizationQueue_.cbegin(), authorizationQueue_.cend(),
                     [request](const AuthorizationArgs& a) { return a.request.get() == request; });
}

bool HFOAuth2Authentication::primeForRefresh() {
  // Without a refresh token there is nothing to refresh with, so the current access token is kept.
  if (refreshToken().isEmpty()) return false;
  std::lock_guard lock(mutex_);
  parameters_.remove(QStringLiteral("access_token"));
  parameters_.remove(QStringLiteral("expires_in"));
  parameters_.remove(QStringLiteral("error"));
  // With access_token gone, shouldRefreshAccessToken answers true and the next authorization
  // starts a refresh.
  expirationDate_ = QDateTime();
  return true;
}

void HFOAuth2Authentication::reset() {
  std::lock_guard lock(mutex_);
  // Tokens, code, error and identity fields go. Other parameters, such as serviceProvider, are
  // kept.
  for (const char* key : {"code", "access_token", "refresh_token", "expires_in", "error", "email", "isVerified"})
    parameters_.remove(QLatin1String(key));
  expirationDate_ = QDateTime();
}

void HFOAuth2Authentication::stopAuthorization() {
  HFHTTPFetcher::Ptr fetcher;
  {
    std::lock_guard lock(mutex_);
    // Queued requests are dropped without their completions being called.
    authorizationQueue_.clear();
    // The fetcher is taken out under the lock and stopped after it is released, so any callback
    // that stopFetching runs does not find mutex_ held.
    fetcher = std::move(refreshFetcher_);
    refreshFetcher_.reset();
  }
  if (fetcher) fetcher->stopFetching();
}

void HFOAuth2Authentication::stopAuthorizationForRequest(const HFURLRequest* request) {
  std::lock_guard lock(mutex_);
  // Only the queued entry is removed. Its completion is not called, and a running refresh
  // continues for the other requests.
  authorizationQueue_.removeIf([request](const AuthorizationArgs& a) { return a.request.get() == request; });
}

bool HFOAuth2Authentication::waitForCompletionWithTimeout(double seconds) {
  // Example: 2.5 seconds becomes a 2500 ms deadline.
  QDeadlineTimer deadline(static_cast<qint64>(seconds * 1000.0));
  while (!deadline.hasExpired()) {
    {
      std::lock_guard lock(mutex_);
      if (!refreshFetcher_) return true;
    }
    // Events are processed on each pass, so a token fetch that finishes through this thread's
    // event loop can clear refreshFetcher_ during the wait.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    QThread::msleep(1);
  }
  std::lock_guard lock(mutex_);
  // One last check after the deadline, so a refresh that ended during the final pass still counts
  // as done.
  return !refreshFetcher_;
}

// ---- authorizing

void HFOAuth2Authentication::authorizeRequest(const HFURLRequest::Ptr& request, Completion done) {
  // The calling thread's context is recorded so the completion is later called back there.
  authorizeRequestArgs(AuthorizationArgs{request, std::move(done), HFThreadContext::current(), nullptr});
}

bool HFOAuth2Authentication::authorizeRequest(const HFURLRequest::Ptr& request) {
  AuthorizationArgs args{request, nullptr, HFThreadContext::current(), nullptr};
  // Synchronous form: it never starts a refresh, and answers whether the token held now was added
  // as a header.
  return authorizeRequestImmediateArgs(args);
}

bool HFOAuth2Authentication::authorizeRequestArgs(AuthorizationArgs args) {
  std::unique_lock lock(mutex_);
  if (shouldRefreshAccessToken()) {
    // One refresh at a time: later requests wait in the same queue for it.
    if (refreshFetcher_) {
      authorizationQueue_.append(std::move(args));
      return true;
    }
    // The finish callback checks that the object still exists before draining the queue.
    std::weak_ptr<HFOAuth2Authentication> weak = shared_from_this();
    auto fetcher = beginTokenFetch([weak](HFOAuth2Authentication&, HFHTTPFetcher*, const ErrorPtr& error) {
      if (auto self = weak.lock()) self->finishedRefresh(error);
    });
    // A null or non-fetching result means no token fetch is running. The request then falls
    // through to immediate authorization with the current token.
    if (fetcher && fetcher->isFetching()) {
      refreshFetcher_ = fetcher;
      authorizationQueue_.append(std::move(args));
      return true;
    }
  }
  lock.unlock();
  // Reached when no refresh is due or none could start. The request is signed with whatever access
  // token is held, or fails.
  return authorizeRequestImmediateArgs(args);
}

void HFOAuth2Authentication::finishedRefresh(const ErrorPtr& error) {
  QList<AuthorizationArgs> pending;
  {
    std::lock_guard lock(mutex_);
    refreshFetcher_.reset();
    // The queue is swapped out under the lock, so requests arriving during the drain start a new
    // round instead of joining this one.
    pending.swap(authorizationQueue_);
  }
  const bool noToken = accessToken().isEmpty();
  for (AuthorizationArgs& args : pending) {
    // The refresh error reaches a request only when no access token is available. With a token,
    // the request is signed despite the error.
    if (noToken && !args.error) args.error = error;
    authorizeRequestImmediateArgs(args);
  }
}

bool HFOAuth2Authentication::authorizeRequestImmediateArgs(AuthorizationArgs& args) {
  int code = 0;
  const QUrl url = args.request ? args.request->URL() : QUrl();
  const QString token = accessToken();
  // Non-https requests are refused unless shouldAuthorizeAllRequests_ is set, which keeps the
  // bearer token off them. The scheme test ignores case, so "HTTPS" passes.
  if (!shouldAuthorizeAllRequests_ && url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0) {
    code = kHFOAuth2ErrorUnauthorizableRequest;
  } else if (!token.isEmpty()) {
    args.request->setValue(QStringLiteral("Bearer ") + token, QStringLiteral("Authorization"));
    // A successful signing clears any refresh error carried in from finishedRefresh.
    args.error.reset();
  } else {
    code = kHFOAuth2ErrorAuthorizationFailed;
  }
  // An error already carried in, such as the refresh failure, is kept instead of the generic one.
  if (code != 0 && !args.error) {
    QVariantMap info;
    if (args.request) info.insert(kHFOAuth2ErrorRequestKey, url);
    info.insert(kLocalizedDescriptionKey, code == kHFOAuth2ErrorUnauthorizableRequest
                                              ? QStringLiteral("Only https requests can be authorized")
                                              : QStringLiteral("There is no access token to authorize with"));
    args.error = std::make_shared<const Error>(kHFOAuth2ErrorDomain, code, info);
  }
  if (args.completion) {
    auto self = shared_from_this();
    Completion completion = args.completion;
    const ErrorPtr error = args.error;
    // The completion runs on the thread recorded with the request; self keeps this object alive
    // until it has run.
    HFThreadContext::perform(args.thread, [self, completion, error] { completion(error); });
  }
  // True only when the request was signed.
  return !args.error;
}

// ---- token requests

HFHTTPFetcher::Ptr HFOAuth2Authentication::beginTokenFetch(TokenFetchFinished finished) {
  QVariantMap fields;
  QString comment;
  QString fetchType;
  const QString host = tokenURL_.host();
  // A refresh token takes precedence over an authorization code. With neither, no request is made
  // and the caller gets null.
  if (const QString refresh = refreshToken(); !refresh.isEmpty()) {
    fields.insert(QStringLiteral("grant_type"), QStringLiteral("refresh_token"));
    fields.insert(QStringLiteral("refresh_token"), refresh);
    comment = QStringLiteral("refresh token for %1").arg(host);
    fetchType = kHFOAuth2FetchTypeRefresh;
  } else if (const QString authCode = code(); !authCode.isEmpty()) {
    fields.insert(QStringLiteral("grant_type"), QStringLiteral("authorization_code"));
    fields.insert(QStringLiteral("code"), authCode);
    if (!redirectURI_.isEmpty()) fields.insert(QStringLiteral("redirect_uri"), redirectURI_);
    if (!scope().isEmpty()) fields.insert(QStringLiteral("scope"), scope());
    comment = QStringLiteral("fetch tokens for %1").arg(host);
    fetchType = kHFOAuth2FetchTypeToken;
  } else {
    return nullptr;
  }
  if (!clientID_.isEmpty()) fields.insert(QStringLiteral("client_id"), clientID_);
  if (!clientSecret_.isEmpty()) fields.insert(QStringLiteral("client_secret"), clientSecret_);
  // Extra parameters are inserted last, so one with a standard name replaces the value set above.
  for (auto it = additionalTokenRequestParameters_.cbegin(); it != additionalTokenRequestParameters_.cend(); ++it)
    fields.insert(it.key(), it.value());

  auto request = HFURLRequest::requestWithURL(tokenURL_);
  request->setValue(QStringLiteral("application/x-www-form-urlencoded"), QStringLiteral("Content-Type"));
  request->setValue(userAgent(), QStringLiteral("User-Agent"));

  HFHTTPFetcher::Ptr fetcher;
  if (auto service = fetcherService()) {
    fetcher = service->fetcherWithRequest(request);
    // The authorizer is cleared so the token request itself goes out without one.
    fetcher->setAuthorizer(nullptr);
  } else {
    fetcher = HFHTTPFetcher::fetcherWithRequest(request);
  }
  fetcher->setPostData(encodedQueryParametersForDictionary(fields).toUtf8());
  fetcher->setComment(comment);
  fetcher->setRetryEnabled(true);
  fetcher->setMaxRetryInterval(15.0);
  fetcher->setProperty(kHFOAuth2FetchTypeKey, fetchType);

  auto self = shared_from_this();
  // Tells a callback made during beginFetchWithDelegate, which means the fetch never started, from
  // one made after that call returns. The flag is shared with the lambda and cleared as soon as
  // the call returns.
  auto beginning = std::make_shared<bool>(true);
  const bool began = fetcher->beginFetchWithDelegate(
      [self, finished, beginning](HFHTTPFetcher& f, const QByteArray& data, const ErrorPtr& error) {
        if (*beginning) {
          // A fetch that could not begin is reported as the status domain's -1.
          if (finished)
            finished(*self, nullptr, Error::make(kHFHTTPFetcherStatusDomain, -1, QStringLiteral("The token request could not begin")));
          return;
        }
        self->tokenFetcherFinished(f, data, error, finished);
      });
  *beginning = false;
  // A fetch that did not begin returns null, which authorizeRequestArgs treats as no refresh
  // running.
  if (!began) return nullptr;
  QVariantMap info;
  // The fetcher's address travels as a number so observers can pair this start with the stop
  // notification from tokenFetcherFinished.
  info.insert(kHFOAuth2FetcherKey, QVariant::fromValue(reinterpret_cast<quintptr>(fetcher.get())));
  info.insert(kHFOAuth2FetchTypeKey, fetchType);
  NotificationCenter::defaultCenter().post(kHFOAuth2FetchStarted, {}, info, this);
  return fetcher;
}

void HFOAuth2Authentication::tokenFetcherFinished(HFHTTPFetcher& fetcher, const QByteArray& data, ErrorPtr error,
                                                  const TokenFetchFinished& finished) {
  auto self = shared_from_this();
  QVariantMap info;
  info.insert(kHFOAuth2FetcherKey, QVariant::fromValue(reinterpret_cast<quintptr>(&fetcher)));
  NotificationCenter::defaultCenter().post(kHFOAuth2FetchStopped, {}, info, this);

  // Content-Type selects the parser; any other type, or none, is read as form-encoded text.
  const bool isJSON = fetcher.responseHeaders()
                          .value(QStringLiteral("Content-Type"))
                          .startsWith(QLatin1String("application/json"), Qt::CaseInsensitive);
  if (!error && !data.isEmpty()) {
    if (isJSON)
      setKeysForResponseJSONData(data);
    else
      setKeysForResponseString(QString::fromUtf8(data));
  } else if (error && !data.isEmpty() && isJSON) {
    // On failure a JSON body only enriches the error: its map is added to the user info under
    // kHFOAuth2ErrorJSONKey, and the stored tokens stay as they were.
    const QVariantMap json = dictionaryWithJSONData(data);
    if (!json.isEmpty()) {
      QVariantMap userInfo = error->userInfo();
      userInfo.insert(kHFOAuth2ErrorJSONKey, json);
      error = std::make_shared<const Error>(error->domain(), error->code(), userInfo, error->underlyingError());
    }
  }
  // finished sees the merged parameters, which finishedRefresh relies on when it checks for an
  // access token.
  if (finished) finished(*this, &fetcher, error);
}

// ---- texts

QString HFOAuth2Authentication::userAgent() {
  const QString identifier = HFApplicationIdentifier();
  // Example: identifier X with version 2.1 gives "hf-oauth2 X/2.1". An empty version drops the
  // slash, and an empty identifier gives just "hf-oauth2".
  if (identifier.isEmpty()) return QStringLiteral("hf-oauth2");
  const QString version = HFApplicationVersion();
  return QStringLiteral("hf-oauth2 ") + identifier + (version.isEmpty() ? QString() : QLatin1Char('/') + version);
}

QString HFOAuth2Authentication::description() const {
  QStringList parts;
  auto secret = [&](const char* name, const QString& value) {
    // Token values are replaced by a placeholder, so a description shows only whether each secret
    // is present, never its value.
    if (!value.isEmpty()) parts << QStringLiteral("%1=\"_snip_\"").arg(QLatin1String(name));
  };
  secret("accessToken", accessToken());
  secret("refreshToken", refreshToken());
  secret("code", code());
  if (const QDateTime expiry = expirationDate(); expiry.isValid())
    parts << QStringLiteral("expirationDate=\"%1\"").arg(expiry.toString(Qt::ISODate));
  if (const QString err = errorString(); !err.isEmpty()) parts << QStringLiteral("errorString=\"%1\"").arg(err);
  return QStringLiteral("HFOAuth2Authentication 0x%1: {%2}")
      .arg(reinterpret_cast<quintptr>(this), 0, 16)
      .arg(parts.join(QStringLiteral(", ")));
}

// ---- encoding

QString HFOAuth2Authentication::encodedOAuthValueForString(const QString& string) {
  // Everything but letters, digits and "-._~" is escaped, the reserved
  // characters "!*'();:@&=+$,/?%#[]" among them.
  return QString::fromLatin1(QUrl::toPercentEncoding(string));
}

QString HFOAuth2Authentication::encodedQueryParametersForDictionary(const QVariantMap& dict) {
  QStringList keys = dict.keys();
  // Keys are sorted ignoring case, so the same map always encodes to the same string. Example:
  // {b:1, A:2} gives "A=2&b=1".
  std::sort(keys.begin(), keys.end(), [](const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) < 0;
  });
  QStringList pairs;
  for (const QString& key : keys)
    pairs << encodedOAuthValueForString(key) + QLatin1Char('=') + encodedOAuthValueForString(dict.value(key).toString());
  return pairs.join(QLatin1Char('&'));
}

QString HFOAuth2Authentication::unencodedOAuthParameterForString(const QString& string) {
  return QUrl::fromPercentEncoding(string.toUtf8());
}

QVariantMap HFOAuth2Authentication::dictionaryWithResponseString(const QString& string) {
  QVariantMap dict;
  if (string.isNull()) return dict;
  // Example: "a=1&&b" gives a mapped to "1" and b mapped to an empty string. Empty pieces are
  // skipped, and a later duplicate key replaces an earlier one.
  for (const QString& piece : string.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
    // Only the first = splits a piece, so a value may itself contain =.
    const qsizetype eq = piece.indexOf(QLatin1Char('='));
    const QString key = unencodedOAuthParameterForString(eq < 0 ? piece : piece.left(eq));
    const QString value = eq < 0 ? QString(QLatin1String("")) : unencodedOAuthParameterForString(piece.mid(eq + 1));
    dict.insert(key, value);
  }
  return dict;
}

QVariantMap HFOAuth2Authentication::dictionaryWithResponseData(const QByteArray& data) {
  return dictionaryWithResponseString(QString::fromUtf8(data));
}

// Scopes are joined with single spaces.
QString HFOAuth2Authentication::scopeWithStrings(const QStringList& strings) { return strings.join(QLatin1Char(' ')); }

}  // namespace tessaly
