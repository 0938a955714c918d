// The life of a request: start, the network thread, the message, the status
// timer, time-outs and retries, kept-alive connections, completion, failure,
// cancel and the calls to owners on the main thread.

#include "sharing/HRHTTPRequest.h"

#include "platform/Dispatch.h"
#include "platform/TemporaryDirectory.h"
#include "platform/http/HttpAuthentication.h"
#include "platform/http/HttpBodyBuffer.h"
#include "platform/http/HttpTransfer.h"
#include "platform/http/NetworkThread.h"
#include "platform/http/ProxyChoice.h"
#include "sharing/HRDataDecompressor.h"
#include "sharing/HRHTTPRequestPrivate.h"
#include "sharing/HRNetworkQueue.h"
#include "sharing/HROperationQueue.h"
#include "sharing/HRTextEncoding.h"
#include "sharing/SharingConstants.h"

#include <QFile>
#include <QUuid>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace tessaly {

namespace hrdetail {

// Creates the shared state on first call and never deletes it, so it outlives every request that
// may still touch it during shutdown. The function-local static makes the first creation safe when
// threads race to it.
Globals& globals() {
  static Globals* g = new Globals;
  return *g;
}

// Makes a new empty file with a random UUID name in the temporary directory and returns its path.
// On failure it returns an empty string and, when errorText is given, puts the reason there.
// Callers reopen the file by path, since the descriptor is closed at once.
QString createUniqueTemporaryFile(QString* errorText) {
  QString dir;
  try {
    // TemporaryDirectory may throw; the exception's text becomes the error and no file is made.
    dir = TemporaryDirectory();
  } catch (const std::exception& e) {
    if (errorText) *errorText = QString::fromLocal8Bit(e.what());
    return {};
  }
  for (int attempt = 0; attempt < 8; ++attempt) {
    const QString path = dir + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces);
    // O_CREAT with O_EXCL fails with EEXIST when the name is already taken, so an existing file is
    // never reused. O_NOFOLLOW refuses a symlink at that name, and mode 0600 leaves the file
    // readable only by its owner.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      return path;
    }
    // Any failure other than a name clash ends the search at once, with the system's message.
    if (errno != EEXIST) {
      if (errorText) *errorText = QString::fromLocal8Bit(strerror(errno));
      return {};
    }
  }
  // Eight clashes in a row also return an empty path, but errorText is left untouched.
  return {};
}

QString originOf(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  const int port = url.port(scheme == QLatin1String("https") ? 443 : 80);
  return QStringLiteral("%1://%2:%3").arg(scheme, url.host().toLower()).arg(port);
}

}  // namespace hrdetail

using hrdetail::globals;

// ---------------------------------------------------------------------------
// Making requests

HRHTTPRequest::HRHTTPRequest(const QUrl& url)
    : url_(url),
      timeOutSeconds_(defaultTimeOutSeconds()),
      didStartSelector_(&HRHTTPRequestDelegate::requestStarted),
      didReceiveResponseHeadersSelector_(&HRHTTPRequestDelegate::requestDidReceiveResponseHeaders),
      willRedirectSelector_(&HRRedirectDelegate::requestWillRedirectToURL),
      didFinishSelector_(&HRHTTPRequestDelegate::requestFinished),
      didFailSelector_(&HRHTTPRequestDelegate::requestFailed),
      didReceiveDataSelector_(&HRDataReceiveDelegate::requestDidReceiveData),
      blocks_(std::make_shared<Blocks>()),
      defaultResponseEncoding_(HRTextEncoding::kISOLatin1),
      downloadCache_(defaultCache()) {}

// Requests are always owned by a shared pointer, because self() and shared_from_this(), used when
// starting and reporting, depend on it.
HRHTTPRequest::Ptr HRHTTPRequest::requestWithURL(const QUrl& url) { return Ptr(new HRHTTPRequest(url)); }

// Same as the plain factory, but sets the cache and its policy before the request is returned.
HRHTTPRequest::Ptr HRHTTPRequest::requestWithURL(const QUrl& url, const std::shared_ptr<HRCacheDelegate>& cache,
                                                 int cachePolicy) {
  Ptr r(new HRHTTPRequest(url));
  r->setDownloadCache(cache);
  r->setCachePolicy(cachePolicy);
  return r;
}

// Tears down in order. It removes the timer so no status check runs on a dying object, stops proxy
// lookup and transfer, and closes download files and the body write stream before deleting them.
// The body file is deleted only if this request created it. An unfinished download's temporary
// file stays when resuming is allowed.
HRHTTPRequest::~HRHTTPRequest() {
  // Going away cancels the load, which deletes the temporary files made.
  if (statusTimer_) NetworkThread::shared().removeTimer(statusTimer_);
  if (proxyChoice_) proxyChoice_->cancel();
  if (transfer_) transfer_->cancel();
  closeDownloadFiles();
  postBodyWriteStream_.reset();
  if (didCreateTemporaryPostDataFile_ && !postBodyFilePath_.isEmpty()) QFile::remove(postBodyFilePath_);
  if (!compressedPostBodyFilePath_.isEmpty()) QFile::remove(compressedPostBodyFilePath_);
  if (!complete_ && !allowResumeForFileDownloads_ && !temporaryFileDownloadPath_.isEmpty())
    QFile::remove(temporaryFileDownloadPath_);
  if (!temporaryUncompressedDataDownloadPath_.isEmpty()) QFile::remove(temporaryUncompressedDataDownloadPath_);
  if (connectionInfo_) {
    std::lock_guard lock(globals().connectionsLock);
    // The record may already serve another request; it is released only if it still carries this
    // request's ID.
    if (connectionInfo_->request == requestID_) connectionInfo_->request = 0;
  }
}

// The copy gets this request's URL and settings but none of its response state, and it is not
// started.
HRHTTPRequest::Ptr HRHTTPRequest::copy() const {
  Ptr other(new HRHTTPRequest(url()));
  copySettingsTo(*other);
  return other;
}

