#pragma once
// One HTTP request of the GData client, fetched over the network layer
// (platform/http) and reported back on the thread that began it.
//
// The fetcher has its request signed by an authorizer before it goes out,
// sends and stores cookies by the chosen storage method, answers a 304 from
// the fetch history's cache, follows redirects itself (at most
// kHFHTTPFetcherMaxRedirects hops; a "308" is never a redirect, since the
// resumable upload protocol answers with it), answers a server's Basic
// challenge with its credential (https and loopback hosts only), retries failed
// fetches after growing waits, and takes part in a fetcher service's per-host
// limit. The body goes from memory or a stream; the answer is collected in
// memory (at most kHttpMaxBodyInMemory bytes; a larger one fails with
// kHFURLErrorDataLengthExceedsMaximum) or written to a file. A body sent
// gzip- or deflate-compressed ("Content-Encoding") is decoded as it arrives,
// so callers always get the answer itself, the limits applying to the decoded
// bytes (in a file, at most maxInflatedDownloadSize()); a body in another
// coding, or that is not valid data of its coding (cut short included), fails
// with kHFURLErrorCannotDecodeContentData.
//
// Proxies: each request goes the way the system's settings say
// (ProxyChoice, shared with the request library: the proxy environment
// variables, else GNOME's or KDE's settings, a proxy script among them, else
// direct), chosen again for every URL a redirect leads to. A proxy's challenge
// (407, Basic, Digest or NTLM) is answered with proxyCredential(), else with
// the user name and password the person's settings keep for that very proxy
// (ProxyEntry's), and only when the fetch goes through an HTTP proxy; the
// answer goes to the proxy only. A challenge left unanswered, or a refused
// answer, fails with words naming the proxy and where its password goes.
//
// A stream body is sent whole every time the request goes out (a retry, a
// redirect, a challenge answered): from where the stream stood when the fetch
// first began, for a stream that can seek, or from its start again through
// reset() for a sequential one. A stream that can do neither fails that
// sending with kHFURLErrorCannotReadBody rather than sending less.
//
// Threads: a fetcher lives on the thread that begins it, which must run a Qt
// event loop. Every callback, the retry timer and the notifications happen
// there. A fetcher service may begin a queued fetcher later on that thread.
//
// Ownership: fetchers are shared by pointer. A running fetcher keeps itself
// alive until its final callbacks have returned or it is stopped, so a caller
// may begin one and let go of it.
//
// Callbacks: the "selector" forms get the fetcher as first argument and run
// before the "block" forms. The final pair runs exactly once for a fetch that
// is not stopped, with the body (also the body of a failed answer) and nil or
// the error; stopFetching() ends a fetch without any callback.

#include "gdata/httpfetcher/HFFetcherConstants.h"
#include "gdata/httpfetcher/HFFetcherProtocols.h"
#include "gdata/httpfetcher/HFThreadContext.h"
#include "gdata/httpfetcher/HFURLRequest.h"
#include "platform/Error.h"
#include "platform/http/HttpContentDecoding.h"
#include "platform/http/HttpLimits.h"
#include "platform/http/HttpTransfer.h"

#include <QByteArray>
#include <QFile>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace tessaly {

class HFCookieStorage;
class HttpAuthentication;
class ProxyChoice;

inline constexpr int kHFHTTPFetcherMaxRedirects = 10;

// A user name and password answering a server's Basic challenge.
struct HFURLCredential {
  QString user;
  QString password;
  bool isSet() const { return !user.isEmpty(); }
};

