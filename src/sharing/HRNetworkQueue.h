#pragma once
// A queue of HTTP requests with one owner: it makes itself each request's
// queue, passes their starts, headers, redirects, ends and failures on to its
// delegate through the selectors the owner sets, and sums their progress
// into one upload and one download indicator. A new queue is suspended: it
// runs nothing until go(). Up to 4 requests run at once; by default one
// failure cancels the others.
//
// Made and kept through std::shared_ptr (requests refer to it weakly: when
// the owner lets it go, its requests simply stop reporting to it). Owner
// calls and request callbacks happen on the main thread.

#include "sharing/HRHTTPRequestDelegate.h"
#include "sharing/HROperationQueue.h"

#include <QPointer>
#include <QVariantMap>

#include <atomic>

namespace tessaly {

class HRNetworkQueue : public HROperationQueue {
 public:
  static std::shared_ptr<HRNetworkQueue> queue();

  void go() { setSuspended(false); }
  // Cancels everything, drops the delegate, the indicators and the selectors
  // (except requestWillRedirectSelector) and suspends the queue.
  void reset();
  void cancelAllOperations() override;
  // Only HRHTTPRequest objects: anything else throws HRException
  // "AttemptToAddInvalidRequest".
  void addOperation(const std::shared_ptr<HROperation>& operation) override;
  void addHEADOperation(const std::shared_ptr<HRHTTPRequest>& request);
  std::shared_ptr<HRNetworkQueue> copy() const;

  QObject* delegate() const { return delegate_; }
  void setDelegate(QObject* delegate);
  void setRequestDidStartSelector(HRRequestSelector s) { requestDidStartSelector_ = std::move(s); }
  void setRequestDidReceiveResponseHeadersSelector(HRHeadersSelector s) {
    requestDidReceiveResponseHeadersSelector_ = std::move(s);
  }
  void setRequestWillRedirectSelector(HRRedirectSelector s);
  void setRequestDidFinishSelector(HRRequestSelector s) { requestDidFinishSelector_ = std::move(s); }
  void setRequestDidFailSelector(HRRequestSelector s) { requestDidFailSelector_ = std::move(s); }
  void setQueueDidFinishSelector(HRQueueSelector s) { queueDidFinishSelector_ = std::move(s); }

  QObject* uploadProgressDelegate() const { return uploadProgressDelegate_; }
  void setUploadProgressDelegate(QObject* delegate);
  QObject* downloadProgressDelegate() const { return downloadProgressDelegate_; }
  void setDownloadProgressDelegate(QObject* delegate);

  bool showAccurateProgress() const { return showAccurateProgress_; }
  void setShowAccurateProgress(bool on) { showAccurateProgress_ = on; }
  bool shouldCancelAllRequestsOnFailure() const { return shouldCancelAllRequestsOnFailure_; }
  void setShouldCancelAllRequestsOnFailure(bool on) { shouldCancelAllRequestsOnFailure_ = on; }
  int requestsCount() const { return requestsCount_; }
  unsigned long long bytesUploadedSoFar() const { return bytesUploadedSoFar_; }
  unsigned long long totalBytesToUpload() const { return totalBytesToUpload_; }
  unsigned long long bytesDownloadedSoFar() const { return bytesDownloadedSoFar_; }
  unsigned long long totalBytesToDownload() const { return totalBytesToDownload_; }
  QVariantMap userInfo() const { return userInfo_; }
  void setUserInfo(const QVariantMap& info) { userInfo_ = info; }

  // ---- Called by the queue's requests, on the main thread ----
  void requestStarted(HRHTTPRequest* request);
  void requestDidReceiveResponseHeaders(HRHTTPRequest* request, const HttpHeaders& headers);
  void requestWillRedirectToURL(HRHTTPRequest* request, const QUrl& url);
  void requestFinished(HRHTTPRequest* request);
  void requestFailed(HRHTTPRequest* request);
  void requestDidSendBytes(HRHTTPRequest* request, long long bytes);
  void requestDidReceiveBytes(HRHTTPRequest* request, long long bytes);
  void requestIncrementUploadSizeBy(HRHTTPRequest* request, long long amount);
  void requestIncrementDownloadSizeBy(HRHTTPRequest* request, long long amount);
  void authenticationNeededForRequest(HRHTTPRequest* request);
  void proxyAuthenticationNeededForRequest(HRHTTPRequest* request);

  // Any thread: whether a request should ask this queue (its delegate
  // answers). Worked out when the delegate or selector is set.
  bool respondsToWillRedirect() const { return answersWillRedirect_; }
  bool respondsToAuthenticationNeeded() const { return answersAuthentication_; }
  bool respondsToProxyAuthenticationNeeded() const { return answersProxyAuthentication_; }

 private:
  HRNetworkQueue();
  void updateAnswers();
  void resetIndicator(QObject* indicator);

  QPointer<QObject> delegate_;
  HRRequestSelector requestDidStartSelector_;
  HRHeadersSelector requestDidReceiveResponseHeadersSelector_;
  HRRedirectSelector requestWillRedirectSelector_;
  HRRequestSelector requestDidFinishSelector_;
  HRRequestSelector requestDidFailSelector_;
  HRQueueSelector queueDidFinishSelector_;
  QPointer<QObject> uploadProgressDelegate_;
  QPointer<QObject> downloadProgressDelegate_;
  bool showAccurateProgress_ = false;
  bool shouldCancelAllRequestsOnFailure_ = true;
  int requestsCount_ = 0;
  unsigned long long bytesUploadedSoFar_ = 0;
  unsigned long long totalBytesToUpload_ = 0;
  unsigned long long bytesDownloadedSoFar_ = 0;
  unsigned long long totalBytesToDownload_ = 0;
  QVariantMap userInfo_;
  std::atomic<bool> answersWillRedirect_{false};
  std::atomic<bool> answersAuthentication_{false};
  std::atomic<bool> answersProxyAuthentication_{false};
};

}  // namespace tessaly
