#pragma once
// One HTTP or HTTPS request, run as an operation (HROperation) on the
// process's one network thread (NetworkThread). Everything it reports to its
// owners (delegate calls, blocks, its queue, progress indicators) arrives on
// the main thread.
//
// Life: made (requestWithURL), filled by the owner (headers, body, delegate,
// blocks) on one thread before it starts, started (start() through a queue,
// startAsynchronous(), startSynchronous()), then complete: finished, failed
// or cancelled, which error() tells apart. Once started, the request's fields
// belong to the network thread until the owner hears that it ended.
//
// Behaviour on the wire: a "User-Agent" line, "Accept-Encoding: gzip" (gzip
// answers are inflated here), the shared cookie store, at most 5 redirects
// followed, a 120 s inactivity time-out, the system's proxies and PAC scripts,
// and Basic, Digest or NTLM authentication answered from the request, the
// session, the stored credentials or the owner.

#include "platform/Error.h"
#include "platform/http/HttpCookie.h"
#include "platform/http/HttpHeaders.h"
#include "platform/http/HttpLimits.h"
#include "platform/http/HttpProgressWatch.h"
#include "platform/http/SystemProxy.h"
#include "sharing/HRHTTPRequestDelegate.h"
#include "sharing/HROperation.h"

#include <QByteArray>
#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QFile;

namespace tessaly {

class HttpTransfer;
class HttpBodySource;
class HttpAuthentication;
class HRDataDecompressor;
class HRNetworkQueue;
class HROperationQueue;
class HRCacheDelegate;
struct HttpResponseHead;
struct HttpTransferResult;
class ProxyChoice;

// What a request answers a challenge with: a user name, a password and, for
// NTLM, an account domain. Shared by pointer: the session store finds a
// record by the very credentials object a request applied.
struct HRCredentials {
  QString user;
  QString password;
  QString domain;
};
using HRCredentialsPtr = std::shared_ptr<const HRCredentials>;

// A record of the process-wide session store: credentials that worked, with
// the challenge's authentication object when there was one. Server records
// carry the URL, scheme and realm; proxy records the proxy's host and port.
struct HRSessionCredentials {
  std::shared_ptr<HttpAuthentication> authentication;
  HRCredentialsPtr credentials;
  QUrl url;
  QString authenticationScheme;
  QString authenticationRealm;
  QString host;
  int port = 0;
};

class HRHTTPRequest : public HROperation {
 public:
  using Ptr = std::shared_ptr<HRHTTPRequest>;

  static Ptr requestWithURL(const QUrl& url);
  static Ptr requestWithURL(const QUrl& url, const std::shared_ptr<HRCacheDelegate>& cache, int cachePolicy = 0);
  ~HRHTTPRequest() override;

  // A new request for the same URL with the owner's settings carried over
  // (body, headers, cookies, credentials, proxy, progress delegates, flags);
  // blocks, the cache and some selectors are not.
  virtual Ptr copy() const;
  // The HEAD request a queue sends first to learn a GET's size: the same
  // headers, cookies, credentials, proxy, time-out and connection settings;
  // it reports nothing of its own (its failure is this request's).
  Ptr HEADRequest();

  // ---- Life cycle (any thread) ----
  void start() override;  // as an operation: hands the work to the network thread
  void startAsynchronous();  // through sharedQueue()
  // Runs the request and waits for it on the calling thread (never the
  // network thread). Owner calls are still delivered on the main thread,
  // after this returns when the caller is the main thread.
  void startSynchronous();
  void cancel() override;
  // Stops every report: the delegate, the queue, the progress delegates and
  // the blocks are dropped, then the request is cancelled.
  void clearDelegatesAndCancel();
  bool isCancelled() const override;
  bool isExecuting() const override;
  bool isFinished() const override;
  bool isConcurrent() const override { return true; }
  bool complete() const { return complete_; }
  ErrorPtr error() const;

