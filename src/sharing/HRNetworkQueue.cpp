/*
 * Extends the operation queue for HTTP requests. addOperation accepts only HRHTTPRequest objects,
 * makes this queue each one's queue and adds to the running upload and download totals. The
 * requests then call the request... methods, which forward events to the delegate's selectors and
 * push byte counts into the progress indicators. updateAnswers caches the delegate's capabilities
 * in atomics whenever the delegate or the redirect selector changes. With accurate progress, a GET
 * added while the queue is suspended also gets a HEAD request at priority 10, and the GET depends
 * on it.
 */
#include "sharing/HRNetworkQueue.h"

#include "platform/Dispatch.h"
#include "sharing/HRException.h"
#include "sharing/HRHTTPRequest.h"
#include "sharing/SharingConstants.h"

#include <algorithm>

namespace tessaly {

namespace {

// Adds a signed amount to a count that never goes below 0 (a request that
// restarts takes back what it counted, never more than was counted).
void addClamped(unsigned long long& value, long long amount) {
  // A negative amount subtracts at most the current value, so value 5 with amount -8 gives 0
  // instead of wrapping around.
  if (amount >= 0)
    value += static_cast<unsigned long long>(amount);
  else
    value -= std::min(value, static_cast<unsigned long long>(-amount));
}

// Any indicator that is not an HRProgressDelegate is skipped.
void setIndicator(QObject* indicator, unsigned long long progress, unsigned long long total) {
  if (auto* p = dynamic_cast<HRProgressDelegate*>(indicator)) {
    // An empty total shows as complete, and a fraction above 1 is capped. For example, 300 of 200
    // shows 1.0, and 50 of 200 shows 0.25.
    const float fraction =
        total == 0 ? 1.0f : static_cast<float>(std::min(1.0, static_cast<double>(progress) / static_cast<double>(total)));
    p->setProgress(fraction);
  }
}

}  // namespace

// The constructor is private, so every queue is made here inside a shared_ptr. The
// shared_from_this calls in addOperation, addHEADOperation and the finish callbacks depend on
// that.
std::shared_ptr<HRNetworkQueue> HRNetworkQueue::queue() { return std::shared_ptr<HRNetworkQueue>(new HRNetworkQueue()); }

// Four requests may run at once. Because the queue starts suspended, GET requests added before
// go() meet the isSuspended test in addOperation and get their HEAD requests.
HRNetworkQueue::HRNetworkQueue() : HROperationQueue(4) { setSuspended(true); }

// Copies settings only, not operations, requestsCount_ or byte totals. The copy starts suspended
// like any new queue, and updateAnswers recomputes its cached delegate checks.
std::shared_ptr<HRNetworkQueue> HRNetworkQueue::copy() const {
  auto q = queue();
  q->delegate_ = delegate_;
  q->requestDidStartSelector_ = requestDidStartSelector_;
  q->requestDidReceiveResponseHeadersSelector_ = requestDidReceiveResponseHeadersSelector_;
  q->requestWillRedirectSelector_ = requestWillRedirectSelector_;
  q->requestDidFinishSelector_ = requestDidFinishSelector_;
  q->requestDidFailSelector_ = requestDidFailSelector_;
  q->queueDidFinishSelector_ = queueDidFinishSelector_;
  q->uploadProgressDelegate_ = uploadProgressDelegate_;
  q->downloadProgressDelegate_ = downloadProgressDelegate_;
  q->showAccurateProgress_ = showAccurateProgress_;
  q->shouldCancelAllRequestsOnFailure_ = shouldCancelAllRequestsOnFailure_;
  q->userInfo_ = userInfo_;
  q->updateAnswers();
  return q;
}

void HRNetworkQueue::setDelegate(QObject* delegate) {
  delegate_ = delegate;
  updateAnswers();
}

void HRNetworkQueue::setRequestWillRedirectSelector(HRRedirectSelector s) {
  requestWillRedirectSelector_ = std::move(s);
  updateAnswers();
}

// Must run after every change to delegate_ or requestWillRedirectSelector_. The atomics let
// request threads ask the respondsTo... questions without touching delegate_.
void HRNetworkQueue::updateAnswers() {
  QObject* d = delegate_;
  answersWillRedirect_ = requestWillRedirectSelector_ && requestWillRedirectSelector_.respondsTo(d);
  answersAuthentication_ = dynamic_cast<HRAuthenticationDelegate*>(d) != nullptr;
  answersProxyAuthentication_ = dynamic_cast<HRProxyAuthenticationDelegate*>(d) != nullptr;
}

void HRNetworkQueue::resetIndicator(QObject* indicator) {
  // QPointer keeps a posted reset from touching an indicator that was destroyed before the reset
  // ran on the main thread.
  QPointer<QObject> target = indicator;
  auto reset = [target] {
    if (auto* p = dynamic_cast<HRProgressDelegate*>(target.data())) p->setProgress(0.0f);
  };
  if (Dispatch::isMainThread())
    reset();
  else
    Dispatch::asyncMain(reset);
}

void HRNetworkQueue::setUploadProgressDelegate(QObject* delegate) {
  uploadProgressDelegate_ = delegate;
  resetIndicator(delegate);
}

void HRNetworkQueue::setDownloadProgressDelegate(QObject* delegate) {
  downloadProgressDelegate_ = delegate;
  resetIndicator(delegate);
}

// cancelAllOperations clears the byte totals. showAccurateProgress_,
// shouldCancelAllRequestsOnFailure_ and userInfo_ keep their values.
void HRNetworkQueue::reset() {
  cancelAllOperations();
  delegate_ = nullptr;
  uploadProgressDelegate_ = nullptr;
  downloadProgressDelegate_ = nullptr;
  requestDidStartSelector_ = {};
  requestDidReceiveResponseHeadersSelector_ = {};
  requestDidFinishSelector_ = {};
  requestDidFailSelector_ = {};
  queueDidFinishSelector_ = {};
  updateAnswers();
  setSuspended(true);
}

void HRNetworkQueue::cancelAllOperations() {
  // The totals are zeroed before the requests are cancelled. Later byte reports therefore count
  // from 0, and addClamped keeps negative reports from wrapping below it.
  bytesUploadedSoFar_ = 0;
  totalBytesToUpload_ = 0;
  bytesDownloadedSoFar_ = 0;
  totalBytesToDownload_ = 0;
  HROperationQueue::cancelAllOperations();
}

void HRNetworkQueue::addOperation(const std::shared_ptr<HROperation>& operation) {
  auto request = std::dynamic_pointer_cast<HRHTTPRequest>(operation);
  if (!request) throw HRException(hrtext::kInvalidRequestException, hrtext::kInvalidRequestReason);
  // Counts every request added here; addHEADOperation does not change requestsCount_.
  ++requestsCount_;
  if (showAccurateProgress_) {
    // The body's length is needed now for the total (this may turn the
    // request into a POST).
    request->buildPostBody();
    // The HEAD request is built from the GET and runs first at priority 10. The added dependency
    // keeps the GET from starting until the HEAD request finishes.
    if (request->requestMethod() == QLatin1String("GET") && isSuspended()) {
      auto head = request->HEADRequest();
      addHEADOperation(head);
      request->addDependency(head);
      if (request->shouldResetDownloadProgress()) {
        resetIndicator(downloadProgressDelegate_);
        request->setShouldResetDownloadProgress(false);
      }
    }
    totalBytesToUpload_ += request->postLength();
  } else {
    // Without accurate progress, each request adds 1 to both totals instead of its byte size.
    totalBytesToDownload_ += 1;
    totalBytesToUpload_ += 1;
  }
  if (request->shouldResetUploadProgress()) {
    resetIndicator(uploadProgressDelegate_);
    request->setShouldResetUploadProgress(false);
  }
  request->setShowAccurateProgress(showAccurateProgress_);
  // Requests hold the queue weakly. The cast is valid because every HRNetworkQueue is created by
  // queue().
  request->setQueue(std::static_pointer_cast<HRNetworkQueue>(shared_from_this()));
  enqueue(request);
}

void HRNetworkQueue::addHEADOperation(const std::shared_ptr<HRHTTPRequest>& request) {
  request->setRequestMethod(QStringLiteral("HEAD"));
  request->setQueuePriority(10);
  request->setShowAccurateProgress(true);
  request->setQueue(std::static_pointer_cast<HRNetworkQueue>(shared_from_this()));
  enqueue(request);
}

void HRNetworkQueue::requestStarted(HRHTTPRequest* request) {
  if (requestDidStartSelector_) requestDidStartSelector_.invoke(delegate_, request);
}

void HRNetworkQueue::requestDidReceiveResponseHeaders(HRHTTPRequest* request, const HttpHeaders& headers) {
  if (requestDidReceiveResponseHeadersSelector_)
    requestDidReceiveResponseHeadersSelector_.invoke(delegate_, request, headers);
}

void HRNetworkQueue::requestWillRedirectToURL(HRHTTPRequest* request, const QUrl& url) {
  if (requestWillRedirectSelector_) requestWillRedirectSelector_.invoke(delegate_, request, url);
}

void HRNetworkQueue::requestFinished(HRHTTPRequest* request) {
  auto keep = shared_from_this();  // the delegate may let the queue go
  --requestsCount_;
  if (requestDidFinishSelector_) requestDidFinishSelector_.invoke(delegate_, request);
  // queueDidFinishSelector_ fires only when the count falls to exactly 0, and only after the
  // request's own selector has run.
  if (requestsCount_ == 0 && queueDidFinishSelector_) queueDidFinishSelector_.invoke(delegate_, this);
}

void HRNetworkQueue::requestFailed(HRHTTPRequest* request) {
  auto keep = shared_from_this();
  --requestsCount_;
  if (requestDidFailSelector_) requestDidFailSelector_.invoke(delegate_, request);
  if (requestsCount_ == 0 && queueDidFinishSelector_) queueDidFinishSelector_.invoke(delegate_, this);
  // Cancelling happens after the delegate has been told, and only while other requests remain.
  // cancelAllOperations also zeroes the byte totals.
  if (shouldCancelAllRequestsOnFailure_ && requestsCount_ > 0) cancelAllOperations();
}

// A negative byte count takes progress back. The indicator is updated only when one is set.
void HRNetworkQueue::requestDidSendBytes(HRHTTPRequest*, long long bytes) {
  addClamped(bytesUploadedSoFar_, bytes);
  if (uploadProgressDelegate_) setIndicator(uploadProgressDelegate_, bytesUploadedSoFar_, totalBytesToUpload_);
}

void HRNetworkQueue::requestDidReceiveBytes(HRHTTPRequest*, long long bytes) {
  addClamped(bytesDownloadedSoFar_, bytes);
  if (downloadProgressDelegate_) setIndicator(downloadProgressDelegate_, bytesDownloadedSoFar_, totalBytesToDownload_);
}

void HRNetworkQueue::requestIncrementUploadSizeBy(HRHTTPRequest*, long long amount) {
  addClamped(totalBytesToUpload_, amount);
}

void HRNetworkQueue::requestIncrementDownloadSizeBy(HRHTTPRequest*, long long amount) {
  addClamped(totalBytesToDownload_, amount);
}

// Reaches the delegate only when it implements HRAuthenticationDelegate; otherwise the call does
// nothing.
void HRNetworkQueue::authenticationNeededForRequest(HRHTTPRequest* request) {
  if (auto* d = dynamic_cast<HRAuthenticationDelegate*>(delegate_.data())) d->authenticationNeededForRequest(request);
}

void HRNetworkQueue::proxyAuthenticationNeededForRequest(HRHTTPRequest* request) {
  if (auto* d = dynamic_cast<HRProxyAuthenticationDelegate*>(delegate_.data()))
    d->proxyAuthenticationNeededForRequest(request);
}

}  // namespace tessaly