// Builds a HEAD request that shares this request's cookies, credentials, proxy, TLS and connection
// settings. hasMainRequest_ keeps it from building a body or reporting on its own, and its
// failures are passed to this request. The body and owners are not copied.
HRHTTPRequest::Ptr HRHTTPRequest::HEADRequest() {
  std::lock_guard lock(cancelledLock_);
  Ptr head(new HRHTTPRequest(url_));
  head->requestMethod_ = QStringLiteral("HEAD");
  // mainRequest_ is weak (it is read with lock()), so the HEAD request does not keep this request
  // alive.
  head->mainRequest_ = self();
  head->hasMainRequest_ = true;
  head->requestCookies_ = requestCookies_;
  head->useCookiePersistence_ = useCookiePersistence_;
  head->username_ = username_;
  head->password_ = password_;
  head->domain_ = domain_;
  head->proxyUsername_ = proxyUsername_;
  head->proxyPassword_ = proxyPassword_;
  head->proxyDomain_ = proxyDomain_;
  head->proxyHost_ = proxyHost_;
  head->settingsProxy_ = settingsProxy_;
  head->proxyPort_ = proxyPort_;
  head->proxyType_ = proxyType_;
  head->PACurl_ = PACurl_;
  head->useKeychainPersistence_ = useKeychainPersistence_;
  head->useSessionPersistence_ = useSessionPersistence_;
  head->shouldPresentCredentialsBeforeChallenge_ = shouldPresentCredentialsBeforeChallenge_;
  head->allowCompressedResponse_ = allowCompressedResponse_;
  head->timeOutSeconds_ = timeOutSeconds_;
  head->validatesSecureCertificate_ = validatesSecureCertificate_;
  head->clientCertificatePath_ = clientCertificatePath_;
  head->clientKeyPath_ = clientKeyPath_;
  head->shouldAttemptPersistentConnection_ = shouldAttemptPersistentConnection_;
  head->persistentConnectionTimeoutSeconds_ = persistentConnectionTimeoutSeconds_;
  head->useHTTPVersionOne_ = useHTTPVersionOne_;
  return head;
}

// Copies settings under this request's lock, including the built body and its length. The copy
// therefore can be sent without building the body again, since haveBuiltPostBody_ comes along.
// Blocks, queue, the headers, data and redirect selectors and all response state are not copied;
// the copy keeps its own.
void HRHTTPRequest::copySettingsTo(HRHTTPRequest& o) const {
  std::lock_guard lock(cancelledLock_);
  o.delegate_ = delegate_;
  o.requestMethod_ = requestMethod_;
  o.postBody_ = postBody_;
  o.shouldStreamPostDataFromDisk_ = shouldStreamPostDataFromDisk_;
  o.postBodyFilePath_ = postBodyFilePath_;
  o.bodySegments_ = bodySegments_;
  o.postBodyFileLength_ = postBodyFileLength_;
  o.postLength_ = postLength_;
  o.haveBuiltPostBody_ = haveBuiltPostBody_;
  o.requestHeaders_ = requestHeaders_;
  o.requestCookies_ = requestCookies_;
  o.useCookiePersistence_ = useCookiePersistence_;
  o.useKeychainPersistence_ = useKeychainPersistence_;
  o.useSessionPersistence_ = useSessionPersistence_;
  o.allowCompressedResponse_ = allowCompressedResponse_;
  o.downloadDestinationPath_ = downloadDestinationPath_;
  o.temporaryFileDownloadPath_ = temporaryFileDownloadPath_;
  o.username_ = username_;
  o.password_ = password_;
  o.domain_ = domain_;
  o.proxyUsername_ = proxyUsername_;
  o.proxyPassword_ = proxyPassword_;
  o.proxyDomain_ = proxyDomain_;
  o.proxyHost_ = proxyHost_;
  o.settingsProxy_ = settingsProxy_;
  o.proxyPort_ = proxyPort_;
  o.proxyType_ = proxyType_;
  o.uploadProgressDelegate_ = uploadProgressDelegate_;
  o.downloadProgressDelegate_ = downloadProgressDelegate_;
  o.shouldPresentAuthenticationDialog_ = shouldPresentAuthenticationDialog_;
  o.shouldPresentProxyAuthenticationDialog_ = shouldPresentProxyAuthenticationDialog_;
  o.didStartSelector_ = didStartSelector_;
  o.didFinishSelector_ = didFinishSelector_;
  o.didFailSelector_ = didFailSelector_;
  o.timeOutSeconds_ = timeOutSeconds_;
  o.shouldResetUploadProgress_ = shouldResetUploadProgress_;
  o.shouldResetDownloadProgress_ = shouldResetDownloadProgress_;
  o.showAccurateProgress_ = showAccurateProgress_;
  o.defaultResponseEncoding_ = defaultResponseEncoding_;
  o.allowResumeForFileDownloads_ = allowResumeForFileDownloads_;
  o.userInfo_ = userInfo_;
  o.tag_ = tag_;
  o.useHTTPVersionOne_ = useHTTPVersionOne_;
  o.shouldRedirect_ = shouldRedirect_;
  o.validatesSecureCertificate_ = validatesSecureCertificate_;
  o.clientCertificatePath_ = clientCertificatePath_;
  o.clientKeyPath_ = clientKeyPath_;
  o.PACurl_ = PACurl_;
  o.shouldPresentCredentialsBeforeChallenge_ = shouldPresentCredentialsBeforeChallenge_;
  o.numberOfTimesToRetryOnTimeout_ = numberOfTimesToRetryOnTimeout_;
  o.shouldUseRFC2616RedirectBehaviour_ = shouldUseRFC2616RedirectBehaviour_;
  o.shouldAttemptPersistentConnection_ = shouldAttemptPersistentConnection_;
  o.persistentConnectionTimeoutSeconds_ = persistentConnectionTimeoutSeconds_;
  o.authenticationScheme_ = authenticationScheme_;
  o.shouldCompressRequestBody_ = shouldCompressRequestBody_;
  o.maxResponseDataSize_ = maxResponseDataSize_;
  // A temporary body file stays the property of the request that made it.
  o.didCreateTemporaryPostDataFile_ = false;
  // Without this, the copy's cached delegate answers would still describe the delegate it had
  // before, not the one just copied.
  o.updateDelegateAnswers();
}

// Every error made here is in NetworkRequestErrorDomain; underlying may be null.
ErrorPtr HRHTTPRequest::makeError(int code, const QString& text, const ErrorPtr& underlying) {
  return Error::make(NetworkRequestErrorDomain, code, text, underlying);
}

// ---------------------------------------------------------------------------
// Accessors guarded by the request's lock

QUrl HRHTTPRequest::url() const {
  // Read under the lock because setURL and redirects change url_ under the same lock.
  std::lock_guard lock(cancelledLock_);
  return url_;
}

// Setting the same URL keeps everything. A new URL drops the built message, both authentication
// states (tied to the old address) and any pending redirect target, so the next start rebuilds
// them.
void HRHTTPRequest::setURL(const QUrl& url) {
  std::lock_guard lock(cancelledLock_);
  if (url == url_) return;
  url_ = url;
  haveMessage_ = false;
  requestAuthentication_.reset();
  proxyAuthentication_.reset();
  redirectURL_ = QUrl();
}

QString HRHTTPRequest::requestMethod() const {
  std::lock_guard lock(cancelledLock_);
  return requestMethod_;
}