  // ---- Settings of the life cycle ----
  QUrl url() const;
  void setURL(const QUrl& url);  // a different URL drops the message, authentication and redirect URL
  QUrl originalURL() const { return originalURL_; }
  QString requestMethod() const;
  void setRequestMethod(const QString& method);
  double timeOutSeconds() const { return timeOutSeconds_; }
  void setTimeOutSeconds(double seconds) { timeOutSeconds_ = seconds; }
  int numberOfTimesToRetryOnTimeout() const { return numberOfTimesToRetryOnTimeout_; }
  void setNumberOfTimesToRetryOnTimeout(int n) { numberOfTimesToRetryOnTimeout_ = n; }
  int retryCount() const { return retryCount_; }
  bool shouldAttemptPersistentConnection() const { return shouldAttemptPersistentConnection_; }
  void setShouldAttemptPersistentConnection(bool on) { shouldAttemptPersistentConnection_ = on; }
  double persistentConnectionTimeoutSeconds() const { return persistentConnectionTimeoutSeconds_; }
  void setPersistentConnectionTimeoutSeconds(double s) { persistentConnectionTimeoutSeconds_ = s; }
  bool connectionCanBeReused() const { return connectionCanBeReused_; }
  // The number of the kept-alive connection record used (0: none).
  int connectionID() const;
  quint64 requestID() const { return requestID_; }
  // Turning certificate checks off is honoured for loopback hosts only.
  bool validatesSecureCertificate() const { return validatesSecureCertificate_; }
  void setValidatesSecureCertificate(bool on) { validatesSecureCertificate_ = on; }
  // PEM files of a TLS client identity (certificate, then key); extra
  // certificates may follow in the certificate file.
  void setClientCertificateIdentity(const QString& certificatePath, const QString& keyPath) {
    clientCertificatePath_ = certificatePath;
    clientKeyPath_ = keyPath;
  }
  bool useHTTPVersionOne() const { return useHTTPVersionOne_; }
  void setUseHTTPVersionOne(bool on) { useHTTPVersionOne_ = on; }
  bool isSynchronous() const { return isSynchronous_; }
  QVariantMap userInfo() const { return userInfo_; }
  void setUserInfo(const QVariantMap& info) { userInfo_ = info; }
  int tag() const { return tag_; }
  void setTag(int tag) { tag_ = tag; }

  // ---- Owners ----
  QObject* delegate() const;
  void setDelegate(QObject* delegate);
  std::shared_ptr<HRNetworkQueue> queue() const;
  void setQueue(const std::shared_ptr<HRNetworkQueue>& queue);
  void setDidStartSelector(HRRequestSelector s) { didStartSelector_ = std::move(s); }
  void setDidReceiveResponseHeadersSelector(HRHeadersSelector s) { didReceiveResponseHeadersSelector_ = std::move(s); }
  void setWillRedirectSelector(HRRedirectSelector s);
  void setDidFinishSelector(HRRequestSelector s) { didFinishSelector_ = std::move(s); }
  void setDidFailSelector(HRRequestSelector s) { didFailSelector_ = std::move(s); }
  void setDidReceiveDataSelector(HRDataSelector s);

  using BasicBlock = std::function<void()>;
  using HeadersBlock = std::function<void(const HttpHeaders&)>;
  using DataBlock = std::function<void(const QByteArray&)>;
  // Amounts are signed: a restarted request takes back what it counted.
  using ProgressBlock = std::function<void(long long amount, long long total)>;
  using SizeBlock = std::function<void(long long amount)>;
  void setStartedBlock(BasicBlock b);
  void setHeadersReceivedBlock(HeadersBlock b);
  void setCompletionBlock(BasicBlock b);
  void setFailedBlock(BasicBlock b);
  void setBytesReceivedBlock(ProgressBlock b);
  void setBytesSentBlock(ProgressBlock b);
  void setDownloadSizeIncrementedBlock(SizeBlock b);
  void setUploadSizeIncrementedBlock(SizeBlock b);
  void setDataReceivedBlock(DataBlock b);
  void setAuthenticationNeededBlock(BasicBlock b);
  void setProxyAuthenticationNeededBlock(BasicBlock b);
  void setRequestRedirectedBlock(BasicBlock b);

  // ---- Process-wide ----
  static std::shared_ptr<HROperationQueue> sharedQueue();
  static double defaultTimeOutSeconds();
  static void setDefaultTimeOutSeconds(double seconds);
  static bool isNetworkInUse();
  static void setShouldUpdateNetworkActivityIndicator(bool on);
  // Forgets idle kept-alive connection records whose time has passed.
  static void expirePersistentConnections();

