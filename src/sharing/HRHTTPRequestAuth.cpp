// Authentication: answering 401 (server) and 407 (proxy) challenges with
// Basic, Digest or NTLM credentials found on the request, in the session
// store, in the stored credentials or with the owner; and sending known
// credentials before a challenge.

#include "sharing/HRHTTPRequest.h"

#include "platform/Dispatch.h"
#include "platform/http/HttpAuthentication.h"
#include "platform/http/NetworkThread.h"
#include "platform/secret/SecretStore.h"
#include "sharing/HRHTTPRequestPrivate.h"
#include "sharing/HRNetworkQueue.h"
#include "sharing/SharingConstants.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace tessaly {

namespace {

// Answers server and proxy authentication challenges and sends known credentials before any
// challenge arrives. Session records live in two process-wide lists, one for servers and one for
// proxies, guarded by one recursive mutex. Stored credentials go to SecretStore as compact JSON,
// keyed by kind, host, port, protocol and realm. Before a request goes out,
// applyAuthorizationHeader adds headers from the request's own Basic credentials or from session
// records. After a challenge, attemptToApplyCredentialsAndResume (or its proxy twin, chosen when
// authenticationNeeded_ is 2) builds or updates the authentication object, then tries a session
// record, then found credentials, then the owner, and otherwise fails. The owner's answer returns
// through retryUsingSuppliedCredentials or cancelAuthentication, and both hop to the network
// thread.
struct SessionStores {
  // It is recursive, so a holder can call another method here that takes it again without
  // deadlocking.
  std::recursive_mutex lock;  // sessionCredentialsLock
  // Server records are matched by URL, realm and the request's own user and password; proxy
  // records are matched only by host and port.
  QList<HRSessionCredentials> server;
  QList<HRSessionCredentials> proxy;
};

SessionStores& sessions() {
  // Allocated once and never deleted, so the stores stay usable even while other statics are being
  // destroyed.
  static SessionStores* s = new SessionStores;
  return *s;
}

// Held while session records, stored credentials and owners are consulted,
// so requests to one server waiting together find what another just stored.
std::recursive_mutex& delegateAuthenticationLock() {
  static std::recursive_mutex* m = new std::recursive_mutex;
  return *m;
}

// Server and proxy entries share this schema and are told apart by the "kind" attribute.
const QString kCredentialSchema = QStringLiteral("org.tessaly.HTTPCredential");

// Host and protocol are lowercased but the realm is kept as given. For example, ("server",
// "Example.COM", 443, "HTTPS", "Files") gives host "example.com", port "443", protocol "https" and
// realm "Files", while a realm of "files" would be a different entry.
SecretStore::Attributes credentialAttributes(const QString& kind, const QString& host, int port, const QString& protocol,
                                             const QString& realm) {
  return {{"kind", kind}, {"host", host.toLower()}, {"port", QString::number(port)},
          {"protocol", protocol.toLower()}, {"realm", realm}};
}

// The secret is one JSON object holding user, password and domain. The result is whatever
// SecretStore::store reports.
bool saveToStore(const HRCredentials& c, const SecretStore::Attributes& attributes, const QString& label) {
  const QJsonObject secret{{"user", c.user}, {"password", c.password}, {"domain", c.domain}};
  return SecretStore::store(kCredentialSchema, attributes, label,
                            QString::fromUtf8(QJsonDocument(secret).toJson(QJsonDocument::Compact)));
}

// Returns null when nothing is stored, when the text is not a JSON object (which parses as empty),
// or when the user is empty. A missing password or domain just becomes empty.
HRCredentialsPtr loadFromStore(const SecretStore::Attributes& attributes) {
  const auto secret = SecretStore::lookup(kCredentialSchema, attributes);
  if (!secret) return nullptr;
  const QJsonObject o = QJsonDocument::fromJson(secret->toUtf8()).object();
  if (o.value("user").toString().isEmpty()) return nullptr;
  return std::make_shared<const HRCredentials>(
      HRCredentials{o.value("user").toString(), o.value("password").toString(), o.value("domain").toString()});
}

int defaultPort(const QUrl& url) { return url.port(url.scheme().toLower() == QLatin1String("https") ? 443 : 80); }

// "DOMAIN\user" names an NTLM account domain and a user.
void splitDomain(QString& user, QString& domain) {
  // "CORP\alice" becomes domain "CORP" and user "alice". A name with no backslash, or with two
  // ("a\b\c" splits into three parts), is left as it was and the domain is left unchanged.
  const QStringList parts = user.split('\\');
  if (parts.size() == 2) {
    domain = parts[0];
    user = parts[1];
  }
}

}  // namespace