class HFHTTPFetcher : public std::enable_shared_from_this<HFHTTPFetcher> {
 public:
  using Ptr = std::shared_ptr<HFHTTPFetcher>;
  using FinishedSelector = std::function<void(HFHTTPFetcher& fetcher, const QByteArray& data, const ErrorPtr& error)>;
  using CompletionBlock = std::function<void(const QByteArray& data, const ErrorPtr& error)>;
  // Bytes sent now, total sent, total expected (-1 when unknown).
  using SentDataSelector = std::function<void(HFHTTPFetcher& fetcher, qint64 now, qint64 total, qint64 expected)>;
  using SentDataBlock = std::function<void(qint64 now, qint64 total, qint64 expected)>;
  using ReceivedDataSelector = std::function<void(HFHTTPFetcher& fetcher, const QByteArray& dataSoFar)>;
  using ReceivedDataBlock = std::function<void(const QByteArray& dataSoFar)>;
  // Gets the suggested will-retry flag and answers the final one.
  using RetrySelector = std::function<bool(HFHTTPFetcher& fetcher, bool suggestedWillRetry, const ErrorPtr& error)>;
  using RetryBlock = std::function<bool(bool suggestedWillRetry, const ErrorPtr& error)>;

  static Ptr fetcherWithRequest(const HFURLRequest::Ptr& request);
  static Ptr fetcherWithURL(const QUrl& url);
  static Ptr fetcherWithURLString(const QString& string);
  virtual ~HFHTTPFetcher();
  HFHTTPFetcher(const HFHTTPFetcher&) = delete;
  HFHTTPFetcher& operator=(const HFHTTPFetcher&) = delete;

  // ---- beginning and stopping
  // True when the fetch started, was queued by the service or waits for
  // authorization; false when it failed at once (the failure callbacks have
  // then already run).
  virtual bool beginFetchWithDelegate(FinishedSelector finished);
  virtual bool beginFetchWithCompletionHandler(CompletionBlock completion);
  // Ends the fetch; no callback runs afterwards.
  virtual void stopFetching();
  virtual bool isFetching() const;
  // Runs the calling thread's event loop until the fetch has ended and its
  // callbacks were released, or the timeout passed. True when it ended.
  bool waitForCompletionWithTimeout(double seconds);

  // ---- request and answer
  const HFURLRequest::Ptr& mutableRequest() const { return request_; }
  void setMutableRequest(const HFURLRequest::Ptr& request) { request_ = request; }
  virtual int statusCode() const;
  virtual HttpHeaders responseHeaders() const;
  const std::shared_ptr<const HFURLResponse>& response() const { return response_; }
  const QByteArray& downloadedData() const { return downloadedData_; }
  quint64 downloadedLength() const { return downloadedLength_; }

  const QByteArray& postData() const { return postData_; }
  void setPostData(const QByteArray& data) { postData_ = data; }
  const std::shared_ptr<QIODevice>& postStream() const { return postStream_; }
  void setPostStream(std::shared_ptr<QIODevice> stream) {
    postStream_ = std::move(stream);
    streamBoundsKnown_ = false;
  }

  // Write the answer into this file instead of memory. It arrives in a
  // temporary file beside it and replaces it only when the fetch succeeds.
  const QString& downloadPath() const { return downloadPath_; }
  void setDownloadPath(const QString& path) { downloadPath_ = path; }
  const QString& temporaryDownloadPath() const { return temporaryDownloadPath_; }
  // The most a compressed answer may write into the download file once
  // decoded (kHttpMaxInflatedDownload unless set; 0 or less: no bound), so a
  // small compressed answer cannot fill the disk. Past it the fetch fails
  // with kHFURLErrorDataLengthExceedsMaximum and the partial file goes.
  qint64 maxInflatedDownloadSize() const { return maxInflatedDownloadSize_; }
  void setMaxInflatedDownloadSize(qint64 bytes) { maxInflatedDownloadSize_ = bytes; }

  // ---- callbacks (set before beginning)
  void setSentDataSelector(SentDataSelector s) { sentDataSel_ = std::move(s); }
  void setSentDataBlock(SentDataBlock b) { sentDataBlock_ = std::move(b); }
  void setReceivedDataSelector(ReceivedDataSelector s) { receivedDataSel_ = std::move(s); }
  void setReceivedDataBlock(ReceivedDataBlock b) { receivedDataBlock_ = std::move(b); }
  void setRetrySelector(RetrySelector s) { retrySel_ = std::move(s); }
  void setRetryBlock(RetryBlock b) { retryBlock_ = std::move(b); }
  bool hasSentDataCallback() const { return sentDataSel_ || sentDataBlock_; }
  bool hasRetrySelector() const { return static_cast<bool>(retrySel_); }
  const FinishedSelector& finishedSelector() const { return finishedSel_; }
  const CompletionBlock& completionBlock() const { return completionBlock_; }