  // ---- Request body ----
  QByteArray postBody() const { return postBody_; }
  void setPostBody(const QByteArray& body);
  void appendPostData(const QByteArray& data);
  // Adds a file's contents to the body. A body streamed from disk refers to
  // the file and reads it while sending, so a large file is never copied; an
  // in-memory body reads it now.
  void appendPostDataFromFile(const QString& path);
  bool shouldStreamPostDataFromDisk() const { return shouldStreamPostDataFromDisk_; }
  void setShouldStreamPostDataFromDisk(bool on) { shouldStreamPostDataFromDisk_ = on; }
  QString postBodyFilePath() const { return postBodyFilePath_; }
  void setPostBodyFilePath(const QString& path) { postBodyFilePath_ = path; }
  unsigned long long postLength() const { return postLength_; }
  bool shouldCompressRequestBody() const { return shouldCompressRequestBody_; }
  void setShouldCompressRequestBody(bool on) { shouldCompressRequestBody_ = on; }
  // Fixes the body's length and its headers; runs once.
  virtual void buildPostBody();
  static QString mimeTypeForFileAtPath(const QString& path);

  // ---- Headers, cookies, redirects ----
  HttpHeaders requestHeaders() const { return requestHeaders_; }
  void setRequestHeaders(const HttpHeaders& headers) { requestHeaders_ = headers; }
  void addRequestHeader(const QString& name, const QString& value);
  QString userAgent() const { return userAgent_; }
  void setUserAgent(const QString& agent) { userAgent_ = agent; }
  bool allowCompressedResponse() const { return allowCompressedResponse_; }
  void setAllowCompressedResponse(bool on) { allowCompressedResponse_ = on; }
  QList<HttpCookie> requestCookies() const { return requestCookies_; }
  void setRequestCookies(const QList<HttpCookie>& cookies) { requestCookies_ = cookies; }
  bool useCookiePersistence() const { return useCookiePersistence_; }
  void setUseCookiePersistence(bool on) { useCookiePersistence_ = on; }
  HttpHeaders responseHeaders() const { return responseHeaders_; }
  int responseStatusCode() const { return responseStatusCode_; }
  QString responseStatusMessage() const { return responseStatusMessage_; }
  QList<HttpCookie> responseCookies() const { return responseCookies_; }
  QString defaultResponseEncoding() const { return defaultResponseEncoding_; }
  void setDefaultResponseEncoding(const QString& charset) { defaultResponseEncoding_ = charset; }
  QString responseEncoding() const { return responseEncoding_; }
  bool shouldRedirect() const { return shouldRedirect_; }
  void setShouldRedirect(bool on) { shouldRedirect_ = on; }
  bool shouldUseRFC2616RedirectBehaviour() const { return shouldUseRFC2616RedirectBehaviour_; }
  void setShouldUseRFC2616RedirectBehaviour(bool on) { shouldUseRFC2616RedirectBehaviour_ = on; }
  QUrl redirectURL() const { return redirectURL_; }
  int redirectCount() const { return redirectCount_; }
  // Continues a redirect the owner was asked about.
  void redirectToURL(const QUrl& url);

  static QString defaultUserAgentString();
  static void setDefaultUserAgentString(const QString& agent);
  static QList<HttpCookie> sessionCookies();
  static void setSessionCookies(const QList<HttpCookie>& cookies);
  static void addSessionCookie(const HttpCookie& cookie);
  // Forgets the session's credentials and cookies and the default cache's
  // session answers.
  static void clearSession();
  static QString base64forData(const QByteArray& data);
  // Reads "type/subtype; charset=name": the MIME type, and the charset when
  // it names an encoding this system knows (else encoding is left alone).
  static void parseMimeType(const QString& contentType, QString* mimeType, QString* encoding);