namespace hrdetail {
// Empties both lists in one locked step, so no lookup can see one list cleared and the other not.
void clearSessionCredentialStores() {
  std::lock_guard lock(sessions().lock);
  sessions().server.clear();
  sessions().proxy.clear();
}
}  // namespace hrdetail

// ---------------------------------------------------------------------------
// Session store

QList<HRSessionCredentials> HRHTTPRequest::sessionCredentialsStore() {
  // Returns a copy taken under the lock, so the caller can walk it without holding the lock.
  std::lock_guard lock(sessions().lock);
  return sessions().server;
}

QList<HRSessionCredentials> HRHTTPRequest::sessionProxyCredentialsStore() {
  std::lock_guard lock(sessions().lock);
  return sessions().proxy;
}

void HRHTTPRequest::storeAuthenticationCredentialsInSessionStore(const HRSessionCredentials& record) {
  std::lock_guard lock(sessions().lock);
  // Any older record holding equal credentials is dropped first, so each credentials value has at
  // most one record and the newest sits at the end.
  sessions().server.removeIf([&](const HRSessionCredentials& r) { return r.credentials == record.credentials; });
  sessions().server.append(record);
}

void HRHTTPRequest::storeProxyAuthenticationCredentialsInSessionStore(const HRSessionCredentials& record) {
  std::lock_guard lock(sessions().lock);
  sessions().proxy.removeIf([&](const HRSessionCredentials& r) { return r.credentials == record.credentials; });
  sessions().proxy.append(record);
}

void HRHTTPRequest::removeAuthenticationCredentialsFromSessionStore(const HRCredentialsPtr& credentials) {
  std::lock_guard lock(sessions().lock);
  auto& list = sessions().server;
  // Stops at the first match, which is enough because storing keeps one record per credentials
  // value. A null pointer matches only a record whose credentials are null.
  for (qsizetype i = 0; i < list.size(); ++i)
    if (list[i].credentials == credentials) {
      list.removeAt(i);
      return;
    }
}

void HRHTTPRequest::removeProxyAuthenticationCredentialsFromSessionStore(const HRCredentialsPtr& credentials) {
  std::lock_guard lock(sessions().lock);
  auto& list = sessions().proxy;
  for (qsizetype i = 0; i < list.size(); ++i)
    if (list[i].credentials == credentials) {
      list.removeAt(i);
      return;
    }
}

std::optional<HRSessionCredentials> HRHTTPRequest::findSessionAuthenticationCredentials() const {
  std::lock_guard lock(sessions().lock);
  std::optional<HRSessionCredentials> close;
  for (const auto& r : sessions().server) {
    const bool exact = r.url == url_;
    const bool sameServer = r.url.host().compare(url_.host(), Qt::CaseInsensitive) == 0 &&
                            r.url.port(-1) == url_.port(-1) &&
                            r.url.scheme().compare(url_.scheme(), Qt::CaseInsensitive) == 0;
    // Once a fallback is held, only exact matches are still examined, so the earliest same-server
    // record stays the fallback.
    if (!exact && (close || !sameServer)) continue;
    // Realms filter only when both sides have one; an empty realm on either side matches anything.
    if (!authenticationRealm_.isEmpty() && !r.authenticationRealm.isEmpty() && authenticationRealm_ != r.authenticationRealm)
      continue;
    // Applies only when the request carries its own user and password. A record with null
    // credentials passes this filter.
    if (!username_.isEmpty() && !password_.isEmpty() && r.credentials &&
        (r.credentials->user != username_ || r.credentials->password != password_))
      continue;
    if (exact) return r;
    close = r;
  }
  return close;
}