  // ---- retry
  bool isRetryEnabled() const { return isRetryEnabled_; }
  void setRetryEnabled(bool on);
  unsigned retryCount() const { return retryCount_; }
  double maxRetryInterval() const { return maxRetryInterval_; }
  void setMaxRetryInterval(double seconds);  // 0 or less: unset (-1)
  double minRetryInterval() const { return minRetryInterval_; }
  void setMinRetryInterval(double seconds);  // 0 or less: a random 1.0-2.0 s
  double retryFactor() const { return retryFactor_; }
  void setRetryFactor(double factor) { retryFactor_ = factor; }
  double lastRetryInterval() const { return lastRetryInterval_; }
  double nextRetryInterval() const;
  bool isRetryTimerRunning() const { return retryTimer_ != 0; }

  // ---- collaborators
  const std::shared_ptr<HFFetcherAuthorizationProtocol>& authorizer() const { return authorizer_; }
  void setAuthorizer(std::shared_ptr<HFFetcherAuthorizationProtocol> a) { authorizer_ = std::move(a); }
  const std::shared_ptr<HFHTTPFetchHistoryProtocol>& fetchHistory() const { return fetchHistory_; }
  // Setting a history selects cookie method 1; removing it while method 1 is
  // in use goes back to method 0.
  void setFetchHistory(std::shared_ptr<HFHTTPFetchHistoryProtocol> history);
  int cookieStorageMethod() const { return cookieStorageMethod_; }
  void setCookieStorageMethod(int method);
  std::shared_ptr<HFCookieStorageProtocol> cookieStorage() const { return cookieStorage_; }
  void setCookieStorage(std::shared_ptr<HFCookieStorageProtocol> storage) { cookieStorage_ = std::move(storage); }
  const HFURLCredential& credential() const { return credential_; }
  void setCredential(const HFURLCredential& c) { credential_ = c; }
  const HFURLCredential& proxyCredential() const { return proxyCredential_; }
  void setProxyCredential(const HFURLCredential& c) { proxyCredential_ = c; }

  // Set and cleared by the fetcher service.
  std::shared_ptr<HFHTTPFetcherServiceProtocol> service() const { return service_.lock(); }
  void setService(const std::shared_ptr<HFHTTPFetcherServiceProtocol>& s) { service_ = s; }
  const QString& serviceHost() const { return serviceHost_; }
  void setServiceHost(const QString& host) { serviceHost_ = host; }
  int servicePriority() const { return servicePriority_; }
  void setServicePriority(int priority) { servicePriority_ = priority; }
  // The context object of the thread the fetcher lives on (null before it
  // began anywhere).
  QPointer<QObject> threadContext() const { return threadContext_; }
  void setThreadContext(const QPointer<QObject>& context) { threadContext_ = context; }

  // ---- settings kept for the service
  const QStringList& runLoopModes() const { return runLoopModes_; }
  void setRunLoopModes(const QStringList& modes) { runLoopModes_ = modes; }
  bool shouldFetchInBackground() const { return shouldFetchInBackground_; }
  void setShouldFetchInBackground(bool on) { shouldFetchInBackground_ = on; }

  // ---- properties and user data
  const QVariantMap& properties() const { return properties_; }
  void setProperties(const QVariantMap& p) { properties_ = p; }
  void setProperty(const QString& key, const QVariant& value);  // invalid value: removes
  QVariant propertyForKey(const QString& key) const { return properties_.value(key); }
  void addPropertiesFromDictionary(const QVariantMap& p);
  const QVariant& userData() const { return userData_; }
  void setUserData(const QVariant& v) { userData_ = v; }
  const QString& comment() const { return comment_; }
  void setComment(const QString& c) { comment_ = c; }
  const QString& log() const { return log_; }
  void setLog(const QString& l) { log_ = l; }

  // "<class> <address> (<url>)".
  virtual QString description() const;