  // ---- Response ----
  // The body: inflated when it came gzip-compressed (each call inflates a
  // body kept compressed anew, the compressed and inflated bodies together
  // within maxResponseDataSize(); a null result when that fails). A compressed answer that is corrupt, truncated or
  // inflates past the limit fails the request (code 11), so a finished
  // request's responseData() is whole.
  QByteArray responseData() const;
  QString responseString() const;
  QByteArray rawResponseData() const { return rawResponseData_; }
  bool isResponseCompressed() const;
  QString downloadDestinationPath() const { return downloadDestinationPath_; }
  void setDownloadDestinationPath(const QString& path) { downloadDestinationPath_ = path; }
  QString temporaryFileDownloadPath() const { return temporaryFileDownloadPath_; }
  void setTemporaryFileDownloadPath(const QString& path) { temporaryFileDownloadPath_ = path; }
  bool allowResumeForFileDownloads() const { return allowResumeForFileDownloads_; }
  void setAllowResumeForFileDownloads(bool on) { allowResumeForFileDownloads_ = on; }
  bool shouldWaitToInflateCompressedResponses() const { return shouldWaitToInflateCompressedResponses_; }
  void setShouldWaitToInflateCompressedResponses(bool on) { shouldWaitToInflateCompressedResponses_ = on; }
  unsigned long long partialDownloadSize() const { return partialDownloadSize_; }
  unsigned long long contentLength() const { return contentLength_; }
  unsigned long long totalBytesRead() const { return totalBytesRead_; }
  // The most an answer kept in memory may hold (bytes): as received, or
  // inflated as it comes, or a body kept compressed and its inflated form
  // together; a longer one fails the request (an announced "Content-Length"
  // past it at once). The memory it takes is the limit plus a small constant
  // at most (HttpBodyBuffer.h). 0 or less: no limit. Answers to a download
  // path are not limited by it.
  qint64 maxResponseDataSize() const { return maxResponseDataSize_; }
  void setMaxResponseDataSize(qint64 bytes) { maxResponseDataSize_ = bytes; }
  // The most a compressed answer to a download path may inflate to (bytes),
  // whether inflated as it comes or once it is finished; a larger one fails
  // the request (code 16) and leaves no file. 0 or less: no limit.
  qint64 maxInflatedDownloadSize() const { return maxInflatedDownloadSize_; }
  void setMaxInflatedDownloadSize(qint64 bytes) { maxInflatedDownloadSize_ = bytes; }

  // ---- Progress ----
  QObject* uploadProgressDelegate() const;
  void setUploadProgressDelegate(QObject* delegate);
  QObject* downloadProgressDelegate() const;
  void setDownloadProgressDelegate(QObject* delegate);
  bool showAccurateProgress() const { return showAccurateProgress_; }
  void setShowAccurateProgress(bool on) { showAccurateProgress_ = on; }
  bool shouldResetUploadProgress() const { return shouldResetUploadProgress_; }
  void setShouldResetUploadProgress(bool on) { shouldResetUploadProgress_ = on; }
  bool shouldResetDownloadProgress() const { return shouldResetDownloadProgress_; }
  void setShouldResetDownloadProgress(bool on) { shouldResetDownloadProgress_ = on; }
  unsigned long long totalBytesSent() const { return totalBytesSent_; }
  unsigned long long uploadBufferSize() const { return uploadBufferSize_; }

  static bool isBandwidthThrottled();
  static unsigned long maxBandwidthPerSecond();
  static void setMaxBandwidthPerSecond(unsigned long bytes);
  static unsigned long averageBandwidthUsedPerSecond();
  static void incrementBandwidthUsedInLastSecond(unsigned long bytes);
  // A body read may take at most this many bytes while throttled.
  static unsigned long maxUploadReadLength();

