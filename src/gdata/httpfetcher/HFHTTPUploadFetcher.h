#pragma once
// Sends a large body (a file or a block of data) by the resumable upload
// protocol: an initial request carrying only metadata is answered with the
// upload URL in "Location"; the body then goes to that URL in PUT requests of
// chunkSize bytes with "Content-Range" headers. A chunk answered "308" (resume
// incomplete) names in "Range" what the server holds, and the upload goes on
// from there; a chunk that is retried first asks the server for that state
// ("bytes */<length>", no body). The upload URL lets a later upload resume
// without the initial request.
//
// Chunks are read one at a time, so memory stays at about one chunk whatever
// the file's length. Chunk requests carry no "Authorization": the upload URL
// alone identifies the upload.
//
// The caller's final callbacks run once, when the upload ends: with the last
// answer's body on success; with the error otherwise (the upload URL is kept
// after a failed chunk, so the upload can be resumed). A retry that is pending
// never ends the upload. Progress totals cover the initial body and the file.
//
// Threads and ownership as HFHTTPFetcher.

#include "gdata/httpfetcher/HFHTTPFetcher.h"

#include <QFile>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace tessaly {

class HFHTTPFetcherService;

class HFHTTPUploadFetcher : public HFHTTPFetcher {
 public:
  using Ptr = std::shared_ptr<HFHTTPUploadFetcher>;
  using LocationChangeBlock = std::function<void(const QUrl& location)>;
  // After this many "308" answers in a row that leave the server's offset
  // where it was, the upload ends with kHFHTTPFetcherErrorUploadStalled.
  static constexpr int kMaxResumesWithoutProgress = 5;

  // Each is made through the service when one is given (its history, modes,
  // cookie method, credentials and authorizer), else directly.
  static Ptr uploadFetcherWithRequest(const HFURLRequest::Ptr& request, const QByteArray& uploadData,
                                      const QString& uploadMIMEType, quint64 chunkSize,
                                      const std::shared_ptr<HFHTTPFetcherService>& fetcherService);
  static Ptr uploadFetcherWithRequest(const HFURLRequest::Ptr& request, const std::shared_ptr<QFile>& uploadFileHandle,
                                      const QString& uploadMIMEType, quint64 chunkSize,
                                      const std::shared_ptr<HFHTTPFetcherService>& fetcherService);
  // Resumes an earlier upload at its upload URL: no initial request.
  static Ptr uploadFetcherWithLocation(const QUrl& location, const std::shared_ptr<QFile>& uploadFileHandle,
                                       const QString& uploadMIMEType, quint64 chunkSize,
                                       const std::shared_ptr<HFHTTPFetcherService>& fetcherService);
  // The plain factory the fetcher service uses.
  static Ptr fetcherWithRequest(const HFURLRequest::Ptr& request);

  bool beginFetchWithDelegate(FinishedSelector finished) override;
  bool beginFetchWithCompletionHandler(CompletionBlock completion) override;
  void stopFetching() override;
  bool isFetching() const override;
  // Abandons the chunk in flight; resuming first asks the server what it holds.
  void pauseFetching();
  void resumeFetching();
  bool isPaused() const { return isPaused_; }

  // The chunk fetcher when one runs, else this fetcher.
  HFHTTPFetcher::Ptr activeFetcher();
  const HFHTTPFetcher::Ptr& chunkFetcher() const { return chunkFetcher_; }
  quint64 fullUploadLength();
  // The bytes at offset (fewer at the end of data); no value when the file cannot be read.
  std::optional<QByteArray> uploadSubdataWithOffset(quint64 offset, quint64 length);

  const QUrl& locationURL() const { return locationURL_; }
  void setLocationURL(const QUrl& url);
  void setLocationChangeBlock(LocationChangeBlock block) { locationChangeBlock_ = std::move(block); }
  const QString& uploadMIMEType() const { return uploadMIMEType_; }
  quint64 chunkSize() const { return chunkSize_; }
  quint64 currentOffset() const { return currentOffset_; }
  bool isRestartedUpload() const { return isRestartedUpload_; }
  int statusCode() const override;
  HttpHeaders responseHeaders() const override;

 protected:
  explicit HFHTTPUploadFetcher(HFURLRequest::Ptr request) : HFHTTPFetcher(std::move(request)) {}
  void invokeFetchCallbacks(const QByteArray& data, const ErrorPtr& error) override;
  bool shouldReleaseCallbacksUponCompletion() const override { return false; }
  void invokeSentDataCallbacks(qint64 now, qint64 total, qint64 expected) override;

 private:
  static constexpr quint64 kStatusQueryOffset = ~0ULL;
  static Ptr create(const HFURLRequest::Ptr& request, const std::shared_ptr<HFHTTPFetcherService>& service);
  void setUpload(const QUrl& location, const QByteArray& data, const std::shared_ptr<QFile>& file,
                 const QString& mimeType, quint64 chunkSize);
  bool beginUpload();
  void uploadNextChunkWithOffset(quint64 offset, const QVariantMap& properties);
  void chunkFetcherFinished(HFHTTPFetcher& chunk, const QByteArray& data, const ErrorPtr& error);
  bool chunkFetcherWillRetry(HFHTTPFetcher& chunk, bool suggested, const ErrorPtr& error);
  void handleResumeIncompleteStatusForChunkFetcher(HFHTTPFetcher& chunk);
  void reportProgress(qint64 now, qint64 chunkTotal);
  void dropChunkFetcher();
  void invokeFinalCallbacks(const QByteArray& data, const ErrorPtr& error, bool shouldInvalidateLocation);
  Ptr selfPtr() { return std::static_pointer_cast<HFHTTPUploadFetcher>(shared_from_this()); }

  QUrl locationURL_;
  LocationChangeBlock locationChangeBlock_;
  QByteArray uploadData_;
  std::shared_ptr<QFile> uploadFileHandle_;
  quint64 uploadFileHandleLength_ = ~0ULL;
  QString uploadMIMEType_;
  quint64 chunkSize_ = 0;
  quint64 currentOffset_ = 0;
  HFHTTPFetcher::Ptr chunkFetcher_;
  bool beginningChunk_ = false;
  bool pendingNextChunk_ = false;
  bool chunkIsQuery_ = false;
  qint64 lastAcknowledgedOffset_ = -1;
  int resumesWithoutProgress_ = 0;
  qint64 initialBodyLength_ = 0;
  qint64 initialBodySent_ = 0;
  bool inInitialRequest_ = false;
  bool isPaused_ = false;
  bool isRestartedUpload_ = false;
  bool hasEnded_ = false;
  int statusCode_ = -1;
  HttpHeaders responseHeaders_;
  bool hasResponseHeaders_ = false;
};

}  // namespace tessaly