  // ---- class-wide
  static std::shared_ptr<HFCookieStorage> staticCookieStorage();
  static bool doesSupportSentDataCallback() { return true; }
  // Logging of every fetch into the log folder; off unless switched on.
  // Tokens, secrets and "Authorization" values are written as "_snip_".
  static void setLoggingEnabled(bool on);
  static bool isLoggingEnabled();
  static void setLoggingDirectory(const QString& path);
  static QString loggingDirectory();
  // Where a redirect from `current` to `location` leads: the location taken
  // against the current URL, keeping the current scheme unless the move is
  // from http to https.
  static QUrl redirectURL(const QUrl& current, const QUrl& location);
  // The text as it goes into a log: secret values replaced by "_snip_".
  static QString snippedTextForLog(const QString& text);

 protected:
  explicit HFHTTPFetcher(HFURLRequest::Ptr request);
  template <typename T, typename... Args>
  static std::shared_ptr<T> make(Args&&... args) {
    return std::shared_ptr<T>(new T(std::forward<Args>(args)...));
  }

  // The begin road: with delay, the service may queue the fetcher; with
  // authorization, an authorizer signs the request first.
  bool beginFetchMayDelay(bool mayDelay, bool mayAuthorize);
  void failToBeginFetchWithError(ErrorPtr error);
  void stopFetchReleasingCallbacks(bool shouldReleaseCallbacks);
  // The final callbacks; a subclass may take the end over.
  virtual void invokeFetchCallbacks(const QByteArray& data, const ErrorPtr& error);
  virtual bool shouldReleaseCallbacksUponCompletion() const { return true; }
  // Progress of the body being sent.
  virtual void invokeSentDataCallbacks(qint64 now, qint64 total, qint64 expected);
  void releaseCallbacks();
  void setDownloadedData(const QByteArray& data) {
    downloadedData_ = data;
    downloadedLength_ = static_cast<quint64>(data.size());
  }
  // Whether the running fetch keeps itself alive.
  void holdSelf() { selfHold_ = shared_from_this(); }
  void releaseSelf() { selfHold_.reset(); }

  FinishedSelector finishedSel_;
  CompletionBlock completionBlock_;
  SentDataSelector sentDataSel_;
  SentDataBlock sentDataBlock_;
  ReceivedDataSelector receivedDataSel_;
  ReceivedDataBlock receivedDataBlock_;
  RetrySelector retrySel_;
  RetryBlock retryBlock_;

 private:
  friend class HFHTTPFetcherService;
  // Asks which proxy the request's URL goes through, then starts the transfer.
  void chooseProxyAndStart();
  void proxyChosen(quint64 generation, const HttpProxy& proxy, const HFURLCredential& stored, bool settingsUnreadable,
                   const QString& scriptFailure);
  void startTransfer();
  // The same request again through the same proxy (a challenge answered).
  void restartTransfer();
  void onResponseHead(quint64 generation, const HttpResponseHead& head);
  void onData(quint64 generation, const QByteArray& data);
  void onBodyProgress(quint64 generation, qint64 sent, qint64 total);
  void onFinished(quint64 generation, const HttpTransferResult& result);
  void cancelTransfer();
  bool handleRedirect(const HFURLResponse& response);
  bool handleChallenge(const HFURLResponse& response);
  bool handleProxyChallenge(const HFURLResponse& response);
  bool failChallenge(const HFURLResponse& response);
  QString proxyChallengeFailureText() const;
  void connectionDidFinishLoading();
  void connectionDidFailWithError(const ErrorPtr& error);
  void connectionFailed(ErrorPtr error);
  void failTransfer(ErrorPtr error);
  // Keeps decoded body bytes (memory or file); false when that failed the fetch.
  bool storeBody(const QByteArray& data);
  ErrorPtr decodeError(const QString& why) const;
  void finishWithData(const QByteArray& data, const ErrorPtr& error);
  bool shouldRetryNowForStatus(int status, ErrorPtr* error);
  void beginRetryTimer();
  void destroyRetryTimer();
  void retryTimerFired();
  void addCookiesToRequest(HFURLRequest& request);
  void handleCookiesForResponse(const HFURLResponse& response);
  std::shared_ptr<HFCookieStorageProtocol> activeCookieStorage() const;
  void authorizerFinished(const ErrorPtr& error);
  bool createTemporaryDownloadFile(ErrorPtr* error);
  void removeTemporaryDownloadFile();
  bool writeDownloadBytes(const QByteArray& bytes);
  void postNotification(const QString& name);
  void logFetchWithError(const ErrorPtr& error);