  // ---- Authentication and proxies ----
  QString username() const { return username_; }
  void setUsername(const QString& v) { username_ = v; }
  QString password() const { return password_; }
  void setPassword(const QString& v) { password_ = v; }
  QString domain() const { return domain_; }
  void setDomain(const QString& v) { domain_ = v; }
  QString proxyUsername() const { return proxyUsername_; }
  void setProxyUsername(const QString& v) { proxyUsername_ = v; }
  QString proxyPassword() const { return proxyPassword_; }
  void setProxyPassword(const QString& v) { proxyPassword_ = v; }
  QString proxyDomain() const { return proxyDomain_; }
  void setProxyDomain(const QString& v) { proxyDomain_ = v; }
  bool useKeychainPersistence() const { return useKeychainPersistence_; }
  void setUseKeychainPersistence(bool on) { useKeychainPersistence_ = on; }
  bool useSessionPersistence() const { return useSessionPersistence_; }
  void setUseSessionPersistence(bool on) { useSessionPersistence_ = on; }
  // Send known credentials with the first attempt. Over plain http this is
  // done only after the server has asked once (the session knows it).
  bool shouldPresentCredentialsBeforeChallenge() const { return shouldPresentCredentialsBeforeChallenge_; }
  void setShouldPresentCredentialsBeforeChallenge(bool on) { shouldPresentCredentialsBeforeChallenge_ = on; }
  QString authenticationScheme() const { return authenticationScheme_; }
  void setAuthenticationScheme(const QString& s) { authenticationScheme_ = s; }
  QString proxyAuthenticationScheme() const { return proxyAuthenticationScheme_; }
  QString authenticationRealm() const { return authenticationRealm_; }
  QString proxyAuthenticationRealm() const { return proxyAuthenticationRealm_; }
  int authenticationNeeded() const { return authenticationNeeded_; }  // 0 none, 1 server, 2 proxy
  int authenticationRetryCount() const { return authenticationRetryCount_; }
  int proxyAuthenticationRetryCount() const { return proxyAuthenticationRetryCount_; }
  bool shouldPresentAuthenticationDialog() const { return shouldPresentAuthenticationDialog_; }
  void setShouldPresentAuthenticationDialog(bool on) { shouldPresentAuthenticationDialog_ = on; }
  bool shouldPresentProxyAuthenticationDialog() const { return shouldPresentProxyAuthenticationDialog_; }
  void setShouldPresentProxyAuthenticationDialog(bool on) { shouldPresentProxyAuthenticationDialog_ = on; }
  // Called by an owner that was asked for credentials.
  void retryUsingSuppliedCredentials();
  void cancelAuthentication();

  // The session store (process-wide, any thread).
  static QList<HRSessionCredentials> sessionCredentialsStore();
  static QList<HRSessionCredentials> sessionProxyCredentialsStore();
  static void storeAuthenticationCredentialsInSessionStore(const HRSessionCredentials& record);
  static void storeProxyAuthenticationCredentialsInSessionStore(const HRSessionCredentials& record);
  static void removeAuthenticationCredentialsFromSessionStore(const HRCredentialsPtr& credentials);
  static void removeProxyAuthenticationCredentialsFromSessionStore(const HRCredentialsPtr& credentials);
  std::optional<HRSessionCredentials> findSessionAuthenticationCredentials() const;
  std::optional<HRSessionCredentials> findSessionProxyAuthenticationCredentials() const;

  // Stored credentials, kept by the desktop's Secret Service (never a plain
  // file). These wait on D-Bus: not for the main thread.
  static bool saveCredentials(const HRCredentials& credentials, const QString& host, int port, const QString& protocol,
                              const QString& realm);
  static bool saveProxyCredentials(const HRCredentials& credentials, const QString& host, int port, const QString& realm);
  static HRCredentialsPtr savedCredentials(const QString& host, int port, const QString& protocol, const QString& realm);
  static HRCredentialsPtr savedProxyCredentials(const QString& host, int port, const QString& protocol,
                                                const QString& realm);
  static void removeCredentials(const QString& host, int port, const QString& protocol, const QString& realm);
  static void removeProxyCredentials(const QString& host, int port, const QString& realm);

  QString proxyHost() const { return proxyHost_; }
  void setProxyHost(const QString& host) { proxyHost_ = host; }
  int proxyPort() const { return proxyPort_; }
  void setProxyPort(int port) { proxyPort_ = port; }
  // "HTTP", "HTTPS" or "SOCKS" (empty: HTTP).
  QString proxyType() const { return proxyType_; }
  void setProxyType(const QString& type) { proxyType_ = type; }
  QUrl PACurl() const { return PACurl_; }
  void setPACurl(const QUrl& url) { PACurl_ = url; }

  // ---- Download cache ----
  // The cache new requests take (none unless set).
  static std::shared_ptr<HRCacheDelegate> defaultCache();
  static void setDefaultCache(const std::shared_ptr<HRCacheDelegate>& cache);
  std::shared_ptr<HRCacheDelegate> downloadCache() const { return downloadCache_; }
  void setDownloadCache(const std::shared_ptr<HRCacheDelegate>& cache) { downloadCache_ = cache; }
  int cachePolicy() const { return cachePolicy_; }
  void setCachePolicy(int policy) { cachePolicy_ = policy; }
  int cacheStoragePolicy() const { return cacheStoragePolicy_; }
  void setCacheStoragePolicy(int policy) { cacheStoragePolicy_ = policy; }
  double secondsToCache() const { return secondsToCache_; }
  void setSecondsToCache(double s) { secondsToCache_ = s; }
  bool didUseCachedResponse() const { return didUseCachedResponse_; }
  // The expiry of a response: maxAge seconds from now when non-zero, else
  // "Cache-Control: max-age", else "Expires"; invalid when none is known.
  static QDateTime expiryDateForRequest(const HRHTTPRequest& request, double maxAge);
  static QDateTime dateFromRFC1123String(const QString& text);