std::optional<HRSessionCredentials> HRHTTPRequest::findSessionProxyAuthenticationCredentials() const {
  std::lock_guard lock(sessions().lock);
  // The host is compared case-sensitively here, unlike the server lookup.
  for (const auto& r : sessions().proxy)
    if (r.host == proxyHost_ && r.port == proxyPort_) return r;
  return std::nullopt;
}

// ---------------------------------------------------------------------------
// Stored credentials

bool HRHTTPRequest::saveCredentials(const HRCredentials& c, const QString& host, int port, const QString& protocol,
                                    const QString& realm) {
  // The label names the user and host, for example "alice on example.com".
  return saveToStore(c, credentialAttributes("server", host, port, protocol, realm),
                     QStringLiteral("%1 on %2").arg(c.user, host));
}

bool HRHTTPRequest::saveProxyCredentials(const HRCredentials& c, const QString& host, int port, const QString& realm) {
  return saveToStore(c, credentialAttributes("proxy", host, port, "http", realm),
                     QStringLiteral("%1 on proxy %2").arg(c.user, host));
}

HRCredentialsPtr HRHTTPRequest::savedCredentials(const QString& host, int port, const QString& protocol,
                                                 const QString& realm) {
  return loadFromStore(credentialAttributes("server", host, port, protocol, realm));
}

// The protocol argument is ignored: proxy entries are always filed under "http".
HRCredentialsPtr HRHTTPRequest::savedProxyCredentials(const QString& host, int port, const QString&,
                                                      const QString& realm) {
  return loadFromStore(credentialAttributes("proxy", host, port, "http", realm));
}

void HRHTTPRequest::removeCredentials(const QString& host, int port, const QString& protocol, const QString& realm) {
  SecretStore::remove(kCredentialSchema, credentialAttributes("server", host, port, protocol, realm));
}

void HRHTTPRequest::removeProxyCredentials(const QString& host, int port, const QString& realm) {
  SecretStore::remove(kCredentialSchema, credentialAttributes("proxy", host, port, "http", realm));
}

// ---------------------------------------------------------------------------
// Before a challenge

HttpHeaders& HRHTTPRequest::proxyAuthorizationTarget() { return messageProxyHeaders_; }

// Returns false when the record has no credentials, when it has no authentication object but is
// for a proxy, or when apply fails. A record without an object (from
// saveBasicCredentialsInSession) goes out as a Basic request header. A record with an object
// writes into the message or proxy headers and hands this request its object, credentials and
// scheme, so a later challenge continues the same exchange.
bool HRHTTPRequest::applySessionRecord(const HRSessionCredentials& record, bool proxy) {
  if (!record.credentials) return false;
  if (!record.authentication) {
    if (proxy) return false;
    addRequestHeader(QStringLiteral("Authorization"),
                     HttpAuthentication::basicHeaderValue(record.credentials->user, record.credentials->password));
    return true;
  }
  HttpHeaders& target = proxy ? proxyAuthorizationTarget() : messageHeaders_;
  if (!record.authentication->apply(record.credentials->user, record.credentials->password, record.credentials->domain,
                                    requestMethod_, url_, target))
    return false;
  if (proxy) {
    proxyAuthentication_ = record.authentication;
    proxyCredentials_ = record.credentials;
    proxyAuthenticationScheme_ = record.authentication->scheme();
  } else {
    requestAuthentication_ = record.authentication;
    requestCredentials_ = record.credentials;
    authenticationScheme_ = record.authentication->scheme();
  }
  return true;
}

