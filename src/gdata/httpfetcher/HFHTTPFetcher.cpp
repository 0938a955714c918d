/*
 * Runs one HTTP request from start to finish. It chooses a proxy, starts a transfer, follows
 * redirects, answers Basic and proxy challenges, keeps the body in memory or in a temporary file,
 * retries with growing delays, and hands the result to the caller's callbacks. Control goes from
 * beginFetchMayDelay (after any service delay or authorizer) to chooseProxyAndStart, proxyChosen
 * and startTransfer. The transfer's reports then arrive in onResponseHead, onData, onBodyProgress
 * and onFinished, which lead to connectionDidFinishLoading or connectionFailed, and from there to
 * finishWithData or beginRetryTimer. Every transfer and proxy choice is stamped with
 * transferGeneration_, so reports from one that was cancelled or replaced are dropped. Cookies
 * come from the storage that cookieStorageMethod_ selects and are rebuilt for every send.
 */
#include "gdata/httpfetcher/HFHTTPFetcher.h"

#include "gdata/httpfetcher/HFCookieStorage.h"
#include "platform/NotificationCenter.h"
#include "platform/http/HttpAuthentication.h"
#include "platform/http/HttpBodyBuffer.h"
#include "platform/http/HttpBodySource.h"
#include "platform/http/HttpCookieStorage.h"
#include "platform/http/HttpLimits.h"
#include "platform/http/HttpTransfer.h"
#include "platform/http/ProxyChoice.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <algorithm>
#include <cmath>

namespace tessaly {

namespace {

// A request body read from a stream, `length` bytes from `start`. All access
// to the stream happens on the network thread, so a stream handed over is not
// touched by its owner's thread while it is being sent. Every sending starts
// the body from its beginning: a seekable stream seeks back to `start`; a
// sequential one that has been read is rewound with reset(), which must bring
// back exactly `length` bytes. A body that cannot be had whole again, or that
// ends early, fails the sending instead of going out short.
class StreamBodySource : public HttpBodySource {
 public:
  // A negative length leaves reads unbounded by length and lets a zero-byte read mark the end of
  // the body; start and length stay fixed for every sending.
  StreamBodySource(std::shared_ptr<QIODevice> device, qint64 start, qint64 length)
      : device_(std::move(device)), start_(start), length_(length) {}
  qint64 size() const override { return length_; }
  // The first read of a sending that never sought calls seek(0), so a stream already read by an
  // earlier sending starts again from its beginning.
  qint64 read(char* buffer, qint64 maxBytes) override {
    if (!positioned_ && !seek(0)) return -1;
    // Caps each read at the announced remainder: with length 10 and position 7, a request for 100
    // bytes reads at most 3.
    if (length_ >= 0) maxBytes = std::min(maxBytes, length_ - position_);
    if (maxBytes <= 0) return 0;
    const qint64 n = device_->read(buffer, maxBytes);
    // maxBytes is positive here, so a zero-byte read with a known length means the stream ran out
    // before the announced length.
    if (n < 0 || (n == 0 && length_ >= 0)) {
      error_ = n < 0 ? QStringLiteral("The request body stream could not be read: %1").arg(device_->errorString())
                     : QStringLiteral("The request body stream ended before its announced length");
      return -1;
    }
    position_ += n;
    return n;
  }
  // Any seek counts as positioning. A seekable device moves to start_ + offset; a sequential one
  // can only go back to offset 0, through reset().
  bool seek(qint64 offset) override {
    positioned_ = true;
    if (!device_->isSequential()) {
      if (!device_->seek(start_ + offset)) return cannotRewind();
      position_ = offset;
      return true;
    }
    // Nothing needs doing when the stream already sits at the asked offset with exactly the
    // remainder available, as on a first sending where nothing has been read yet.
    if (offset == position_ && device_->bytesAvailable() == length_ - position_) return true;
    // Otherwise only a rewind to 0 is possible, and reset() must bring back exactly length_ bytes,
    // or the sending fails.
    if (offset != 0 || !device_->reset() || device_->bytesAvailable() != length_) return cannotRewind();
    position_ = 0;
    return true;
  }
  QString errorString() const override { return error_; }