  // A kept-alive connection's record (implementation detail).
  struct ConnectionRecord;

 protected:
  explicit HRHTTPRequest(const QUrl& url);
  // Copies the owner's settings into a fresh request (for copy()).
  void copySettingsTo(HRHTTPRequest& other) const;
  Ptr self() { return std::static_pointer_cast<HRHTTPRequest>(shared_from_this()); }

  // Body building, for subclasses.
  void setupPostBody();
  bool haveBuiltPostBodyFlag() const { return haveBuiltPostBody_; }
  // Fails the request with the library's error; reports it to the owners set
  // now (at once when called on the main thread).
  void failWithError(const ErrorPtr& error);
  static ErrorPtr makeError(int code, const QString& text, const ErrorPtr& underlying = {});

  mutable std::recursive_mutex cancelledLock_;

 private:
  friend class HRNetworkQueue;
  friend class HRInputStream;
  friend class HRDownloadCache;

  // Life cycle (network thread).
  void main();
  void startRequest();
  void checkRequestStatus();
  bool shouldTimeOut();
  static qint64 minimumBytesPerSecond();
  void cancelOnRequestThread();
  void cancelLoad();
  void destroyReadStream();
  void markAsFinished();
  bool retryUsingNewConnection();
  void handleResponseHead(const HttpResponseHead& head);
  void handleBytesAvailable(const QByteArray& bytes);
  void handleStreamComplete();
  void handleStreamError(const HttpTransferResult& result);
  void afterNetworkEvent();
  void stopStatusTimer();
  void releaseConnection(bool removeRecord);
  ErrorPtr responseTooLargeError() const;
  ErrorPtr inflatedDownloadTooLargeError() const;
  // The answer's content coding when it is one this request does not read
  // (anything but gzip, which it asks for); empty otherwise.
  QString unreadableContentCoding() const;
  ErrorPtr checkCompressedBody() const;

  // Reports to owners (main thread).
  struct Owners;
  Owners owners() const;  // the owners as they are now
  void performOnMain(std::function<void()> fn) const;
  void reportStarted();
  void reportHeadersReceived();
  void reportRedirected();
  void reportWillRedirect(const QUrl& url);
  void requestFinished();
  void reportFailure();
  void reportData(const QByteArray& data);

  // Headers, cookies, redirects.
  void buildRequestHeaders();
  void applyCookieHeader();
  void readResponseHeaders(const HttpResponseHead& head);
  void parseStringEncodingFromHeaders();
  bool willRedirect();
  bool willAskDelegateToConfirmRedirect() const;
  void performRedirect();

  // Body.
  std::shared_ptr<HttpBodySource> makeBodySource();
  void removeTemporaryUploadFile();
  void removeTemporaryCompressedUploadFile();
  bool removeFileReportingFailure(const QString& path);

  // Response.
  void updatePartialDownloadSize();
  void finishDownloadFile(ErrorPtr* fileError);
  void removeTemporaryDownloadFile();
  void removeTemporaryUncompressedDownloadFile();
  void closeDownloadFiles();

  // Progress and throttling.
  void updateProgressIndicators();
  void updateUploadProgress();
  void updateDownloadProgress();
  void incrementUploadSizeBy(long long amount);
  void incrementDownloadSizeBy(long long amount);
  void removeUploadProgressSoFar();
  void reportBytesSent(long long amount, long long total);
  void readResponseSizes();
  void setUploadIndicator(long long progress, long long total);
  void setDownloadIndicator(long long progress, long long total);
  void performThrottling();
  void scheduleReadStream();
  void unscheduleReadStream();