void HRHTTPRequest::applyAuthorizationHeader() {
  if (!shouldPresentCredentialsBeforeChallenge_) return;
  // An Authorization header the caller already set takes precedence; the proxy part below still
  // runs.
  if (!requestHeaders_.contains(QStringLiteral("Authorization"))) {
    // Known credentials go out unasked only over https: over plain http
    // they wait until the server has asked (then the session knows it).
    if (!username_.isEmpty() && !password_.isEmpty() && authenticationScheme_ == QLatin1String("Basic")) {
      // With Basic credentials over plain http, nothing is sent and, because of the else-if,
      // session records are not consulted either.
      if (url_.scheme().toLower() == QLatin1String("https"))
        addRequestHeader(QStringLiteral("Authorization"), HttpAuthentication::basicHeaderValue(username_, password_));
    } else if (useSessionPersistence_) {
      // A record that can no longer be applied is dropped, so later requests do not retry it.
      if (auto record = findSessionAuthenticationCredentials())
        if (!applySessionRecord(*record, false)) removeAuthenticationCredentialsFromSessionStore(record->credentials);
    }
  }
  // Proxy records are consulted only when this request goes through a proxy host.
  if (useSessionPersistence_ && !proxyHost_.isEmpty()) {
    if (auto record = findSessionProxyAuthenticationCredentials())
      if (!applySessionRecord(*record, true)) removeProxyAuthenticationCredentialsFromSessionStore(record->credentials);
  }
}

// Runs only for Basic with both user and password set and session persistence on. The record
// carries no authentication object and an empty domain, so applySessionRecord later sends it as a
// plain Basic header.
void HRHTTPRequest::saveBasicCredentialsInSession() {
  if (authenticationScheme_ != QLatin1String("Basic") || username_.isEmpty() || password_.isEmpty() ||
      !useSessionPersistence_)
    return;
  HRSessionCredentials record;
  record.credentials = std::make_shared<const HRCredentials>(HRCredentials{username_, password_, {}});
  record.url = url_;
  record.authenticationScheme = authenticationScheme_;
  record.authenticationRealm = authenticationRealm_;
  storeAuthenticationCredentialsInSessionStore(record);
}

// ---------------------------------------------------------------------------
// Finding and applying credentials

HRCredentialsPtr HRHTTPRequest::findCredentials() const {
  // Sources are tried in order: user info in the URL, the main request's credentials (from any
  // server), this request's own credentials only when the origin matches, then stored credentials.
  // The first source with both user and password wins.
  QString user, password;
  // The request's own credentials belong to the server it was started for:
  // they never follow a redirect to another server.
  const bool sameServer = hrdetail::originOf(url_) == credentialsOrigin_;
  // A URL with "user@" but no password falls through to the next source.
  if (!url_.userName().isEmpty() && !url_.password().isEmpty()) {
    user = url_.userName();
    password = url_.password();
  } else if (auto main = mainRequest_.lock(); main && !main->username_.isEmpty() && !main->password_.isEmpty()) {
    user = main->username_;
    password = main->password_;
  } else if (sameServer && !username_.isEmpty() && !password_.isEmpty()) {
    user = username_;
    password = password_;
  } else if (useKeychainPersistence_) {
    // For NTLM the realm was cleared when the challenge was read, so this lookup uses an empty
    // realm.
    if (auto saved = savedCredentials(url_.host(), defaultPort(url_), url_.scheme(), authenticationRealm_)) {
      user = saved->user;
      password = saved->password;
    }
  }
  if (user.isEmpty() || password.isEmpty()) return nullptr;
  QString domain;
  if (requestAuthentication_ && requestAuthentication_->requiresAccountDomain()) {
    domain = domain_;
    if (domain.isEmpty()) splitDomain(user, domain);
  }
  return std::make_shared<const HRCredentials>(HRCredentials{user, password, domain});
}