// This only ever turns persistent connections off. For example, switching a POST back to GET
// leaves them off, and a GET with a body already set turns them off too.
void HRHTTPRequest::setRequestMethod(const QString& method) {
  std::lock_guard lock(cancelledLock_);
  requestMethod_ = method;
  // Kept-alive connections are for requests that can safely be sent again.
  if ((method == QLatin1String("POST") || method == QLatin1String("PUT")) || !postBody_.isEmpty() ||
      !postBodyFilePath_.isEmpty())
    shouldAttemptPersistentConnection_ = false;
}

QObject* HRHTTPRequest::delegate() const {
  std::lock_guard lock(cancelledLock_);
  return delegate_;
}

// The cached answers must follow the delegate, or checks such as the in-memory size limit would
// test the old one.
void HRHTTPRequest::setDelegate(QObject* delegate) {
  std::lock_guard lock(cancelledLock_);
  delegate_ = delegate;
  updateDelegateAnswers();
}

void HRHTTPRequest::setWillRedirectSelector(HRRedirectSelector s) {
  std::lock_guard lock(cancelledLock_);
  willRedirectSelector_ = std::move(s);
  updateDelegateAnswers();
}

void HRHTTPRequest::setDidReceiveDataSelector(HRDataSelector s) {
  std::lock_guard lock(cancelledLock_);
  didReceiveDataSelector_ = std::move(s);
  updateDelegateAnswers();
}

// Caches which optional calls the delegate takes. The redirect and data flags come from the
// selectors; the two authentication flags come from whether the delegate implements those
// interfaces. A null delegate answers no to all four.
void HRHTTPRequest::updateDelegateAnswers() {
  QObject* d = delegate_;
  delegateAnswersWillRedirect_ = willRedirectSelector_.respondsTo(d);
  delegateAnswersData_ = didReceiveDataSelector_.respondsTo(d);
  delegateAnswersAuthentication_ = dynamic_cast<HRAuthenticationDelegate*>(d) != nullptr;
  delegateAnswersProxyAuthentication_ = dynamic_cast<HRProxyAuthenticationDelegate*>(d) != nullptr;
}

// The queue is held weakly; this returns null once the queue is gone.
std::shared_ptr<HRNetworkQueue> HRHTTPRequest::queue() const {
  std::lock_guard lock(cancelledLock_);
  return queue_.lock();
}

void HRHTTPRequest::setQueue(const std::shared_ptr<HRNetworkQueue>& queue) {
  std::lock_guard lock(cancelledLock_);
  queue_ = queue;
}

// Each generated setter replaces one field of the shared Blocks under the lock. Reports read the
// blocks on the main thread when they run, so a block set before delivery is the one called.
#define HR_BLOCK_SETTER(setter, field, type) \
  void HRHTTPRequest::setter(type b) {       \
    std::lock_guard lock(cancelledLock_);    \
    blocks_->field = std::move(b);           \
  }
HR_BLOCK_SETTER(setStartedBlock, started, BasicBlock)
HR_BLOCK_SETTER(setHeadersReceivedBlock, headersReceived, HeadersBlock)
HR_BLOCK_SETTER(setCompletionBlock, completion, BasicBlock)
HR_BLOCK_SETTER(setFailedBlock, failure, BasicBlock)
HR_BLOCK_SETTER(setBytesReceivedBlock, bytesReceived, ProgressBlock)
HR_BLOCK_SETTER(setBytesSentBlock, bytesSent, ProgressBlock)
HR_BLOCK_SETTER(setDownloadSizeIncrementedBlock, downloadSizeIncremented, SizeBlock)
HR_BLOCK_SETTER(setUploadSizeIncrementedBlock, uploadSizeIncremented, SizeBlock)
HR_BLOCK_SETTER(setDataReceivedBlock, dataReceived, DataBlock)
HR_BLOCK_SETTER(setAuthenticationNeededBlock, authenticationNeeded, BasicBlock)
HR_BLOCK_SETTER(setProxyAuthenticationNeededBlock, proxyAuthenticationNeeded, BasicBlock)
HR_BLOCK_SETTER(setRequestRedirectedBlock, redirected, BasicBlock)
#undef HR_BLOCK_SETTER

bool HRHTTPRequest::isCancelled() const {
  std::lock_guard lock(cancelledLock_);
  return cancelled_;
}

// These two read atomics without the lock.
bool HRHTTPRequest::isExecuting() const { return inProgress_; }
bool HRHTTPRequest::isFinished() const { return finished_; }

ErrorPtr HRHTTPRequest::error() const {
  std::lock_guard lock(cancelledLock_);
  return error_;
}

// The record is shared between requests, so it is read under connectionsLock; 0 means no
// connection record.
int HRHTTPRequest::connectionID() const {
  std::lock_guard lock(globals().connectionsLock);
  return connectionInfo_ ? connectionInfo_->id : 0;
}

// ---------------------------------------------------------------------------
// Process-wide

std::shared_ptr<HROperationQueue> HRHTTPRequest::sharedQueue() {
  // One queue for the whole process, made on first use; startAsynchronous adds requests to it.
  static std::shared_ptr<HROperationQueue> queue = HROperationQueue::create(4);
  return queue;
}

// The constructor reads this, so a change affects only requests made afterwards.
double HRHTTPRequest::defaultTimeOutSeconds() {
  std::lock_guard lock(globals().connectionsLock);
  return globals().defaultTimeOutSeconds;
}

void HRHTTPRequest::setDefaultTimeOutSeconds(double seconds) {
  std::lock_guard lock(globals().connectionsLock);
  globals().defaultTimeOutSeconds = seconds;
}

// runningRequestCount goes up when a stream is scheduled and down when it is unscheduled or
// destroyed. This is true while any request's transfer is running.
bool HRHTTPRequest::isNetworkInUse() {
  std::lock_guard lock(globals().connectionsLock);
  return globals().runningRequestCount > 0;
}

void HRHTTPRequest::setShouldUpdateNetworkActivityIndicator(bool on) {
  std::lock_guard lock(globals().connectionsLock);
  globals().shouldUpdateNetworkActivityIndicator = on;
}

// Drops only idle records (request 0) whose expiry is set and has passed. A record that is in use,
// or was never given an expiry, stays.
void HRHTTPRequest::expirePersistentConnections() {
  std::lock_guard lock(globals().connectionsLock);
  const QDateTime now = QDateTime::currentDateTimeUtc();
  globals().persistentConnectionsPool.removeIf(
      [&](const std::shared_ptr<ConnectionRecord>& r) { return r->request == 0 && r->expires.isValid() && r->expires < now; });
}

// ---------------------------------------------------------------------------
// Starting

void HRHTTPRequest::start() {
  // Marks the request as in progress at once, then runs main on the network thread. keepAlive_
  // holds the request there until markAsFinished lets it go, so it lives even when the caller
  // drops it.
  inProgress_ = true;
  NetworkThread::shared().post([self = self()] {
    self->keepAlive_ = self;
    self->main();
  });
}