  // Authentication, credentials, proxies (Auth and Proxy files).
  void applyAuthorizationHeader();
  void saveBasicCredentialsInSession();
  void attemptToApplyCredentialsAndResume();
  void attemptToApplyProxyCredentialsAndResume();
  HRCredentialsPtr findCredentials() const;
  HRCredentialsPtr findProxyCredentials() const;
  bool applyCredentials(const HRCredentialsPtr& credentials);
  bool applyProxyCredentials(const HRCredentialsPtr& credentials);
  bool applySessionRecord(const HRSessionCredentials& record, bool proxy);
  bool willAskDelegateForCredentials(bool proxy);
  void waitForOwner();
  void failAuthentication();
  HttpHeaders& proxyAuthorizationTarget();
  QString proxyPasswordFailureText(bool refused) const;
  bool configureProxies();
  // Asks the script at PACurl for this request's proxy (ProxyChoice), then
  // starts the request.
  void fetchPACFile();
  void usePACAnswer(const ProxyEntry& entry);
  void cancelProxyLookups();

  // Cache.
  bool answerFromCacheIfPossible();
  bool answerFromCacheAfterHeaders();
  void useDataFromCache();
  void storeInCache();
  bool fallBackToCache();

  // ---- State ----
  QUrl url_;
  QUrl originalURL_;
  QString requestMethod_ = QStringLiteral("GET");
  double timeOutSeconds_;
  int numberOfTimesToRetryOnTimeout_ = 0;
  int retryCount_ = 0;
  bool shouldAttemptPersistentConnection_ = true;
  double persistentConnectionTimeoutSeconds_ = 120.0;
  bool connectionCanBeReused_ = false;
  std::shared_ptr<ConnectionRecord> connectionInfo_;
  quint64 requestID_ = 0;
  bool validatesSecureCertificate_ = true;
  QString clientCertificatePath_, clientKeyPath_;
  bool useHTTPVersionOne_ = false;

  QPointer<QObject> delegate_;
  std::weak_ptr<HRNetworkQueue> queue_;
  HRRequestSelector didStartSelector_;
  HRHeadersSelector didReceiveResponseHeadersSelector_;
  HRRedirectSelector willRedirectSelector_;
  HRRequestSelector didFinishSelector_;
  HRRequestSelector didFailSelector_;
  HRDataSelector didReceiveDataSelector_;
  // Whether the delegate answers the calls that change what the request
  // does; worked out on the owner's thread when the delegate or the
  // selectors are set, so the network thread never touches the delegate.
  bool delegateAnswersWillRedirect_ = false;
  bool delegateAnswersData_ = false;
  bool delegateAnswersAuthentication_ = false;
  bool delegateAnswersProxyAuthentication_ = false;
  void updateDelegateAnswers();
  struct Blocks;
  std::shared_ptr<Blocks> blocks_;

  ErrorPtr error_;
  std::atomic<bool> complete_{false};
  std::atomic<bool> inProgress_{false};
  std::atomic<bool> cancelled_{false};
  std::atomic<bool> finished_{false};
  bool downloadComplete_ = false;
  std::atomic<bool> isSynchronous_{false};
  std::mutex syncMutex_;
  std::condition_variable syncDone_;
  // Set only on the HEAD request a queue makes for another request.
  std::weak_ptr<HRHTTPRequest> mainRequest_;
  bool hasMainRequest_ = false;

  Ptr keepAlive_;  // a running request keeps itself until it has finished
  std::shared_ptr<HttpTransfer> transfer_;  // the read stream of this attempt
  std::atomic<quint64> attempt_{0};
  bool readStreamIsScheduled_ = false;
  quint64 statusTimer_ = 0;
  QDateTime lastActivityTime_;
  // Judges the trickle half of the time-out (nothing moving at all is
  // lastActivityTime_'s); fed with the bytes the transfer moved.
  HttpProgressWatch progressWatch_;
  bool retrying_ = false;
  QVariantMap userInfo_;
  int tag_ = 0;

  // The message of this attempt.
  bool haveMessage_ = false;
  bool waitingForOwner_ = false;  // asked its owner for credentials
  HttpHeaders messageHeaders_;
  HttpHeaders messageProxyHeaders_;

  // Body.
  QByteArray postBody_;
  bool shouldStreamPostDataFromDisk_ = false;
  QString postBodyFilePath_;
  bool didCreateTemporaryPostDataFile_ = false;
  std::unique_ptr<QFile> postBodyWriteStream_;
  // The parts of a body streamed from disk, in order: ranges of the body
  // file (bytes appended as data) and whole files appended by path.
  struct BodySegment {
    QString path;
    qint64 offset = 0;
    qint64 length = 0;
  };
  QList<BodySegment> bodySegments_;
  qint64 postBodyFileLength_ = 0;
  unsigned long long postLength_ = 0;
  bool haveBuiltPostBody_ = false;
  bool shouldCompressRequestBody_ = false;
  QByteArray compressedPostBody_;
  QString compressedPostBodyFilePath_;