  HFURLRequest::Ptr request_;
  std::shared_ptr<HttpTransfer> transfer_;
  // The proxy choice under way for the next transfer, and the proxy chosen.
  std::shared_ptr<ProxyChoice> proxyChoice_;
  HttpProxy proxy_;
  // Why the proxy script the settings name was not used (the fetch went
  // direct); a connection failure's words lead with it.
  QString proxyScriptFailure_;
  quint64 transferGeneration_ = 0;
  bool hasConnectionEnded_ = true;
  std::shared_ptr<const HFURLResponse> response_;
  QByteArray downloadedData_;
  quint64 downloadedLength_ = 0;
  QByteArray postData_;
  std::shared_ptr<QIODevice> postStream_;
  QString downloadPath_;
  QString temporaryDownloadPath_;
  std::unique_ptr<QFile> downloadFile_;
  bool downloadFileFailed_ = false;
  qint64 maxInflatedDownloadSize_ = kHttpMaxInflatedDownload;
  // The answer's content coding: its decoder, or the coding's name when it
  // is one the fetcher does not read.
  std::unique_ptr<HttpContentDecoder> decoder_;
  QString unreadableCoding_;
  bool bodyArrived_ = false;
  HFURLCredential credential_;
  HFURLCredential proxyCredential_;
  // What the settings keep for proxy_, from the same choice (empty: nothing).
  HFURLCredential settingsProxyCredential_;
  int challengeFailureCount_ = 0;
  int redirectCount_ = 0;
  QString challengeAuthorization_;  // sent with the transfer only, never stored in the request
  // The answer to the proxy's challenge: sent to proxy_ only, kept while it
  // stays the proxy.
  int proxyChallengeCount_ = 0;
  HttpHeaders proxyChallengeHeaders_;
  std::shared_ptr<HttpAuthentication> proxyAuthentication_;
  // Where the stream body starts and how long it is, taken when the fetch
  // first began with this stream.
  bool streamBoundsKnown_ = false;
  qint64 streamStart_ = 0;
  qint64 streamLength_ = -1;
  qint64 lastSentCount_ = 0;
  bool authorizing_ = false;
  // The request's own "Cookie" value before the fetcher added stored cookies.
  QString callerCookieHeader_;
  bool callerCookieHeaderKnown_ = false;

  bool isStopNotificationNeeded_ = false;
  bool shouldFetchInBackground_ = false;
  bool isRetryEnabled_ = false;
  bool hasAttemptedAuthRefresh_ = false;
  HFThreadContext::TimerId retryTimer_ = 0;
  unsigned retryCount_ = 0;
  double maxRetryInterval_ = -1.0;
  double minRetryInterval_ = 0.0;
  double retryFactor_ = 2.0;
  double lastRetryInterval_ = 0.0;

  std::shared_ptr<HFFetcherAuthorizationProtocol> authorizer_;
  std::shared_ptr<HFHTTPFetchHistoryProtocol> fetchHistory_;
  int cookieStorageMethod_ = kHFHTTPFetcherCookieStorageMethodStatic;
  std::shared_ptr<HFCookieStorageProtocol> cookieStorage_;
  std::weak_ptr<HFHTTPFetcherServiceProtocol> service_;
  QString serviceHost_;
  int servicePriority_ = 0;
  QPointer<QObject> threadContext_;
  QStringList runLoopModes_;
  QVariantMap properties_;
  QVariant userData_;
  QString comment_;
  QString log_;
  std::shared_ptr<HFHTTPFetcher> selfHold_;
};

}  // namespace tessaly