// Sources are tried in order: the main request's proxy credentials, this request's proxy
// credentials, its server credentials (only for account-domain schemes), the settings proxy when
// host and port match, then stored credentials.
HRCredentialsPtr HRHTTPRequest::findProxyCredentials() const {
  QString user, password;
  const bool ntlm = proxyAuthentication_ && proxyAuthentication_->requiresAccountDomain();
  if (auto main = mainRequest_.lock(); main && !main->proxyUsername_.isEmpty() && !main->proxyPassword_.isEmpty()) {
    user = main->proxyUsername_;
    password = main->proxyPassword_;
  } else if (!proxyUsername_.isEmpty() && !proxyPassword_.isEmpty()) {
    user = proxyUsername_;
    password = proxyPassword_;
  } else if (ntlm && !username_.isEmpty() && !password_.isEmpty()) {
    user = username_;
    password = password_;
  } else if (settingsProxy_.hasCredential() && settingsProxy_.host.compare(proxyHost_, Qt::CaseInsensitive) == 0 &&
             settingsProxy_.port == proxyPort_) {
    // The person's settings keep these for this proxy: they stand where the
    // stored credential of its host and port would.
    user = settingsProxy_.user;
    password = settingsProxy_.password;
  } else if (auto saved = savedProxyCredentials(proxyHost_, proxyPort_, url_.scheme(), proxyAuthenticationRealm_)) {
    user = saved->user;
    password = saved->password;
  }
  if (user.isEmpty() || password.isEmpty()) return nullptr;
  QString domain;
  // The domain is tried in order: proxyDomain_, then split from the user, then domain_. For
  // example, user "alice" with no proxy domain and domain_ "CORP" gives "CORP"; user "NET\alice"
  // gives "NET" and "alice".
  if (ntlm) {
    domain = proxyDomain_;
    if (domain.isEmpty()) splitDomain(user, domain);
    if (domain.isEmpty()) domain = domain_;
  }
  return std::make_shared<const HRCredentials>(HRCredentials{user, password, domain});
}

// Every call counts as an attempt, even one that fails at once; the NTLM check in
// attemptToApplyCredentialsAndResume relies on this count. Fails without credentials, without an
// authentication object or before a message exists. Credentials that apply are saved to the store
// and the session, and kept as requestCredentials_.
bool HRHTTPRequest::applyCredentials(const HRCredentialsPtr& credentials) {
  ++authenticationRetryCount_;
  if (!credentials || !requestAuthentication_ || !haveMessage_) return false;
  if (!requestAuthentication_->apply(credentials->user, credentials->password, credentials->domain, requestMethod_,
                                     url_, messageHeaders_)) {
    // Credentials the authentication object could not use are dropped from the session so they are
    // not offered again.
    removeAuthenticationCredentialsFromSessionStore(credentials);
    return false;
  }
  if (useKeychainPersistence_) {
    // Saving may wait on the desktop's unlock prompt: not on this thread.
    const HRCredentials c = *credentials;
    const QString host = url_.host(), scheme = url_.scheme(), realm = authenticationRealm_;
    const int port = defaultPort(url_);
    // The lambda captures copies of the values rather than this request, so saving does not depend
    // on the request still existing.
    Dispatch::asyncGlobal([c, host, port, scheme, realm] { saveCredentials(c, host, port, scheme, realm); });
  }
  if (useSessionPersistence_) {
    // The record keeps the authentication object, so a later request to this URL can continue the
    // same exchange before any challenge.
    HRSessionCredentials record;
    record.authentication = requestAuthentication_;
    record.credentials = credentials;
    record.url = url_;
    record.authenticationScheme = authenticationScheme_;
    record.authenticationRealm = authenticationRealm_;
    storeAuthenticationCredentialsInSessionStore(record);
  }
  requestCredentials_ = credentials;
  return true;
}

bool HRHTTPRequest::applyProxyCredentials(const HRCredentialsPtr& credentials) {
  // Mirrors applyCredentials for the proxy, writing into the proxy headers and filing records by
  // proxy host and port.
  ++proxyAuthenticationRetryCount_;
  if (!credentials || !proxyAuthentication_ || !haveMessage_) return false;
  if (!proxyAuthentication_->apply(credentials->user, credentials->password, credentials->domain, requestMethod_, url_,
                                   proxyAuthorizationTarget())) {
    removeProxyAuthenticationCredentialsFromSessionStore(credentials);
    return false;
  }
  if (useKeychainPersistence_) {
    const HRCredentials c = *credentials;
    const QString host = proxyHost_, realm = proxyAuthenticationRealm_;
    const int port = proxyPort_;
    // The proxy realm is used, and there is no protocol argument: saveProxyCredentials files under
    // "http".
    Dispatch::asyncGlobal([c, host, port, realm] { saveProxyCredentials(c, host, port, realm); });
  }
  if (useSessionPersistence_) {
    HRSessionCredentials record;
    record.authentication = proxyAuthentication_;
    record.credentials = credentials;
    record.host = proxyHost_;
    record.port = proxyPort_;
    record.authenticationScheme = proxyAuthenticationScheme_;
    storeProxyAuthenticationCredentialsInSessionStore(record);
  }
  proxyCredentials_ = credentials;
  return true;
}

