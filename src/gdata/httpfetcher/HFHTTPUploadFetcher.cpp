/*
 * Sends a body by the resumable upload protocol in two phases. The fetcher first runs its own
 * request through HFHTTPFetcher. When that ends, invokeFetchCallbacks takes the upload URL from
 * "Location" and starts the chunk chain. Each chunk is a separate HFHTTPFetcher built by
 * uploadNextChunkWithOffset and held in chunkFetcher_. Its end reaches chunkFetcherFinished, and a
 * "308" goes on to handleResumeIncompleteStatusForChunkFetcher, which posts the next chunk to the
 * thread that began the upload. The flags hasEnded_, isPaused_ and pendingNextChunk_ are shared by
 * all of these paths, and invokeFinalCallbacks ends the upload at most once.
 */
#include "gdata/httpfetcher/HFHTTPUploadFetcher.h"

#include "gdata/httpfetcher/HFHTTPFetcherService.h"

#include <QRegularExpression>

namespace tessaly {

namespace {

// A full chunk is never followed by a remainder shorter than this: the
// remainder goes with it.
constexpr quint64 kMinimumTailLength = 2500;

}  // namespace

HFHTTPUploadFetcher::Ptr HFHTTPUploadFetcher::fetcherWithRequest(const HFURLRequest::Ptr& request) {
  // A null request is passed on as null, and setUpload then skips its upload headers because
  // mutableRequest() is checked there.
  return Ptr(new HFHTTPUploadFetcher(request ? request->mutableCopy() : nullptr));
}

HFHTTPUploadFetcher::Ptr HFHTTPUploadFetcher::create(const HFURLRequest::Ptr& request,
                                                     const std::shared_ptr<HFHTTPFetcherService>& service) {
  // Going through the service runs configureFetcher, so the fetcher takes the service's history,
  // modes, cookie method, credentials and authorizer.
  if (service) return service->fetcherWithRequest<HFHTTPUploadFetcher>(request);
  return fetcherWithRequest(request);
}

HFHTTPUploadFetcher::Ptr HFHTTPUploadFetcher::uploadFetcherWithRequest(
    const HFURLRequest::Ptr& request, const QByteArray& uploadData, const QString& uploadMIMEType, quint64 chunkSize,
    const std::shared_ptr<HFHTTPFetcherService>& fetcherService) {
  auto fetcher = create(request, fetcherService);
  // An empty location leaves isRestartedUpload_ false, so beginning sends the initial request
  // first.
  fetcher->setUpload(QUrl(), uploadData, nullptr, uploadMIMEType, chunkSize);
  return fetcher;
}

HFHTTPUploadFetcher::Ptr HFHTTPUploadFetcher::uploadFetcherWithRequest(
    const HFURLRequest::Ptr& request, const std::shared_ptr<QFile>& uploadFileHandle, const QString& uploadMIMEType,
    quint64 chunkSize, const std::shared_ptr<HFHTTPFetcherService>& fetcherService) {
  auto fetcher = create(request, fetcherService);
  fetcher->setUpload(QUrl(), QByteArray(), uploadFileHandle, uploadMIMEType, chunkSize);
  return fetcher;
}

HFHTTPUploadFetcher::Ptr HFHTTPUploadFetcher::uploadFetcherWithLocation(
    const QUrl& location, const std::shared_ptr<QFile>& uploadFileHandle, const QString& uploadMIMEType,
    quint64 chunkSize, const std::shared_ptr<HFHTTPFetcherService>& fetcherService) {
  // A valid location sets isRestartedUpload_, so beginning skips the initial request and first
  // asks the server what it holds.
  auto fetcher = create(HFURLRequest::requestWithURL(location), fetcherService);
  fetcher->setUpload(location, QByteArray(), uploadFileHandle, uploadMIMEType, chunkSize);
  return fetcher;
}

void HFHTTPUploadFetcher::setUpload(const QUrl& location, const QByteArray& data, const std::shared_ptr<QFile>& file,
                                    const QString& mimeType, quint64 chunkSize) {
  locationURL_ = location;
  uploadData_ = data;
  uploadFileHandle_ = file;
  uploadMIMEType_ = mimeType;
  // A chunk size of 0 would give length 0 for any remainder of 2500 bytes or more, and so a range
  // like "bytes 10-9/…" that never advances; the clamp keeps each chunk at least one byte.
  chunkSize_ = std::max<quint64>(chunkSize, 1);
  // ~0 marks the file length as not yet read; fullUploadLength fills it on first use, which the
  // header line below already triggers.
  uploadFileHandleLength_ = ~0ULL;
  // -1 makes statusCode() fall back to the base fetcher until an answer has been recorded here.
  statusCode_ = -1;
  isRestartedUpload_ = location.isValid() && !location.isEmpty();
  if (const auto& request = mutableRequest()) {
    request->setValue(QString::number(fullUploadLength()), QStringLiteral("X-Upload-Content-Length"));
    request->setValue(mimeType, QStringLiteral("X-Upload-Content-Type"));
  }
}

quint64 HFHTTPUploadFetcher::fullUploadLength() {
  if (!uploadFileHandle_) return static_cast<quint64>(uploadData_.size());
  // The size is read once and cached, so a file that grows later keeps its first length; a
  // negative size counts as 0.
  if (uploadFileHandleLength_ == ~0ULL) {
    const qint64 size = uploadFileHandle_->size();
    uploadFileHandleLength_ = size < 0 ? 0 : static_cast<quint64>(size);
  }
  return uploadFileHandleLength_;
}

std::optional<QByteArray> HFHTTPUploadFetcher::uploadSubdataWithOffset(quint64 offset, quint64 length) {
  // mid stops at the end of the data, so a request past the end yields fewer bytes, not a failure.
  if (!uploadFileHandle_) return uploadData_.mid(static_cast<qsizetype>(offset), static_cast<qsizetype>(length));
  // The file must already be open; it is never opened here.
  if (!uploadFileHandle_->isOpen() || !uploadFileHandle_->seek(static_cast<qint64>(offset))) return std::nullopt;
  QByteArray chunk = uploadFileHandle_->read(static_cast<qint64>(length));
  // A short read from a file counts as failure, unlike in-memory data.
  if (static_cast<quint64>(chunk.size()) != length) return std::nullopt;
  return chunk;
}

void HFHTTPUploadFetcher::setLocationURL(const QUrl& url) {
  if (url == locationURL_) return;
  locationURL_ = url;
  // The block is copied before the call, so the callback may replace or clear locationChangeBlock_
  // without destroying the function that is running.
  if (auto block = locationChangeBlock_) block(url);
}

int HFHTTPUploadFetcher::statusCode() const { return statusCode_ != -1 ? statusCode_ : HFHTTPFetcher::statusCode(); }

HttpHeaders HFHTTPUploadFetcher::responseHeaders() const {
  return hasResponseHeaders_ ? responseHeaders_ : HFHTTPFetcher::responseHeaders();
}

HFHTTPFetcher::Ptr HFHTTPUploadFetcher::activeFetcher() {
  if (chunkFetcher_) return chunkFetcher_;
  return shared_from_this();
}

// ---- beginning and ending

bool HFHTTPUploadFetcher::beginFetchWithDelegate(FinishedSelector finished) {
  finishedSel_ = std::move(finished);
  return beginUpload();
}

bool HFHTTPUploadFetcher::beginFetchWithCompletionHandler(CompletionBlock completion) {
  completionBlock_ = std::move(completion);
  finishedSel_ = nullptr;
  return beginUpload();
}

bool HFHTTPUploadFetcher::beginUpload() {
  auto self = selfPtr();
  holdSelf();
  hasEnded_ = false;
  // The initial body's length is added to the expected total in reportProgress.
  initialBodyLength_ = postData().size();
  // The recorded context is where handleResumeIncompleteStatusForChunkFetcher posts the next
  // chunk.
  setThreadContext(HFThreadContext::current());
  if (isRestartedUpload_) {
    if (!isPaused_) uploadNextChunkWithOffset(kStatusQueryOffset, properties());
    return true;
  }
  // The flag routes the base fetcher's end into invokeFetchCallbacks; without it that call is
  // ignored.
  inInitialRequest_ = true;
  return beginFetchMayDelay(true, true);
}

void HFHTTPUploadFetcher::invokeFetchCallbacks(const QByteArray& data, const ErrorPtr& error) {
  // Here only the initial request ends; the upload goes on with its chunks.
  if (!inInitialRequest_) return;
  // The flag is cleared first, so any later end from the base fetcher is ignored.
  inInitialRequest_ = false;
  auto self = selfPtr();
  // Until a chunk answers, statusCode() and responseHeaders() report the initial request's answer.
  statusCode_ = HFHTTPFetcher::statusCode();
  responseHeaders_ = HFHTTPFetcher::responseHeaders();
  hasResponseHeaders_ = true;
  if (error) {
    // A failed initial request ends the upload and clears the location, since no upload URL exists
    // to resume.
    invokeFinalCallbacks(data, error, true);
    return;
  }
  const QString location = responseHeaders_.value(QStringLiteral("Location"));
  if (location.isEmpty()) {
    QVariantMap info;
    info.insert(kLocalizedDescriptionKey, QStringLiteral("The upload answer named no upload location"));
    if (!data.isEmpty()) info.insert(kHFHTTPFetcherStatusDataKey, data);
    invokeFinalCallbacks(data, std::make_shared<const Error>(kHFHTTPFetcherStatusDomain, kHFHTTPFetcherStatusNoLocation, info),
                         true);
    return;
  }
  setLocationURL(mutableRequest()->URL().resolved(QUrl(location)));
  // The initial body is now fully counted as sent in progress totals.
  initialBodySent_ = initialBodyLength_;
  // If paused during the initial request, no chunk starts here; resumeFetching later sends a
  // status query instead.
  if (!isPaused_) uploadNextChunkWithOffset(0, properties());
}

void HFHTTPUploadFetcher::invokeFinalCallbacks(const QByteArray& data, const ErrorPtr& error,
                                               bool shouldInvalidateLocation) {
  // Stopping also sets hasEnded_, so a stopped upload never reaches the caller's callbacks.
  if (hasEnded_) return;
  hasEnded_ = true;
  auto self = selfPtr();
  // Clearing the location goes through setLocationURL, so the location block hears of it before it
  // is dropped below.
  if (shouldInvalidateLocation) setLocationURL(QUrl());
  // The selector runs before the completion block when both are set.
  if (auto sel = finishedSel_) sel(*this, data, error);
  if (auto block = completionBlock_) block(data, error);
  locationChangeBlock_ = nullptr;
  releaseCallbacks();
}

void HFHTTPUploadFetcher::stopFetching() {
  auto self = selfPtr();
  hasEnded_ = true;
  // Clearing the flag cancels a next chunk already posted, because the posted task checks it
  // first.
  pendingNextChunk_ = false;
  dropChunkFetcher();
  locationChangeBlock_ = nullptr;
  HFHTTPFetcher::stopFetching();
}

bool HFHTTPUploadFetcher::isFetching() const {
  if (hasEnded_) return false;
  // The gap between a "308" and the posted next chunk still counts as fetching.
  return chunkFetcher_ != nullptr || pendingNextChunk_ || HFHTTPFetcher::isFetching();
}

void HFHTTPUploadFetcher::pauseFetching() {
  // Pausing keeps the upload URL and offset state, so resuming only needs to re-query.
  isPaused_ = true;
  pendingNextChunk_ = false;
  dropChunkFetcher();
}

void HFHTTPUploadFetcher::resumeFetching() {
  if (!isPaused_) return;
  isPaused_ = false;
  // Resuming during the initial request only clears the flag; invokeFetchCallbacks then starts the
  // chunks itself.
  if (hasEnded_ || inInitialRequest_ || locationURL_.isEmpty()) return;
  uploadNextChunkWithOffset(kStatusQueryOffset, properties());
}

void HFHTTPUploadFetcher::dropChunkFetcher() {
  if (!chunkFetcher_) return;
  // The member is cleared before stopping, so a callback fired by stopFetching sees a different
  // chunkFetcher_ and is ignored.
  auto chunk = std::move(chunkFetcher_);
  chunkFetcher_.reset();
  chunk->stopFetching();
  chunk->setProperties({});
  // The caller of a chunk's callback still holds it for a moment: let its
  // bytes go now, so only one chunk is in memory while the next is read.
  chunk->setPostData(QByteArray());
  if (const auto& request = chunk->mutableRequest()) request->setHTTPBody(QByteArray());
}

// ---- chunks

void HFHTTPUploadFetcher::uploadNextChunkWithOffset(quint64 offset, const QVariantMap& properties) {
  auto self = selfPtr();
  const quint64 full = fullUploadLength();
  QByteArray chunk("");
  QString range;
  // A query asks what the server holds; an empty upload says its length the
  // same way, since "bytes 0--1/0" is no range at all.
  const bool isQuery = offset == kStatusQueryOffset || full == 0 || offset >= full;
  if (isQuery) {
    range = QStringLiteral("bytes */%1").arg(full);
    // With offset 0, progress during a query adds nothing for bytes already sent.
    currentOffset_ = 0;
  } else {
    const quint64 remaining = full - offset;
    // A remainder shorter than chunkSize_ + 2500 goes in one piece. For example, with chunkSize_
    // 1,000,000 and full 2,001,000, offset 0 sends 1,000,000, then offset 1,000,000 sends the last
    // 1,001,000 instead of leaving a 1,000-byte tail.
    const quint64 length = remaining < chunkSize_ + kMinimumTailLength ? remaining : chunkSize_;
    std::optional<QByteArray> data = uploadSubdataWithOffset(offset, length);
    if (!data) {
      QVariantMap info;
      info.insert(kLocalizedDescriptionKey, QStringLiteral("The file being uploaded could not be read"));
      if (uploadFileHandle_) {
        info.insert(kLocalizedFailureReasonKey, uploadFileHandle_->errorString());
        info.insert(kFilePathErrorKey, uploadFileHandle_->fileName());
      }
      // A read failure keeps the upload URL (false), so the upload can be resumed from what the
      // server holds.
      invokeFinalCallbacks(QByteArray(),
                           std::make_shared<const Error>(kHFHTTPFetcherErrorDomain,
                                                         kHFHTTPFetcherErrorUploadFileReadFailed, info),
                           false);
      return;
    }
    chunk = *data;
    // For example, offset 0, length 1000 and full 5000 give "bytes 0-999/5000".
    range = QStringLiteral("bytes %1-%2/%3").arg(offset).arg(offset + length - 1).arg(full);
    currentOffset_ = offset;
  }

  // The chunk request is built fresh: only User-Agent is copied from the current request.
  auto request = HFURLRequest::requestWithURL(locationURL_);
  request->setHTTPMethod(QStringLiteral("PUT"));
  const QString userAgent = mutableRequest() ? mutableRequest()->valueForHTTPHeaderField(QStringLiteral("User-Agent"))
                                             : QString();
  if (!userAgent.isEmpty()) request->setValue(userAgent, QStringLiteral("User-Agent"));
  request->setValue(range, QStringLiteral("Content-Range"));
  request->setValue(QString::number(chunk.size()), QStringLiteral("Content-Length"));
  request->setValue(uploadMIMEType_, QStringLiteral("Content-Type"));

  // This fetcher is made without configureFetcher, so it gets only the settings copied below.
  auto fetcher = HFHTTPFetcher::fetcherWithRequest(request);
  fetcher->setRunLoopModes(runLoopModes());
  // Each chunk's comment is tagged with its range.
  if (!comment().isEmpty()) fetcher->setComment(QStringLiteral("%1 (%2)").arg(comment(), range));
  fetcher->setProperties(properties);
  fetcher->setPostData(chunk);
  fetcher->setRetryEnabled(isRetryEnabled());
  if (isRetryEnabled()) {
    fetcher->setMaxRetryInterval(maxRetryInterval());
    fetcher->setMinRetryInterval(minRetryInterval());
  }
  fetcher->setCookieStorageMethod(cookieStorageMethod());
  // Weak references keep a chunk's callbacks from holding the upload alive.
  std::weak_ptr<HFHTTPUploadFetcher> weak = self;
  if (hasSentDataCallback()) {
    fetcher->setSentDataSelector([weak](HFHTTPFetcher&, qint64 now, qint64 total, qint64) {
      if (auto upload = weak.lock()) upload->reportProgress(now, total);
    });
  }
  if (isRetryEnabled()) {
    fetcher->setRetrySelector([weak](HFHTTPFetcher& f, bool suggested, const ErrorPtr& error) {
      auto upload = weak.lock();
      return upload ? upload->chunkFetcherWillRetry(f, suggested, error) : false;
    });
  }
  // The chunk request becomes this fetcher's request, so the next chunk copies its User-Agent from
  // here.
  setMutableRequest(request);
  chunkIsQuery_ = isQuery;
  chunkFetcher_ = fetcher;
  // A finish reported while beginFetchWithDelegate is still running is ignored by
  // chunkFetcherFinished; a failure to begin is reported once, just below.
  beginningChunk_ = true;
  const bool began = fetcher->beginFetchWithDelegate([weak](HFHTTPFetcher& f, const QByteArray& data, const ErrorPtr& error) {
    if (auto upload = weak.lock()) upload->chunkFetcherFinished(f, data, error);
  });
  beginningChunk_ = false;
  if (!began) {
    chunkFetcher_.reset();
    invokeFinalCallbacks(QByteArray(),
                         Error::make(kHFHTTPFetcherErrorDomain, kHFHTTPFetcherErrorChunkUploadFailed,
                                     QStringLiteral("A chunk of the upload could not be sent")),
                         true);
  }
}

void HFHTTPUploadFetcher::chunkFetcherFinished(HFHTTPFetcher& chunk, const QByteArray& data, const ErrorPtr& error) {
  // A chunk that cannot begin is reported once, by uploadNextChunkWithOffset.
  if (beginningChunk_ || &chunk != chunkFetcher_.get()) return;
  auto self = selfPtr();
  statusCode_ = chunk.statusCode();
  responseHeaders_ = chunk.responseHeaders();
  hasResponseHeaders_ = true;
  // A "308" comes back as an error in the status domain, but it means go on, not fail.
  if (error && error->domain() == kHFHTTPFetcherStatusDomain && error->code() == kHFHTTPFetcherStatusResumeIncomplete) {
    handleResumeIncompleteStatusForChunkFetcher(chunk);
    return;
  }
  // The chunk is dropped before the final callbacks, so isFetching is false inside them.
  dropChunkFetcher();
  if (error) {
    // Keep the upload URL: the upload can be resumed from what the server holds.
    QVariantMap info = error->userInfo();
    if (!data.isEmpty()) info.insert(kHFHTTPFetcherStatusDataKey, data);
    // The error is re-made in the status domain with the original code and the body; a non-status
    // error is attached as the underlying error.
    invokeFinalCallbacks(data, std::make_shared<const Error>(kHFHTTPFetcherStatusDomain, error->code(), info,
                                                             error->domain() == kHFHTTPFetcherStatusDomain ? nullptr : error),
                         false);
    return;
  }
  // On success, the last answer's body becomes the downloaded data.
  setDownloadedData(data);
  invokeFinalCallbacks(data, nullptr, true);
}

void HFHTTPUploadFetcher::handleResumeIncompleteStatusForChunkFetcher(HFHTTPFetcher& chunk) {
  const HttpHeaders headers = chunk.responseHeaders();
  static const QRegularExpression rangePattern(QStringLiteral("^\\s*bytes=(\\d+)-(\\d+)"));
  quint64 next = 0;
  const auto match = rangePattern.match(headers.value(QStringLiteral("Range")));
  // "Range: bytes=0-999999" gives next 1,000,000. A missing or unmatched header gives 0, so the
  // upload restarts from the start.
  if (match.hasMatch()) next = match.captured(2).toULongLong() + 1;

  // A server that keeps answering "308" without taking anything would hold
  // the upload in an endless loop.
  if (static_cast<qint64>(next) > lastAcknowledgedOffset_) {
    lastAcknowledgedOffset_ = static_cast<qint64>(next);
    resumesWithoutProgress_ = 0;
  } else if (++resumesWithoutProgress_ >= kMaxResumesWithoutProgress) {
    dropChunkFetcher();
    QVariantMap info;
    info.insert(kLocalizedDescriptionKey, QStringLiteral("The server stopped taking the upload"));
    invokeFinalCallbacks(QByteArray(),
                         std::make_shared<const Error>(kHFHTTPFetcherErrorDomain, kHFHTTPFetcherErrorUploadStalled, info),
                         false);
    return;
  }

  currentOffset_ = next;
  const QString location = headers.value(QStringLiteral("Location"));
  // A new "Location" is resolved against the current upload URL.
  if (!location.isEmpty()) setLocationURL(locationURL_.resolved(QUrl(location)));
  // The properties are copied before dropChunkFetcher clears them on the chunk.
  const QVariantMap properties = chunk.properties();
  dropChunkFetcher();
  // The next chunk is read once this answer's call chain has unwound, so the
  // transfer that sent the last chunk has let go of its bytes by then.
  pendingNextChunk_ = true;
  std::weak_ptr<HFHTTPUploadFetcher> weak = selfPtr();
  HFThreadContext::post(threadContext(), [weak, next, properties] {
    auto upload = weak.lock();
    // stopFetching and pauseFetching clear the flag, which cancels this task.
    if (!upload || !upload->pendingNextChunk_) return;
    upload->pendingNextChunk_ = false;
    if (upload->hasEnded_ || upload->isPaused_) return;
    upload->uploadNextChunkWithOffset(next, properties);
  });
}

bool HFHTTPUploadFetcher::chunkFetcherWillRetry(HFHTTPFetcher& chunk, bool suggested, const ErrorPtr& error) {
  // A "308" is never retried; chunkFetcherFinished handles it as progress.
  if (error && error->domain() == kHFHTTPFetcherStatusDomain && error->code() == kHFHTTPFetcherStatusResumeIncomplete)
    return false;
  bool willRetry = suggested;
  // The selector sees the suggested answer, and the block sees the selector's answer.
  if (auto sel = retrySel_) willRetry = sel(*this, willRetry, error);
  if (auto block = retryBlock_) willRetry = block(willRetry, error);
  if (willRetry) {
    // Ask first what arrived: the server's "308" tells where to go on.
    const auto& request = chunk.mutableRequest();
    request->setValue(QStringLiteral("bytes */%1").arg(fullUploadLength()), QStringLiteral("Content-Range"));
    request->setValue(QStringLiteral("0"), QStringLiteral("Content-Length"));
    chunk.setPostData(QByteArray(""));
    currentOffset_ = 0;
    chunkIsQuery_ = true;
  }
  return willRetry;
}

// ---- progress

void HFHTTPUploadFetcher::invokeSentDataCallbacks(qint64 now, qint64 total, qint64) { reportProgress(now, total); }

void HFHTTPUploadFetcher::reportProgress(qint64 now, qint64 chunkTotal) {
  // With 200 initial bytes sent, currentOffset_ 1,000,000 and 500 bytes of this chunk sent,
  // totalSent is 1,000,700, out of the full length plus 200.
  const qint64 totalSent = chunkTotal + initialBodySent_ + static_cast<qint64>(currentOffset_);
  const qint64 expected = static_cast<qint64>(fullUploadLength()) + initialBodyLength_;
  if (auto sel = sentDataSel_) sel(*this, now, totalSent, expected);
  if (auto block = sentDataBlock_) block(now, totalSent, expected);
}

}  // namespace tessaly