// shared_from_this requires the request to be owned by a shared pointer already.
void HRHTTPRequest::startAsynchronous() { sharedQueue()->addOperation(shared_from_this()); }

// Blocks the caller until the request finishes. A cancelled or complete request returns at once
// without running.
void HRHTTPRequest::startSynchronous() {
  if (NetworkThread::shared().isCurrent()) {
    // Waiting here would stop the thread the request needs.
    failWithError(makeError(HRUnableToCreateRequestErrorType, hrtext::kUnableToCreateRequest));
    return;
  }
  isSynchronous_ = true;
  inProgress_ = true;
  bool run = false;
  {
    std::lock_guard lock(cancelledLock_);
    run = !cancelled_ && !complete_;
  }
  if (run) {
    NetworkThread::shared().post([self = self()] {
      self->keepAlive_ = self;
      self->main();
    });
    std::unique_lock lock(syncMutex_);
    // markAsFinished sets finished_ under syncMutex_ and then notifies. The predicate covers a
    // finish that comes before this wait and any spurious wake.
    syncDone_.wait(lock, [this] { return finished_.load(); });
  }
  inProgress_ = false;
}

// Runs on the network thread. It validates the URL, builds the body (not for a HEAD helper) and
// the headers, tries the cache, then authorization and proxies, and only then connects. Each
// failing step reports through failWithError and stops.
void HRHTTPRequest::main() {
  std::unique_lock lock(cancelledLock_);
  auto keep = self();
  try {
    // A request that failed before it started (a form with a missing file, say) ends here without
    // connecting. It gives no second report, since failWithError is not called again.
    if (error_) {
      complete_ = true;
      markAsFinished();
      return;
    }
    complete_ = false;
    didUseCachedResponse_ = false;
    const QString scheme = url_.scheme().toLower();
    if (url_.isEmpty() || !url_.isValid()) {
      failWithError(makeError(HRUnableToCreateRequestErrorType, hrtext::kUnableToCreateRequest));
      return;
    }
    if (!hasMainRequest_) {
      buildPostBody();
      // buildPostBody reports its own failure through error_.
      if (error_) return;
    }
    // Only GET requests use the cache.
    if (requestMethod_ != QLatin1String("GET")) downloadCache_.reset();

    // The message: only http and https are spoken, and only to a host.
    haveMessage_ = false;
    messageHeaders_.clear();
    messageProxyHeaders_.clear();
    if ((scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url_.host().isEmpty()) {
      failWithError(makeError(HRUnableToCreateRequestErrorType, hrtext::kUnableToCreateRequest));
      return;
    }
    haveMessage_ = true;

    if (auto main = mainRequest_.lock()) main->buildRequestHeaders();
    buildRequestHeaders();
    if (error_) return;

    // When this returns true the request goes no further here.
    if (answerFromCacheIfPossible()) return;
    applyAuthorizationHeader();
    // The caller's own headers are copied into the message after the built ones.
    for (const auto& [name, value] : requestHeaders_.fields()) messageHeaders_.set(name, value);
    // When configureProxies returns false, the request does not connect here.
    if (!configureProxies()) return;
    startRequest();
  } catch (const std::exception& e) {
    // Anything thrown while building ends the request with the exception's text.
    const QString reason = QString::fromLocal8Bit(e.what());
    // The exception's text becomes both the failure reason and the underlying error, with the code
    // HRUnhandledExceptionError.
    QVariantMap info;
    info.insert(kLocalizedDescriptionKey, QStringLiteral("std::exception"));
    info.insert(kLocalizedFailureReasonKey, reason);
    auto underlying = Error::make(NetworkRequestErrorDomain, HRUnhandledExceptionError, reason);
    failWithError(std::make_shared<const Error>(NetworkRequestErrorDomain, HRUnhandledExceptionError, info, underlying));
  }
}

// Runs for each attempt, including time-out retries and the retry on a new connection, so
// per-attempt counters are reset here. originalURL_ and credentialsOrigin_ are set only before any
// redirect, so they keep describing the first URL.
void HRHTTPRequest::startRequest() {
  std::unique_lock lock(cancelledLock_);
  if (cancelled_) return;
  auto keep = self();

  reportStarted();
  downloadComplete_ = false;
  complete_ = false;
  totalBytesRead_ = 0;
  lastBytesRead_ = 0;
  if (redirectCount_ == 0) {
    originalURL_ = url_;
    credentialsOrigin_ = hrdetail::originOf(url_);
  }
  // Upload progress already reported for an earlier attempt is taken back before the body is sent
  // again.
  if (lastBytesSent_ > 0) removeUploadProgressSoFar();
  lastBytesSent_ = 0;
  totalBytesSent_ = 0;
  contentLength_ = 0;
  responseHeaders_.clear();
  haveReadResponseHeaders_ = false;
  // A response kept in memory starts over. One going to a file keeps what is on disk, so a Range
  // retry can continue it.
  if (downloadDestinationPath_.isEmpty()) rawResponseData_.clear();
  readStreamIsScheduled_ = false;

  HttpTransferRequest t;
  t.method = requestMethod_.toLatin1();
  t.url = url_;
  t.headers = messageHeaders_;
  t.proxyHeaders = messageProxyHeaders_;
  t.useHttp10 = useHTTPVersionOne_;
  t.validatesCertificate = validatesSecureCertificate_;
  t.clientCertificatePath = clientCertificatePath_;
  t.clientKeyPath = clientKeyPath_;

  // makeBodySource gives null when there is no body to send.
  t.body = makeBodySource();
  // A body announced but not at hand (its file gone, say) fails: it never
  // goes out empty.
  if (!t.body && (postLength_ > 0 || (shouldStreamPostDataFromDisk_ && !postBodyFilePath_.isEmpty() &&
                                      QFile::exists(postBodyFilePath_)))) {
    failWithError(makeError(HRInternalErrorWhileBuildingRequestType, hrtext::kUnableToCreateReadStream));
    return;
  }

  // A proxy is used only with both a host and a positive port. "SOCKS4" in any case maps to
  // SOCKS4, any other type starting with "SOCKS" to SOCKS5, and anything else, empty included, to
  // an HTTP proxy.
  if (!proxyHost_.isEmpty() && proxyPort_ > 0) {
    const QString type = proxyType_.toUpper();
    t.proxy.type = type == QLatin1String("SOCKS4")          ? HttpProxy::Type::Socks4
                   : type.startsWith(QLatin1String("SOCKS")) ? HttpProxy::Type::Socks5
                                                              : HttpProxy::Type::Http;
    t.proxy.host = proxyHost_;
    t.proxy.port = static_cast<quint16>(proxyPort_);
  }
  // The second argument says whether the authentication is for the proxy.
  if (requestAuthentication_) requestAuthentication_->applyToTransfer(t, false);
  if (proxyAuthentication_) proxyAuthentication_->applyToTransfer(t, true);

  // Stale records are pruned first, so the search below cannot pick one.
  expirePersistentConnections();
  {
    std::lock_guard connections(globals().connectionsLock);
    auto& pool = globals().persistentConnectionsPool;
    const QString host = url_.host().toLower();
    const QString scheme = url_.scheme().toLower();
    const int port = url_.port(0);
    if (host.isEmpty() || scheme.isEmpty()) {
      connectionInfo_.reset();
      shouldAttemptPersistentConnection_ = false;
    }
    if (shouldAttemptPersistentConnection_) {
      auto matches = [&](const ConnectionRecord& r) { return r.host == host && r.scheme == scheme && r.port == port; };
      const QDateTime now = QDateTime::currentDateTimeUtc();
      // The record from an earlier attempt is kept only if it still matches, has not expired and
      // is idle. An expired one is also removed from the pool.
      if (connectionInfo_) {
        const bool expired = connectionInfo_->expires.isValid() && connectionInfo_->expires < now;
        if (expired) pool.removeAll(connectionInfo_);
        if (!matches(*connectionInfo_) || expired || connectionInfo_->request != 0) connectionInfo_.reset();
      }
      bool reuse = false;
      if (!connectionInfo_) {
        // There is no break, so the last idle match in the pool wins. With pool [A, B], both idle
        // and matching, B is chosen.
        for (const auto& r : pool)
          if (r->request == 0 && matches(*r)) connectionInfo_ = r;
      }
      reuse = connectionInfo_ != nullptr;
      if (!connectionInfo_) {
        // A new record gets the next connection number and goes into the pool at once, marked busy
        // below.
        connectionInfo_ = std::make_shared<ConnectionRecord>();
        connectionInfo_->id = ++globals().nextConnectionNumberToCreate;
        connectionInfo_->host = host;
        connectionInfo_->port = port;
        connectionInfo_->scheme = scheme;
        pool.append(connectionInfo_);
      }
      // requestID_ is assigned once per request; storing it in the record marks the record as busy
      // with this request.
      if (!requestID_) requestID_ = ++globals().nextRequestID;
      connectionInfo_->request = requestID_;
      // The transfer may reuse an open connection only when an existing record was found.
      t.freshConnection = !reuse;
      t.maxConnectionIdleSeconds = static_cast<int>(persistentConnectionTimeoutSeconds_);
    } else {
      connectionInfo_.reset();
      t.freshConnection = true;
      t.closeConnectionAfter = true;
    }
  }

  // The transfer reports on the network thread; an attempt's reports are
  // ignored once a newer attempt has started.
  const quint64 attempt = ++attempt_;
  std::weak_ptr<HRHTTPRequest> weak = keep;
  HttpTransferCallbacks cb;
  cb.onResponse = [weak, attempt](const HttpResponseHead& head) {
    if (auto s = weak.lock(); s && s->attempt_ == attempt) s->handleResponseHead(head);
  };
  cb.onData = [weak, attempt](const QByteArray& bytes) {
    if (auto s = weak.lock(); s && s->attempt_ == attempt) s->handleBytesAvailable(bytes);
  };
  cb.onFinished = [weak, attempt](const HttpTransferResult& result) {
    auto s = weak.lock();
    if (!s || s->attempt_ != attempt) return;
    if (result.ok())
      s->handleStreamComplete();
    else
      s->handleStreamError(result);
    // Redirects and challenges are acted on only after the end has been handled and its lock
    // released.
    s->afterNetworkEvent();
  };
  transfer_ = HttpTransfer::start(std::move(t), std::move(cb));
  scheduleReadStream();

  // Progress is set up only for a main request; a HEAD helper's bytes are not shown. Without
  // accurate progress, the upload counts as one unit.
  if (!hasMainRequest_) {
    if (shouldResetUploadProgress_) {
      incrementUploadSizeBy(showAccurateProgress_ ? static_cast<long long>(postLength_) : 1);
      setUploadIndicator(0, 1);
    }
    if (shouldResetDownloadProgress_ && partialDownloadSize_ == 0) setDownloadIndicator(0, 1);
  }
  lastActivityTime_ = QDateTime::currentDateTimeUtc();
  progressWatch_ = HttpProgressWatch(timeOutSeconds_, minimumBytesPerSecond());
  // A retry calls this method again; stopping the old timer first keeps only one timer running.
  stopStatusTimer();
  // Every 0.25 seconds, repeating. The timer stops itself once the request is no longer in
  // progress, and does nothing once the request is gone.
  statusTimer_ = NetworkThread::shared().addTimer(0.25, true, [weak] {
    if (auto s = weak.lock()) {
      s->checkRequestStatus();
      if (!s->inProgress_) s->stopStatusTimer();
    }
  });
}

void HRHTTPRequest::stopStatusTimer() {
  if (statusTimer_) {
    NetworkThread::shared().removeTimer(statusTimer_);
    statusTimer_ = 0;
  }
}

// ---------------------------------------------------------------------------
// Stream scheduling

void HRHTTPRequest::scheduleReadStream() {
  // Scheduling twice is ignored, so runningRequestCount goes up once per scheduled stream.
  if (!transfer_ || readStreamIsScheduled_) return;
  {
    std::lock_guard lock(globals().connectionsLock);
    ++globals().runningRequestCount;
  }
  lastActivityTime_ = QDateTime::currentDateTimeUtc();
  // Time spent held still (throttled, waiting) does not count.
  progressWatch_.restart(transfer_->bytesSent() + transfer_->bytesReceived());
  transfer_->setPaused(false);
  readStreamIsScheduled_ = true;
}

// The decrement pairs with the increment in scheduleReadStream, but only if the stream was
// scheduled.
void HRHTTPRequest::unscheduleReadStream() {
  if (!transfer_ || !readStreamIsScheduled_) return;
  {
    std::lock_guard lock(globals().connectionsLock);
    --globals().runningRequestCount;
  }
  transfer_->setPaused(true);
  readStreamIsScheduled_ = false;
}

// Undoes the running count if the stream was still scheduled, then cancels the transfer and lets
// it go.
void HRHTTPRequest::destroyReadStream() {
  if (!transfer_) return;
  if (readStreamIsScheduled_) {
    std::lock_guard lock(globals().connectionsLock);
    --globals().runningRequestCount;
    readStreamIsScheduled_ = false;
  }
  transfer_->cancel();
  transfer_.reset();
}

// ---------------------------------------------------------------------------
// Status timer and time-outs

void HRHTTPRequest::checkRequestStatus() {
  // Called by the status timer and after stream errors. While not timed out, it throttles and
  // updates progress. On a time-out it retries if retries are left, or else fails the request.
  std::unique_lock lock(cancelledLock_);
  if (cancelled_ || complete_) return;
  auto keep = self();
  performThrottling();
  if (!shouldTimeOut()) {
    if (transfer_) {
      // Upload totals are tracked only for requests with a body. For example, going from 1000 to
      // 4096 bytes sent counts 3096 bytes of bandwidth and refreshes the activity time.
      if (postLength_ > 0) {
        lastBytesSent_ = totalBytesSent_;
        const auto sent = static_cast<unsigned long long>(transfer_->bytesSent());
        if (sent > totalBytesSent_) {
          lastActivityTime_ = QDateTime::currentDateTimeUtc();
          incrementBandwidthUsedInLastSecond(static_cast<unsigned long>(sent - totalBytesSent_));
        }
        totalBytesSent_ = sent;
      }
      updateProgressIndicators();
    }
    return;
  }
  // With retries left, the request starts again. A file download with 5000 bytes already saved
  // asks for "Range: bytes=5000-" so it continues rather than starting over.
  if (numberOfTimesToRetryOnTimeout_ > retryCount_) {
    updatePartialDownloadSize();
    if (partialDownloadSize_ > 0)
      messageHeaders_.set(QStringLiteral("Range"), QStringLiteral("bytes=%1-").arg(partialDownloadSize_));
    ++retryCount_;
    unscheduleReadStream();
    retrying_ = true;
    destroyReadStream();
    closeDownloadFiles();
    retrying_ = false;
    startRequest();
    return;
  }
  // Out of retries: the time-out failure is reported first, then the transfer is torn down.
  failWithError(makeError(HRRequestTimedOutErrorType, hrtext::kTimedOut));
  cancelLoad();
  complete_ = true;
}

// There is no time-out without a running, scheduled transfer, before any activity, or when
// timeOutSeconds_ is 0 or less. A transfer that progress tracking finds too slow times out at
// once.
bool HRHTTPRequest::shouldTimeOut() {
  if (!transfer_ || !readStreamIsScheduled_ || !lastActivityTime_.isValid() || timeOutSeconds_ <= 0) return false;
  // Bytes that only trickle are no activity worth the name.
  progressWatch_.note(transfer_->bytesSent() + transfer_->bytesReceived());
  if (progressWatch_.isTooSlow()) return true;
  const double s = lastActivityTime_.msecsTo(QDateTime::currentDateTimeUtc()) / 1000.0;
  if (s <= timeOutSeconds_) return false;
  // With a 10-second time-out, a request without a body times out after 10 seconds idle. So does
  // one that has sent more than its upload buffer. One whose first buffer has not left yet waits
  // until 15 seconds.
  if (postLength_ == 0 || (uploadBufferSize_ > 0 && totalBytesSent_ > uploadBufferSize_)) return true;
  // A body whose first buffer has not left yet gets half as long again.
  return s > 1.5 * timeOutSeconds_;
}

// ---------------------------------------------------------------------------
// Stream events

void HRHTTPRequest::handleResponseHead(const HttpResponseHead& head) {
  // Handles each response head of an attempt and enforces the in-memory size limit before any body
  // arrives.
  std::unique_lock lock(cancelledLock_);
  if (complete_ || cancelled_) return;
  auto keep = self();
  if (haveReadResponseHeaders_) {
    // A later head (an authentication round inside the transfer) replaces
    // the earlier one, and its body starts again.
    if (downloadDestinationPath_.isEmpty()) rawResponseData_.clear();
    totalBytesRead_ = 0;
  }
  readResponseHeaders(head);
  // An answer announced larger than memory may hold fails now.
  const bool toMemory = downloadDestinationPath_.isEmpty() && !delegateAnswersData_ && !blocks_->dataReceived;
  if (toMemory && maxResponseDataSize_ > 0 && !needsRedirect_ && authenticationNeeded_ == 0 &&
      requestMethod_ != QLatin1String("HEAD")) {
    bool known = false;
    // A missing or unreadable Content-Length leaves known false, so no check is made. With a limit
    // of 1048576 and "Content-Length: 2097152", the request fails now.
    const qint64 announced = responseHeaders_.value(QStringLiteral("Content-Length")).trimmed().toLongLong(&known);
    if (known && announced > maxResponseDataSize_) {
      // cancelLoad runs while complete_ is still false, so the partial in-memory data is cleared.
      // failWithError would set complete_ first.
      cancelLoad();
      failWithError(responseTooLargeError());
      return;
    }
    // A body kept as it is sent takes its announced room at once and never
    // moves (one inflated as it comes has no known length).
    if (known && !(isResponseCompressed() && !shouldWaitToInflateCompressedResponses_))
      reserveAnnouncedBody(rawResponseData_, announced, maxResponseDataSize_);
  }
  performThrottling();
}

// The transfer ended normally. This settles progress, checks the compressed body, finishes the
// download file, stores the response in the cache and releases the connection. It reports success
// or failure only when no redirect, challenge or cached answer takes over.
void HRHTTPRequest::handleStreamComplete() {
  std::unique_lock lock(cancelledLock_);
  if (complete_ || cancelled_) return;
  auto keep = self();
  if (!haveReadResponseHeaders_) {
    // An end without an answer is a lost connection, never a success.
    HttpTransferResult lost;
    lost.failure = HttpTransferResult::Failure::ConnectionLost;
    lost.message = QStringLiteral("The connection ended without an answer");
    handleStreamError(lost);
    return;
  }
  // No time-out may fire once the transfer has ended.
  stopStatusTimer();
  downloadComplete_ = true;
  {
    std::lock_guard progress(globals().progressLock);
    if (transfer_) {
      const auto sent = static_cast<unsigned long long>(transfer_->bytesSent());
      if (postLength_ > 0) {
        lastBytesSent_ = totalBytesSent_;
        totalBytesSent_ = sent;
      }
    }
    complete_ = true;
    // With no Content-Length, the bytes actually read stand in for it in the final progress.
    if (contentLength_ == 0) contentLength_ = totalBytesRead_;
    updateProgressIndicators();
  }
  if (redirectRefused_) {
    failWithError(makeError(HRUnableToCreateRequestErrorType, hrtext::kUnableToCreateRequest));
    return;
  }
  // A compressed body that is corrupt, cut short or too large fails here.
  ErrorPtr fileError = checkCompressedBody();
  if (dataDecompressor_) dataDecompressor_.reset();
  // The body goes out again after a redirect or a challenge: its temporary
  // files stay until then.
  if (authenticationNeeded_ == 0 && !needsRedirect_) {
    removeTemporaryUploadFile();
    removeTemporaryCompressedUploadFile();
  }
  // A bad body discards every download file. Otherwise finishDownloadFile may still set fileError.
  if (fileError) {
    closeDownloadFiles();
    removeTemporaryDownloadFile();
    removeTemporaryUncompressedDownloadFile();
  } else {
    finishDownloadFile(&fileError);
  }
  // Only a fresh answer that succeeded is cached; downloadCache_ is already null for anything but
  // GET.
  if (downloadCache_ && !didUseCachedResponse_ && !fileError) storeInCache();

  {
    // The record becomes idle and stays reusable until the persistent time-out passes; with 60
    // seconds, that is one minute from now. A connection that cannot be reused is dropped from the
    // pool at once.
    std::lock_guard connections(globals().connectionsLock);
    if (connectionInfo_) {
      connectionInfo_->request = 0;
      connectionInfo_->expires = QDateTime::currentDateTimeUtc().addMSecs(
          static_cast<qint64>(persistentConnectionTimeoutSeconds_ * 1000));
      if (!connectionCanBeReused_) {
        globals().persistentConnectionsPool.removeAll(connectionInfo_);
        connectionInfo_.reset();
      }
    }
  }
  if (authenticationNeeded_ == 0) destroyReadStream();
  // Redirects and challenges go on in afterNetworkEvent, and a cached answer is not reported here.
  if (!needsRedirect_ && authenticationNeeded_ == 0 && !didUseCachedResponse_) {
    if (fileError)
      failWithError(fileError);
    else
      requestFinished();
    markAsFinished();
  }
}

// The first lost connection of a request that has not yet retried is tried once more on a new
// connection. Otherwise the failure becomes an error message naming the server, with the
// transfer's own error as the underlying error. If an error is already set, the request is only
// torn down.
void HRHTTPRequest::handleStreamError(const HttpTransferResult& result) {
  std::unique_lock lock(cancelledLock_);
  if (complete_ || cancelled_) return;
  auto keep = self();
  if (!error_) {
    using F = HttpTransferResult::Failure;
    if (result.failure == F::ConnectionLost && retryUsingNewConnection()) return;
    cancelLoad();
    const auto underlying = httpTransferError(result);
    // Each cause in words a person can act on, naming the server.
    int code = HRConnectionFailureErrorType;
    const QString* format = &hrtext::kConnectionFailureBecause;  // F::Other, F::None
    switch (result.failure) {
      case F::HostNotFound: code = HRHostNotFoundErrorType; format = &hrtext::kHostNotFound; break;
      case F::CouldNotConnect: code = HRCouldNotConnectErrorType; format = &hrtext::kCouldNotConnect; break;
      case F::Tls: code = HRSecureConnectionErrorType; format = &hrtext::kSecureConnectionTo; break;
      case F::UntrustedCertificate: code = HRSecureConnectionErrorType; format = &hrtext::kUntrustedServer; break;
      case F::HeadTooLong: code = HRBadResponseErrorType; format = &hrtext::kHeadTooLong; break;
      case F::BodyReadFailed: code = HRRequestBodyReadErrorType; format = &hrtext::kRequestBodyRead; break;
      case F::Stalled: code = HRRequestTimedOutErrorType; format = &hrtext::kStalled; break;
      case F::BadResponse: code = HRBadResponseErrorType; format = &hrtext::kBadResponse; break;
      case F::ConnectionLost: format = &hrtext::kConnectionLost; break;
      default: break;
    }
    // The format gets the host and the transfer's message; an empty message reads "no details".
    QString text = format->arg(url_.host(), result.message.isEmpty() ? QStringLiteral("no details") : result.message);
    if (result.failure == F::Tls || result.failure == F::UntrustedCertificate) text = hrtext::kSSLProblem.arg(text);
    if (result.failure == F::InvalidRequest) {
      code = HRInternalErrorWhileBuildingRequestType;
      text = hrtext::kUnableToStartConnection;
    }
    failWithError(makeError(code, text, underlying));
  } else {
    cancelLoad();
  }
  checkRequestStatus();
}

// Allowed only while retryCount_ is 0, so a time-out retry also uses up this chance. retrying_
// keeps cancelLoad from deleting the temporary upload files the new attempt needs. The record is
// dropped from the pool so the new attempt cannot pick the closed connection.
bool HRHTTPRequest::retryUsingNewConnection() {
  if (retryCount_ != 0) return false;
  // A kept-alive connection the server had already closed: once more, on a
  // new connection.
  retrying_ = true;
  cancelLoad();
  retrying_ = false;
  {
    std::lock_guard connections(globals().connectionsLock);
    if (connectionInfo_) globals().persistentConnectionsPool.removeAll(connectionInfo_);
    connectionInfo_.reset();
  }
  ++retryCount_;
  startRequest();
  return true;
}

// The flags are read under the lock and acted on after it is released. A redirect wins over a
// challenge. A confirmed redirect hands its target to the delegate and clears it; otherwise the
// request redirects by itself. authenticationNeeded_ 2 takes the proxy path.
void HRHTTPRequest::afterNetworkEvent() {
  bool redirect = false, authenticate = false;
  {
    std::lock_guard lock(cancelledLock_);
    redirect = downloadComplete_ && needsRedirect_ && !error_;
    authenticate = !redirect && downloadComplete_ && authenticationNeeded_ != 0 && !error_;
  }
  if (redirect) {
    if (willAskDelegateToConfirmRedirect()) {
      QUrl target;
      {
        std::lock_guard lock(cancelledLock_);
        target = redirectURL_;
        redirectURL_ = QUrl();
      }
      reportWillRedirect(target);
    } else {
      performRedirect();
    }
  } else if (authenticate) {
    if (authenticationNeeded_ == 2)
      attemptToApplyProxyCredentialsAndResume();
    else
      attemptToApplyCredentialsAndResume();
  }
}

// ---------------------------------------------------------------------------
// Ending

void HRHTTPRequest::cancelLoad() {
  // Stops proxy lookups and the transfer. A response in memory is cleared only if incomplete. For
  // a file download, the files are closed, and an incomplete download loses its temporary file
  // unless resuming is allowed. Upload temporary files stay while a challenge is pending or a
  // retry is under way.
  cancelProxyLookups();
  destroyReadStream();
  if (!complete_ && downloadDestinationPath_.isEmpty()) rawResponseData_.clear();
  if (!downloadDestinationPath_.isEmpty()) {
    closeDownloadFiles();
    if (!complete_) {
      if (!allowResumeForFileDownloads_) removeTemporaryDownloadFile();
      removeTemporaryUncompressedDownloadFile();
    }
  }
  if (authenticationNeeded_ == 0 && !retrying_) {
    removeTemporaryUploadFile();
    removeTemporaryCompressedUploadFile();
  }
}

// Records and reports the first failure only. Authentication and too-many-redirects failures keep
// the stream and connection record; every other failure drops both. A HEAD helper's error also
// goes to its main request, and the main request reports it.
void HRHTTPRequest::failWithError(const ErrorPtr& failure) {
  std::unique_lock lock(cancelledLock_);
  // A request that went without a proxy because its proxy script failed
  // says so first, then what failed after it.
  const ErrorPtr error = failure && failure->code() == HRRequestCancelledErrorType
                             ? failure
                             : withProxyScriptFailure(failure, proxyScriptFailure_);
  complete_ = true;
  const int code = error ? error->code() : 0;
  if (code != HRAuthenticationErrorType && code != HRTooMuchRedirectionErrorType) {
    {
      std::lock_guard connections(globals().connectionsLock);
      if (connectionInfo_) {
        connectionInfo_->request = 0;
        globals().persistentConnectionsPool.removeAll(connectionInfo_);
      }
    }
    destroyReadStream();
  }
  if (connectionCanBeReused_ && connectionInfo_) {
    std::lock_guard connections(globals().connectionsLock);
    connectionInfo_->expires =
        QDateTime::currentDateTimeUtc().addMSecs(static_cast<qint64>(persistentConnectionTimeoutSeconds_ * 1000));
  }
  // complete_ is already set, so a cancelled or already failed request ends without a second
  // report.
  if (cancelled_ || error_) return;
  if (fallBackToCache()) return;
  error_ = error;
  auto main = mainRequest_.lock();
  if (main) {
    std::lock_guard mainLock(main->cancelledLock_);
    if (!main->error_) main->error_ = error;
  }
  if (main)
    main->reportFailure();
  else
    reportFailure();
  // A request that failed before it started is not finished here; main() finishes it later, when
  // it starts.
  if (inProgress_) markAsFinished();
}

// Clears the message and authentication, stops the timer and wakes any synchronous waiter.
// HROperation::finished is called only the first time.
void HRHTTPRequest::markAsFinished() {
  haveMessage_ = false;
  requestAuthentication_.reset();
  proxyAuthentication_.reset();
  stopStatusTimer();
  const bool wasFinished = finished_;
  inProgress_ = false;
  {
    std::lock_guard lock(syncMutex_);
    finished_ = true;
  }
  syncDone_.notify_all();
  if (!wasFinished) HROperation::finished();
  // Let go of itself later: this may be the last reference.
  if (keepAlive_) NetworkThread::shared().post([keep = std::move(keepAlive_)] {});
}

void HRHTTPRequest::cancel() {
  NetworkThread::shared().run([self = self()] { self->cancelOnRequestThread(); });
}

// failWithError must run while cancelled_ is still false, because it returns without reporting
// once cancelled_ is set.
void HRHTTPRequest::cancelOnRequestThread() {
  std::unique_lock lock(cancelledLock_);
  if (cancelled_ || complete_) return;
  auto keep = self();
  failWithError(makeError(HRRequestCancelledErrorType, hrtext::kCancelled));
  complete_ = true;
  cancelLoad();
  cancelled_ = true;
}

// The owners are cleared before cancelling. The cancellation failure then reaches no delegate,
// queue or progress delegate, and it finds an empty set of blocks.
void HRHTTPRequest::clearDelegatesAndCancel() {
  {
    std::lock_guard lock(cancelledLock_);
    delegate_ = nullptr;
    updateDelegateAnswers();
    queue_.reset();
    uploadProgressDelegate_ = nullptr;
    downloadProgressDelegate_ = nullptr;
    blocks_ = std::make_shared<Blocks>();
  }
  cancel();
}

// ---------------------------------------------------------------------------
// Reports to owners

void HRHTTPRequest::performOnMain(std::function<void()> fn) const {
  if (Dispatch::isMainThread())
    fn();
  else
    Dispatch::asyncMain(std::move(fn));
}

// A snapshot taken under the lock; queue is null once the queue has gone away.
HRHTTPRequest::Owners HRHTTPRequest::owners() const {
  std::lock_guard lock(cancelledLock_);
  return Owners{delegate_, blocks_, queue_.lock(), uploadProgressDelegate_, downloadProgressDelegate_};
}

// Nothing is reported for a HEAD helper or a request that has already failed. Owners are read when
// the report runs, not when it is queued.
void HRHTTPRequest::reportStarted() {
  if (error_ || hasMainRequest_) return;
  performOnMain([self = self()] {
    const Owners o = self->owners();
    self->didStartSelector_.invoke(o.delegate, self.get());
    if (o.blocks->started) o.blocks->started();
    if (o.queue) o.queue->requestStarted(self.get());
  });
}

void HRHTTPRequest::reportHeadersReceived() {
  if (error_ || hasMainRequest_) return;
  // The headers are copied now, so a later head in the same transfer does not change what is
  // delivered.
  performOnMain([self = self(), headers = responseHeaders_] {
    const Owners o = self->owners();
    self->didReceiveResponseHeadersSelector_.invoke(o.delegate, self.get(), headers);
    if (o.blocks->headersReceived) o.blocks->headersReceived(headers);
    if (o.queue) o.queue->requestDidReceiveResponseHeaders(self.get(), headers);
  });
}

void HRHTTPRequest::reportRedirected() {
  if (error_ || hasMainRequest_) return;
  performOnMain([self = self()] {
    const Owners o = self->owners();
    // The delegate hears of this only if it implements HRHTTPRequestDelegate; the queue is not
    // told.
    if (auto* target = dynamic_cast<HRHTTPRequestDelegate*>(o.delegate.data())) target->requestRedirected(self.get());
    if (o.blocks->redirected) o.blocks->redirected();
  });
}

// The delegate's redirect call and the queue are told; no block is called for this.
void HRHTTPRequest::reportWillRedirect(const QUrl& url) {
  if (error_ || hasMainRequest_) return;
  performOnMain([self = self(), url] {
    const Owners o = self->owners();
    self->willRedirectSelector_.invoke(o.delegate, self.get(), url);
    if (o.queue) o.queue->requestWillRedirectToURL(self.get(), url);
  });
}

// Delivered only when no error has been recorded.
void HRHTTPRequest::requestFinished() {
  if (error_ || hasMainRequest_) return;
  performOnMain([self = self()] {
    const Owners o = self->owners();
    self->didFinishSelector_.invoke(o.delegate, self.get());
    if (o.blocks->completion) o.blocks->completion();
    if (o.queue) o.queue->requestFinished(self.get());
  });
}

// Not filtered like the other reports: failWithError calls it after setting error_, including on
// the main request for a HEAD helper.
void HRHTTPRequest::reportFailure() {
  performOnMain([self = self()] {
    const Owners o = self->owners();
    self->didFailSelector_.invoke(o.delegate, self.get());
    if (o.blocks->failure) o.blocks->failure();
    if (o.queue) o.queue->requestFailed(self.get());
  });
}

// The bytes are copied into the queued call, so each call gets the data it was given.
void HRHTTPRequest::reportData(const QByteArray& data) {
  performOnMain([self = self(), data] {
    const Owners o = self->owners();
    self->didReceiveDataSelector_.invoke(o.delegate, self.get(), data);
    if (o.blocks->dataReceived) o.blocks->dataReceived(data);
  });
}

}  // namespace tessaly