// ---------------------------------------------------------------------------
// Asking the owner

bool HRHTTPRequest::willAskDelegateForCredentials(bool proxy) {
  // Synchronous requests never ask the owner, so the caller fails instead.
  if (isSynchronous_) return false;
  bool answers = false;
  {
    // Decides under cancelledLock_ whether anyone answers. If a delegate is set, its flag decides
    // and the queue is not asked; without a delegate the queue decides. Blocks are a fallback
    // either way.
    std::lock_guard lock(cancelledLock_);
    if (delegate_)
      answers = proxy ? delegateAnswersProxyAuthentication_ : delegateAnswersAuthentication_;
    else if (auto q = queue_.lock())
      answers = proxy ? q->respondsToProxyAuthenticationNeeded() : q->respondsToAuthenticationNeeded();
    if (!answers) answers = static_cast<bool>(proxy ? blocks_->proxyAuthenticationNeeded : blocks_->authenticationNeeded);
  }
  if (!answers) return false;
  // Marked as waiting before the hop to the main thread, so cancel() can still end the request
  // meanwhile.
  waitForOwner();
  // Owners are read again on the main thread because they may have changed. A delegate that does
  // not implement the matching interface falls through to the blocks, and the queue is asked only
  // when there is no delegate at all.
  performOnMain([self = self(), proxy] {
    const Owners o = self->owners();
    if (proxy) {
      if (auto* d = dynamic_cast<HRProxyAuthenticationDelegate*>(o.delegate.data()))
        return d->proxyAuthenticationNeededForRequest(self.get());
      if (!o.delegate && o.queue && o.queue->respondsToProxyAuthenticationNeeded())
        return o.queue->proxyAuthenticationNeededForRequest(self.get());
      if (o.blocks->proxyAuthenticationNeeded) return o.blocks->proxyAuthenticationNeeded();
    } else {
      if (auto* d = dynamic_cast<HRAuthenticationDelegate*>(o.delegate.data()))
        return d->authenticationNeededForRequest(self.get());
      if (!o.delegate && o.queue && o.queue->respondsToAuthenticationNeeded())
        return o.queue->authenticationNeededForRequest(self.get());
      if (o.blocks->authenticationNeeded) return o.blocks->authenticationNeeded();
    }
    // The owner went away meanwhile: nobody will answer.
    self->cancelAuthentication();
  });
  // True means the answer arrives later through retryUsingSuppliedCredentials or
  // cancelAuthentication.
  return true;
}

void HRHTTPRequest::waitForOwner() {
  // A request waiting for its owner is not complete: cancel() still ends it.
  waitingForOwner_ = true;
  complete_ = false;
  lastActivityTime_ = QDateTime();
}

void HRHTTPRequest::retryUsingSuppliedCredentials() {
  // Runs on the network thread and does nothing once the request is cancelled or has failed. The
  // attempt methods take cancelledLock_ again while this lock is held.
  NetworkThread::shared().run([self = self()] {
    std::unique_lock lock(self->cancelledLock_);
    if (self->cancelled_ || self->error_) return;
    self->waitingForOwner_ = false;
    // With a message already received, the request resumes the challenge it was waiting on: the
    // proxy path when authenticationNeeded_ is 2, otherwise the server path. Without one, main()
    // starts over.
    if (self->haveMessage_) {
      if (self->authenticationNeeded_ == 2)
        self->attemptToApplyProxyCredentialsAndResume();
      else
        self->attemptToApplyCredentialsAndResume();
    } else {
      self->main();
    }
  });
}

void HRHTTPRequest::cancelAuthentication() {
  // Hops to the network thread, so failing happens on the same thread as the retries.
  NetworkThread::shared().run([self = self()] { self->failAuthentication(); });
}