  // Headers, cookies, redirects.
  HttpHeaders requestHeaders_;
  bool haveBuiltRequestHeaders_ = false;
  QString userAgent_;
  bool allowCompressedResponse_ = true;
  QList<HttpCookie> requestCookies_;
  bool useCookiePersistence_ = true;
  HttpHeaders responseHeaders_;
  bool haveReadResponseHeaders_ = false;
  int responseStatusCode_ = 0;
  QString responseStatusMessage_;
  int responseHttpMinor_ = 1;
  int responseHttpMajor_ = 1;
  QList<HttpCookie> responseCookies_;
  QString defaultResponseEncoding_;
  QString responseEncoding_;
  bool shouldRedirect_ = true;
  bool shouldUseRFC2616RedirectBehaviour_ = false;
  bool needsRedirect_ = false;
  bool redirectRefused_ = false;
  QUrl redirectURL_;
  int redirectCount_ = 0;

  // Response.
  QByteArray rawResponseData_;
  QString downloadDestinationPath_;
  QString temporaryFileDownloadPath_;
  QString temporaryUncompressedDataDownloadPath_;
  std::unique_ptr<QFile> fileDownloadOutputStream_;
  std::unique_ptr<QFile> inflatedFileDownloadOutputStream_;
  bool allowResumeForFileDownloads_ = false;
  unsigned long long partialDownloadSize_ = 0;
  bool shouldWaitToInflateCompressedResponses_ = true;
  std::unique_ptr<HRDataDecompressor> dataDecompressor_;
  qint64 maxResponseDataSize_ = kHttpMaxBodyInMemory;
  qint64 maxInflatedDownloadSize_ = kHttpMaxInflatedDownload;

  // Progress.
  QPointer<QObject> uploadProgressDelegate_;
  QPointer<QObject> downloadProgressDelegate_;
  bool showAccurateProgress_ = true;
  bool shouldResetUploadProgress_ = true;
  bool shouldResetDownloadProgress_ = true;
  bool updatedProgress_ = false;
  unsigned long long totalBytesSent_ = 0;
  unsigned long long lastBytesSent_ = 0;
  unsigned long long totalBytesRead_ = 0;
  unsigned long long lastBytesRead_ = 0;
  unsigned long long uploadBufferSize_ = 0;
  unsigned long long contentLength_ = 0;

  // Authentication and proxies.
  QString username_, password_, domain_;
  QString proxyUsername_, proxyPassword_, proxyDomain_;
  bool useKeychainPersistence_ = false;
  bool useSessionPersistence_ = true;
  bool shouldPresentCredentialsBeforeChallenge_ = true;
  QString authenticationScheme_, proxyAuthenticationScheme_;
  QString authenticationRealm_, proxyAuthenticationRealm_;
  int authenticationNeeded_ = 0;
  int authenticationRetryCount_ = 0;
  int proxyAuthenticationRetryCount_ = 0;
  HRCredentialsPtr requestCredentials_, proxyCredentials_;
  std::shared_ptr<HttpAuthentication> requestAuthentication_, proxyAuthentication_;
  bool shouldPresentAuthenticationDialog_ = false;
  bool shouldPresentProxyAuthenticationDialog_ = true;
  QString proxyHost_;
  int proxyPort_ = 0;
  QString proxyType_;
  // The proxy the system's settings named, with the user name and password
  // they keep for it: the stored credential of that host and port alone.
  ProxyEntry settingsProxy_;
  QUrl PACurl_;
  std::shared_ptr<ProxyChoice> proxyChoice_;  // the script's choice under way
  QString proxyScriptFailure_;  // why the script was not used, when it was not (its words lead a failure's)
  QString credentialsOrigin_;  // scheme://host:port the request's own credentials belong to

  // Cache.
  std::shared_ptr<HRCacheDelegate> downloadCache_;
  int cachePolicy_ = 0;
  int cacheStoragePolicy_ = 0;
  double secondsToCache_ = 0;
  bool didUseCachedResponse_ = false;
};

}  // namespace tessaly