 private:
  // Records why the body cannot be sent again and returns false, so seek's caller fails the
  // sending rather than sending a partial body.
  bool cannotRewind() {
    error_ = QStringLiteral("The request body stream cannot be read again from its start");
    return false;
  }
  std::shared_ptr<QIODevice> device_;
  qint64 start_;
  qint64 length_;
  qint64 position_ = 0;
  // Set by any seek, so read forces seek(0) only when the transfer has not positioned the body
  // itself.
  bool positioned_ = false;
  QString error_;
};

// Process-wide and atomic, so fetchers on different threads never draw the same number for their
// temporary file names.
std::atomic<unsigned> downloadFileCounter{0};

// Only a 408, 503 or 504 status, or a URL-domain timeout or lost connection, counts as worth
// retrying; a null error never does.
bool isRetryError(const ErrorPtr& error) {
  if (!error) return false;
  if (error->domain() == kHFHTTPFetcherStatusDomain) {
    const int c = error->code();
    return c == 408 || c == 503 || c == 504;
  }
  if (error->domain() == kHFURLErrorDomain)
    return error->code() == kHFURLErrorTimedOut || error->code() == kHFURLErrorNetworkConnectionLost;
  return false;
}

// The answer's body goes into the error only when there is one; file downloads pass empty data, so
// their errors carry none.
ErrorPtr statusError(int status, const QByteArray& data) {
  QVariantMap info;
  if (!data.isEmpty()) info.insert(kHFHTTPFetcherStatusDataKey, data);
  return std::make_shared<const Error>(kHFHTTPFetcherStatusDomain, status, info);
}

// The default reason names the in-memory limit; storeBody passes its own reason when a decoded
// download exceeds its cap.
ErrorPtr tooLargeError(const QUrl& url,
                       const QString& why = QStringLiteral("The answer is larger than the %1 bytes kept in memory")
                                                .arg(kHttpMaxBodyInMemory)) {
  QVariantMap info;
  info.insert(kLocalizedDescriptionKey, why);
  info.insert(QStringLiteral("NSErrorFailingURLKey"), url);
  return std::make_shared<const Error>(kHFURLErrorDomain, kHFURLErrorDataLengthExceedsMaximum, info);
}

bool sameHost(const QUrl& a, const QUrl& b) {
  return a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && a.port(-1) == b.port(-1);
}

// Whether a server's 401 answer offers the Basic scheme.
bool offersBasicChallenge(const HFURLResponse& response) {
  // Every WWW-Authenticate value is checked, and a value counts only when it begins with "Basic"
  // after trimming.
  for (const QString& value : response.allHeaderFields().values(QStringLiteral("WWW-Authenticate")))
    if (value.trimmed().startsWith(QLatin1String("Basic"), Qt::CaseInsensitive)) return true;
  return false;
}

}  // namespace

HFHTTPFetcher::HFHTTPFetcher(HFURLRequest::Ptr request) : request_(std::move(request)) {
  // The static storage always exists here, so new fetchers keep their cookies
  // in it unless told otherwise.
  setCookieStorageMethod(kHFHTTPFetcherCookieStorageMethodStatic);
}

// Tears down whatever is still running, without notifications or callbacks, and removes any
// unfinished temporary download.
HFHTTPFetcher::~HFHTTPFetcher() {
  if (retryTimer_) HFThreadContext::cancel(retryTimer_);
  if (transfer_) transfer_->cancel();
  if (proxyChoice_) proxyChoice_->cancel();
  if (downloadFile_) downloadFile_->close();
  if (!temporaryDownloadPath_.isEmpty()) QFile::remove(temporaryDownloadPath_);
}

// A null request stays null, and beginning such a fetcher then fails through
// failToBeginFetchWithError.
HFHTTPFetcher::Ptr HFHTTPFetcher::fetcherWithRequest(const HFURLRequest::Ptr& request) {
  return make<HFHTTPFetcher>(request ? request->mutableCopy() : nullptr);
}

HFHTTPFetcher::Ptr HFHTTPFetcher::fetcherWithURL(const QUrl& url) {
  return fetcherWithRequest(HFURLRequest::requestWithURL(url));
}

HFHTTPFetcher::Ptr HFHTTPFetcher::fetcherWithURLString(const QString& string) {
  return fetcherWithURL(QUrl(string));
}

// A function-local static, built once on first use and shared by every fetcher that uses the
// static storage method.
std::shared_ptr<HFCookieStorage> HFHTTPFetcher::staticCookieStorage() {
  static const auto storage = std::make_shared<HFCookieStorage>();
  return storage;
}

// ---- settings

void HFHTTPFetcher::setRetryEnabled(bool on) {
  // Turning retries on from off resets the schedule: a random 1–2 s minimum, an unset ceiling (-1,
  // filled in by beginFetchMayDelay), a factor of 2 and no previous interval. Turning it on again
  // when it is already on keeps the current settings.
  if (on && !isRetryEnabled_) {
    setMinRetryInterval(0.0);
    maxRetryInterval_ = -1.0;
    retryFactor_ = 2.0;
    lastRetryInterval_ = 0.0;
  }
  isRetryEnabled_ = on;
}

// A value of zero or less becomes -1, the mark for a ceiling that beginFetchMayDelay picks later.
void HFHTTPFetcher::setMaxRetryInterval(double seconds) { maxRetryInterval_ = seconds > 0 ? seconds : -1.0; }

void HFHTTPFetcher::setMinRetryInterval(double seconds) {
  if (seconds > 0) {
    minRetryInterval_ = seconds;
  } else {
    // A little randomness keeps many clients from retrying in step.
    const auto r = static_cast<double>(QRandomGenerator::global()->bounded(65536u));
    // r lies in 0..65535, so the minimum lies between 1.0 and 2.0 s; r = 32768 gives about 1.5 s.
    minRetryInterval_ = 1.0 + r / 65535.0;
  }
}

double HFHTTPFetcher::nextRetryInterval() const {
  // Grows the last interval by the factor, caps it at the ceiling, and never drops below the
  // minimum. With a minimum of 1.5, a factor of 2 and a ceiling of 60, the intervals run 1.5, 3,
  // 6, 12, 24, 48, then 60. An unset ceiling of -1 makes the result the minimum.
  return std::max(minRetryInterval_, std::min(lastRetryInterval_ * retryFactor_, maxRetryInterval_));
}

// A history brings its own cookie storage method; clearing the history falls back to the static
// storage only when the history's method was in use.
void HFHTTPFetcher::setFetchHistory(std::shared_ptr<HFHTTPFetchHistoryProtocol> history) {
  fetchHistory_ = std::move(history);
  if (fetchHistory_)
    setCookieStorageMethod(kHFHTTPFetcherCookieStorageMethodFetchHistory);
  else if (cookieStorageMethod_ == kHFHTTPFetcherCookieStorageMethodFetchHistory)
    setCookieStorageMethod(kHFHTTPFetcherCookieStorageMethodStatic);
}

// Only the system-default method lets the request handle cookies itself; every other method has
// the fetcher write the Cookie header in addCookiesToRequest.
void HFHTTPFetcher::setCookieStorageMethod(int method) {
  cookieStorageMethod_ = method;
  if (method != kHFHTTPFetcherCookieStorageMethodSystemDefault && request_)
    request_->setHTTPShouldHandleCookies(false);
  if (method == kHFHTTPFetcherCookieStorageMethodSystemDefault && request_)
    request_->setHTTPShouldHandleCookies(true);
}

// An explicitly set cookieStorage_ wins over the history's storage. None and system default give
// null here; addCookiesToRequest and handleCookiesForResponse reach the shared system storage
// themselves.
std::shared_ptr<HFCookieStorageProtocol> HFHTTPFetcher::activeCookieStorage() const {
  switch (cookieStorageMethod_) {
    case kHFHTTPFetcherCookieStorageMethodStatic: return staticCookieStorage();
    case kHFHTTPFetcherCookieStorageMethodFetchHistory:
      if (cookieStorage_) return cookieStorage_;
      return fetchHistory_ ? fetchHistory_->cookieStorage() : nullptr;
    default: return nullptr;
  }
}

// An invalid QVariant removes the key instead of storing it.
void HFHTTPFetcher::setProperty(const QString& key, const QVariant& value) {
  if (value.isValid())
    properties_.insert(key, value);
  else
    properties_.remove(key);
}

void HFHTTPFetcher::addPropertiesFromDictionary(const QVariantMap& p) {
  // Inserts every entry as it is, overwriting existing keys; unlike setProperty, an invalid value
  // is stored rather than removing the key.
  for (auto it = p.cbegin(); it != p.cend(); ++it) properties_.insert(it.key(), it.value());
}

// Prints the object's address in hex, followed by the current request URL or nothing.
QString HFHTTPFetcher::description() const {
  return QStringLiteral("HFHTTPFetcher 0x%1 (%2)")
      .arg(reinterpret_cast<quintptr>(this), 0, 16)
      .arg(request_ ? request_->URL().toString() : QString());
}

// Gives 0 until a response head has been accepted.
int HFHTTPFetcher::statusCode() const { return response_ ? response_->statusCode() : 0; }

HttpHeaders HFHTTPFetcher::responseHeaders() const { return response_ ? response_->allHeaderFields() : HttpHeaders(); }

// ---- beginning

bool HFHTTPFetcher::beginFetchWithDelegate(FinishedSelector finished) {
  // holdSelf keeps the fetcher alive while it runs, until releaseCallbacks calls releaseSelf.
  finishedSel_ = std::move(finished);
  holdSelf();
  return beginFetchMayDelay(true, true);
}

bool HFHTTPFetcher::beginFetchWithCompletionHandler(CompletionBlock completion) {
  completionBlock_ = std::move(completion);
  // Clearing the delegate selector means only the block hears of the result.
  finishedSel_ = nullptr;
  holdSelf();
  return beginFetchMayDelay(true, true);
}

bool HFHTTPFetcher::beginFetchMayDelay(bool mayDelay, bool mayAuthorize) {
  // Holding self keeps the fetcher alive through callbacks that may drop the caller's last
  // reference.
  auto self = shared_from_this();
  // The calling thread's context is remembered; proxy answers and the retry timer come back to it.
  threadContext_ = HFThreadContext::current();
  // A fetch already running, a pending proxy choice or a missing request fails at once with a
  // generic error, and the method returns false.
  if (transfer_ || proxyChoice_ || !request_) {
    failToBeginFetchWithError(nullptr);
    return false;
  }
  downloadedData_.clear();
  downloadedLength_ = 0;

  if (mayDelay) {
    // The service may hold the fetcher back; the method returns true with nothing started, and
    // isFetching then asks the service whether it is delaying the fetcher.
    if (auto svc = service(); svc && !svc->fetcherShouldBeginFetching(self)) return true;
  }

  // An override header decides what the method really is, so a GET request carrying
  // X-HTTP-Method-Override: PUT is not treated as a GET.
  QString method = request_->valueForHTTPHeaderField(QStringLiteral("X-HTTP-Method-Override")).toUpper();
  if (method.isEmpty()) method = request_->HTTPMethod();
  bool isGet = method == QLatin1String("GET");
  // Any body, even empty but non-null data, turns a GET into a POST, both on the request and in
  // the effective method used below.
  if (!postData_.isNull() || postStream_) {
    if (request_->HTTPMethod() == QLatin1String("GET")) request_->setHTTPMethod(QStringLiteral("POST"));
    if (isGet) {
      isGet = false;
      method = QStringLiteral("POST");
    }
    if (postStream_)
      request_->setHTTPBodyStream(postStream_);
    else
      request_->setHTTPBody(postData_);
  }

  // Authorization runs first. Its completion re-enters with neither delay nor authorization, so
  // neither step repeats.
  if (mayAuthorize && authorizer_ && !authorizer_->isAuthorizedRequest(*request_)) {
    authorizing_ = true;
    auto authorizer = authorizer_;
    authorizer->authorizeRequest(request_, [self](const ErrorPtr& error) { self->authorizerFinished(error); });
    return true;
  }

  if (fetchHistory_) fetchHistory_->updateRequest(*request_, isGet);
  // Picks the ceiling only when none is set: 60 s for GET or HEAD, 600 s for every other method.
  if (isRetryEnabled_ && maxRetryInterval_ <= -1.0)
    maxRetryInterval_ = (isGet || method == QLatin1String("HEAD")) ? 60.0 : 600.0;
  addCookiesToRequest(*request_);

  // The download file is opened before anything goes to the network, so a folder that cannot be
  // written ends the fetch before it starts.
  if (!downloadPath_.isEmpty()) {
    ErrorPtr error;
    if (!createTemporaryDownloadFile(&error)) {
      failToBeginFetchWithError(error);
      return false;
    }
  }

  // These counts start over on each begin, so a retry gets a fresh redirect budget and fresh
  // challenge attempts.
  redirectCount_ = 0;
  challengeFailureCount_ = 0;
  proxyChallengeCount_ = 0;
  challengeAuthorization_.clear();
  if (postStream_ && !streamBoundsKnown_) {
    // Once per stream: a retry or a second begin finds the stream read and
    // must send it whole again, not what is left of it.
    streamBoundsKnown_ = true;
    // A seekable stream of 1000 bytes at position 200 gives start 200 and length 800; a sequential
    // one counts what is available now.
    streamStart_ = postStream_->pos();
    streamLength_ = postStream_->isSequential() ? postStream_->bytesAvailable()
                                                : postStream_->size() - postStream_->pos();
  }
  chooseProxyAndStart();
  // An empty but non-null array means an answer with no body still hands over empty data; file
  // downloads keep null data.
  if (!downloadFile_) downloadedData_ = QByteArray("");
  // From here a Stopped notification is owed, and the paths that end the fetch clear this flag
  // when they post it.
  isStopNotificationNeeded_ = true;
  postNotification(kHFHTTPFetcherStartedNotification);
  return true;
}

// Ignored once stopFetchReleasingCallbacks has cleared authorizing_, so an authorizer finishing
// late does not restart a stopped fetch.
void HFHTTPFetcher::authorizerFinished(const ErrorPtr& error) {
  if (!authorizing_) return;
  authorizing_ = false;
  if (error)
    failToBeginFetchWithError(error);
  else
    beginFetchMayDelay(false, false);
}

// Used only before Started is posted. The callbacks get the error, all callbacks are released, the
// service hears the fetcher stopped, and any temporary file is removed.
void HFHTTPFetcher::failToBeginFetchWithError(ErrorPtr error) {
  auto self = shared_from_this();
  if (!error) {
    error = Error::make(kHFHTTPFetcherErrorDomain, kHFHTTPFetcherErrorDownloadFailed,
                        QStringLiteral("The fetch could not begin"));
  }
  invokeFetchCallbacks(QByteArray(), error);
  releaseCallbacks();
  if (auto svc = service()) svc->fetcherDidStop(self);
  authorizer_.reset();
  removeTemporaryDownloadFile();
}

void HFHTTPFetcher::chooseProxyAndStart() {
  // cancelTransfer advances the generation, so an answer from an earlier proxy choice is ignored
  // in proxyChosen.
  cancelTransfer();
  hasConnectionEnded_ = false;
  proxyScriptFailure_.clear();
  const quint64 generation = transferGeneration_;
  // Weak, so a proxy lookup still in progress does not keep a released fetcher alive.
  std::weak_ptr<HFHTTPFetcher> weak = shared_from_this();
  const QPointer<QObject> context = threadContext_;
  proxyChoice_ = ProxyChoice::choose(
      request_->URL(), request_->timeoutInterval(), [weak, context, generation](const ProxyChoice::Answer& answer) {
        // On the network thread: the fetcher hears of it on its own.
        const HttpProxy proxy = ProxyChoice::transferProxy(answer.proxy);
        // What the settings keep for this very proxy (never for one a script named).
        HFURLCredential stored;
        // The settings' stored credential is kept only when the chosen proxy is an HTTP proxy.
        if (proxy.type == HttpProxy::Type::Http) stored = {answer.proxy.user, answer.proxy.password};
        const bool unreadable = answer.settingsUnreadable;
        const QString scriptFailure = answer.scriptFailure;
        // The answer moves to the fetcher's own thread; if the fetcher is gone by then,
        // weak.lock() fails and nothing happens.
        HFThreadContext::post(context, [weak, generation, proxy, stored, unreadable, scriptFailure] {
          if (auto f = weak.lock()) f->proxyChosen(generation, proxy, stored, unreadable, scriptFailure);
        });
      });
}

void HFHTTPFetcher::proxyChosen(quint64 generation, const HttpProxy& proxy, const HFURLCredential& stored,
                                bool settingsUnreadable, const QString& scriptFailure) {
  // An answer from a cancelled or replaced choice is dropped.
  if (generation != transferGeneration_ || !proxyChoice_) return;
  auto self = shared_from_this();
  proxyChoice_.reset();
  proxyScriptFailure_ = scriptFailure;
  // Unreadable settings fail as a host that cannot be reached, through connectionFailed, so the
  // retry rules still apply.
  if (settingsUnreadable) {
    QVariantMap info;
    info.insert(kLocalizedDescriptionKey, QStringLiteral("The system's proxy settings could not be read"));
    info.insert(QStringLiteral("NSErrorFailingURLKey"), request_->URL());
    hasConnectionEnded_ = true;
    connectionFailed(std::make_shared<const Error>(kHFURLErrorDomain, kHFURLErrorCannotConnectToHost, info));
    return;
  }
  if (!(proxy == proxy_)) {
    // An answer to one proxy's challenge never goes to another.
    proxy_ = proxy;
    proxyChallengeHeaders_.clear();
    proxyAuthentication_.reset();
  }
  // Replaced on every answer, so a credential stored for an earlier proxy never stays behind after
  // a redirect.
  settingsProxyCredential_ = stored;
  startTransfer();
}

// Builds each sending afresh from the current request_ and the challenge state, so a restart picks
// up new Authorization or proxy headers.
void HFHTTPFetcher::startTransfer() {
  HttpTransferRequest tr;
  tr.proxy = proxy_;
  tr.proxyHeaders = proxyChallengeHeaders_;
  if (proxyAuthentication_) proxyAuthentication_->applyToTransfer(tr, true);
  tr.method = request_->HTTPMethod().toLatin1();
  tr.url = request_->URL();
  tr.headers = request_->allHTTPHeaderFields();
  // The answer to a Basic challenge replaces any Authorization header the caller set.
  if (!challengeAuthorization_.isEmpty()) tr.headers.set(QStringLiteral("Authorization"), challengeAuthorization_);
  // A stream body gets a new source for each sending, and that source rewinds using the bounds
  // recorded at begin; empty data sends no body.
  if (const auto& stream = request_->HTTPBodyStream())
    tr.body = std::make_shared<StreamBodySource>(stream, streamStart_, streamLength_);
  else if (!request_->HTTPBody().isEmpty())
    tr.body = HttpBodySource::fromData(request_->HTTPBody());
  if (request_->timeoutInterval() > 0) tr.stallTimeoutSeconds = request_->timeoutInterval();
  // Progress is counted from zero for each transfer, so onBodyProgress measures increments within
  // this one.
  lastSentCount_ = 0;

  // All four callbacks carry this generation; once a restart or cancel advances it, every later
  // report from this transfer is ignored.
  const quint64 generation = ++transferGeneration_;
  std::weak_ptr<HFHTTPFetcher> weak = shared_from_this();
  HttpTransferCallbacks cb;
  cb.onResponse = [weak, generation](const HttpResponseHead& head) {
    if (auto f = weak.lock()) f->onResponseHead(generation, head);
  };
  cb.onData = [weak, generation](const QByteArray& data) {
    if (auto f = weak.lock()) f->onData(generation, data);
  };
  cb.onBodyProgress = [weak, generation](qint64 sent, qint64 total) {
    if (auto f = weak.lock()) f->onBodyProgress(generation, sent, total);
  };
  cb.onFinished = [weak, generation](const HttpTransferResult& result) {
    if (auto f = weak.lock()) f->onFinished(generation, result);
  };
  transfer_ = HttpTransfer::start(std::move(tr), std::move(cb), threadContext_.data());
}

void HFHTTPFetcher::restartTransfer() {
  cancelTransfer();
  hasConnectionEnded_ = false;
  startTransfer();
}

// The generation goes up first, so reports already queued from the old transfer or proxy choice
// are dropped. An ended transfer is not cancelled again.
void HFHTTPFetcher::cancelTransfer() {
  ++transferGeneration_;
  if (proxyChoice_) {
    proxyChoice_->cancel();
    proxyChoice_.reset();
  }
  if (transfer_) {
    if (!hasConnectionEnded_) transfer_->cancel();
    transfer_.reset();
  }
}

// ---- transfer reports

void HFHTTPFetcher::onResponseHead(quint64 generation, const HttpResponseHead& head) {
  if (generation != transferGeneration_) return;
  auto self = shared_from_this();
  // The response records the current request URL, which after redirects is the last target.
  auto response = std::make_shared<const HFURLResponse>(request_->URL(), head.statusCode, head.headers);
  // A redirect or a challenge takes over the head; only any other answer becomes the fetch's
  // response.
  if (handleRedirect(*response)) return;
  if (handleChallenge(*response)) return;
  // A new answer replaces whatever body arrived before it.
  downloadedData_ = downloadFile_ ? QByteArray() : QByteArray("");
  // The file is emptied as well, so a body left by an earlier answer never mixes with this one.
  if (downloadFile_) {
    downloadFile_->resize(0);
    downloadFile_->seek(0);
  }
  downloadedLength_ = 0;
  response_ = response;
  // Gives no decoder for an unencoded body; a coding it cannot read is kept in unreadableCoding_
  // and refused at the first data byte.
  decoder_ = HttpContentDecoder::forCodings(head.contentCodings(), &unreadableCoding_);
  bodyArrived_ = false;
  // Cookies are stored before the body arrives, so a redirect or retry that follows can carry
  // them.
  handleCookiesForResponse(*response);
  if (!downloadFile_) {
    // An answer announced larger than memory may hold fails now, not after
    // a quarter of a gigabyte.
    bool known = false;
    // A missing or unparseable Content-Length leaves known false, and then no size check or
    // reservation happens.
    const qint64 announced = response->valueForHeaderField(QStringLiteral("Content-Length")).toLongLong(&known);
    if (known && announced > kHttpMaxBodyInMemory) {
      failTransfer(tooLargeError(request_->URL()));
      return;
    }
    // A body sent as it is takes its announced room at once and never moves.
    if (known && !decoder_) reserveAnnouncedBody(downloadedData_, announced, kHttpMaxBodyInMemory);
  }
}

// Handles only 301, 302, 303 and 307; one of these without a Location header is treated as the
// final answer.
bool HFHTTPFetcher::handleRedirect(const HFURLResponse& response) {
  const int status = response.statusCode();
  // 308 is the resumable upload's "incomplete", never a redirect here.
  if (status != 301 && status != 302 && status != 303 && status != 307) return false;
  const QString location = response.valueForHeaderField(QStringLiteral("Location"));
  if (location.isEmpty()) return false;

  // Cookies set by the redirecting answer are stored before the next request is built, so they can
  // go with it.
  handleCookiesForResponse(response);
  const QUrl current = request_->URL();
  QUrl target = current.resolved(QUrl(location));
  const QString targetScheme = target.scheme().toLower();
  // The count goes up before the test, so the first redirect beyond kHFHTTPFetcherMaxRedirects
  // fails, and so does any target that is not http or https.
  if (++redirectCount_ > kHFHTTPFetcherMaxRedirects || !target.isValid() ||
      (targetScheme != QLatin1String("http") && targetScheme != QLatin1String("https"))) {
    const bool tooMany = redirectCount_ > kHFHTTPFetcherMaxRedirects;
    QVariantMap info;
    info.insert(kLocalizedDescriptionKey, tooMany ? QStringLiteral("Too many redirects")
                                                  : QStringLiteral("Redirected to an unsupported URL"));
    info.insert(QStringLiteral("NSErrorFailingURLKey"), target);
    cancelTransfer();
    hasConnectionEnded_ = true;
    connectionFailed(std::make_shared<const Error>(
        kHFURLErrorDomain, tooMany ? kHFURLErrorHTTPTooManyRedirects : kHFURLErrorUnsupportedURL, info));
    return true;
  }
  // The scheme rule is applied after the checks, so the target's own scheme decided only whether
  // it was acceptable.
  target = redirectURL(current, target);

  // The method, headers and body carry over to the new request; only the URL changes here.
  auto newRequest = request_->mutableCopy();
  newRequest->setURL(target);
  if (!sameHost(current, target)) {
    // Credentials and cookies meant for one host never go to another.
    newRequest->setValue(QString(), QStringLiteral("Authorization"));
    newRequest->setValue(QString(), QStringLiteral("Cookie"));
    // Clearing the remembered caller cookies keeps addCookiesToRequest from adding them again for
    // the new host.
    callerCookieHeader_.clear();
    challengeAuthorization_.clear();
  }
  addCookiesToRequest(*newRequest);
  // The redirecting answer stays as response_ until the next head replaces it.
  response_ = std::make_shared<const HFURLResponse>(response);
  request_ = newRequest;
  logFetchWithError(nullptr);
  // The new address may go another way.
  chooseProxyAndStart();
  return true;
}

// From http to https the target keeps https; every other move takes the current scheme, so an
// https fetch redirected to http stays https, and an http fetch stays http.
QUrl HFHTTPFetcher::redirectURL(const QUrl& current, const QUrl& location) {
  QUrl target = current.resolved(location);
  // Keep the scheme of the request unless the redirect moves from http to
  // https: an https fetch is never downgraded.
  if (!(current.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0 &&
        target.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0))
    target.setScheme(current.scheme());
  return target;
}

// A 407 goes to the proxy logic; a 401 that does not offer Basic, such as one offering only
// Bearer, passes through as the final answer.
bool HFHTTPFetcher::handleChallenge(const HFURLResponse& response) {
  const int status = response.statusCode();
  if (status == 407) return handleProxyChallenge(response);
  if (status != 401 || !offersBasicChallenge(response)) return false;
  const HFURLCredential& cred = credential_;
  // A server's password goes only over an encrypted connection or to this
  // machine.
  const QUrl url = request_->URL();
  const bool safeChannel = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ||
                           HttpTransfer::isLoopbackHost(url.host());
  auto self = shared_from_this();
  // Up to three Basic attempts per begin, since challengeFailureCount_ is reset in
  // beginFetchMayDelay; with no credential or an unencrypted remote host, the challenge fails at
  // once.
  if (challengeFailureCount_ < 3 && cred.isSet() && safeChannel) {
    ++challengeFailureCount_;
    // Base64 of the UTF-8 "user:password"; user "u" and password "p" give "Basic dTpw".
    challengeAuthorization_ =
        QStringLiteral("Basic ") + QString::fromLatin1((cred.user + QLatin1Char(':') + cred.password).toUtf8().toBase64());
    // Restarts on the same proxy without choosing it again, under a new generation.
    restartTransfer();
    return true;
  }
  return failChallenge(response);
}

bool HFHTTPFetcher::handleProxyChallenge(const HFURLResponse& response) {
  // Only the HTTP proxy this fetch goes through asks for proxy credentials;
  // a 407 from anywhere else is an answer like any other.
  if (proxy_.type != HttpProxy::Type::Http) return false;
  // A Proxy-Authenticate header that cannot be parsed gives no authentication, and the 407 passes
  // through as an ordinary answer.
  auto authentication = HttpAuthentication::fromResponse(response.allHeaderFields(), true);
  if (!authentication) return false;
  auto self = shared_from_this();
  // Only a proxy's own credential answers it: the caller's proxyCredential,
  // else what the person's settings keep for this proxy. The server's
  // password is the server's, never handed to whatever proxy the settings or
  // a script name.
  const HFURLCredential& answerWith = proxyCredential_.isSet() ? proxyCredential_ : settingsProxyCredential_;
  HttpHeaders answer;
  // Up to three proxy attempts per begin; apply fills in the headers for the offered scheme, and a
  // false result fails the challenge.
  if (proxyChallengeCount_ < 3 && answerWith.isSet() &&
      authentication->apply(answerWith.user, answerWith.password, QString(), request_->HTTPMethod(), request_->URL(),
                            answer)) {
    ++proxyChallengeCount_;
    // Both the headers and the authentication are kept, because startTransfer applies them to
    // every later sending through this proxy.
    proxyChallengeHeaders_ = answer;
    proxyAuthentication_ = authentication;
    restartTransfer();
    return true;
  }
  return failChallenge(response);
}

// The text names the proxy's host and port, and whether a credential had already been tried.
QString HFHTTPFetcher::proxyChallengeFailureText() const {
  return SystemProxy::proxyPasswordFailureText(proxy_.host, proxy_.port, proxyChallengeCount_ > 0);
}

// Ends the fetch with the challenging response kept as response_, so statusCode reports 401 or
// 407, and the error carries the challenge header. Returning true tells the caller the head has
// been handled.
bool HFHTTPFetcher::failChallenge(const HFURLResponse& response) {
  const int status = response.statusCode();
  auto self = shared_from_this();
  cancelTransfer();
  hasConnectionEnded_ = true;
  response_ = std::make_shared<const HFURLResponse>(response);
  QVariantMap info;
  info.insert(kHFHTTPFetcherErrorChallengeKey,
              response.valueForHeaderField(status == 407 ? QStringLiteral("Proxy-Authenticate")
                                                          : QStringLiteral("WWW-Authenticate")));
  info.insert(kLocalizedDescriptionKey, status == 407 ? proxyChallengeFailureText()
                                                      : QStringLiteral("The server's authentication challenge failed"));
  if (isStopNotificationNeeded_) postNotification(kHFHTTPFetcherStoppedNotification);
  finishWithData(QByteArray(), std::make_shared<const Error>(kHFHTTPFetcherErrorDomain,
                                                            kHFHTTPFetcherErrorAuthenticationChallengeFailed, info));
  return true;
}

void HFHTTPFetcher::onData(quint64 generation, const QByteArray& data) {
  if (generation != transferGeneration_) return;
  auto self = shared_from_this();
  // Lets onFinished tell an empty compressed body from one cut short.
  if (!data.isEmpty()) bodyArrived_ = true;
  if (!unreadableCoding_.isEmpty() && !data.isEmpty()) {
    // Refused at its first byte: a body in a coding nobody here reads is
    // never handed on as if it were the answer.
    failTransfer(decodeError(QStringLiteral("The server sent its answer in the \"%1\" content encoding, which "
                                            "this program cannot read")
                                 .arg(unreadableCoding_)));
    return;
  }
  if (decoder_) {
    QString why;
    // Decoded chunks go straight to storeBody. A false result with no reason means storeBody has
    // already failed the fetch.
    if (!decoder_->decode(data, [this](const QByteArray& out) { return storeBody(out); }, &why)) {
      if (!why.isEmpty()) failTransfer(decodeError(why));
      return;
    }
  } else if (!storeBody(data)) {
    return;
  }
  // Progress callbacks get all the data accumulated so far, which stays empty for file downloads.
  if (auto sel = receivedDataSel_) sel(*this, downloadedData_);
  if (auto block = receivedDataBlock_) block(downloadedData_);
}

ErrorPtr HFHTTPFetcher::decodeError(const QString& why) const {
  QVariantMap info;
  info.insert(kLocalizedDescriptionKey, why);
  info.insert(QStringLiteral("NSErrorFailingURLKey"), request_->URL());
  return std::make_shared<const Error>(kHFURLErrorDomain, kHFURLErrorCannotDecodeContentData, info);
}

bool HFHTTPFetcher::storeBody(const QByteArray& data) {
  if (downloadFile_) {
    // The cap applies only to decoded downloads with a positive maximum: at position 900 under a
    // cap of 1000, a 200-byte chunk would reach 1100 and fails.
    if (decoder_ && maxInflatedDownloadSize_ > 0 && downloadFile_->pos() + data.size() > maxInflatedDownloadSize_) {
      // The partial file goes before the caller hears of the failure.
      removeTemporaryDownloadFile();
      failTransfer(tooLargeError(
          request_->URL(),
          QStringLiteral("The decoded answer is larger than the %1 bytes a download may hold").arg(maxInflatedDownloadSize_)));
      return false;
    }
    // A short write ends the fetch at once with the file's error text, going straight to
    // finishWithData without the retry check.
    if (!writeDownloadBytes(data)) {
      const QString reason = downloadFile_->errorString();
      cancelTransfer();
      hasConnectionEnded_ = true;
      if (isStopNotificationNeeded_) postNotification(kHFHTTPFetcherStoppedNotification);
      QVariantMap info;
      info.insert(kLocalizedDescriptionKey, reason);
      finishWithData(QByteArray(), std::make_shared<const Error>(kHFHTTPFetcherStatusDomain,
                                                                kHFHTTPFetcherErrorFileHandleException, info));
      return false;
    }
    // For a file, the length is the file position after the write.
    downloadedLength_ = static_cast<quint64>(downloadFile_->pos());
  } else {
    // A chunk that would push memory past kHttpMaxBodyInMemory fails the fetch, and failTransfer
    // drops what had arrived.
    if (!appendBodyWithinLimit(downloadedData_, data.constData(), data.size(), kHttpMaxBodyInMemory)) {
      failTransfer(tooLargeError(request_->URL()));
      return false;
    }
    downloadedLength_ = static_cast<quint64>(downloadedData_.size());
  }
  return true;
}

// sent is cumulative, so the callbacks get increments: reports of 100 and then 250 give 100 and
// then 150; a zero increment is not reported.
void HFHTTPFetcher::onBodyProgress(quint64 generation, qint64 sent, qint64 total) {
  if (generation != transferGeneration_) return;
  auto self = shared_from_this();
  const qint64 now = sent - lastSentCount_;
  lastSentCount_ = sent;
  if (now > 0) invokeSentDataCallbacks(now, sent, total);
}

// The arguments are the bytes sent now, the total sent so far and the expected total.
void HFHTTPFetcher::invokeSentDataCallbacks(qint64 now, qint64 total, qint64 expected) {
  if (auto sel = sentDataSel_) sel(*this, now, total, expected);
  if (auto block = sentDataBlock_) block(now, total, expected);
}

// A transfer counts as a success only if it ended well and a response head was accepted.
void HFHTTPFetcher::onFinished(quint64 generation, const HttpTransferResult& result) {
  if (generation != transferGeneration_) return;
  auto self = shared_from_this();
  if (result.ok() && response_) {
    // Checked only when body bytes arrived, so a compressed answer with no body, as to HEAD, still
    // succeeds.
    if (decoder_ && bodyArrived_ && !decoder_->isComplete()) {
      failTransfer(decodeError(QStringLiteral("The %1-compressed answer ends before its compressed data does")
                                   .arg(decoder_->coding())));
      return;
    }
    connectionDidFinishLoading();
    return;
  }
  // A null error means the transfer ended well without a response head; the code below turns that
  // into a lost connection.
  ErrorPtr error = HFURLErrorForTransferResult(result, request_->URL());
  if (!error) {
    // Ended without an answer: never a success.
    HttpTransferResult lost = result;
    lost.failure = HttpTransferResult::Failure::ConnectionLost;
    lost.message = QStringLiteral("The connection ended without an answer");
    error = HFURLErrorForTransferResult(lost, request_->URL());
  }
  connectionDidFailWithError(error);
}

// Drops the partial body and goes through connectionFailed, so the retry rules apply.
void HFHTTPFetcher::failTransfer(ErrorPtr error) {
  auto self = shared_from_this();
  cancelTransfer();
  hasConnectionEnded_ = true;
  downloadedData_ = QByteArray();
  downloadedLength_ = 0;
  connectionFailed(std::move(error));
}

// ---- the end of a fetch

void HFHTTPFetcher::connectionDidFinishLoading() {
  auto self = shared_from_this();
  hasConnectionEnded_ = true;
  // The history stores in-memory bodies; for file downloads it drops any cached copy, since the
  // body is not in memory.
  if (fetchHistory_) {
    if (!downloadFile_)
      fetchHistory_->updateFetchHistoryWithRequest(*request_, *response_, downloadedData_);
    else
      fetchHistory_->removeCachedDataForRequest(*request_);
  }
  logFetchWithError(nullptr);

  int status = response_->statusCode();
  // A 304 with a cached copy becomes a 200 carrying the cached body; if the cached copy cannot be
  // written to the download file, the status becomes the file-handle error code instead.
  if (status == kHFHTTPFetcherStatusNotModified && fetchHistory_ && fetchHistory_->shouldCacheETaggedData()) {
    const QByteArray cached = fetchHistory_->cachedDataForRequest(*request_);
    if (!cached.isNull()) {
      if (downloadFile_) {
        downloadFile_->resize(0);
        downloadFile_->seek(0);
        if (writeDownloadBytes(cached)) {
          downloadedLength_ = static_cast<quint64>(cached.size());
          status = 200;
        } else {
          status = kHFHTTPFetcherErrorFileHandleException;
        }
      } else {
        downloadedData_ = cached;
        downloadedLength_ = static_cast<quint64>(cached.size());
        status = 200;
      }
    }
  }
  if (isStopNotificationNeeded_) {
    isStopNotificationNeeded_ = false;
    postNotification(kHFHTTPFetcherStoppedNotification);
  }

  ErrorPtr error;
  // The unsigned cast also sends any negative status down the error path.
  if (static_cast<unsigned>(status) > 299) {
    // The retry check may fill in error, and a retry keeps the fetch running under the same
    // callbacks.
    if (shouldRetryNowForStatus(status, &error)) {
      beginRetryTimer();
      return;
    }
    error = statusError(status, downloadFile_ ? QByteArray() : downloadedData_);
  } else if (downloadFile_) {
    downloadFile_->close();
    downloadFile_.reset();
    // The old destination is removed first, because QFile::rename does not overwrite an existing
    // file.
    QFile::remove(downloadPath_);
    if (QFile::rename(temporaryDownloadPath_, downloadPath_)) {
      // Nothing is left at the temporary path, so later cleanup does not try to remove it.
      temporaryDownloadPath_.clear();
    } else {
      QVariantMap info;
      info.insert(kLocalizedDescriptionKey, QStringLiteral("The downloaded file could not be moved into place"));
      info.insert(kFilePathErrorKey, downloadPath_);
      // If the move fails, the temporary file stays until stopFetchReleasingCallbacks removes it.
      error = std::make_shared<const Error>(kPOSIXErrorDomain, EIO, info);
    }
  }
  // downloadedData_ is null for file downloads, so their callbacks get no data, only the error or
  // nil.
  finishWithData(downloadedData_, error);
}

// Ignored when the transfer has already been cancelled or replaced.
void HFHTTPFetcher::connectionDidFailWithError(const ErrorPtr& error) {
  if (!transfer_) return;
  hasConnectionEnded_ = true;
  connectionFailed(error);
}

void HFHTTPFetcher::connectionFailed(ErrorPtr error) {
  auto self = shared_from_this();
  // A fetch that went without a proxy because its proxy script failed says
  // so first, then what failed after it.
  error = withProxyScriptFailure(error, proxyScriptFailure_);
  logFetchWithError(error);
  if (isStopNotificationNeeded_) {
    isStopNotificationNeeded_ = false;
    postNotification(kHFHTTPFetcherStoppedNotification);
  }
  // Status 0 means there is no HTTP status, so the retry decision rests on the error alone.
  if (shouldRetryNowForStatus(0, &error)) {
    beginRetryTimer();
    return;
  }
  finishWithData(QByteArray(), error);
}

// The callbacks are released afterwards only if shouldReleaseCallbacksUponCompletion says so;
// otherwise they stay for a later fetch.
void HFHTTPFetcher::finishWithData(const QByteArray& data, const ErrorPtr& error) {
  auto self = shared_from_this();
  invokeFetchCallbacks(data, error);
  stopFetchReleasingCallbacks(shouldReleaseCallbacksUponCompletion());
}

void HFHTTPFetcher::invokeFetchCallbacks(const QByteArray& data, const ErrorPtr& error) {
  auto self = shared_from_this();
  // Copies: a callback may stop the fetcher, which drops the originals.
  if (auto sel = finishedSel_) sel(*this, data, error);
  if (auto block = completionBlock_) block(data, error);
}

// releaseSelf comes last because it may drop the fetcher's own reference; the callers hold self,
// so the object outlives this call.
void HFHTTPFetcher::releaseCallbacks() {
  finishedSel_ = nullptr;
  completionBlock_ = nullptr;
  sentDataSel_ = nullptr;
  sentDataBlock_ = nullptr;
  receivedDataSel_ = nullptr;
  receivedDataBlock_ = nullptr;
  retrySel_ = nullptr;
  retryBlock_ = nullptr;
  releaseSelf();
}

// Stops the timer, the transfer and any authorization, posts Stopped if it is owed, tells the
// service, and removes the temporary file. retryTimerFired passes false so the callbacks survive
// into the next attempt.
void HFHTTPFetcher::stopFetchReleasingCallbacks(bool shouldReleaseCallbacks) {
  auto self = shared_from_this();
  destroyRetryTimer();
  cancelTransfer();
  hasConnectionEnded_ = true;
  if (isStopNotificationNeeded_) {
    isStopNotificationNeeded_ = false;
    postNotification(kHFHTTPFetcherStoppedNotification);
  }
  if (authorizer_ && (authorizing_ || authorizer_->isAuthorizingRequest(request_.get())))
    authorizer_->stopAuthorizationForRequest(request_.get());
  authorizing_ = false;
  if (shouldReleaseCallbacks) {
    releaseCallbacks();
    authorizer_.reset();
  }
  if (auto svc = service()) svc->fetcherDidStop(self);
  removeTemporaryDownloadFile();
}

void HFHTTPFetcher::stopFetching() { stopFetchReleasingCallbacks(true); }

// A pending proxy choice, a retry delay, an authorization, or a service holding the fetcher back
// all count as fetching.
bool HFHTTPFetcher::isFetching() const {
  if (transfer_ || proxyChoice_ || retryTimer_ || authorizing_) return true;
  if (authorizer_ && authorizer_->isAuthorizingRequest(request_.get())) return true;
  if (auto svc = service()) {
    // The lock fails when no shared_ptr owns the fetcher, and then the service is not asked.
    auto self = std::const_pointer_cast<HFHTTPFetcher>(weak_from_this().lock());
    if (self && svc->isDelayingFetcher(self)) return true;
  }
  return false;
}

// Spins the event loop so queued reports can arrive, for example for 2500 ms when 2.5 s is given.
// It also waits for callbacks still held, and returns only whether the fetch has stopped.
bool HFHTTPFetcher::waitForCompletionWithTimeout(double seconds) {
  QDeadlineTimer deadline(static_cast<qint64>(seconds * 1000.0));
  while ((isFetching() || finishedSel_ || completionBlock_) && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    QThread::msleep(1);
  }
  return !isFetching();
}

// ---- retries

bool HFHTTPFetcher::shouldRetryNowForStatus(int status, ErrorPtr* error) {
  bool forced = false;
  // A 401 with an authorizer gets one forced retry while hasAttemptedAuthRefresh_ is unset,
  // provided the authorizer agrees to refresh.
  if (authorizer_ && status == 401 && !hasAttemptedAuthRefresh_) {
    if (authorizer_->primeForRefresh()) {
      hasAttemptedAuthRefresh_ = true;
      forced = true;
      // The refused token must not go out again: without it the authorizer
      // signs the retry with the token it is about to fetch.
      request_->setValue(QString(), QStringLiteral("Authorization"));
    }
  }
  // Possible only while the ceiling exceeds the next interval: with a ceiling of 60, a factor of 2
  // and a last interval of 48, the next is 60, and 60 > 60 fails, so retries stop.
  const bool possible = isRetryEnabled_ && maxRetryInterval_ > nextRetryInterval();
  if (!forced && !possible) return false;
  // Failures arrive with an error already set; HTTP statuses get one built from the status and any
  // in-memory body.
  if (!*error) *error = statusError(status, downloadedData_);
  bool willRetry = forced || isRetryError(*error);
  // The delegate may overrule the decision first, and the block then sees the delegate's answer
  // and may overrule it too.
  if (auto sel = retrySel_) willRetry = sel(*this, willRetry, *error);
  if (auto block = retryBlock_) willRetry = block(willRetry, *error);
  return willRetry;
}

void HFHTTPFetcher::beginRetryTimer() {
  auto self = shared_from_this();
  destroyRetryTimer();
  // The interval is clamped to the ceiling when one is set, never negative, and recorded so that
  // the next interval grows from it.
  double interval = nextRetryInterval();
  if (maxRetryInterval_ > 0) interval = std::min(interval, maxRetryInterval_);
  interval = std::max(0.0, interval);
  lastRetryInterval_ = interval;
  std::weak_ptr<HFHTTPFetcher> weak = self;
  // The timer holds the fetcher, as the connection did, until it fires or is
  // cancelled.
  retryTimer_ = HFThreadContext::schedule(interval, [self] { self->retryTimerFired(); });
  postNotification(kHFHTTPFetcherRetryDelayStartedNotification);
}

// Cancels a pending delay and announces its end; does nothing when no timer is set.
void HFHTTPFetcher::destroyRetryTimer() {
  if (!retryTimer_) return;
  HFThreadContext::cancel(retryTimer_);
  retryTimer_ = 0;
  postNotification(kHFHTTPFetcherRetryDelayStoppedNotification);
}

// A timer that was already destroyed is ignored. Otherwise the fetch stops without releasing its
// callbacks and begins again, with the service delay and authorization checked anew.
void HFHTTPFetcher::retryTimerFired() {
  auto self = shared_from_this();
  if (!retryTimer_) return;
  retryTimer_ = 0;  // the timer has fired; it only needs announcing
  postNotification(kHFHTTPFetcherRetryDelayStoppedNotification);
  ++retryCount_;
  stopFetchReleasingCallbacks(false);
  beginFetchMayDelay(true, true);
}

// ---- cookies

void HFHTTPFetcher::addCookiesToRequest(HFURLRequest& request) {
  // The caller's own Cookie header is read only once, from the first request, so later sends
  // rebuild from it rather than from a header that already holds stored cookies.
  if (!callerCookieHeaderKnown_) {
    callerCookieHeader_ = request.valueForHTTPHeaderField(QStringLiteral("Cookie"));
    callerCookieHeaderKnown_ = true;
  }
  QList<HttpCookie> cookies;
  if (cookieStorageMethod_ == kHFHTTPFetcherCookieStorageMethodSystemDefault) {
    cookies = HttpCookieStorage::shared().cookiesForURL(request.URL());
  } else if (auto storage = activeCookieStorage()) {
    cookies = storage->cookiesForURL(request.URL());
  }
  // Built afresh for every send, so a retry or redirect never repeats cookies.
  QStringList pairs;
  if (!callerCookieHeader_.isEmpty()) pairs << callerCookieHeader_;
  for (const HttpCookie& cookie : cookies) pairs << cookie.headerPair();
  // With a caller header of "a=1" and a stored cookie b=2, the header becomes "a=1; b=2"; with
  // neither, a null value is set, which drops the header, as in the redirect code.
  request.setValue(pairs.isEmpty() ? QString() : pairs.join(QStringLiteral("; ")), QStringLiteral("Cookie"));
}

void HFHTTPFetcher::handleCookiesForResponse(const HFURLResponse& response) {
  // None stores nothing; system default uses the shared storage keyed by URL; the other methods
  // hand cookies to the active storage, if there is one.
  if (cookieStorageMethod_ == kHFHTTPFetcherCookieStorageMethodNone) return;
  const QList<HttpCookie> cookies = HttpCookie::cookiesFromHeaders(response.allHeaderFields(), response.URL());
  if (cookies.isEmpty()) return;
  if (cookieStorageMethod_ == kHFHTTPFetcherCookieStorageMethodSystemDefault)
    HttpCookieStorage::shared().setCookies(cookies, response.URL());
  else if (auto storage = activeCookieStorage())
    storage->setCookies(cookies);
}

// ---- download file

bool HFHTTPFetcher::createTemporaryDownloadFile(ErrorPtr* error) {
  // The temporary file sits in the destination's folder, so the final rename stays within one
  // folder.
  const QString folder = QFileInfo(downloadPath_).absolutePath();
  const unsigned counter = ++downloadFileCounter;
  const QString path = QDir(folder).filePath(
      QStringLiteral("hfhttpfetcher_%1_%2").arg(counter).arg(QRandomGenerator::global()->generate()));
  auto file = std::make_unique<QFile>(path);
  // NewOnly refuses a file that already exists, so a name collision fails instead of overwriting;
  // the counter and the random number make such a collision rare.
  if (!file->open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
    QVariantMap info;
    info.insert(kLocalizedDescriptionKey, file->errorString());
    info.insert(kFilePathErrorKey, path);
    *error = std::make_shared<const Error>(kPOSIXErrorDomain, EIO, info);
    return false;
  }
  temporaryDownloadPath_ = path;
  downloadFile_ = std::move(file);
  // Each new file starts with no failed write.
  downloadFileFailed_ = false;
  return true;
}

// Once a write falls short, every later write refuses too, so a file with a hole is never treated
// as complete.
bool HFHTTPFetcher::writeDownloadBytes(const QByteArray& bytes) {
  if (!downloadFile_ || downloadFileFailed_) return false;
  if (downloadFile_->write(bytes) != bytes.size()) {
    downloadFileFailed_ = true;
    return false;
  }
  return true;
}

// Closes and deletes the temporary file; once both fields are cleared, calling it again does
// nothing.
void HFHTTPFetcher::removeTemporaryDownloadFile() {
  if (downloadFile_) {
    downloadFile_->close();
    downloadFile_.reset();
  }
  if (!temporaryDownloadPath_.isEmpty()) {
    QFile::remove(temporaryDownloadPath_);
    temporaryDownloadPath_.clear();
  }
}

// Posts with the fetcher as sender and no extra information.
void HFHTTPFetcher::postNotification(const QString& name) {
  NotificationCenter::defaultCenter().post(name, {}, {}, this);
}

}  // namespace tessaly