void HRHTTPRequest::failAuthentication() {
  std::unique_lock lock(cancelledLock_);
  if (cancelled_ || error_) return;
  waitingForOwner_ = false;
  // Reached only while the request is still live, so a request that is already cancelled or failed
  // gets no second error.
  failWithError(makeError(HRAuthenticationErrorType, hrtext::kAuthenticationNeeded));
}

// ---------------------------------------------------------------------------
// After a challenge

QString HRHTTPRequest::proxyPasswordFailureText(bool refused) const {
  // The proxy asked for a password: the words name it and say where its
  // password goes, which "Authentication needed" alone never did.
  return SystemProxy::proxyPasswordFailureText(proxyHost_, proxyPort_, refused);
}

void HRHTTPRequest::attemptToApplyCredentialsAndResume() {
  std::unique_lock lock(cancelledLock_);
  if (error_ || cancelled_) return;
  if (authenticationNeeded_ == 2) return attemptToApplyProxyCredentialsAndResume();
  // Keeps a strong reference to this request until the method returns.
  auto keep = self();

  // First challenge: the authentication object is built from the response headers. No object means
  // no usable scheme, which fails as an internal error.
  if (!requestAuthentication_) {
    requestAuthentication_ = HttpAuthentication::fromResponse(responseHeaders_, false);
    if (!requestAuthentication_) {
      cancelLoad();
      failWithError(makeError(HRInternalErrorWhileApplyingCredentialsType, hrtext::kNoAuthenticationObject));
      return;
    }
    authenticationScheme_ = requestAuthentication_->scheme();
  } else if (!waitingForOwner_) {
    // A new challenge after credentials went out: were they refused?
    requestAuthentication_->updateFromResponse(responseHeaders_);
  }
  // The realm is reset on every challenge and set only for schemes without an account domain, so
  // NTLM lookups always use an empty realm.
  authenticationRealm_.clear();
  if (!requestAuthentication_->requiresAccountDomain()) authenticationRealm_ = requestAuthentication_->realm();

  if (requestAuthentication_->isValid()) {
    cancelLoad();
    // Credentials already went out, so this challenge continues or repeats that exchange. NTLM
    // gives up once two attempts are counted: the first apply makes the count 1, the second makes
    // it 2, and the next challenge then fails.
    if (requestCredentials_ && requestAuthentication_->appliedCredentials()) {
      if (authenticationScheme_ == QLatin1String("NTLM") && authenticationRetryCount_ >= 2) {
        failWithError(makeError(HRAuthenticationErrorType, hrtext::kAuthenticationNeeded));
      } else if (applyCredentials(requestCredentials_)) {
        startRequest();
      } else {
        failWithError(makeError(HRInternalErrorWhileApplyingCredentialsType, hrtext::kFailedToApplyCredentials));
      }
      return;
    }
    // The scheme wants something other than a user and password.
    if (!requestAuthentication_->requiresUserNameAndPassword()) {
      // Nothing this request could answer with.
      failWithError(makeError(HRAuthenticationErrorType, hrtext::kAuthenticationNeeded));
      return;
    }
    // Serializes session, stored and owner lookups across requests. Cancellation is checked again
    // after waiting for this lock.
    std::lock_guard ask(delegateAuthenticationLock());
    if (error_ || cancelled_) return;
    if (useSessionPersistence_) {
      // A session record that fails to apply falls through to findCredentials instead of failing
      // the request.
      if (auto record = findSessionAuthenticationCredentials(); record && applyCredentials(record->credentials)) {
        startRequest();
        return;
      }
    }
    if (auto credentials = findCredentials()) {
      if (applyCredentials(credentials))
        startRequest();
      else
        failWithError(makeError(HRInternalErrorWhileApplyingCredentialsType, hrtext::kFailedToApplyCredentials));
      return;
    }
    // When no owner answers, the challenge ends as an authentication error.
    if (willAskDelegateForCredentials(false)) return;
    failWithError(makeError(HRAuthenticationErrorType, hrtext::kAuthenticationNeeded));
    return;
  }

  // The challenge is no longer valid. BadCredentials means the server refused what was sent. The
  // object is dropped so the next challenge builds a fresh one.
  const bool refused = requestAuthentication_->failure() == HttpAuthentication::Failure::BadCredentials;
  requestAuthentication_.reset();
  if (refused) {
    std::lock_guard ask(delegateAuthenticationLock());
    // Refused credentials leave the session and this request, so the owner, if asked, is expected
    // to supply new ones.
    removeAuthenticationCredentialsFromSessionStore(requestCredentials_);
    requestCredentials_.reset();
    if (error_ || cancelled_) return;
    cancelLoad();
    if (willAskDelegateForCredentials(false)) return;
  } else {
    cancelLoad();
  }
  // Reached for failures other than refused credentials, and when no owner answers after a
  // refusal.
  failWithError(makeError(HRAuthenticationErrorType, hrtext::kAuthenticationNeeded));
}

// Mirrors the server path with the proxy's object, credentials and counters. There is no check
// that a user and password are required, and failures use the proxy text, which names the proxy.
void HRHTTPRequest::attemptToApplyProxyCredentialsAndResume() {
  std::unique_lock lock(cancelledLock_);
  if (error_ || cancelled_) return;
  auto keep = self();

  if (!proxyAuthentication_) {
    proxyAuthentication_ = HttpAuthentication::fromResponse(responseHeaders_, true);
    if (!proxyAuthentication_) {
      cancelLoad();
      failWithError(makeError(HRInternalErrorWhileApplyingCredentialsType, hrtext::kNoAuthenticationObject));
      return;
    }
    proxyAuthenticationScheme_ = proxyAuthentication_->scheme();
  } else if (!waitingForOwner_) {
    proxyAuthentication_->updateFromResponse(responseHeaders_);
  }
  proxyAuthenticationRealm_.clear();
  if (!proxyAuthentication_->requiresAccountDomain()) proxyAuthenticationRealm_ = proxyAuthentication_->realm();

  if (proxyAuthentication_->isValid()) {
    cancelLoad();
    // The same two-attempt NTLM limit applies, counted by proxyAuthenticationRetryCount_.
    if (proxyCredentials_ && proxyAuthentication_->appliedCredentials()) {
      if (proxyAuthenticationScheme_ == QLatin1String("NTLM") && proxyAuthenticationRetryCount_ >= 2) {
        failWithError(makeError(HRAuthenticationErrorType, proxyPasswordFailureText(true)));
      } else if (applyProxyCredentials(proxyCredentials_)) {
        startRequest();
      } else {
        failWithError(makeError(HRInternalErrorWhileApplyingCredentialsType, hrtext::kFailedToApplyProxyCredentials));
      }
      return;
    }
    std::lock_guard ask(delegateAuthenticationLock());
    if (error_ || cancelled_) return;
    if (useSessionPersistence_) {
      if (auto record = findSessionProxyAuthenticationCredentials(); record && applyProxyCredentials(record->credentials)) {
        startRequest();
        return;
      }
    }
    if (auto credentials = findProxyCredentials()) {
      if (applyProxyCredentials(credentials))
        startRequest();
      else
        failWithError(makeError(HRInternalErrorWhileApplyingCredentialsType, hrtext::kFailedToApplyProxyCredentials));
      return;
    }
    if (willAskDelegateForCredentials(true)) return;
    failWithError(makeError(HRAuthenticationErrorType, proxyPasswordFailureText(false)));
    return;
  }

  // Refused proxy credentials fail with the refused wording; other invalid challenges fail with
  // the generic authentication text.
  const bool refused = proxyAuthentication_->failure() == HttpAuthentication::Failure::BadCredentials;
  proxyAuthentication_.reset();
  if (refused) {
    std::lock_guard ask(delegateAuthenticationLock());
    removeProxyAuthenticationCredentialsFromSessionStore(proxyCredentials_);
    proxyCredentials_.reset();
    if (error_ || cancelled_) return;
    cancelLoad();
    if (willAskDelegateForCredentials(true)) return;
    failWithError(makeError(HRAuthenticationErrorType, proxyPasswordFailureText(true)));
    return;
  }
  cancelLoad();
  failWithError(makeError(HRAuthenticationErrorType, hrtext::kAuthenticationNeeded));
}

}  // namespace tessaly
